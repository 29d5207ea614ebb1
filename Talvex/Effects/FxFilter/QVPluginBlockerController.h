#pragma once

#include <Talvex/TalvexExport.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

/// One refused plug-in as the blocked-plug-ins dialog lists it.
struct QVBlockedPlugIn {
    std::string plugName;
    std::string plugVersion;
    std::string bundleName;
};

/// The blocked-plug-ins dialog without its window: the table it shows (one
/// row per blocked plug-in: name, version, bundle name), the choice of its
/// window layout, and the modal or sheet state that OK ends.
class QV_EXPORT QVPluginBlockerController {
public:
    /// The layout names: the host editing application's, and ours.
    static constexpr const char* kHostEditorNibName = "RQBlockedPlugins";
    static constexpr const char* kNibName = "BlockedPlugins";
    /// The host editing application's bundle identifiers (its two editions).
    static constexpr const char* kHostEditorBundleIdentifiers[] = {"com.quellix.editor", "com.quellix.editor.trial"};

    /// The layout for a process of `bundleIdentifier`.
    static const char* nibNameForBundleIdentifier(const std::string& bundleIdentifier);
    /// The layout of this process: chosen from `bundleIdentifier` on the
    /// first call and kept for the rest of the process.
    static const char* nibName(const std::string& bundleIdentifier);

    /// The dictionary's values, in its order, become the rows.
    void setBlockedPlugs(const std::map<std::string, QVBlockedPlugIn>& plugs);
    std::size_t numberOfRows() const { return _blockedPlugs.size(); }
    /// Column 0 the name, 1 the version, 2 the bundle name; nothing for any
    /// other column or a row past the end.
    std::optional<std::string> objectValue(int column, std::size_t row) const;

    /// Shown application-modal (not as a sheet).
    void showDialog();
    /// Shown as a sheet on a window.
    void showDialogInWindow();
    bool isPresentedAsSheet() const { return _isPresentedAsSheet; }
    bool isShown() const { return _shown; }
    /// OK: the window goes; the sheet ends or the modal run stops.
    void okNotify() { _shown = false; }

private:
    std::vector<QVBlockedPlugIn> _blockedPlugs;
    bool _isPresentedAsSheet = false;
    bool _shown = false;
};
