# Install layout of the Windows product: everything sits in one folder.
#
#   <prefix>/QXHotkey.exe
#   <prefix>/KVHotkey.dll, KVNetShare.dll, KVRawInput.dll, KVWireless.dll
#   <prefix>/Resource/...      icons, Profile.sys, Hotkey.ini
#   <prefix>/Lang/*.xml        language files
#   <prefix>/HidDevice.xml     device catalogue (when present)
#   <prefix>/Calibration.ini   (when present)
#
# The companion DLLs install themselves (companion/CMakeLists.txt); this
# file adds the data folder and, once every directory is configured, the
# driver executable if its target exists.

set(_qx_data ${PROJECT_SOURCE_DIR}/data)

foreach(_qx_folder Resource Lang)
  if(IS_DIRECTORY ${_qx_data}/${_qx_folder})
    install(DIRECTORY ${_qx_data}/${_qx_folder}/ DESTINATION ${_qx_folder})
  endif()
endforeach()
install(FILES ${_qx_data}/HidDevice.xml ${_qx_data}/Calibration.ini DESTINATION . OPTIONAL)

function(_qx_install_driver)
  if(TARGET QXHotkey)
    install(TARGETS QXHotkey RUNTIME DESTINATION .)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _qx_install_driver)
