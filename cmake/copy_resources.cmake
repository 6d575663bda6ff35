# Copies the files that ship beside the program (resources/) into the
# program folder, and writes the files that come in variants from their one
# source. Run by the `resources` target:
#   cmake -DSOURCE=<resources> -DDEST=<program folder> -P copy_resources.cmake
#
# A variant source (*.in) holds the lines its variants share unmarked; a line
# that starts with @<variant>@ belongs to that variant only, and any other
# marked line (@note@) to none. Each variant is written with its marks
# removed, so that it is byte for byte the file the program shipped before
# the pair had one source.
cmake_minimum_required(VERSION 3.20)

file(COPY ${SOURCE}/ DESTINATION ${DEST} PATTERN "*.in" EXCLUDE)

# Writes `variant` of the source `in` to `out`, both relative to the
# resource folders; a file that is already right keeps its time.
function(write_variant in variant out)
  file(READ ${SOURCE}/${in} text)
  # A leading newline lets every line, the first one too, be matched by the
  # newline before it.
  string(PREPEND text "\n")
  string(REPLACE "\n@${variant}@" "\n" text "${text}")
  string(REGEX REPLACE "\n@[a-z]+@[^\n]*" "" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  if(EXISTS ${DEST}/${out})
    file(READ ${DEST}/${out} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${DEST}/${out} "${text}")
endfunction()

# The viewer's side panel lists the pages or the bookmarks.
write_variant(htmltemplate/panellist.html.in pages htmltemplate/navigation.html)
write_variant(htmltemplate/panellist.html.in bookmarks htmltemplate/bookmark.html)
write_variant(htmltemplate/paneltabs.html.in pages htmltemplate/navimg.html)
write_variant(htmltemplate/paneltabs.html.in bookmarks htmltemplate/bmimg.html)
