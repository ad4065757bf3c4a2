# Runs a copy of one script of scripts/ with --help from an empty folder (so
# that paths relative to the script land there too): the script prints its
# usage, ends with 0 and leaves no file behind. A script that took "--help"
# for a file name, or started its work, would leave one.
#   cmake -DSCRIPT=<path> -DRUNNER=<interpreter> -DWORK=<folder> -P CheckScriptHelp.cmake
get_filename_component(name "${SCRIPT}" NAME)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/scripts")
file(COPY "${SCRIPT}" DESTINATION "${WORK}/scripts")
execute_process(COMMAND ${RUNNER} "${WORK}/scripts/${name}" --help WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(GLOB_RECURSE left RELATIVE "${WORK}" LIST_DIRECTORIES false "${WORK}/*")
file(REMOVE_RECURSE "${WORK}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name} --help ended with ${rc}: ${err}")
endif()
if(NOT out MATCHES "usage: ")
  message(FATAL_ERROR "${name} --help printed no usage:\n${out}${err}")
endif()
if(NOT left STREQUAL "scripts/${name}")
  message(FATAL_ERROR "${name} --help wrote files: ${left}")
endif()
