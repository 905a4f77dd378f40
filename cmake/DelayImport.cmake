# Delay-import libraries of system DLLs (mingw-w64 only).
#
# qx_delay_import(NAME DLL) defines the target qx_delay_<NAME>: an import
# library of DLL whose functions are bound on their first call (through the
# runtime's __delayLoadHelper2) instead of when the program is loaded. The
# driver links GDI+ and the OLE automation library this way: it needs them
# only for the calibration screen and the profile list, and loading them
# (with what they import in turn) at start-up costs every user start-up time
# and memory. The function list is read from the toolchain's own import
# library lib<NAME>.a, so every function the toolchain declares is there.
# That library is linked after the delay-import one, for the few data
# objects it holds besides the imports (GDI+'s cached font families); the
# imports themselves resolve from the delay-import library, which comes
# first.
function(qx_delay_import name dll)
  find_library(QX_IMPORT_LIB_${name} NAMES lib${name}.a REQUIRED NO_CMAKE_ENVIRONMENT_PATH)
  set(import_lib ${QX_IMPORT_LIB_${name}})
  find_program(QX_DLLTOOL NAMES ${QX_MINGW_PREFIX}-dlltool dlltool REQUIRED)
  find_program(QX_NM NAMES ${QX_MINGW_PREFIX}-nm nm REQUIRED)
  set(dir ${CMAKE_BINARY_DIR}/delay-import)
  set(def ${dir}/${name}.def)
  set(lib ${dir}/lib${name}_delay.a)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${QX_NM} ${import_lib} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE " I __imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(LENGTH imports count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no functions found in ${import_lib}")
  endif()
  list(JOIN imports "\n" exports)
  file(WRITE ${def}.new "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  file(COPY_FILE ${def}.new ${def} ONLY_IF_DIFFERENT)
  if(NOT EXISTS ${lib} OR ${def} IS_NEWER_THAN ${lib})
    execute_process(COMMAND ${QX_DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${lib}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(qx_delay_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(qx_delay_${name} PROPERTIES IMPORTED_LOCATION ${lib} INTERFACE_LINK_LIBRARIES ${name})
endfunction()
