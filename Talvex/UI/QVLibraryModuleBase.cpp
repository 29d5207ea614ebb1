/*
 * Drives a browsable tree of library entries: settings, the folder on show, history, search,
 * selection and the refreshes that follow a change. _rootEntry holds the tree while _topEntry is a
 * plain pointer to the folder shown, so work that may rebuild folders takes a history entry first
 * and applies it again afterwards. A move to another folder goes through setRootFolder, which
 * records the old state, changes the top entry and refreshes; a refresh ends in listDidChange,
 * where the views reload. Notifications are observed from the installation of the module's view
 * until its removal, and idle reads and thumbnail refreshes check the _alive token because they
 * can outlast the module.
 */
#include <Talvex/UI/QVLibraryModuleBase.h>

#include <Talvex/Application/QVApplication.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVPreferenceNotifications.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/UI/QVMovieViewToo.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGViewModule.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <mutex>

#include <algorithm>

QVLibraryBaseHistoryEntry::~QVLibraryBaseHistoryEntry() = default;
void QVLibraryBaseHistoryEntry::setDisplayState(QVLibraryModuleBase&) {}

QVLibraryModuleBase::QVLibraryModuleBase(std::string identifier, std::string label)
    : QVProViewModule(std::move(identifier), std::move(label))
{
    // The library's media facts take the pixel aspect ratio (and for a
    // sequence the frame rate) of the project preset of a picture's size;
    // the presets live here, with the interface.
    static std::once_flag presets;
    // The lookup is shared by the whole process, so the first module built installs it and later
    // ones skip the block. One that is already set is kept.
    std::call_once(presets, [] {
        if (QVFileSystemLibEntry::hasProjectPresetLookup())
            return;
        // The lambda captures nothing, so it stays usable after the module that installed it is
        // gone.
        QVFileSystemLibEntry::setProjectPresetLookup(
            [](double width, double height, QVFileSystemLibEntry::PresetFacts& facts) {
                const std::shared_ptr<QVProjectPreset> preset =
                    QVProjectPresetManager::sharedInstance().presetMatchingSize(width, height);
                // Without a preset of that size the facts are left untouched, and false tells the
                // caller so.
                if (!preset)
                    return false;
                facts.pixelAspectRatio = preset->pixelAspectRatio();
                facts.frameRate = preset->frameRate();
                return true;
            });
    });
}

QVLibraryModuleBase::~QVLibraryModuleBase()
{
    // The observers capture this as a plain pointer, so they have to go before the module does.
    stopObservingActivation();
    // 0 means that no post is waiting. The main loop may already be gone at shutdown, hence the
    // second test.
    if (_thumbnailReadPost)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->cancelPerform(_thumbnailReadPost);
    // A reader under way finishes first (its refresh then finds the module gone).
    QVFileSystemLibEntry::waitForThumbnailThread();
}

rt::UserDefaults& QVLibraryModuleBase::defaults() const
{
    return _defaults ? *_defaults : rt::UserDefaults::standard();
}

// --- Settings ------------------------------------------------------------------------

