#pragma once

#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVProViewModule.h>

#include <ui/Image.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGSplitView.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
struct DraggingInfo;
struct Event;
class Menu;
class MenuItem;
class Responder;
}

namespace rt {
class Pasteboard;
class UserDefaults;
}

class QVLibraryModuleBase;
class QVLibraryOutlineView;
class QVScene;
class QVLibraryThumbnailMatrix;
class WGButton;
class WGPopUpButton;

/// A row of the library's list view: the entry it shows (not owned; the
/// tree owns it and may drop it, so the row asks for it again).
class QV_EXPORT QVLibraryListItem : public WGOutlineItem {
public:
    explicit QVLibraryListItem(QVLibraryEntry& entry) : _entry(entry.weak_from_this()) {}
    QVLibraryEntry* entry() const { return _entry.lock().get(); }

private:
    std::weak_ptr<QVLibraryEntry> _entry;
};

/// One step of a library module's back and forward history. The base
/// restores nothing; the library's own entry records the browsing state.
class QV_EXPORT QVLibraryBaseHistoryEntry {
public:
    virtual ~QVLibraryBaseHistoryEntry();
    virtual void setDisplayState(QVLibraryModuleBase& module);
};

/// The window module that browses a tree of library entries: the root, the
/// folder shown (the top entry), the filter, the view mode, the sort, the
/// back and forward history, search and type-select. The library module
/// (QVLibraryModule) specialises it; the base is never shown by itself.
///
/// A module whose view is never loaded still builds and serves its tree
/// (the shared library module, the command line). Main thread only.
class QV_EXPORT QVLibraryModuleBase : public QVProViewModule,
                                      public QVLibraryOwner,
                                      public WGOutlineViewDataSource,
                                      public WGOutlineViewDelegate,
                                      public WGSplitViewDelegate {
public:
    using SortOrder = QVLibraryEntry::SortOrder;

    explicit QVLibraryModuleBase(std::string identifier, std::string label = {});
    ~QVLibraryModuleBase() override;
    const char* moduleClassName() const override { return "QVLibraryModuleBase"; }

    // Settings: seven user defaults under prefsBaseName().
    std::string makePrefsName(const std::string& name) const { return prefsBaseName() + name; }
    /// Registers the seven settings and reads them back (the view's set-up
    /// does it; headless users call it themselves).
    void loadSettings();
    /// The defaults the settings live in (the standard ones unless set).
    rt::UserDefaults& defaults() const;
    void setDefaults(rt::UserDefaults* defaults) { _defaults = defaults; }

    int getViewMode() const { return _viewMode; }
    /// 1 shows the icon view (setThumbnailMode), 2 the list view
    /// (setHierarchicalMode), and the view-mode control selects the mode's
    /// segment (also when the mode was shown already); any other mode
    /// changes nothing.
    void setViewMode(int mode);
    /// To the icon view: the list's scroll view gives its place to the
    /// icons', the icons are laid out again and "ViewMode" is written;
    /// nothing in the icon view already.
    void setThumbnailMode();
    /// To the list view, the mirror image of setThumbnailMode.
    void setHierarchicalMode();
    int getThumbnailSize() const { return _thumbnailSize; }
    void setThumbnailSize(int size);
    /// The icon-size slider's value for the icon size (0 at 32, 1 at 128).
    double thumbnailSliderValue() const { return (_thumbnailSize - 32) / 96.0; }
    bool collapseSequences() const override { return _collapseSequences; }
    void setCollapseSequences(bool collapse);
    bool sortIsDescending() const { return _sortIsDescending; }
    void setSortIsDescending(bool descending);
    const std::string& sortColumn() const { return _sortColumn; }
    void setSortColumn(const std::string& column);
    SortOrder getSortSelector() const { return _sortSelector; }
    void setSortSelector(SortOrder order) { _sortSelector = order; }
    /// The sort order of the sort column and direction.
    void updateSortSelector();
    bool playAudio() const { return _playAudio; }
    float topPaneHeight() const { return _topPaneHeight; }

    // The tree.
    QVLibraryEntry* getRootEntry() const { return _rootEntry.get(); }
    QVLibraryEntry* getTopEntry() const { return _topEntry; }
    QVLibraryEntry* getRootFolder() const { return _topEntry; }
    QVLibraryEntryFilter& getViewFilter() { return _viewFilter; }
    std::optional<std::string> getTopEntryPath() const;
    std::optional<std::string> getTopEntryDisplayPath() const;
    void setTopEntry(QVLibraryEntry* entry);
    void setTopEntryByPath(const std::string& path, bool byDisplayName);
    void setBestTopEntry(const std::string& path, bool byDisplayName);
    /// The entry at a library path below root ("" is root itself).
    static QVLibraryEntry* getEntryForPath(const std::optional<std::string>& path, QVLibraryEntry* root,
                                           bool byDisplayName);

    // QVLibraryOwner.
    void sortEntry(QVLibraryEntry& entry) override;
    /// refreshList2 while the module lives.
    std::function<void()> thumbnailRefresh() override;
    QVLibraryEntry* entryForLibraryPath(const std::string& path, QVLibraryEntry* root, bool byDisplayName) override
    {
        return getEntryForPath(std::optional<std::string>(path), root, byDisplayName);
    }

    // Navigation and history.
    void setRootFolder(QVLibraryEntry* entry);
    void nudgeUp();
    /// The path pop-up's items: the top entry's display name, then its
    /// ancestors' up to the root (never listed); "-" alone without a top entry.
    std::vector<std::string> pathPopupItems() const;
    void pathPopupChanged(std::size_t index);
    /// Rebuilds the path pop-up's items (pathPopupItems), the first selected.
    virtual void updatePathPopup();
    /// Gives an empty pop-up the single item "-".
    void updatePathPopupLabel();
    /// The path pop-up (null until a view makes one).
    WGPopUpButton* pathPopup() const { return _pathPopup.get(); }
    void setPathPopup(std::shared_ptr<WGPopUpButton> popup) { _pathPopup = std::move(popup); }
    void snapshotViewState();
    void goBack();
    void goForward();
    /// A horizontal swipe: to the right (deltaX +1) goes back, any other
    /// horizontal one forward; anything else does nothing.
    void swipeWithEvent(const ui::Event& event);
    /// The favourites are kept in their own menu: nothing to do here.
    void addRemoveFavorite() {}
    bool canGoBack() const { return !_backList.empty(); }
    bool canGoForward() const { return !_forwardList.empty(); }
    std::size_t backCount() const { return _backList.size(); }
    std::size_t forwardCount() const { return _forwardList.size(); }

    // Search and type-select.
    /// The search field's text becomes the filter's name; selected entries
    /// it no longer allows are deselected; the list is refreshed.
    virtual void doSearch(const std::string& text);
    /// Shows or hides the search bar. Hiding empties the field; the filter
    /// keeps its text until the next search action.
    void setSearchBarHidden(bool hidden);
    bool isSearchBarHidden() const { return _searchBarHidden; }
    const std::string& getSearchFieldText() const { return _searchFieldText; }
    void appendSearchString(const std::string& text, double time);
    const std::string& getSearchString() const { return _searchString; }

    // Selection and previews.
    QVLibraryEntry* getPreviewedEntry() const { return _previewedEntry.get(); }
    void setPreviewedEntry(QVLibraryEntry* entry);
    void deselectAll();
    /// The children of the top entry that the view filter lets through, in order.
    std::vector<QVLibraryEntry*> visibleEntries() const;
    /// The selected entries below the top entry, in the order they were selected.
    std::vector<QVLibraryEntry*> getSelectedEntries() const;

    // Commands on the selection.
    /// Shows the selected files in the file manager (a sequence as all its
    /// frames); false when nothing was shown.
    bool showInFinder();
    /// Copies every selected library file beside itself under the next free
    /// name ("Fire 1.plxl"); a copy never replaces a file, not even one that
    /// appears after the name was chosen.
    bool duplicateSelected();
    bool canDuplicate() const;
    /// Moves the selected, deletable files to the Trash; false when none went.
    bool deleteSelected();
    /// A new folder in the top entry ("untitled folder", else "untitled
    /// folder 1", 2, …), made without replacing; false when none was made.
    virtual bool createFolder();
    /// Opens the selected files with the desktop's default application for
    /// movies or pictures (Linux names no particular player or viewer).
    bool openInMoviePlayer();
    bool openInImageViewer();
    /// showEntryInViewer for every selected entry, in order.
    void showInViewer();
    /// Sets the theme ("" removes it) on every selected entry and its file.
    void modifyTheme(const std::string& theme);
    /// Starts typing the selected entry's name (the icon view's edit).
    bool renameEntry();
    /// The themes a library object may carry; none in the base.
    virtual std::vector<std::string> themes() const { return {}; }
    /// The selection's context menu, its items aimed at `target` (which
    /// hands their commands to performLibraryCommand); null when nothing is
    /// selected or a selected entry is no file on disk.
    std::shared_ptr<ui::Menu> menuForSelection(ui::Responder* target);
    /// Whether the module edits descriptions (it has the panel).
    virtual bool respondsToEditDescription() const { return false; }
    /// Opens the description panel for the item's represented entry.
    virtual void editDescription(ui::MenuItem* item) { (void)item; }
    /// Where the context menu's commands go (the module's own view).
    ui::Responder* commandTarget() const { return _commandTarget; }
    /// Runs a context-menu command ("showInViewer:", "moveToTrash:", …);
    /// false for an unknown one.
    bool performLibraryCommand(const std::string& command, const ui::MenuItem* item);

    // Refreshing.
    void sortList();
    void refreshList();
    void refreshList2();
    void appDidBecomeActive();
    /// The display preferences changed: the sort order again, new icons for
    /// the root and the shown folder, sorted and shown again.
    void prefsChanged();
    /// The notification an idle-time thumbnail read is posted under.
    static constexpr const char* kReadThumbnailNotification = "readThumbnail";
    /// Queues one thumbnail read of the file at `path` under `key` for when
    /// the main loop is idle; nothing while one is queued.
    void readThumbnailCooperatively(const std::string& path, const std::string& key);
    /// The queued read ("readThumbnail" carries "path" and "key"): the
    /// thumbnail is read, the views refreshed; nothing when none is queued.
    void readThumbnailNotification(const std::string& path, const std::string& key);
    bool isThumbnailReadQueued() const { return _tnailReadQueued; }
    /// While the module's view is installed it re-checks its folders when
    /// the application becomes active and when the file system is said to
    /// have changed ("filesystemChanged").
    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    bool observesActivation() const { return !_activationTokens.empty(); }
    void reReadDirectoryContents(QVLibraryEntry& entry);
    void setNeedsUpdateForContext(std::uint64_t bits);
    void update() override;
    std::uint64_t pendingUpdateContext() const { return _moduleUpdateContext; }
    /// Counts refreshList and refreshList2 calls (the views reload on them).
    std::uint64_t listGeneration() const { return _listGeneration; }

    // Hooks of the library module.
    virtual void buildTree() {}
    virtual void saveTopEntryPath() {}
    virtual void updateTopPaneSelection() {}
    virtual std::string prefsBaseName() const { return {}; }
    virtual std::unique_ptr<QVLibraryBaseHistoryEntry> createHistoryEntry() { return nullptr; }
    virtual int defaultViewMode() const { return 1; }
    virtual bool putFoldersLast() const;
    virtual void didModifyEntries() {}

    // --- The list view's data source and delegate (the outline's root is null)
    long numberOfChildrenOfItem(WGOutlineView& outline, WGOutlineItem* item) override;
    WGOutlineItem* child(WGOutlineView& outline, long index, WGOutlineItem* item) override;
    bool isItemExpandable(WGOutlineView& outline, WGOutlineItem* item) override;
    WGObjectValue objectValueForTableColumn(WGOutlineView& outline, WGTableColumn* column,
                                            WGOutlineItem* item) override;
    /// Renames the entry from the "Name" column's edit.
    void setObjectValue(WGOutlineView& outline, const WGObjectValue& value, WGTableColumn* column,
                        WGOutlineItem* item) override;
    void willDisplayCell(WGOutlineView& outline, WGCell& cell, WGTableColumn* column, WGOutlineItem* item) override;
    bool shouldSelectItem(WGOutlineView& outline, WGOutlineItem* item) override;
    bool shouldEditTableColumn(WGTableColumn* column, WGOutlineItem* item);
    void outlineViewSelectionDidChange(WGOutlineView& outline) override;
    void outlineViewItemDidExpand(WGOutlineView& outline, WGOutlineItem* item) override;
    void outlineViewItemDidCollapse(WGOutlineView& outline, WGOutlineItem* item) override;
    /// A click on a column's header: the sorted column turns its order
    /// round, another column becomes the sorted one; never selected.
    void didClickTableColumn(WGOutlineView& outline, WGTableColumn* column) override;
    /// The row of an entry, made on first request and kept while the module lives.
    WGOutlineItem* listItemForEntry(QVLibraryEntry* entry);
    /// A small icon as the lists show it, 16 by 16; `badged` draws it on the
    /// badge background with the library badge over it (user content).
    static ui::Image smallIconImage(const QVLibraryIconRef& icon, bool badged);
    static QVLibraryEntry* entryOfItem(WGOutlineItem* item);
    /// Renames an entry to the typed display name: refused for names that
    /// are no file name; moved without replacing; a failed move restores
    /// the names. False when nothing changed.
    bool renameEntryTo(QVLibraryEntry& entry, const std::string& typed);
    /// Return or a double click on an entry: a folder is opened, a leaf
    /// shown in the viewer.
    void openEntry(QVLibraryEntry* entry);
    virtual void showEntryInViewer(QVLibraryEntry* entry);
    void outlineViewDoubleClick();
    void updateExpandedRows();
    void updateSelection();
    void delayedRefresh();
    void updateTableHeaderToMatchCurrentSort();
    bool listenToNotifications() const { return _listenToNotifications; }
    /// How many children of the top entry the views show (only the volumes at the root).
    std::size_t shownChildCount() const;

    // --- The icon size (the slider's value from 0 to 1)
    /// The size from the slider's value (kept within 0…1), which the
    /// slider then shows.
    void setZoom(double sliderValue);
    void setZoomMin() { setZoom(0); }
    void setZoomMax() { setZoom(1); }
    /// A pinch in the icon view: the slider moves by half the
    /// magnification.
    void magnifyWithEvent(double magnification);
    /// Shows `sliderValue` on the module's icon-size slider (none here).
    virtual void showZoomSliderValue(double /*sliderValue*/) {}

    // --- The split view
    void splitViewDidResizeSubviews(WGSplitView& split) override;
    void splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size oldSize) override;
    /// The position rounded to the nearest whole point.
    static double constrainSplitPosition(double proposed);
    /// The top pane's height in a split of height H with a divider of d:
    /// the stored height, or half when the second pane would keep less than 32.
    double topPaneHeightForSplit(double height, double divider);

    // --- Applying
    /// Puts the entries' objects on the board as one paste list; false when
    /// there is nothing to put (the base puts nothing).
    virtual bool writeEntriesToPasteboard(const std::vector<QVLibraryEntry*>& entries, rt::Pasteboard& board);
    /// Applies the selected entries onto every selected element of the
    /// document's scene when each accepts them, else once into the active
    /// layer; false when nothing was dropped.
    bool apply();
    /// Drops what the board holds as apply() drops the selected entries:
    /// onto every selected element of scene when each accepts it, else
    /// once into the active layer; false when nothing was dropped.
    static bool applyPasteboard(QVScene& scene, rt::Pasteboard& board);
    bool canApply() const;
    void updateApplyButtonState();
    /// Shows the previewed entry again (called in the update pass after it
    /// changed, and by the views when none or several are selected).
    virtual void previewDidChange() {}
    /// Stops the preview's playback (before the selection is applied).
    virtual void stopPreviewPlaying() {}
    /// Cancels a preview start still waiting after a selection.
    virtual void abortDelayedPreviewPlaying() {}
    /// Stores the sound switch's state ("PlayAudio").
    void setPlayAudio(bool on);

    // --- Drops into the library (the views pass their drag messages on)
    /// The operation a drop into the drop parent performs: 0 none, 1 copy,
    /// 2 link, 16 move.
    virtual std::uint32_t validateDrag(const ui::DraggingInfo& info);
    std::uint32_t draggingEntered(const ui::DraggingInfo& info);
    /// A drag from elsewhere resting over `view` may open the drop-choice
    /// menu (one file for all the objects, or one each).
    std::uint32_t draggingUpdated(const ui::DraggingInfo& info, ui::View* view);
    void draggingExited(const ui::DraggingInfo& info, ui::View* view);
    bool performDragOperation(const ui::DraggingInfo& info);
    /// The list view's drop onto an item (index −1) or between rows.
    std::uint32_t validateOutlineDrop(const ui::DraggingInfo& info, QVLibraryEntry* item, long childIndex);
    bool acceptOutlineDrop(const ui::DraggingInfo& info, QVLibraryEntry* item, long childIndex);
    void setDropParent(QVLibraryEntry* entry) { _dropParent = entry; }
    QVLibraryEntry* getDropParent() const { return _dropParent; }
    /// The pasteboard of the drop under way (not owned).
    void setDropSource(rt::Pasteboard* board) { _dropSourcePasteboard = board; }
    /// A better folder for what the board holds; none in the base.
    virtual QVLibraryEntry* retargetDrop(rt::Pasteboard& board, bool switchToBestLocation);
    /// Copies (1), links (2) or moves (16) the dropped library files into
    /// the drop parent, never replacing a file; objects that come from no
    /// file are written as new library object files.
    bool handleFileDragOperation(std::uint32_t operation);
    /// The board's objects as one library object file each.
    bool dropIntoMultipleFiles(rt::Pasteboard& board);
    bool dropIntoMultipleFiles();
    /// The board's objects in one library object file.
    bool dropIntoOneFile();
    /// The dragged objects written into the drop's folder, in one file or
    /// one file each, then selected (and previewed when there is one).
    bool dropDraggedObjects(bool oneFile);
    /// Whether a view is the module's own list or icon view.
    bool isOwnView(const ui::View* view) const;
    /// The theme new library object files carry; none in the base.
    virtual std::optional<std::string> currentTheme() const { return std::nullopt; }
    /// A drag out of the icon or list view ended on the Trash: the files of
    /// the dragged entries are deleted.
    void dragEndedOnTrash(rt::Pasteboard& board);

    // --- Edit commands of the views
    /// The selected entries' objects onto the general pasteboard.
    bool copySelected();
    bool cutSelected();
    /// The general pasteboard's objects written into the top entry (or the
    /// folder that suits them); nothing when the top entry is read-only.
    bool paste();
    bool canPaste() const;

    // --- Views (made by the subclass's view, null before)
    QVLibraryOutlineView* outlineView() const { return _outlineView.get(); }
    QVLibraryThumbnailMatrix* thumbnailView() const { return _thumbnailView.get(); }
    WGButton* applyButton() const { return _applyButton.get(); }

    /// Whether an item with that action is enabled: "goBack:", "goForward:",
    /// "createFolder:"; every other action is. `item`, when given, may get
    /// its check mark.
    virtual bool validateUserInterfaceItem(const std::string& action, ui::MenuItem* item = nullptr) const;

