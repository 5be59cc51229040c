# Writes the man page from the host's own --help text, so that the two never disagree.
# cmake -DHOST=path/to/quen-wave-editor -DVERSION=x.y.z -DOUTPUT=quen-wave-editor.1 -P make_manpage.cmake
execute_process(COMMAND ${HOST} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${HOST} --help failed (${rc})")
endif()
# roff: a backslash is written \e; a line starting with "." or "'" would be a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REGEX MATCH "^Usage: ([^\n]*)\n" usage "${help}")
set(synopsis "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^Usage: [^\n]*\n" "" body "${help}")
string(REPLACE "-" "\\-" synopsis "${synopsis}")
file(WRITE ${OUTPUT}
".TH QUEN\\-WAVE\\-EDITOR 1 \"\" \"quen-wave-editor ${VERSION}\" \"User Commands\"
.SH NAME
quen\\-wave\\-editor \\- record, edit and process sound files
.SH SYNOPSIS
${synopsis}
.SH DESCRIPTION
.nf
${body}.fi
.SH FILES
.TP
~/.config/quen\\-wave\\-editor/
the user's settings
.TP
share/quen\\-wave\\-editor/help/
the help pages the Help menu opens
")
