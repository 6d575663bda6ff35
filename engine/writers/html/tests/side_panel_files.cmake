# Writes the program's files into a fresh folder the way the build does and
# checks the viewer's side-panel files, which come from one source each, and
# that no variant source ships. The digests are those of the files as they
# shipped before the pairs had one source; a deliberate change of a panel
# updates them here.
#   cmake -DSOURCE=<resources> -DSCRIPT=<copy_resources.cmake> -DWORK=<dir> -P side_panel_files.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DDEST=${WORK} -P ${SCRIPT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "copying the resources failed: ${result}")
endif()

set(expected
  navigation.html 640a493d313b3ffbd98cf7df73b889a0e0d9ce474d7c464858e8bf7395895b40
  bookmark.html acaa2593d3ab00596c63a4126fa9d0b5f46c7de43a00f6cfafc003bc2e10d2af
  navimg.html a1b0a511f66a9acae94178ce60c3379f316424dd1bc52364ae164f10b00f50c7
  bmimg.html fb05e1b57a82ce5d1c31d6c44b1157c41026c793f02d639154258c2d747868e3)
set(failed "")
while(expected)
  list(POP_FRONT expected name digest)
  if(NOT EXISTS ${WORK}/htmltemplate/${name})
    string(APPEND failed "\n  ${name} is missing")
    continue()
  endif()
  file(SHA256 ${WORK}/htmltemplate/${name} actual)
  if(NOT actual STREQUAL digest)
    string(APPEND failed "\n  ${name} differs: ${actual}")
  endif()
endwhile()
file(GLOB_RECURSE sources RELATIVE ${WORK} ${WORK}/*.in)
foreach(source IN LISTS sources)
  string(APPEND failed "\n  the variant source ${source} was copied")
endforeach()
if(failed)
  message(FATAL_ERROR "side-panel files:${failed}")
endif()