void QVLibraryModuleBase::loadSettings()
{
    // The fallbacks are registered before anything is read, so a setting the user never stored
    // still reads as something sensible.
    rt::UserDefaults& store = defaults();
    rt::PropertyList::Dictionary registered;
    registered[makePrefsName("ThumbnailSize")] = rt::PropertyList(std::int64_t(64));
    registered[makePrefsName("ViewMode")] = rt::PropertyList(std::int64_t(defaultViewMode()));
    // The fallback is the member's current value, so the height set in the class (180) applies
    // until a stored one is read.
    registered[makePrefsName("TopPaneHeight")] = rt::PropertyList(double(_topPaneHeight));
    registered[makePrefsName("CollapseSequences")] = rt::PropertyList(true);
    registered[makePrefsName("SortColumn")] = rt::PropertyList(std::string("Name"));
    registered[makePrefsName("SortDescending")] = rt::PropertyList(false);
    registered[makePrefsName("PlayAudio")] = rt::PropertyList(true);
    store.registerDefaults(registered);

    // A stored size outside the range is pulled to the nearer end: 200 is used as 128 and 10 as
    // 32. The stored number itself is not rewritten.
    _thumbnailSize = std::clamp(static_cast<int>(store.integerForKey(makePrefsName("ThumbnailSize"))), 32, 128);
    const auto mode = store.integerForKey(makePrefsName("ViewMode"));
    // Only 1 (icons) and 2 (list) are modes; any other stored number falls back to the subclass's
    // default.
    _viewMode = mode == 1 || mode == 2 ? static_cast<int>(mode) : defaultViewMode();
    _topPaneHeight = store.floatForKey(makePrefsName("TopPaneHeight"));
    _collapseSequences = store.boolForKey(makePrefsName("CollapseSequences"));
    _sortColumn = store.stringForKey(makePrefsName("SortColumn")).value_or("Name");
    _sortIsDescending = store.boolForKey(makePrefsName("SortDescending"));
    _playAudio = store.boolForKey(makePrefsName("PlayAudio"));
    // Has to follow the reads above, since the order is worked out from the column and the
    // direction.
    updateSortSelector();
}

void QVLibraryModuleBase::setPlayAudio(bool on)
{
    _playAudio = on;
    defaults().setBool(makePrefsName("PlayAudio"), on);
}

void QVLibraryModuleBase::setViewMode(int mode)
{
    if (mode == 1)
        setThumbnailMode();
    else if (mode == 2)
        setHierarchicalMode();
    else
        return;
    // The control shows the mode even when it was shown already.
    selectViewModeSegment(mode - 1);
}

void QVLibraryModuleBase::setThumbnailMode()
{
    if (_viewMode == 1)
        return;
    // The mode changes before the sort because sortEntry chooses between the icon orders and the
    // column's order by it. Sorting first would leave the entries in the list view's order.
    _viewMode = 1;
    viewModeDidChange();
    sortList();
    refreshList();
    defaults().setInteger(makePrefsName("ViewMode"), 1);
}

void QVLibraryModuleBase::setHierarchicalMode()
{
    if (_viewMode == 2)
        return;
    // As in setThumbnailMode, the mode comes first so that sortList already uses the order of the
    // sort column.
    _viewMode = 2;
    viewModeDidChange();
    sortList();
    refreshList();
    defaults().setInteger(makePrefsName("ViewMode"), 2);
}

void QVLibraryModuleBase::setThumbnailSize(int size)
{
    _thumbnailSize = size;
    defaults().setInteger(makePrefsName("ThumbnailSize"), size);
}

void QVLibraryModuleBase::setCollapseSequences(bool collapse)
{
    _collapseSequences = collapse;
    defaults().setBool(makePrefsName("CollapseSequences"), collapse);
}

void QVLibraryModuleBase::setSortIsDescending(bool descending)
{
    // Only the selector follows the new direction here. The entries keep their present order until
    // sortList runs, and the same holds for setSortColumn.
    _sortIsDescending = descending;
    defaults().setBool(makePrefsName("SortDescending"), descending);
    updateSortSelector();
}

void QVLibraryModuleBase::setSortColumn(const std::string& column)
{
    _sortColumn = column;
    defaults().setString(makePrefsName("SortColumn"), column);
    updateSortSelector();
}

void QVLibraryModuleBase::updateSortSelector()
{
    // The folders-last preference matters for the name orders alone: "Name" descending gives
    // nameDescendingFoldersLast, while "Date" descending gives dateDescending whatever the
    // preference says. A column name not listed here, including an empty one, sorts by name.
    const bool last = putFoldersLast();
    const bool down = _sortIsDescending;
    if (_sortColumn == "Date")
        _sortSelector = down ? SortOrder::dateDescending : SortOrder::date;
    else if (_sortColumn == "Size")
        _sortSelector = down ? SortOrder::sizeDescending : SortOrder::size;
    else if (_sortColumn == "Duration")
        _sortSelector = down ? SortOrder::durationDescending : SortOrder::duration;
    else if (_sortColumn == "Artist")
        _sortSelector = down ? SortOrder::artistDescending : SortOrder::artist;
    else if (_sortColumn == "Album")
        _sortSelector = down ? SortOrder::albumDescending : SortOrder::album;
    else if (_sortColumn == "Kind")
        _sortSelector = down ? SortOrder::kindDescending : SortOrder::kind;
    else if (last)
        _sortSelector = down ? SortOrder::nameDescendingFoldersLast : SortOrder::nameFoldersLast;
    else
        _sortSelector = down ? SortOrder::nameDescending : SortOrder::name;
}

