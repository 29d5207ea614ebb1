#pragma once

#include <Talvex/CompositorObject/QVMissingFootageController.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/TalvexExport.h>

#include <widgetry/WGTableView.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class WGButton;
class WGProgressIndicator;
class WGTextField;
class QVMediaOpenPanelDelegate;

namespace ui {
class View;
class Window;
} // namespace ui

/// The application's open-file panel for media: the folder shown, its
/// entries (folders first, then files, each in name order; ".." leads up),
/// an accessory view under the list, Cancel and Open. Its delegate greys
/// out the entries it refuses and follows the selection. Open on a folder
/// enters it; on a file it ends the modal run with 1 (the chosen file then
/// in url()); Cancel and closing end it with 0. Main thread.
class QV_EXPORT QVMediaOpenPanel : public WGTableViewDataSource {
public:
    static constexpr int kCancelCode = 0;
    static constexpr int kOpenCode = 1;

    QVMediaOpenPanel();
    ~QVMediaOpenPanel() override;
    QVMediaOpenPanel(const QVMediaOpenPanel&) = delete;
    QVMediaOpenPanel& operator=(const QVMediaOpenPanel&) = delete;

    void setDelegate(QVMediaOpenPanelDelegate* delegate) { _delegate = delegate; }
    QVMediaOpenPanelDelegate* delegate() const { return _delegate; }
    void setTitle(const std::string& title);
    const std::string& title() const { return _title; }
    /// The view under the list; it takes the panel's width.
    void setAccessoryView(std::shared_ptr<ui::View> view);
    /// The folder shown (made absolute; one that cannot be read is empty).
    void setDirectory(const std::string& folder);
    const std::string& directory() const { return _directory; }
    /// Asks the delegate again about every entry and redraws the list.
    void validateVisibleColumns();

    /// The entries as listed: names, with "/" after a folder's.
    std::vector<std::string> entryNames() const;
    /// Selects the entry of that name (as a click on it would); false when
    /// there is none or the delegate refuses it.
    bool selectEntry(const std::string& name);
    bool isEntryEnabled(const std::string& name) const;
    /// The selected files (full paths; folders are never chosen).
    std::vector<std::string> filenames() const;
    /// The chosen file after Open.
    const std::string& url() const { return _chosen; }

    /// The Open and Cancel buttons.
    void ok();
    void cancel();
    /// Runs the panel as a sheet of the key window until a button ends it:
    /// the code (0 at once without a main loop). The run hook of the window
    /// dialogs hears of it under `announcedAs`.
    int runModal(const char* announcedAs = "reconnect");
    /// Ends the running modal run with `code` (the accessory's buttons).
    void stopModal(int code);
    bool isRunning() const { return _running; }

    ui::Window* window() const { return _window.get(); }
    WGButton* openButton() const { return _openButton.get(); }
    WGButton* cancelButton() const { return _cancelButton.get(); }
    WGTableView* listView() const { return _list.get(); }

    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;
    bool tableViewShouldSelectRow(WGTableView& table, int row) override;
    void selectionDidChangeInTableView(WGTableView& table) override;

private:
    struct Entry {
        std::string name;
        bool isFolder = false;
        bool enabled = true;
    };
    void layout();
    void reloadEntries();
    std::string pathOf(const Entry& entry) const;

    QVMediaOpenPanelDelegate* _delegate = nullptr;
    std::string _title, _directory, _chosen;
    std::vector<Entry> _entries;
    std::unique_ptr<ui::Window> _window;
    std::shared_ptr<ui::View> _content, _accessory;
    std::shared_ptr<WGTextField> _folderField;
    std::shared_ptr<WGTableView> _list;
    std::shared_ptr<WGButton> _openButton, _cancelButton;
    bool _running = false;
};

/// The media open panel's delegate: greys out files the media library
/// cannot read (folders stay open) and, with a sequences switch, enables it
/// when a selected still belongs to an image sequence.
class QV_EXPORT QVMediaOpenPanelDelegate {
public:
    /// A new delegate without a switch; the one made before goes.
    static QVMediaOpenPanelDelegate* instance();

