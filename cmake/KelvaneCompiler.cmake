# Compiler flags, ccache and sanitizers shared by every target.
add_compile_options(-Wall -Wextra)
# Every log message carries its source line and function, also in release
# builds, for the debug log's verbose format.
add_compile_definitions(QT_MESSAGELOGCONTEXT)

find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  # Precompiled headers need the sloppiness settings below to get cache hits;
  # the base folder lets several checkouts share one cache.
  set(KV_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${KV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${KV_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KV_LAUNCHER})
endif()

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