bool QVLibraryModuleBase::putFoldersLast() const
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // Before a preference manager exists, folders are not put last.
    return preferences && preferences->getLibraryFolderDisplay() == QVPreferenceManager::kQVLibraryFoldersLast;
}

// --- The tree ------------------------------------------------------------------------

std::optional<std::string> QVLibraryModuleBase::getTopEntryPath() const
{
    return _topEntry ? _topEntry->getAbsolutePath(false) : std::nullopt;
}

std::optional<std::string> QVLibraryModuleBase::getTopEntryDisplayPath() const
{
    return _topEntry ? std::optional<std::string>(_topEntry->getDisplayPath()) : std::nullopt;
}

void QVLibraryModuleBase::setTopEntry(QVLibraryEntry* entry)
{
    // The pointer is not owned, so the entry must stay alive in its tree for as long as it is the
    // top entry. Null is accepted and leaves no folder on show.
    _topEntry = entry;
    saveTopEntryPath();
}

void QVLibraryModuleBase::setTopEntryByPath(const std::string& path, bool byDisplayName)
{
    // A path that leads nowhere sets the top entry to null; the previous folder is not kept.
    _topEntry = getEntryForPath(std::optional<std::string>(path), _rootEntry.get(), byDisplayName);
    saveTopEntryPath();
}

void QVLibraryModuleBase::setBestTopEntry(const std::string& path, bool byDisplayName)
{
    _topEntry = getEntryForPath(std::optional<std::string>(path), _rootEntry.get(), byDisplayName);
    // Skips folders that offer no choice, but only when the filter asks for a type. If "Looks"
    // holds just "Fire" and "Fire" holds three allowed entries, "Fire" becomes the top entry.
    if (_topEntry && !_viewFilter.getIncludeType1().isNull()) {
        while (_topEntry->numberOfDescendants(&_viewFilter) == 1) {
            QVLibraryEntry* only = _topEntry->getDescendant(0, &_viewFilter);
            // Stops above a sole child that has nothing allowed below it, so the walk never ends
            // on a leaf or on a folder that would look empty.
            if (!only || !only->hasDescendants(&_viewFilter))
                break;
            _topEntry = only;
        }
    }
    saveTopEntryPath();
}

QVLibraryEntry* QVLibraryModuleBase::getEntryForPath(const std::optional<std::string>& path, QVLibraryEntry* root,
                                                     bool byDisplayName)
{
    if (!path || !root)
        return nullptr;
    const std::string& p = *path;
    if (p.empty())
        return root;
    // A display path may begin with a slash, which is skipped; "/" alone therefore names nothing
    // and gives null. Other paths are matched from their first character.
    std::size_t i = byDisplayName && p[0] == '/' ? 1 : 0;
    if (i >= p.size())
        return nullptr;
    QVLibraryEntry* current = root;
    while (true) {
        std::size_t length = 1;
        // findDescendant moves i past the name it matched. For "Clips/Fire" the first match leaves
        // i at 5, on the slash; the next search starts at 6 below "Clips" and ends at 10, the
        // path's size, so "Fire" is returned.
        QVLibraryEntry* child = current->findDescendant(p, byDisplayName, i, length, 0);
        if (!child)
            return nullptr;
        if (i >= p.size())
            return child;
        if (p[i] == '/') {
            ++i;
            // A trailing slash, as in "Clips/", gives null and not the folder before it.
            if (i >= p.size())
                return nullptr;
            current = child;
            continue;
        }
        // The match stopped inside a name, which counts as not found unless a null character ends
        // the path there.
        return p[i] == '\0' ? child : nullptr;
    }
}

