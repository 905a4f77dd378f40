# GoogleTest: Debian's packaged build natively; built from Debian's
# googletest source with mingw-w64 for the Windows tests, which CTest runs
# under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
include(GoogleTest)
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # googletest 1.11 and later name its targets GTest::... itself.
  foreach(lib gtest gtest_main gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()

# qx_add_test(name SOURCES...): one GoogleTest program, its tests listed for
# CTest. Windows test programs are listed when they first run (under Wine).
function(qx_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main qx_test_support)
  qx_warnings(${name})
  if(WIN32)
    # tools/wine-run.sh hands the screenshot folder over as a Windows path.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES ENVIRONMENT "QX_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
