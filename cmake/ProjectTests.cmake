# The real-world PDFs the tests convert. A test skips its corpus part when
# the folder is missing, or fails when the environment sets CI=true.
set(TRANCEL_CORPUS_DIR ${CMAKE_SOURCE_DIR}/../shared/corpus/pdf CACHE PATH
    "Folder of real-world PDF files the tests convert")

# The main of every test program and the rule it runs under: a failed suite
# set-up fails its tests, and with CI=true a skipped test fails. Compiled
# into each program, with the program's own options (some are built without
# the sanitizers).
set(PROJECT_GTEST_MAIN ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cpp)
set(PROJECT_SKIP_RULE ${CMAKE_SOURCE_DIR}/tests/support/skiprule.cpp)

# The sanitizers' settings every test runs with, as a CTest ENVIRONMENT list.
set(PROJECT_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")

# project_test(<name> SOURCES ... [LIBS ...])
# Builds one GoogleTest executable and registers its tests with CTest.
# Tests run from the build tree with the source tree's fixtures reachable
# through TRANCEL_SOURCE_DIR, the corpus through TRANCEL_CORPUS_DIR, the
# program's files as the build lays them out (templates, default data)
# through TRANCEL_RESOURCES_DIR, and a scratch folder per test binary.
function(project_test name)
  cmake_parse_arguments(PT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${PT_SOURCES} ${PROJECT_SKIP_RULE} ${PROJECT_GTEST_MAIN})
  project_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    TRANCEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TRANCEL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TRANCEL_RESOURCES_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    TRANCEL_CORPUS_DIR="${TRANCEL_CORPUS_DIR}")
  add_dependencies(${name} resources)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  # gtest_discover_tests splits a list given through PROPERTIES into
  # property-value pairs, so an ENVIRONMENT of several variables keeps only
  # the first. CTest includes this script after the one that adds the
  # discovered tests, and it sets the whole list on them.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${PROJECT_SANITIZER_ENV}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# project_npm_ci(<test> FIXTURE <fixture> SOURCE <dir> DEST <dir>)
# Registers the set-up test <test> of <fixture>: it installs the npm
# packages that <dir>/package-lock.json names into DEST once
# (cmake/npm_ci.cmake). Without npm the test is registered anyway and
# fails, saying what is missing; scripts/install-deps.sh installs it.
function(project_npm_ci test)
  cmake_parse_arguments(PN "" "FIXTURE;SOURCE;DEST" "" ${ARGN})
  find_program(TRANCEL_NPM npm)
  set(npm ${TRANCEL_NPM})
  if(NOT npm)
    set(npm npm)
  endif()
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE=${PN_SOURCE}
      -DDEST=${PN_DEST}
      -DNPM=${npm}
      -P ${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake)
  set_tests_properties(${test} PROPERTIES
    FIXTURES_SETUP ${PN_FIXTURE}
    TIMEOUT 300)
endfunction()