void QVLibraryModuleBase::sortEntry(QVLibraryEntry& entry)
{
    // The sort column and direction count in the list view only; the icon view has orders of its
    // own.
    if (_viewMode == 2)
        entry.sort(_sortSelector);
    else
        entry.sort(putFoldersLast() ? SortOrder::iconsFoldersLast : SortOrder::icons);
}

// --- Navigation and history ----------------------------------------------------------

void QVLibraryModuleBase::setRootFolder(QVLibraryEntry* entry)
{
    // Leaves, unreadable folders and entries without an absolute path cannot be browsed, so the
    // request is dropped before history or selection change.
    if (!entry || entry->isLeaf() || !entry->isReadable() || !entry->getAbsolutePath(true))
        return;
    // Must come before the top entry changes, or the back list would record the new folder in
    // place of the one being left.
    snapshotViewState();
    _topEntry = entry;
    saveTopEntryPath();
    deselectAll();
    refreshList();
    updatePathPopup();
    updateTopPaneSelection();
    setPreviewedEntry(nullptr);
}

void QVLibraryModuleBase::nudgeUp()
{
    if (!_topEntry)
        return;
    // An entry without a parent is passed on itself, so at the top of the tree the same folder is
    // opened again.
    setRootFolder(_topEntry->getParent() ? _topEntry->getParent() : _topEntry);
}

std::vector<std::string> QVLibraryModuleBase::pathPopupItems() const
{
    std::vector<std::string> items;
    if (_topEntry) {
        items.push_back(_topEntry->getDisplayName());
        // The loop ends before the entry that has no parent. With Clips inside Movies inside the
        // root, the items are "Clips" and "Movies"; the root's name appears only when the root is
        // the top entry.
        for (QVLibraryEntry* e = _topEntry->getParent(); e && e->getParent(); e = e->getParent())
            items.push_back(e->getDisplayName());
    }
    if (items.empty())
        items.push_back("-");
    return items;
}

void QVLibraryModuleBase::pathPopupChanged(std::size_t index)
{
    if (!_topEntry)
        return;
    QVLibraryEntry* e = _topEntry;
    // Item n lies n parents above the top entry, matching the order of pathPopupItems: 0 is the
    // folder shown, 1 its parent. An index that is too large stops at the entry without a parent.
    for (std::size_t n = 0; n < index && e->getParent(); ++n)
        e = e->getParent();
    setRootFolder(e);
}

void QVLibraryModuleBase::updatePathPopup()
{
    if (!_pathPopup)
        return;
    _pathPopup->removeAllItems();
    if (_topEntry) {
        std::size_t index = 0;
        for (const std::string& title : pathPopupItems()) {
            auto item = std::make_shared<ui::MenuItem>(title, "pathPopupChanged:");
            item->setTag(static_cast<int>(index++));
            _pathPopup->addMenuItem(item);
        }
        _pathPopup->setAction([this](WGPopUpButton& popup) {
            const int selected = popup.indexOfSelectedItem();
            // A negative index means that nothing is selected. It must be caught before the cast,
            // which would turn it into a huge unsigned number.
            if (selected >= 0)
                pathPopupChanged(static_cast<std::size_t>(selected));
        });
        // The first item is the folder on show, so the closed pop-up displays its name.
        if (_pathPopup->numberOfItems() > 0)
            _pathPopup->selectItemAtIndex(0);
    }
    updatePathPopupLabel();
}

void QVLibraryModuleBase::updatePathPopupLabel()
{
    if (_pathPopup && _pathPopup->numberOfItems() == 0)
        _pathPopup->addMenuItem(std::make_shared<ui::MenuItem>("-", "pathPopupChanged:"));
}

void QVLibraryModuleBase::snapshotViewState()
{
    // A module that makes no history entries, like the base, adds no step here.
    if (auto entry = createHistoryEntry())
        _backList.push_back(std::move(entry));
    // A new move starts another branch, so the steps that were undone can no longer be reached.
    _forwardList.clear();
}

