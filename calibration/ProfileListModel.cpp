/*
 * Builds the profile list from the folder's files and keeps a selection index over it. Every
 * member that reads an entry checks HasSelection first, so an index of -1 or past the end is never
 * used to index m_profiles.
 */
#include "calibration/ProfileListModel.h"

#include "calibration/ProfileFile.h"
#include "calibration/ProfileNameRules.h"

namespace qx::calibration {

void CProfileListModel::List(std::u16string_view folder, std::span<const ProfileFileContent> files) {
    m_profiles.clear();
    m_selectedIndex = -1;
    for (const ProfileFileContent& file : files) {
        // A name that is only ".pif" would give an empty title, so it is left out.
        if (!HasProfileExtension(file.name) || file.name.size() == kProfileExtension.size()) continue;
        const ProfileReading reading = ReadProfile(file.bytes);
        if (!reading.valid) continue;
        ProfileEntry entry;
        // The extension is cut by its length, whatever its case: "lab.PIF" becomes "lab".
        entry.title = file.name.substr(0, file.name.size() - kProfileExtension.size());
        entry.path = std::u16string(folder) + file.name;
        // A profile for another screen is still listed, but IsOkEnabled is false while it is
        // selected.
        entry.fitsScreen = FitsScreen(reading.run, m_screenCx, m_screenCy);
        m_profiles.push_back(std::move(entry));
    }
}

void CProfileListModel::Select(int index) {
    m_selectedIndex = index;
    // Select(5) with three entries stores -1.
    if (!HasSelection()) m_selectedIndex = -1;
}

bool CProfileListModel::IsOkEnabled() const {
    return HasSelection() && m_profiles[static_cast<std::size_t>(m_selectedIndex)].fitsScreen;
}

std::optional<std::u16string> CProfileListModel::ChosenPath() const {
    if (!IsOkEnabled()) return std::nullopt;
    return m_profiles[static_cast<std::size_t>(m_selectedIndex)].path;
}

std::optional<std::u16string> CProfileListModel::PathToDelete() const {
    if (!HasSelection()) return std::nullopt;
    return m_profiles[static_cast<std::size_t>(m_selectedIndex)].path;
}

void CProfileListModel::RemoveSelected() {
    if (!HasSelection()) return;
    // The later entries move down one place, so the old index is dropped rather than kept.
    m_profiles.erase(m_profiles.begin() + m_selectedIndex);
    m_selectedIndex = -1;
}

}  // namespace qx::calibration
