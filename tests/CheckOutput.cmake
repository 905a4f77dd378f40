# Runs a command and compares its standard output with an expected file,
# byte for byte, and its exit code with an expected one.
#   cmake -DCOMMAND="prog;arg;..." -DEXPECTED=file [-DEXIT_CODE=0] -P CheckOutput.cmake
if(NOT DEFINED EXIT_CODE)
  set(EXIT_CODE 0)
endif()
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code STREQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}\n${output}\n${errors}")
endif()
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} expected)
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n--- got\n${output}\n--- expected\n${expected}")
  endif()
endif()