void QVLibraryModuleBase::goBack()
{
    if (_backList.empty())
        return;
    // The present state goes to the forward list first so that goForward can return to it. With A
    // and B in the back list and C on show, going back shows B, leaves A behind it and puts C
    // ahead.
    if (auto now = createHistoryEntry())
        _forwardList.push_back(std::move(now));
    // The entry is taken out of the list before it is applied, so it stays alive and the list is
    // already up to date while setDisplayState runs.
    std::unique_ptr<QVLibraryBaseHistoryEntry> entry = std::move(_backList.back());
    _backList.pop_back();
    _ignoreNotifications = true;
    entry->setDisplayState(*this);
    _ignoreNotifications = false;
}

void QVLibraryModuleBase::goForward()
{
    if (_forwardList.empty())
        return;
    // The mirror of goBack: the state being left goes onto the back list, and the forward list is
    // not cleared as it would be by setRootFolder.
    if (auto now = createHistoryEntry())
        _backList.push_back(std::move(now));
    std::unique_ptr<QVLibraryBaseHistoryEntry> entry = std::move(_forwardList.back());
    _forwardList.pop_back();
    _ignoreNotifications = true;
    entry->setDisplayState(*this);
    _ignoreNotifications = false;
}

void QVLibraryModuleBase::swipeWithEvent(const ui::Event& event)
{
    // Only swipes: the direction of anything else reads as 0 too.
    if (static_cast<int>(event.type) != kQVSwipeEventType)
        return;
    const std::int32_t direction = getSwipeDirection(event);
    if (direction == 0)
        goBack();
    else if (direction == 1)
        goForward();
}

// --- Search --------------------------------------------------------------------------

void QVLibraryModuleBase::doSearch(const std::string& text)
{
    _searchFieldText = text;
    // The filter has to hold the new text before the walk below, which tests the selected entries
    // against it.
    _viewFilter.setName(text);
    if (_rootEntry) {
        // Walks the whole tree, not just the folder shown, with its own stack in place of
        // recursion. The children are taken unfiltered, so selected entries that the new text
        // hides are still reached and cannot remain selected out of sight.
        std::vector<QVLibraryEntry*> stack{_rootEntry.get()};
        while (!stack.empty()) {
            QVLibraryEntry* e = stack.back();
            stack.pop_back();
            for (const auto& child : e->getDescendants()) {
                if (child->isSelected() && !_viewFilter.isAllowed(*child)) {
                    child->deselect();
                    if (_previewedEntry.get() == child.get())
                        setPreviewedEntry(nullptr);
                }
                stack.push_back(child.get());
            }
        }
    }
    refreshList();
}

void QVLibraryModuleBase::setSearchBarHidden(bool hidden)
{
    if (hidden == _searchBarHidden)
        return;
    _searchBarHidden = hidden;
    // Hiding empties the field only: the list stays filtered by the old
    // text until the next search action.
    if (hidden)
        _searchFieldText.clear();
}

void QVLibraryModuleBase::appendSearchString(const std::string& text, double time)
{
    // Keys more than a second apart start a new string. "f" at 10.0 and "i" at 10.8 give "fi"; "a"
    // at 12.0 then starts again as "a". The gap is measured from the previous key, not from the
    // first.
    if (time - _lastKeyTime > 1.0 || _searchString.empty())
        _searchString = text;
    else
        _searchString += text;
    _lastKeyTime = time;
}

// --- Selection -----------------------------------------------------------------------

void QVLibraryModuleBase::setPreviewedEntry(QVLibraryEntry* entry)
{
    if (entry == _previewedEntry.get())
        return;
    // Takes a share in the entry, so the preview remains valid even if the tree drops it. An entry
    // that no shared pointer owns comes out as null.
    _previewedEntry = entry ? entry->weak_from_this().lock() : nullptr;
    setNeedsUpdateForContext(1);
}

void QVLibraryModuleBase::deselectAll()
{
    if (_rootEntry)
        _rootEntry->deselectAll();
    if (_topEntry)
        _topEntry->deselectAll();
}