    QVMediaOpenPanelDelegate() = default;
    virtual ~QVMediaOpenPanelDelegate();
    QVMediaOpenPanelDelegate(const QVMediaOpenPanelDelegate&) = delete;
    QVMediaOpenPanelDelegate& operator=(const QVMediaOpenPanelDelegate&) = delete;

    /// The switch exists, is enabled and is on.
    bool doSequenceSearch() const;
    /// The file filter: folders (not packages) and files with a media
    /// reader, ".txt" and ".rtf" files in any letter case.
    virtual bool shouldEnableURL(QVMediaOpenPanel& panel, const std::string& path, bool isFolder, bool isPackage);
    /// Enables the switch exactly when a selected still belongs to an image
    /// sequence; its state is the user's.
    virtual void panelSelectionDidChange(QVMediaOpenPanel& panel);
    /// Whether the selected files name a still of an image sequence.
    static bool selectionBelongsToSequence(const std::vector<std::string>& filenames);

    WGButton* sequencesSwitch() const { return _sequencesSwitch.get(); }
    QVMediaOpenPanel* openPanel() const { return _panel; }

protected:
    std::shared_ptr<ui::View> _accessoryView;
    std::shared_ptr<WGButton> _sequencesSwitch;
    QVMediaOpenPanel* _panel = nullptr;
};

/// The reconnect dialog's delegate: the accessory shows the former path, a
/// show-matching-names-only checkbox (while on, only entries of the former
/// file name may be chosen; folders stay open), the sequences switch, and
/// Skip and Skip All, which end the dialog with 10 and 11.
class QV_EXPORT QVMissingFootageDelegate : public QVMediaOpenPanelDelegate {
public:
    /// A new delegate serving `panel`; the one made before goes.
    static QVMissingFootageDelegate* instanceWithOpenPanel(QVMediaOpenPanel* panel);
    explicit QVMissingFootageDelegate(QVMediaOpenPanel* panel);
    ~QVMissingFootageDelegate() override;

    /// The accessory view.
    std::shared_ptr<ui::View> view() const { return _accessoryView; }
    /// Shows the path and keeps its last component as the former name.
    void setOriginalPath(const std::string& path);
    const std::string& formerFileName() const { return _formerFileName; }
    void setShowMatchingName(bool on);
    bool showsMatchingName() const;
    /// Hides (or shows) both skip buttons.
    void hideSkip(bool hidden);
    /// The checkbox's action: the panel asks about its entries again.
    void showMatchingOnly();
    void skipFile();
    void skipRemainingFiles();
    bool shouldEnableURL(QVMediaOpenPanel& panel, const std::string& path, bool isFolder, bool isPackage) override;

    WGTextField* formerPathField() const { return _formerPath.get(); }
    WGButton* showMatchingCheckbox() const { return _showMatching.get(); }
    WGButton* skipFileButton() const { return _skipFile.get(); }
    WGButton* skipAllButton() const { return _skipAll.get(); }

private:
    std::shared_ptr<WGTextField> _formerPath;
    std::shared_ptr<WGButton> _showMatching, _skipFile, _skipAll;
    std::string _formerFileName;
};

/// Lists files that failed to import or to reconnect, until OK or closing.
class QV_EXPORT QVImportFileAlert : public WGTableViewDataSource {
public:
    QVImportFileAlert();
    ~QVImportFileAlert() override;
    QVImportFileAlert(const QVImportFileAlert&) = delete;
    QVImportFileAlert& operator=(const QVImportFileAlert&) = delete;

    /// Shows the names and returns when the alert is dismissed.
    void openWithFilenames(const std::vector<std::string>& names);
    void okNotify();
    void windowWillClose();
    const std::vector<std::string>& filenames() const { return _names; }
    ui::Window* window() const { return _panel.get(); }
    WGButton* okButton() const { return _ok.get(); }
    bool isRunning() const { return _running; }

    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;

private:
    bool loadPanel();
    std::vector<std::string> _names;
    std::unique_ptr<ui::Window> _panel;
    std::shared_ptr<WGTableView> _table;
    std::shared_ptr<WGButton> _ok;
    bool _loaded = false;
    bool _running = false;
};

