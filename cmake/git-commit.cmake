# Run at every build. Writes OUTPUT only when the commit has changed, so nothing relinks otherwise.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND git --git-dir=${SOURCE}/.git rev-parse --verify HEAD
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
  set(commit 000000000000)
endif()
string(SUBSTRING ${commit} 0 12 commit)
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "#define TAVRIN_GIT_COMMIT \"@commit@\"\n")
