# smoke.cmake: one short run of a fuzzer, as CTest runs it: a fixed number
# of inputs from a fixed seed, starting over its seed corpus every time. New
# inputs it finds go to a fresh folder of the build (never into the
# committed corpus); a crash leaves its input in the artifacts folder.
#
# Each input gets TIMEOUT seconds and RSS_MB megabytes: one that needs more
# is a finding, as a crash is.
#
#   cmake -DFUZZER=<exe> -DCORPUS=<dir> -DWORK=<dir> -DRUNS=<n> -DTIMEOUT=<s> -DRSS_MB=<m> -P smoke.cmake
file(REMOVE_RECURSE ${WORK}/found)
file(MAKE_DIRECTORY ${WORK}/found ${WORK}/artifacts)
execute_process(COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -timeout=${TIMEOUT} -rss_limit_mb=${RSS_MB} -artifact_prefix=${WORK}/artifacts/
                        ${WORK}/found ${CORPUS}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}/artifacts")
endif()
