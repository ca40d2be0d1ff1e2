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
# Text as roff shown as it is laid out: backslashes doubled, no line
# starting with a control character.
function(as_roff text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

# The commands are those the program's --help lists under "Subcommands:",
# so a new command gets its section without a change here.
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
string(REGEX MATCH "\nSubcommands:\n(  [^\n]+\n)+" listed "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" names "${listed}")
set(command_names)
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  list(APPEND command_names ${name})
endforeach()
if(NOT command_names)
  message(FATAL_ERROR "${PROGRAM} --help lists no commands under \"Subcommands:\"")
endif()

set(commands "[COMMANDS]\n")
foreach(command IN LISTS command_names)
  execute_process(COMMAND "${PROGRAM}" ${command} --help
    OUTPUT_VARIABLE command_help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed (${status})")
  endif()
  as_roff("${command_help}" command_help)
  string(APPEND commands ".SS vantik ${command}\n${command_help}")
endforeach()

# The main help's examples keep their columns (help2man would take each as
# a list item).
if(NOT help MATCHES "\nExamples:\n(.*)\n\n")
  message(FATAL_ERROR "${PROGRAM} --help shows no examples")
endif()
string(REGEX MATCH "\nExamples:\n([^\n]+\n)+" examples "${help}")
string(REGEX REPLACE "^\nExamples:\n" "" examples "${examples}")
as_roff("${examples}" examples)
file(WRITE "${include_file}" "${extra}\n${commands}\n[=EXAMPLES]\n${examples}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section 1
          --name "the Lumaro LED sign, live in a terminal or a window, or recorded to images"
          --include "${include_file}" --output "${OUT}" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status}) on ${PROGRAM}")
endif()
