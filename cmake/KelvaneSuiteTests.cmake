# kv_add_suite_tests(<target> [EMULATOR <launcher>] [ENVIRONMENT <vars...>]
#                    [LABELS <labels...>] [TIMEOUT <seconds>]
#                    [SUITE_LOCKS <suite>=<resource>...])
#
# Registers the GoogleTest program <target> with CTest as one test per test
# suite (all cases of a fixture or parameter set run in one process). The
# suites are read from the program itself (--gtest_list_tests) when CTest
# runs, and read again only when the program changed. Loading a test program
# with its Qt, OpenCV and GDAL libraries costs about 0.3 s of processor time,
# more than most cases take: a process per case spent most of the suite's
# time in the dynamic loader. DISABLED_ cases are helpers that tests start
# as child processes; they are not run here. A suite named in SUITE_LOCKS
# never runs beside another suite that names the same resource (suites that
# start programs as the same other user, whose process limit one of them
# sets).
set(KV_SUITE_DISCOVERY "${CMAKE_CURRENT_LIST_DIR}/KelvaneSuiteDiscovery.cmake")

function(kv_add_suite_tests target)
  cmake_parse_arguments(KV "" "TIMEOUT;EMULATOR" "ENVIRONMENT;LABELS;SUITE_LOCKS" ${ARGN})
  if(NOT KV_TIMEOUT)
    set(KV_TIMEOUT 900)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(cache_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(KV_SUITE_PROGRAM \"$<TARGET_FILE:${target}>\")
set(KV_SUITE_TARGET \"${target}\")
set(KV_SUITE_EMULATOR \"${KV_EMULATOR}\")
set(KV_SUITE_ENVIRONMENT \"${KV_ENVIRONMENT}\")
set(KV_SUITE_LABELS \"${KV_LABELS}\")
set(KV_SUITE_TIMEOUT \"${KV_TIMEOUT}\")
set(KV_SUITE_LOCKS \"${KV_SUITE_LOCKS}\")
set(KV_SUITE_WORKDIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(KV_SUITE_CACHE \"${cache_file}\")
include(\"${KV_SUITE_DISCOVERY}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
