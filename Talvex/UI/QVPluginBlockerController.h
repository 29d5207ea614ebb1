#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGTableView.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WGButton;

namespace ui {
class Panel;
class Window;
} // namespace ui

/// One refused plug-in as the blocked-plug-ins dialog lists it.
struct QVBlockedPlugIn {
    std::string plugName;
    std::string plugVersion;
    std::string bundleName;
};

/// The blocked-plug-ins dialog: a window with a table of the plug-ins the
/// plug-in manager refused (one row per plug-in: name, version, bundle name)
/// and an OK button (Return presses it), run modally for the application or
/// as a sheet on a window. Main thread only.
class QV_EXPORT QVPluginBlockerController : public WGTableViewDataSource {
public:
    /// The layout names: the host editing application's, and ours.
    static constexpr const char* kHostEditorNibName = "RQBlockedPlugins";
    static constexpr const char* kNibName = "BlockedPlugins";
    /// The host editing application's bundle identifiers (its two editions).
    static constexpr const char* kHostEditorBundleIdentifiers[] = {"com.quellix.editor", "com.quellix.editor.trial"};
    /// The table's column identifiers, in their order.
    static constexpr const char* kColumnIdentifiers[] = {"plugName", "plugVersion", "bundleName"};

    QVPluginBlockerController();
    ~QVPluginBlockerController() override;
    QVPluginBlockerController(const QVPluginBlockerController&) = delete;
    QVPluginBlockerController& operator=(const QVPluginBlockerController&) = delete;

    /// A dialog listing the dictionary's values, run modally: returns when
    /// OK ends it (at once without a main loop or a window).
    static void showBlockPluginDialog(const std::map<std::string, QVBlockedPlugIn>& plugs);
    /// The same dialog as a sheet on `window`: returns at once; the dialog
    /// keeps itself until its sheet ends. Answers it (for its OK button).
    static QVPluginBlockerController* showBlockPluginDialog(const std::map<std::string, QVBlockedPlugIn>& plugs,
                                                            ui::Window& window);
    /// The dialogs shown as sheets whose sheet has not ended yet.
    static std::size_t sheetCount();

    /// The layout for a process of `bundleIdentifier`.
    static const char* nibNameForBundleIdentifier(const std::string& bundleIdentifier);
    /// The layout of this process: chosen from `bundleIdentifier` on the
    /// first call and kept for the rest of the process.
    static const char* nibName(const std::string& bundleIdentifier);
    /// The layout of this process, chosen from the main bundle's identifier.
    static const char* nibName();
    /// Builds the window of either layout (the outlets below) when the
    /// application has an interface.
    static void registerNibs();

    /// The dictionary's values, in its order, become the rows; the table
    /// shows them at once.
    void setBlockedPlugs(const std::map<std::string, QVBlockedPlugIn>& plugs);
    std::size_t numberOfRows() const { return _blockedPlugs.size(); }
    /// Column 0 the name, 1 the version, 2 the bundle name; nothing for any
    /// other column or a row past the end.
    std::optional<std::string> objectValue(int column, std::size_t row) const;

    /// The table's data source: the rows, and a cell's text by the position
    /// of its column (empty for a fourth column).
    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;

    /// The window, loaded on first use; null without an interface
    /// application.
    ui::Panel* window();

    /// Shown application-modal (not as a sheet): returns when OK stops the
    /// run (at once without a main loop or a window).
    void showDialog();
    /// Shown as a sheet on `parent` (none: the state only): returns at once.
    void showDialogInWindow(ui::Window* parent = nullptr);
    bool isPresentedAsSheet() const { return _isPresentedAsSheet; }
    bool isShown() const { return _shown; }
    /// OK: the window goes; the sheet ends or the modal run stops.
    void okNotify();
    /// The sheet ended: a dialog shown by showBlockPluginDialog on a window
    /// lets itself go (later, on the main loop).
    void onEndSheet();

    /// Outlets the layout's builder sets.
    std::shared_ptr<ui::Panel> _window;
    std::shared_ptr<WGTableView> _pBlockedPluginsTableView;
    std::shared_ptr<WGButton> _pOkButton;

private:
    std::vector<QVBlockedPlugIn> _blockedPlugs;
    bool _isPresentedAsSheet = false;
    bool _shown = false;
    bool _running = false;
    bool _loadTried = false;
    ui::Window* _sheetParent = nullptr;
};
