# Tests that need a desktop (X server, window manager, session bus, notifications, audio).
# Each test gets its own private desktop, so they may run in parallel.
#
# quendrava_desktop_test(<name> COMMAND <target-or-program> [ARGS ...]
#                        [HARNESS_ARGS ...] [LABELS ...] [TIMEOUT <s>] [PER_CASE])
#   Runs the command inside tests/harness/with_desktop.py. HARNESS_ARGS go to the wrapper
#   (--mic-rate N, --mic-channels N, --no-audio, --no-notifications). PER_CASE (COMMAND
#   must be a GoogleTest target): every case becomes its own CTest test in its own desktop.
#
# quendrava_python_test(<name> SCRIPT <file.py> [ARGS ...] [LABELS ...] [TIMEOUT <s>])
#   Runs a Python unittest file that starts TestDesktop itself
#   (`from harness.desktop import TestDesktop`).
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)

set(QUENDRAVA_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests)
cmake_path(NORMAL_PATH QUENDRAVA_TESTS_DIR)
set(QUENDRAVA_WITH_DESKTOP ${QUENDRAVA_TESTS_DIR}/harness/with_desktop.py)
set(QUENDRAVA_DESKTOP_TEST_TIMEOUT 120)

function(quendrava_desktop_test name)
  cmake_parse_arguments(ARG "PER_CASE" "COMMAND;TIMEOUT" "ARGS;HARNESS_ARGS;LABELS" ${ARGN})
  if(NOT ARG_COMMAND)
    message(FATAL_ERROR "quendrava_desktop_test(${name}): COMMAND is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${QUENDRAVA_DESKTOP_TEST_TIMEOUT})
  endif()
  set(wrapper ${Python3_EXECUTABLE} ${QUENDRAVA_WITH_DESKTOP} ${ARG_HARNESS_ARGS} --)
  if(ARG_PER_CASE)
    if(NOT TARGET ${ARG_COMMAND})
      message(FATAL_ERROR "quendrava_desktop_test(${name}): PER_CASE needs a GoogleTest target")
    endif()
    # gtest_discover_tests runs both the listing and every case through the emulator.
    set_property(TARGET ${ARG_COMMAND} PROPERTY CROSSCOMPILING_EMULATOR ${wrapper})
    gtest_discover_tests(${ARG_COMMAND} EXTRA_ARGS ${ARG_ARGS} TEST_PREFIX "${name}."
      DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "desktop;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
    return()
  endif()
  if(TARGET ${ARG_COMMAND})
    set(program $<TARGET_FILE:${ARG_COMMAND}>)
  else()
    set(program ${ARG_COMMAND})
  endif()
  add_test(NAME ${name} COMMAND ${wrapper} ${program} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "desktop;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

function(quendrava_python_test name)
  cmake_parse_arguments(ARG "" "SCRIPT;TIMEOUT;PROCESSORS" "ARGS;LABELS" ${ARGN})
  if(NOT ARG_SCRIPT)
    message(FATAL_ERROR "quendrava_python_test(${name}): SCRIPT is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${QUENDRAVA_DESKTOP_TEST_TIMEOUT})
  endif()
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  cmake_path(ABSOLUTE_PATH ARG_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${ARG_SCRIPT} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES
    LABELS "desktop;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${ARG_PROCESSORS}
    ENVIRONMENT "PYTHONPATH=${QUENDRAVA_TESTS_DIR};PYTHONDONTWRITEBYTECODE=1;QUENDRAVA_SHOTS=${CMAKE_BINARY_DIR}/test-shots")
endfunction()
