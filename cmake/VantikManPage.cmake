# VantikManPage.cmake: writes the manual page of the program with help2man,
# run as a script at build time:
#
#   cmake -DPROGRAM=<vantik> -DHELP2MAN=<help2man> -DINCLUDE=<file.h2m> -DOUT=<vantik.1> -P VantikManPage.cmake
#
# help2man reads `vantik --help` and `--version`; each command's own --help
# becomes a subsection of COMMANDS, and INCLUDE adds the sections the help
# does not have (the environment, the files, see also).
set(include_file "${OUT}.h2m")
file(READ "${INCLUDE}" extra)
set(commands "[COMMANDS]\n")
foreach(command run record save info)
  execute_process(COMMAND "${PROGRAM}" ${command} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed (${status})")
  endif()
  # As roff: backslashes doubled, a line never starting with a control
  # character, the help shown as it is laid out.
  string(REPLACE "\\" "\\\\" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND commands ".SS vantik ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE "${include_file}" "${extra}\n${commands}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section 1
          --name "the Lumaro LED sign, live in a terminal or a window, or recorded to images"
          --include "${include_file}" --output "${OUT}" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status}) on ${PROGRAM}")
endif()
