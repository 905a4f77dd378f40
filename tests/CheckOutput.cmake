# Runs a command and compares its standard output with an expected file,
# byte for byte, and its exit code with an expected one.
#   cmake -DCOMMAND="prog;arg;..." -DEXPECTED=file [-DEXIT_CODE=0] -P CheckOutput.cmake
# For a JSON report about real folders, before comparing:
#   -DPLACEHOLDER=TEXT   TEXT (as JSON writes it) in the output becomes <data>
#   -DSLASHES=ON         every backslash (JSON's \\) in the output becomes /, so
#                        that Windows and native paths compare alike
#   -DIGNORE="a;b"       lines of members "a" and "b" are left out of both sides
if(NOT DEFINED EXIT_CODE)
  set(EXIT_CODE 0)
endif()
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code STREQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}\n${output}\n${errors}")
endif()
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} expected)
  if(DEFINED PLACEHOLDER)
    string(REPLACE "\\" "\\\\" escaped "${PLACEHOLDER}")
    string(REPLACE "${escaped}" "<data>" output "${output}")
  endif()
  if(SLASHES)
    string(REPLACE "\\\\" "/" output "${output}")
  endif()
  foreach(member IN LISTS IGNORE)
    string(REGEX REPLACE "\n  \"${member}\": [^\n]*" "" output "${output}")
    string(REGEX REPLACE "\n  \"${member}\": [^\n]*" "" expected "${expected}")
  endforeach()
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n--- got\n${output}\n--- expected\n${expected}")
  endif()
endif()
