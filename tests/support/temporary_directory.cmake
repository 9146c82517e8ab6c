# support/temporary_directory.cmake
# The temporary directory a test run gives all its tests (TMPDIR), so that
# what a test leaves behind is seen, whatever runs beside it. Run with
#   cmake -D DIRECTORY=<dir> -D STEP=clear|check -P temporary_directory.cmake
# "clear" makes the directory empty before the first test of a run; "check"
# runs after the last one, names every file and directory a test left there,
# removes them so that the build tree does not grow, and fails when there
# were any.
if(NOT DIRECTORY OR NOT STEP MATCHES "^(clear|check)$")
  message(FATAL_ERROR "usage: cmake -D DIRECTORY=<dir> -D STEP=clear|check -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

if(STEP STREQUAL "clear")
  file(REMOVE_RECURSE "${DIRECTORY}")
  file(MAKE_DIRECTORY "${DIRECTORY}")
  return()
endif()

file(GLOB left LIST_DIRECTORIES true "${DIRECTORY}/*" "${DIRECTORY}/.*")
list(REMOVE_DUPLICATES left)
list(LENGTH left no_left)
if(no_left EQUAL 0)
  message(STATUS "The tests left ${DIRECTORY} empty.")
  return()
endif()
string(REPLACE ";" "\n  " listing "${left}")
file(REMOVE_RECURSE ${left})
message(FATAL_ERROR "The tests left ${no_left} entries in their temporary directory ${DIRECTORY}:\n  ${listing}")
