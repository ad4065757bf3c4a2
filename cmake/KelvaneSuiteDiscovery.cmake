# Read by CTest (through a test include file of kv_add_suite_tests): lists
# the suites of one test program and adds a test per suite. The list is kept
# in KV_SUITE_CACHE and made again only when the program is newer.
if(NOT EXISTS "${KV_SUITE_PROGRAM}")
  # Not built (yet): a test that says so fails instead of vanishing.
  add_test("${KV_SUITE_TARGET}_NOT_BUILT" "${KV_SUITE_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${KV_SUITE_CACHE}" OR "${KV_SUITE_PROGRAM}" IS_NEWER_THAN "${KV_SUITE_CACHE}")
  execute_process(COMMAND ${KV_SUITE_EMULATOR} "${KV_SUITE_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${KV_SUITE_WORKDIR}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err
                  RESULT_VARIABLE listing_rc TIMEOUT 120)
  if(NOT listing_rc EQUAL 0)
    message(WARNING "${KV_SUITE_TARGET}: listing its tests failed (${listing_rc}): ${listing_err}")
    add_test("${KV_SUITE_TARGET}_LISTING_FAILED" "${KV_SUITE_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  # Suites are the lines without indent ("Suite." or "Prefix/Suite.",
  # possibly followed by "  # TypeParam = ..."); their cases are indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(cases 0)
  set(out "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      if(NOT suite STREQUAL "" AND cases GREATER 0)
        string(APPEND out "${suite}\n")
      endif()
      set(suite "${CMAKE_MATCH_1}")
      set(cases 0)
      if(suite MATCHES "(^|/)DISABLED_")
        set(suite "")
      endif()
    elseif(line MATCHES "^  ([^ ]+)")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR cases "${cases} + 1")
      endif()
    endif()
  endforeach()
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    string(APPEND out "${suite}\n")
  endif()
  file(WRITE "${KV_SUITE_CACHE}" "${out}")
endif()

file(STRINGS "${KV_SUITE_CACHE}" suites)
foreach(suite IN LISTS suites)
  set(name "${KV_SUITE_TARGET}:${suite}")
  add_test("${name}" ${KV_SUITE_EMULATOR} "${KV_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${name}" PROPERTIES
                       WORKING_DIRECTORY "${KV_SUITE_WORKDIR}"
                       TIMEOUT "${KV_SUITE_TIMEOUT}")
  if(KV_SUITE_ENVIRONMENT)
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${KV_SUITE_ENVIRONMENT}")
  endif()
  if(KV_SUITE_LABELS)
    set_tests_properties("${name}" PROPERTIES LABELS "${KV_SUITE_LABELS}")
  endif()
  foreach(lock IN LISTS KV_SUITE_LOCKS)
    if(lock MATCHES "^${suite}=(.+)$")
      set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
