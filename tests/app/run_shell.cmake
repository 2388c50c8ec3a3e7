# Runs PROGRAM with --home HOME_DIR and --script SCRIPT (or, without SCRIPT, the options OPTIONS);
# passes when it exits with 0 and its output holds EXPECTED.
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
if(DEFINED SCRIPT)
  set(OPTIONS --script "${SCRIPT}")
endif()
execute_process(COMMAND "${PROGRAM}" --home "${HOME_DIR}" ${OPTIONS}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 50)
file(REMOVE_RECURSE "${HOME_DIR}")
string(REPLACE "\\n" "\n" expected "${EXPECTED}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${output}\n${errors}")
endif()
string(FIND "${output}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the output lacks:\n${expected}\n--- output:\n${output}\n--- errors:\n${errors}")
endif()
