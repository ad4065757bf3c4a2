# Checks that the target ./run.sh builds brings every program a new user
# needs (the main program, the converters it starts and the starter), and no
# test or benchmark program: a fresh clone must be able to run the README's
# converter command and the program's own layout and DXF jobs after ./run.sh.
#   cmake -DRUN_SCRIPT=<run.sh> -DBUILD_DIR=<build> -DMAKE_PROGRAM=<ninja>
#         -DGENERATOR=<generator> -DPROGRAMS=<file;file;...> -P CheckRunScriptTargets.cmake
if(NOT GENERATOR STREQUAL "Ninja")
  message(STATUS "only checked with the Ninja generator")
  return()
endif()
file(READ "${RUN_SCRIPT}" script)
string(REGEX MATCHALL "--target[ \t]+[A-Za-z0-9_]+" targets "${script}")
if(NOT targets)
  message(FATAL_ERROR "run.sh names no --target")
endif()
# "ninja -t commands" prints every command the target needs, built or not; the
# link commands name the programs they make after "-o".
set(outputs "")
foreach(t ${targets})
  string(REGEX REPLACE "--target[ \t]+" "" name "${t}")
  execute_process(COMMAND "${MAKE_PROGRAM}" -C "${BUILD_DIR}" -t commands "${name}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ninja -t commands ${name} failed: ${err}")
  endif()
  string(REGEX MATCHALL " -o [^ \n]+" made "${out}")
  foreach(m ${made})
    string(REGEX REPLACE "^ -o " "" m "${m}")
    list(APPEND outputs "${m}")
  endforeach()
endforeach()
foreach(program ${PROGRAMS})
  file(RELATIVE_PATH rel "${BUILD_DIR}" "${program}")
  list(FIND outputs "${rel}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "./run.sh does not build ${rel}")
  endif()
endforeach()
foreach(made ${outputs})
  if(made MATCHES "(_tests|Bench|Fuzz|Driver)$")
    message(FATAL_ERROR "./run.sh builds ${made}, which no user needs")
  endif()
endforeach()