/// The deep search's progress sheet: the folder being searched, the items
/// remaining of those missing, a spinner and Cancel.
class QV_EXPORT QVMissingFootageProgressPanel : public QVMissingFootageSearch::ProgressSheet {
public:
    explicit QVMissingFootageProgressPanel(QVMissingFootageSearch& search);
    ~QVMissingFootageProgressPanel() override;

    bool beginSheet(QVScene* scene) override;
    void showStatus(const QVMissingFootageSearch::ProgressStatus& status) override;
    void endSheet() override;
    /// The Cancel button: the walk stops at its next entry; the sheet goes.
    void cancelSearch();

    ui::Window* progressPanel() const { return _panel.get(); }
    WGTextField* directoryText() const { return _directoryText.get(); }
    WGTextField* remainingText() const { return _remainingText.get(); }
    WGProgressIndicator* progressIndicator() const { return _indicator.get(); }
    WGButton* cancelButton() const { return _cancel.get(); }

private:
    bool loadPanel();
    QVMissingFootageSearch& _search;
    std::unique_ptr<ui::Window> _panel;
    std::shared_ptr<WGTextField> _directoryText, _remainingText;
    std::shared_ptr<WGProgressIndicator> _indicator;
    std::shared_ptr<WGButton> _cancel;
    std::string _directoryFormat, _remainingFormat;
    ui::Window* _parent = nullptr;
    ui::Window* _previousKey = nullptr;
    bool _loaded = false;
};

/// The missing-items sheet in a window: the message for its panel, the
/// items and their kinds, Cancel, Search and Reconnect.
class QV_EXPORT QVMissingItemsPanel : public QVMissingFootageController::View, public WGTableViewDataSource {
public:
    QVMissingItemsPanel();
    ~QVMissingItemsPanel() override;

    bool load() override;
    int runSheet(QVMissingFootageController::Panel panel, bool buttonsEnabled,
                 const QVMissingFootageController& controller) override;
    /// The buttons' actions: each ends the sheet with its operation,
    /// Reconnect, Search and Cancel (closing the window cancels too).
    void reconnectNotify(WGButton& sender);
    void searchNotify(WGButton& sender);
    void cancelNotify(WGButton& sender);

    ui::Window* window() const { return _window.get(); }
    WGTextField* messageText() const { return _message.get(); }
    WGButton* searchButton() const { return _search.get(); }
    WGButton* reconnectButton() const { return _reconnect.get(); }
    WGButton* cancelButton() const { return _cancel.get(); }
    /// The items and their kinds; the blocked plug-ins (shown instead on
    /// the blocked plug-ins' panel).
    WGTableView* itemsTable() const { return _table.get(); }
    WGTableView* blockedPlugInsTable() const { return _blockedTable.get(); }

    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;

private:
    std::unique_ptr<ui::Window> _window;
    std::shared_ptr<WGTextField> _message;
    std::shared_ptr<WGTableView> _table, _blockedTable;
    std::shared_ptr<WGButton> _search, _reconnect, _cancel;
    const QVMissingFootageController* _controller = nullptr;
    bool _running = false;
};

/// Gives the shared missing-media search its window: the missing-items
/// sheet, the progress sheet, the reconnect dialog (one open panel and its
/// delegate for the process) and the import-file alert. Uninstalled again
/// with `install(false)`. Main thread.
class QV_EXPORT QVMissingFootageWindowDialogs {
public:
    static void install(bool on = true);
    static bool isInstalled();
    /// The reconnect dialog's panel and delegate (made on the first
    /// question), the progress sheet and the alert; null while none is made.
    static QVMediaOpenPanel* openPanel();
    static QVMissingFootageDelegate* delegate();
    static QVMissingFootageProgressPanel* progressPanel();
    static QVImportFileAlert* importAlert();
    static QVMissingItemsPanel* missingItemsPanel();
    /// Told, inside each modal run of these panels as it starts, which
    /// panel runs: "missing items", "reconnect" or "import alert".
    static void setRunHook(std::function<void(const std::string& panel)> hook);
    /// The reconnect dialog for one request (the search's view).
    static QVMissingFootageSearch::ReconnectAnswer askForMissingFootage(
        const QVMissingFootageSearch::ReconnectRequest& request);
};