std::vector<QVLibraryEntry*> QVLibraryModuleBase::visibleEntries() const
{
    std::vector<QVLibraryEntry*> out;
    if (!_topEntry)
        return out;
    // The view filter is not const in the calls below, although this method is.
    auto& filter = const_cast<QVLibraryEntryFilter&>(_viewFilter);
    const std::size_t count = _topEntry->numberOfDescendants(&filter);
    for (std::size_t i = 0; i < count; ++i)
        if (QVLibraryEntry* e = _topEntry->getDescendant(i, &filter))
            out.push_back(e);
    return out;
}

// --- Refreshing ----------------------------------------------------------------------

void QVLibraryModuleBase::sortList()
{
    if (_rootEntry)
        sortEntry(*_rootEntry);
    // The top entry is skipped when it is the root, which has just been sorted.
    if (_topEntry && _topEntry != _rootEntry.get())
        sortEntry(*_topEntry);
}

void QVLibraryModuleBase::refreshList()
{
    // The count goes up before the hook runs, so views that compare generations while reloading
    // see the new number.
    ++_listGeneration;
    listDidChange();
}

void QVLibraryModuleBase::refreshList2()
{
    ++_listGeneration;
    listDidChange();
}

std::function<void()> QVLibraryModuleBase::thumbnailRefresh()
{
    // The function may be kept and called after the module has gone. The token has then expired,
    // and the captured this is not touched.
    return [this, alive = std::weak_ptr<int>(_alive)] {
        if (alive.lock())
            refreshList2();
    };
}

void QVLibraryModuleBase::appDidBecomeActive()
{
    if (!_rootEntry)
        return;
    // Both the display state and the open folders are recorded before the check, since the check
    // may change the entries they describe. They serve as a bookmark here and do not enter the
    // back or forward list.
    auto before = createHistoryEntry();
    const auto open = _rootEntry->backupCollapsedEntries();
    if (!_rootEntry->checkForModifiedFolders())
        return;
    if (before)
        before->setDisplayState(*this);
    // The state may come back without a top entry, for instance when its folder has disappeared;
    // the root is shown then.
    if (!_topEntry)
        _topEntry = _rootEntry.get();
    _rootEntry->restoreCollapsedEntries(open);
    sortList();
    didModifyEntries();
    refreshList();
}

void QVLibraryModuleBase::prefsChanged()
{
    // The preference for the place of folders feeds into the selector, so it is worked out even
    // when there is no tree to sort yet.
    updateSortSelector();
    // A module that has read no tree yet has nothing to show again.
    if (!_rootEntry)
        return;
    if (_rootEntry)
        _rootEntry->resetIcons();
    if (_topEntry && _topEntry != _rootEntry.get())
        _topEntry->resetIcons();
    sortList();
    refreshList();
    updatePathPopup();
    updateTopPaneSelection();
}

void QVLibraryModuleBase::readThumbnailCooperatively(const std::string& path, const std::string& key)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (_tnailReadQueued || !loop)
        return;
    rt::NotificationUserInfo info{{"path", path}, {"key", key}};
    // Coalescing off: the mark above already keeps one read queued per module.
    _thumbnailReadPost = loop->postWhenIdle(
        kReadThumbnailNotification,
        [alive = std::weak_ptr<int>(_alive), object = this, info = std::move(info)] {
            if (!alive.lock())
                return;
            // The post has run, so its number is dropped and the destructor has nothing left to
            // cancel.
            object->_thumbnailReadPost = 0;
            // Posting with the module as the object is what lets its own observer, registered for
            // that object, pick out this read.
            rt::NotificationCenter::defaultCenter().post(kReadThumbnailNotification, object, info);
        },
        false);
    _tnailReadQueued = true;
}

void QVLibraryModuleBase::readThumbnailNotification(const std::string& path, const std::string& key)
{
    // A notification that no queued read stands behind is ignored, so the file is not read for it.
    if (!_tnailReadQueued)
        return;
    QVFileSystemLibEntry::readThumbnail(path, key);
    refreshList2();
    _tnailReadQueued = false;
}

