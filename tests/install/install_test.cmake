# Installs the build with a prefix and with DESTDIR, then checks that the installed program answers
# "uci" and that its manual page documents every option the program announces, with the type,
# default and range "uci" shows.
# Run as: cmake -DBUILD_DIR=<build> -DBINDIR=<bin dir> -DMANDIR=<man dir> -P install_test.cmake

set(work ${BUILD_DIR}/install-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(check condition_text)
  if(NOT ${ARGN})
    message(FATAL_ERROR "${condition_text}")
  endif()
endfunction()

# An installation with --prefix.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${work}/prefix
                RESULT_VARIABLE rc OUTPUT_VARIABLE install_log ERROR_VARIABLE install_log)
check("cmake --install --prefix failed (${rc}): ${install_log}" rc EQUAL 0)
set(program ${work}/prefix/${BINDIR}/tarvolo)
set(manual ${work}/prefix/${MANDIR}/man6/tarvolo.6)
check("no program at ${program}" EXISTS ${program} AND NOT IS_DIRECTORY ${program})
check("no manual page at ${manual}" EXISTS ${manual})

# The same with DESTDIR: everything lands below it, under the prefix.
set(ENV{DESTDIR} ${work}/stage)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr/local
                RESULT_VARIABLE rc OUTPUT_VARIABLE install_log ERROR_VARIABLE install_log)
unset(ENV{DESTDIR})
check("cmake --install with DESTDIR failed (${rc}): ${install_log}" rc EQUAL 0)
check("DESTDIR install has no program" EXISTS ${work}/stage/usr/local/${BINDIR}/tarvolo)
check("DESTDIR install has no manual page" EXISTS ${work}/stage/usr/local/${MANDIR}/man6/tarvolo.6)

# The installed program, started from elsewhere, answers "uci".
file(WRITE ${work}/input.txt "uci\nquit\n")
execute_process(COMMAND ${program} INPUT_FILE ${work}/input.txt WORKING_DIRECTORY ${work}
                RESULT_VARIABLE rc OUTPUT_VARIABLE uci_reply ERROR_VARIABLE uci_errors TIMEOUT 30)
check("installed program ended with ${rc}: ${uci_errors}" rc EQUAL 0)
check("installed program did not identify itself: ${uci_reply}" uci_reply MATCHES "\nid name Tarvolo ")
check("installed program did not answer uciok: ${uci_reply}" uci_reply MATCHES "\nuciok\n")

# Every announced option has its entry: "\fBName\fR (type, default D, range MIN to MAX)".
file(READ ${manual} page)
string(REGEX MATCHALL "option name [^\n]+" option_lines "${uci_reply}")
check("no options announced" option_lines)
foreach(line IN LISTS option_lines)
  if(line MATCHES "^option name (.+) type spin default (-?[0-9]+) min (-?[0-9]+) max (-?[0-9]+)$")
    set(entry "${CMAKE_MATCH_1}\\fR (spin, default ${CMAKE_MATCH_2}, range ${CMAKE_MATCH_3} to ${CMAKE_MATCH_4})")
  elseif(line MATCHES "^option name (.+) type check default (true|false)$")
    set(entry "${CMAKE_MATCH_1}\\fR (check, default ${CMAKE_MATCH_2})")
  elseif(line MATCHES "^option name (.+) type string default <empty>$")
    set(entry "${CMAKE_MATCH_1}\\fR (string, default empty)")
  elseif(line MATCHES "^option name (.+) type string default (.+)$")
    set(entry "${CMAKE_MATCH_1}\\fR (string, default ${CMAKE_MATCH_2})")
  elseif(line MATCHES "^option name (.+) type button$")
    set(entry "${CMAKE_MATCH_1}\\fR (button)")
  else()
    message(FATAL_ERROR "unexpected option line: ${line}")
  endif()
  # Minus signs are written \- in the page.
  string(REPLACE "-" "\\-" entry "${entry}")
  string(FIND "${page}" "\n.TP\n\\fB${entry}\n" at)
  check("the manual page does not document: ${line}\n(expected the entry \\fB${entry})" at GREATER -1)
endforeach()
message(STATUS "installed into ${work}: program answers uci, manual page lists every option")