protected:
    /// Called after the list's contents changed (the views reload).
    virtual void listDidChange();
    /// Called after the view mode changed: the subclass shows the view of
    /// the new mode in place of the other.
    virtual void viewModeDidChange() {}
    /// The view-mode control (the subclass's) selects that segment alone.
    virtual void selectViewModeSegment(int segment) { (void)segment; }
    void setRootEntry(QVLibraryEntry::Ref root) { _rootEntry = std::move(root); }

    QVLibraryEntry::Ref _rootEntry;
    QVLibraryEntry* _topEntry = nullptr;
    std::string _searchString;
    double _lastKeyTime = 0;
    int _thumbnailSize = 64;
    /// The category browser's first height: nine of its rows.
    float _topPaneHeight = 180;
    bool _sortIsDescending = false;
    SortOrder _sortSelector = SortOrder::name;
    std::string _sortColumn = "Name";
    int _viewMode = 1;
    QVLibraryEntry::Ref _previewedEntry;
    std::vector<std::unique_ptr<QVLibraryBaseHistoryEntry>> _backList;
    std::vector<std::unique_ptr<QVLibraryBaseHistoryEntry>> _forwardList;
    bool _ignoreNotifications = false;
    QVLibraryEntryFilter _viewFilter;
    bool _collapseSequences = true;
    bool _playAudio = true;
    bool _searchBarHidden = true;
    std::string _searchFieldText;
    std::uint64_t _moduleUpdateContext = 0;
    std::uint64_t _listGeneration = 0;
    rt::UserDefaults* _defaults = nullptr;
    bool _listenToNotifications = true;
    std::map<const QVLibraryEntry*, std::unique_ptr<QVLibraryListItem>> _listItems;
    std::shared_ptr<QVLibraryOutlineView> _outlineView;
    std::shared_ptr<QVLibraryThumbnailMatrix> _thumbnailView;
    std::shared_ptr<WGButton> _applyButton;
    std::shared_ptr<WGPopUpButton> _pathPopup;
    bool _tnailReadQueued = false;
    /// Expires with the module (delayed work checks it).
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    ui::Responder* _commandTarget = nullptr;
    /// The folder a drop goes into, and the pasteboard of the drop under way.
    QVLibraryEntry* _dropParent = nullptr;
    rt::Pasteboard* _dropSourcePasteboard = nullptr;
    /// The theme names the last context menu's items point at.
    std::vector<std::string> _menuThemes;

private:
    void stopObservingActivation();
    std::vector<std::uint64_t> _activationTokens;
    /// The queued idle read's post (cancelled when the module goes).
    std::uint64_t _thumbnailReadPost = 0;
};
