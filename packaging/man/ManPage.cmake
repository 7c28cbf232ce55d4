# Turns one manual page kept as plain text (packaging/man/*.1.txt) into a gzip-compressed man page.
#   cmake -DSOURCE=kelvane-cli.1.txt -DOUTPUT=kelvane-cli.1.gz -DVERSION=0.1 -DDATE=2026-12-11 -P ManPage.cmake
#
# The text format, line by line:
#   NAME(SECTION) -- SUMMARY     first line: the page's title and its one-line summary
#   # TITLE / ## Title           a section / a subsection
#   (blank line)                 ends a paragraph, a list item or an example
#   | text                       a line of its own (the synopsis)
#   term                         a term, when the next line starts with ": "
#   : text                       its description; further lines of it are indented by two blanks
#   - text                       a bullet item; further lines indented by two blanks
#       text                     (four blanks) an example, kept as it stands
#   anything else                running text of a paragraph
# In text, `code` is set in bold (commands, options, file names) and _word_ in italics (what the
# reader fills in). Nothing else is special: the script escapes what roff would read as a request.
cmake_minimum_required(VERSION 3.21)

foreach(var SOURCE OUTPUT VERSION DATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake needs -D${var}=...")
  endif()
endforeach()

find_program(GZIP_PROGRAM gzip REQUIRED)

# Inline markup of one line of text to roff.
function(man_inline text out)
  # A backslash is roff's escape character; it is printed as \e.
  string(REPLACE "\\" "\\e" text "${text}")
  set(result "")
  # Code spans first, one by one, so that an underscore inside one (XDG_DATA_HOME) stays as it is.
  while(text MATCHES "^([^`]*)`([^`]+)`(.*)$")
    set(before "${CMAKE_MATCH_1}")
    set(code "${CMAKE_MATCH_2}")
    set(text "${CMAKE_MATCH_3}")
    man_italic("${before}" before)
    # In a command or an option a dash is a minus sign, which a terminal shows as a plain "-".
    string(REPLACE "-" "\\-" code "${code}")
    string(APPEND result "${before}\\fB${code}\\fR")
  endwhile()
  man_italic("${text}" text)
  string(APPEND result "${text}")
  # A line that starts with a dot or an apostrophe would be a roff request.
  if(result MATCHES "^[.']")
    set(result "\\&${result}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# _word_ in italics, where the underscore does not stand inside a word.
function(man_italic text out)
  string(REGEX REPLACE "(^|[^A-Za-z0-9_\\\\])_([^_ ][^_]*)_([^A-Za-z0-9]|$)" "\\1\\\\fI\\2\\\\fR\\3" text "${text}")
  # A second pass catches italics that touch each other (_N_=_PATH_).
  string(REGEX REPLACE "(^|[^A-Za-z0-9_\\\\])_([^_ ][^_]*)_([^A-Za-z0-9]|$)" "\\1\\\\fI\\2\\\\fR\\3" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Split into lines by hand (file(STRINGS) would drop the empty ones). A semicolon or a square bracket
# means something to a CMake list: they are stood in for while the text is a list.
function(man_restore text out)
  string(REPLACE "@KSEMI@" ";" text "${text}")
  string(REPLACE "@KLB@" "[" text "${text}")
  string(REPLACE "@KRB@" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" content)
string(REPLACE ";" "@KSEMI@" content "${content}")
string(REPLACE "[" "@KLB@" content "${content}")
string(REPLACE "]" "@KRB@" content "${content}")
string(REPLACE "\n" ";" lines "${content}")

list(LENGTH lines count)
list(GET lines 0 head)
man_restore("${head}" head)
if(NOT head MATCHES "^([a-z][a-z0-9-]*)\\(([0-9])\\) -- (.+)$")
  message(FATAL_ERROR "${SOURCE}:1: expected 'NAME(SECTION) -- SUMMARY', found '${head}'")
endif()
set(name "${CMAKE_MATCH_1}")
set(section "${CMAKE_MATCH_2}")
set(summary "${CMAKE_MATCH_3}")
string(TOUPPER "${name}" title)
string(REPLACE "-" "\\-" nameEscaped "${name}")

set(roff ".\\\" Generated from ${name}.${section}.txt; edit that file, not this one.\n")
string(APPEND roff ".TH \"${title}\" \"${section}\" \"${DATE}\" \"Kelvane ${VERSION}\" \"Kelvane manual\"\n")
string(APPEND roff ".SH NAME\n${nameEscaped} \\- ${summary}\n")

# state: none (after a heading or a blank line), text (inside a paragraph), item (inside a
# definition or bullet), example (inside an example).
set(state none)
set(i 1)
while(i LESS count)
  list(GET lines ${i} line)
  man_restore("${line}" line)
  math(EXPR lineNo "${i} + 1")
  math(EXPR i "${i} + 1")
  set(next "")
  if(i LESS count)
    list(GET lines ${i} next)
    man_restore("${next}" next)
  endif()

  if(line MATCHES "[ \t]+$" AND NOT line MATCHES "^[ \t]*$")
    message(FATAL_ERROR "${SOURCE}:${lineNo}: trailing blanks")
  endif()
  if(state STREQUAL "example" AND NOT line MATCHES "^    ")
    string(APPEND roff ".fi\n.RE\n")
    set(state none)
  endif()

  if(line STREQUAL "")
    if(NOT state STREQUAL "example")
      set(state none)
    endif()
  elseif(line MATCHES "^# (.+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" heading)
    string(APPEND roff ".SH ${heading}\n")
    set(state none)
  elseif(line MATCHES "^## (.+)$")
    string(APPEND roff ".SS ${CMAKE_MATCH_1}\n")
    set(state none)
  elseif(line MATCHES "^\\| (.+)$")
    man_inline("${CMAKE_MATCH_1}" text)
    string(APPEND roff "${text}\n.br\n")
    set(state text)
  elseif(line MATCHES "^    (.*)$")
    if(NOT state STREQUAL "example")
      string(APPEND roff ".PP\n.RS 4\n.nf\n")
      set(state example)
    endif()
    # Kept as it stands: only what roff would read as an escape or a request, and dashes as minus
    # signs, so that a command copied from the page runs.
    string(REPLACE "\\" "\\e" text "${CMAKE_MATCH_1}")
    string(REPLACE "-" "\\-" text "${text}")
    if(text MATCHES "^[.']")
      set(text "\\&${text}")
    endif()
    string(APPEND roff "${text}\n")
  elseif(line MATCHES "^: (.+)$")
    # A description whose term was already written (see below).
    man_inline("${CMAKE_MATCH_1}" text)
    string(APPEND roff "${text}\n")
    set(state item)
  elseif(line MATCHES "^- (.+)$")
    man_inline("${CMAKE_MATCH_1}" text)
    string(APPEND roff ".IP \\(bu 2\n${text}\n")
    set(state item)
  elseif(line MATCHES "^  (.+)$" AND state STREQUAL "item")
    man_inline("${CMAKE_MATCH_1}" text)
    string(APPEND roff "${text}\n")
  elseif(line MATCHES "^[ \t]")
    message(FATAL_ERROR "${SOURCE}:${lineNo}: an indented line outside a list item or an example")
  elseif(next MATCHES "^: ")
    man_inline("${line}" text)
    string(APPEND roff ".TP\n${text}\n")
    set(state item)
  else()
    man_inline("${line}" text)
    if(NOT state STREQUAL "text")
      string(APPEND roff ".PP\n")
    endif()
    string(APPEND roff "${text}\n")
    set(state text)
  endif()
endwhile()
if(state STREQUAL "example")
  string(APPEND roff ".fi\n.RE\n")
endif()

# Written next to the output, then compressed without a name or time stamp (gzip -n), so that the
# same text gives the same bytes.
get_filename_component(outDir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(MAKE_DIRECTORY "${outDir}")
file(WRITE "${plain}" "${roff}")
execute_process(COMMAND "${GZIP_PROGRAM}" -9 -n -c "${plain}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip of ${plain} failed: ${rc}")
endif()
