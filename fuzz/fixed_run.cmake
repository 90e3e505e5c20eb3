# One repeatable run of a fuzzer: the checked-in seeds copied into a fresh work folder (what
# an earlier run found is never read again), a fixed random seed and a fixed number of runs.
# Nothing that depends on the clock or on addresses steers it: no rereading of the corpus
# every second (-reload=0), no dictionary of compared values, which holds pointers (-use_cmp=0).
#   cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSEED=N -DRUNS=N -P fixed_run.cmake
foreach(name FUZZER SEEDS WORK SEED RUNS)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "fixed_run.cmake needs -D${name}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
file(GLOB seeds ${SEEDS}/*)
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
execute_process(
  COMMAND ${FUZZER} -seed=${SEED} -runs=${RUNS} -max_len=4096 -timeout=10 -reload=0 -use_cmp=0
          -artifact_prefix=${WORK}/ ${WORK}/corpus
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} -seed=${SEED} ended with ${result}; the failing input is in ${WORK}")
endif()
