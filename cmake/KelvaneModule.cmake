# Test programs that draw run under this launcher: a virtual X server of
# their own for each run.
set(KV_XVFB_TEST "${CMAKE_CURRENT_LIST_DIR}/xvfb-test.sh")

include(KelvaneSuiteTests)

# kv_add_module(<name> DEPS <libs...> [PCH <headers...>])
#
# One static library per module from every source below src/ (sub-folders
# by theme). The module's src/ folder is its public include root, so other
# modules include "theme/Class.h". A tests/ folder beside src/ becomes one
# test program <name>_tests whose suites CTest lists one by one.
function(kv_add_module name)
  cmake_parse_arguments(KV "GUI_TESTS;GL_TESTS" "" "DEPS;PCH;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/src/plugins/")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${KV_DEPS})
  if(KV_PCH)
    target_precompile_headers(${name} PRIVATE ${KV_PCH})
  endif()

  if(KV_BUILD_TESTS AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      if(KV_GUI_TESTS OR KV_GL_TESTS)
        set(tmain kv_testmain_gui)
      else()
        set(tmain kv_testmain_core)
      endif()
      target_link_libraries(${name}_tests PRIVATE ${name} ${tmain} ${KV_TEST_DEPS}
                            GTest::gtest GTest::gmock)
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_compile_definitions(${name}_tests PRIVATE
          KV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
      if(KV_PCH)
        target_precompile_headers(${name}_tests PRIVATE ${KV_PCH} <gtest/gtest.h>)
      endif()
      if(KV_GL_TESTS)
        find_program(KV_XVFB Xvfb REQUIRED)
        kv_add_suite_tests(${name}_tests EMULATOR "${KV_XVFB_TEST}" ENVIRONMENT "QT_QPA_PLATFORM=xcb")
      else()
        kv_add_suite_tests(${name}_tests ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
      endif()
    endif()
  endif()
endfunction()

# kv_add_gl_tests(<target> <folder> DEPS <libs...>)
#
# A test program from the sources in <folder> whose cases draw with OpenGL.
# Each suite runs under its own virtual X server with Mesa's software
# renderer, so it needs no display of the machine; CTest labels them
# "opengl".
function(kv_add_gl_tests target folder)
  cmake_parse_arguments(KV "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${KV_DEPS} kv_testmain_gui GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${folder})
  find_program(KV_XVFB Xvfb REQUIRED)
  kv_add_suite_tests(${target} EMULATOR "${KV_XVFB_TEST}"
                     ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;GALLIUM_DRIVER=llvmpipe"
                     LABELS opengl)
endfunction()
