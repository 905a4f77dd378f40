// The logic of the profile list dialog without a window: which files of the
// profile folder are listed, which can be applied on this screen, the
// selection, and what OK and Delete act on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::calibration {

// One file of the profile folder as the dialog found it: its name (without
// folder) and its bytes (at least the first 344 when the file is longer).
struct ProfileFileContent {
    std::u16string name;
    std::vector<std::uint8_t> bytes;
};

// One listed profile.
struct ProfileEntry {
    std::u16string title;  // the name without ".pif"; shown in the list
    std::u16string path;   // folder + name
    bool fitsScreen = false;  // made for this screen: it can be applied
};

class CProfileListModel {
public:
    // The screen size that a profile must have been made for to be applied.
    CProfileListModel(int screenCx, int screenCy) : m_screenCx(screenCx), m_screenCy(screenCy) {}

    // Lists the files of `folder` (ending in a separator) in the order given,
    // leaving out those whose name does not end in ".pif" and those the
    // driver would refuse (damaged or short). Clears the selection.
    void List(std::u16string_view folder, std::span<const ProfileFileContent> files);

    const std::vector<ProfileEntry>& Profiles() const { return m_profiles; }

    // The list's selection: an index into Profiles(), or -1 for none (an
    // index outside the list counts as none).
    void Select(int index);
    int SelectedIndex() const { return m_selectedIndex; }

    // OK is enabled exactly when a profile made for this screen is selected.
    bool IsOkEnabled() const;
    // The path OK returns; nothing while OK is disabled.
    std::optional<std::u16string> ChosenPath() const;

    // The file Delete removes: the selected profile's; nothing when none is
    // selected.
    std::optional<std::u16string> PathToDelete() const;
    // The selected file was deleted: its entry goes and nothing is selected.
    void RemoveSelected();

private:
    bool HasSelection() const {
        return m_selectedIndex >= 0 && static_cast<std::size_t>(m_selectedIndex) < m_profiles.size();
    }

    int m_screenCx;
    int m_screenCy;
    std::vector<ProfileEntry> m_profiles;
    int m_selectedIndex = -1;
};

}  // namespace qx::calibration
