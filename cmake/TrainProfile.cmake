# Training run of the profile-guided build (run with cmake -P): the instrumented engine searches its
# benchmark at one thread and at two threads, and the raw profiles are merged into one.
# Variables: ENGINE (instrumented program), PROFDATA (llvm-profdata), OUTPUT (merged profile),
# WORK (directory for the raw profiles).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(raw_profiles "")
foreach(run "1;10" "2;9")
  list(GET run 0 threads)
  list(GET run 1 depth)
  set(raw "${WORK}/bench-${threads}.profraw")
  set(ENV{LLVM_PROFILE_FILE} "${raw}")
  execute_process(COMMAND "${ENGINE}" bench ${threads} ${depth} OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the training benchmark (bench ${threads} ${depth}) failed: ${status}")
  endif()
  list(APPEND raw_profiles "${raw}")
endforeach()
execute_process(COMMAND "${PROFDATA}" merge -o "${OUTPUT}" ${raw_profiles} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "merging the training profiles failed: ${status}")
endif()
