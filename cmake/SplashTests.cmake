# Registers a GoogleTest executable with ctest.
#
#   splash_add_gtest(<target> [gtest_discover_tests options...])
#
# Native builds list every test case through gtest_discover_tests, with the options given. Under an
# emulator (the Windows build under Wine, which starts one program in seconds, under qemu in 3-6 s)
# listing the cases before the run and one process per case would take far too long: the whole
# executable is one test, run on a private X server (Wine needs a display to create windows) by
# tests/e2e/run_emulated.py, which stops the program and its Wine processes at the time limit.
set(SPLASH_EMULATED_TEST_TIMEOUT 900 CACHE STRING "Seconds one emulated unit-test executable may take")

function(splash_add_gtest TARGET)
  if(CMAKE_CROSSCOMPILING)
    # A little less inside than outside, so the wrapper ends the program itself and shows its output.
    math(EXPR inner "${SPLASH_EMULATED_TEST_TIMEOUT} - 30")
    add_test(NAME ${TARGET}
             COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/run_emulated.py --timeout ${inner}
                     ${CMAKE_CROSSCOMPILING_EMULATOR} -- $<TARGET_FILE:${TARGET}> --gtest_color=no)
    set_tests_properties(${TARGET} PROPERTIES
      TIMEOUT ${SPLASH_EMULATED_TEST_TIMEOUT} LABELS wine SKIP_RETURN_CODE 77
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    gtest_discover_tests(${TARGET} ${ARGN})
  endif()
endfunction()
