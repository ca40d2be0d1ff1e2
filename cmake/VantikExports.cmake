# VantikExports.cmake: the names the program exports to what it loads (cmake
# -P, at build time): the list of its own (BASE) and every name the shared
# platform and host libraries (PLATFORM, HOST) export, which the program
# holds as archives. A control module or the window display then binds its
# platform and host calls to the program's copy, as it would to the
# libraries'. Written only when it changes.
execute_process(COMMAND ${NM} -D --defined-only ${PLATFORM} ${HOST}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not list the names of ${PLATFORM} and ${HOST}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  # "ADDRESS TYPE NAME"; data, functions and weak definitions.
  if(line MATCHES "^[0-9a-fA-F]+ [BDGRTVWiu] ([^ @]+)")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
file(READ ${BASE} base)
# The base list's closing "};" ends the combined one.
string(REGEX REPLACE "};[ \t\n]*$" "" base "${base}")
list(JOIN names ";\n  " joined)
set(text "${base}\n  /* The platform's and the host's names. */\n  ${joined};\n};\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