void QVLibraryModuleBase::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    // The call can also concern other modules. The token test keeps a repeated installation from
    // registering the observers twice, which would run each handler twice per notification.
    if (&module != this || !_activationTokens.empty())
        return;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    // Any object: the library's own posts after it moved files carry none.
    for (const char* name : {ui::Application::kDidBecomeActive, kQVFilesystemChangedNotification})
        _activationTokens.push_back(center.addObserver(name, nullptr, [this](const rt::Notification&) {
            appDidBecomeActive();
        }));
    _activationTokens.push_back(center.addObserver(kQVDisplayPreferenceDidChange, nullptr,
                                                   [this](const rt::Notification&) { prefsChanged(); }));
    // Only the module's own reads: another module's would take this one's mark.
    _activationTokens.push_back(
        center.addObserver(kReadThumbnailNotification, this, [this](const rt::Notification& note) {
            const auto path = note.userInfo.find("path");
            const auto key = note.userInfo.find("key");
            if (path != note.userInfo.end() && key != note.userInfo.end())
                readThumbnailNotification(path->second, key->second);
        }));
    // Preferences may have changed while nothing was observed, so the module catches up once on
    // installation.
    prefsChanged();
}

void QVLibraryModuleBase::moduleViewWillBeRemoved(WGViewModule& module)
{
    WGWindowController* controller = windowController();
    // When an enclosing module's view goes, this one goes with it, so the parent and the window's
    // root module count as well as the module itself.
    if (&module == this || &module == supermodule() || (controller && &module == controller->rootModule()))
        stopObservingActivation();
    QVProViewModule::moduleViewWillBeRemoved(module);
}

void QVLibraryModuleBase::stopObservingActivation()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    for (const std::uint64_t token : _activationTokens)
        center.removeObserver(token);
    // An empty list is also what allows moduleViewWasInstalled to register again.
    _activationTokens.clear();
}

void QVLibraryModuleBase::reReadDirectoryContents(QVLibraryEntry& entry)
{
    // Recorded before the folder is read, because its children may be replaced and the display
    // state has to be applied to the new ones.
    auto before = createHistoryEntry();
    entry.reReadDirectoryContents();
    if (before)
        before->setDisplayState(*this);
}

void QVLibraryModuleBase::setNeedsUpdateForContext(std::uint64_t bits)
{
    _moduleUpdateContext |= bits;
    // The bits are handled in the next update pass, which is asked for here
    // (nothing else would run one after a drop, for one).
    setNeedsUpdate(true);
}

void QVLibraryModuleBase::update()
{
    QVProViewModule::update();
    if (_moduleUpdateContext & 1) {
        // The bit is cleared before the hooks run, so a preview change made inside them sets it
        // again and gets another pass. The other bits are left as they are.
        _moduleUpdateContext &= ~std::uint64_t(1);
        listDidChange();
        previewDidChange();
    }
}

bool QVLibraryModuleBase::validateUserInterfaceItem(const std::string& action, ui::MenuItem*) const
{
    if (action == "goBack:")
        return canGoBack();
    if (action == "goForward:")
        return canGoForward();
    if (action == "createFolder:")
        return _topEntry && !_topEntry->isReadOnly();
    // A favourite goes into the current document.
    if (action == "performFavoriteMenuItem:")
        return theApp && theApp->getCurrentDoc();
    // The edit commands of the views.
    if (action == "copy:")
        return !getSelectedEntries().empty();
    if (action == "cut:")
        return false;
    if (action == "paste:")
        return canPaste();
    if (action == "duplicate:")
        return canDuplicate();
    if (action == "delete:" || action == "libraryDelete:") {
        const std::vector<QVLibraryEntry*> selected = getSelectedEntries();
        // The test for an empty selection is needed because all_of is true for an empty range. One
        // entry that cannot be deleted disables the command for the whole selection.
        return !selected.empty() &&
               std::all_of(selected.begin(), selected.end(), [](QVLibraryEntry* e) { return e->canBeDeleted(); });
    }
    return true;
}
