# Writes a man page out of a program's own --help text, so the two never disagree. With
# COMMANDS set, every command the main text lists (lines "  NAME ...") gets a section of its
# own from `PROGRAM NAME --help`. Run by the build:
#   cmake -DPROGRAM=path -DNAME=rvkit -DSECTION=1 -DSUMMARY=text -DSOURCE="RvKit 2.0"
#         [-DCOMMANDS=ON] -DOUT=rvkit.1 -P ManPage.cmake

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE _text
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR _text STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${_rc}): ${_err}")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# The text as lines of a no-fill block: roff's specials escaped, a leading dot or quote
# kept from being a request, quotes and hyphens kept as typed on every output device.
function(roff_block out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "'" "\\(aq" text "${text}")
  string(REPLACE "`" "\\(ga" text "${text}")
  string(REPLACE "^" "\\(ha" text "${text}")
  string(REPLACE "~" "\\(ti" text "${text}")
  string(REGEX REPLACE "(^|\n)\\." "\\1\\\\&." text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" _title)
string(REPLACE "-" "\\-" _name "${NAME}")
set(_page ".\\\" Made from `${NAME} --help` by the build; edit the help text, not this page.\n")
string(APPEND _page ".TH ${_title} ${SECTION} \"\" \"${SOURCE}\" \"User Commands\"\n")
string(APPEND _page ".nh\n.ad l\n.SH NAME\n${_name} \\- ${SUMMARY}\n.SH DESCRIPTION\n")
help_of(_main)
roff_block(_block "${_main}")
string(APPEND _page "${_block}")
if(COMMANDS)
  string(APPEND _page ".SH COMMANDS\n")
  string(REGEX MATCHALL "(^|\n)  [a-z]+ " _found "${_main}")
  set(_commands)
  foreach(_c IN LISTS _found)
    string(STRIP "${_c}" _c)
    if(NOT _c STREQUAL NAME)
      list(APPEND _commands ${_c})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _commands)
  foreach(_c IN LISTS _commands)
    help_of(_text ${_c})
    roff_block(_block "${_text}")
    string(APPEND _page ".SS ${_c}\n${_block}")
  endforeach()
endif()
if(SEE_ALSO)
  string(APPEND _page ".SH SEE ALSO\n${SEE_ALSO}\n")
endif()
file(WRITE ${OUT}.tmp "${_page}")
file(RENAME ${OUT}.tmp ${OUT})
# The installed page is compressed, as man pages are on Debian.
file(ARCHIVE_CREATE OUTPUT ${OUT}.gz PATHS ${OUT} FORMAT raw COMPRESSION GZip MTIME 0)
