# The Python tests are found, not listed: each test of a folder's test_*.py
# files is a ctest test of its own. The folder's lists are read again whenever
# one of its Python files or the harness changes, so a new test function or a
# new file runs without a change here.

# The system's own Python: the tests need nothing beyond its standard library.
find_program(JIMORU_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(JIMORU_PYTHON3 NAMES python3 REQUIRED)

set(JIMORU_E2E_TARGET g6setup CACHE STRING "The target that builds G6SETUP.EXE")

# The exit code of a test that skipped and had no failure, from the harness
# (SKIPPED in tools/wine/harness.py) and from the Win32 tests' main alike.
set(JIMORU_SKIP_RETURN_CODE 77)

set(jimoru_harness_dir ${CMAKE_CURRENT_LIST_DIR}/../tools/wine)

# Every artefact the harness knows (ARTEFACTS in tools/wine/harness.py), given
# to every test file alike.
set(jimoru_test_artefacts
  --repo ${PROJECT_SOURCE_DIR}
  --build ${CMAKE_BINARY_DIR}
  --setup $<TARGET_FILE:${JIMORU_E2E_TARGET}>
  --editions $<TARGET_FILE_DIR:${JIMORU_E2E_TARGET}>
  --driver $<TARGET_FILE:uidriver>
  --target $<TARGET_FILE:uidriver_target>
  --standin $<TARGET_FILE:jimoru_standin>
  --planted $<TARGET_FILE:planted_dll>
  --hold_file $<TARGET_FILE:hold_file>
  --fault_thread $<TARGET_FILE:fault_thread>
  --forge_parent $<TARGET_FILE:forge_parent>
  --run_unseen $<TARGET_FILE:run_unseen>
  --registry_obstacle $<TARGET_FILE:registry_obstacle>)

# jimoru_python_tests(<prefix> [MAIN <file>] [TIMEOUT <seconds>])
#
# A test `test_<case>` of the folder's MAIN file (test_<prefix>.py unless
# given) is the ctest test <prefix>.<case>; one of test_<name>.py is
# <prefix>.<name>.<case>. Each file gets build/<prefix>/<name>/ to work in,
# and the caller gets the names of each file's tests in <prefix>_<name>_tests,
# to set properties of its own on.
function(jimoru_python_tests prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAIN;TIMEOUT" "")
  if(NOT arg_MAIN)
    set(arg_MAIN test_${prefix}.py)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.py ${jimoru_harness_dir}/*.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(file IN LISTS files)
    get_filename_component(file_name ${file} NAME)
    string(REGEX REPLACE "^test_(.*)\\.py$" "\\1" name ${file_name})
    if(file_name STREQUAL arg_MAIN)
      set(group ${prefix})
    else()
      set(group ${prefix}.${name})
    endif()
    execute_process(COMMAND ${JIMORU_PYTHON3} -B ${file} --list
      OUTPUT_VARIABLE ids ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${file} --list failed:\n${error}")
    endif()
    string(REGEX MATCHALL "[^\n]+" ids "${ids}")
    if(NOT ids)
      message(FATAL_ERROR "${file} holds no tests")
    endif()
    set(tests "")
    foreach(id IN LISTS ids)
      string(REGEX REPLACE "^.*\\.test_" "" case ${id})
      add_test(NAME ${group}.${case}
        COMMAND ${JIMORU_PYTHON3} -B ${file} ${jimoru_test_artefacts}
          --work ${CMAKE_BINARY_DIR}/${prefix}/${name} ${id})
      list(APPEND tests ${group}.${case})
    endforeach()
    set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE ${JIMORU_SKIP_RETURN_CODE})
    if(arg_TIMEOUT)
      set_tests_properties(${tests} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
    set(${prefix}_${name}_tests ${tests} PARENT_SCOPE)
  endforeach()
endfunction()

# jimoru_quick(<test>...)
#
# The tests of `ctest -L quick`: each behaviour once, in a few minutes on two
# cores. A name that is no test fails the configuration, so the list cannot
# quietly lose one.
function(jimoru_quick)
  set_tests_properties(${ARGN} PROPERTIES LABELS quick)
endfunction()
