// Where the Easiteach automation program is: the folder in Easiteach's
// App Paths entry ("Path") followed by the program's file name.
#pragma once

#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace qx::app {

inline constexpr std::u16string_view kEasiteachAppPathsKey = u"LightboxEducation.Easiteach.Shell.exe";
inline constexpr std::u16string_view kEasiteachPathValue = u"Path";
inline constexpr std::u16string_view kAutomationProgramName = u"LightboxEducation.Easiteach.Automation.exe";

// The automation program in `folder`. A folder without a trailing
// backslash gets one, so that "C:\Easiteach" and "C:\Easiteach\" name the
// same program; an empty folder gives an empty path.
std::u16string AutomationProgramIn(std::u16string_view folder);

// The automation program's full path, or empty when Easiteach's App Paths
// entry or its "Path" value cannot be read. Whether the file exists is the
// caller's test. UI thread.
std::u16string FindAutomationProgram(platform::IRegistry& registry);

}  // namespace qx::app
