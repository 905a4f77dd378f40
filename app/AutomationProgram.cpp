/*
 * Joins the folder from Easiteach's App Paths registry value with the automation program's file
 * name.
 */
#include "app/AutomationProgram.h"

namespace qx::app {

std::u16string AutomationProgramIn(std::u16string_view folder) {
    if (folder.empty()) return {};
    std::u16string path(folder);
    // Either separator counts as trailing, so "C:/E/" keeps its slash and gets no backslash.
    if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += kAutomationProgramName;
    return path;
}

std::u16string FindAutomationProgram(platform::IRegistry& registry) {
    const auto folder = registry.ReadAppPath(kEasiteachAppPathsKey, kEasiteachPathValue);
    return folder ? AutomationProgramIn(*folder) : std::u16string();
}

}  // namespace qx::app
