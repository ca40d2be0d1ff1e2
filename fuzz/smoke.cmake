# smoke.cmake: one short run of a fuzzer, as CTest runs it: a fixed number
# of inputs from a fixed seed, starting over its seed corpus every time. New
# inputs it finds go to a fresh folder of the build (never into the
# committed corpus); a crash leaves its input in the artifacts folder.
#
#   cmake -DFUZZER=<exe> -DCORPUS=<dir> -DWORK=<dir> -DRUNS=<n> -P smoke.cmake
file(REMOVE_RECURSE ${WORK}/found)
file(MAKE_DIRECTORY ${WORK}/found ${WORK}/artifacts)
execute_process(COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -timeout=30 -artifact_prefix=${WORK}/artifacts/
                        ${WORK}/found ${CORPUS}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}/artifacts")
endif()
