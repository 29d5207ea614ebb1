// The library module's views: the list view's data source and delegate,
// renaming from the list, the icon size, the split view and applying the
// selection to the document's scene.
#include <Talvex/UI/QVLibraryModuleBase.h>

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>

#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <runtime/DocumentController.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <runtime/Pasteboard.h>
#include <runtime/UserDefaults.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGCell.h>
#include <widgetry/WGTableColumn.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <ctime>
#include <sys/stat.h>

namespace {

/// A modification date as the list shows it, in local time.
std::string libraryListDate(double seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return {};
    char text[32];
    // strftime gives 0 when the text does not fit and leaves the buffer unspecified then, so that
    // case becomes an empty string.
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? std::string(text) : std::string();
}

bool libraryListFileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

/// Runs f with the module's own reload under way (the outline's call-backs
/// do not write back into the entries meanwhile).
template <typename F>
void withListeningOff(bool& listening, F&& f)
{
    // The earlier value is put back and not simply true, so a reload inside another one does not
    // switch the call-backs on too early.
    const bool was = listening;
    listening = false;
    f();
    listening = was;
}

} // namespace

// --- Rows ------------------------------------------------------------------------------------

WGOutlineItem* QVLibraryModuleBase::listItemForEntry(QVLibraryEntry* entry)
{
    if (!entry)
        return nullptr;
    // Each entry has one row object, made on first use, so the outline gets the same pointer again
    // at the next reload. The rows are held by unique_ptr, so a growing map does not move those
    // already handed out.
    auto& slot = _listItems[entry];
    // A new entry at the address of a dropped one gets a row of its own.
    if (!slot || slot->entry() != entry)
        slot = std::make_unique<QVLibraryListItem>(*entry);
    return slot.get();
}

QVLibraryEntry* QVLibraryModuleBase::entryOfItem(WGOutlineItem* item)
{
    auto* row = dynamic_cast<QVLibraryListItem*>(item);
    return row ? row->entry() : nullptr;
}

std::size_t QVLibraryModuleBase::shownChildCount() const
{
    if (!_topEntry)
        return 0;
    auto& filter = const_cast<QVLibraryEntryFilter&>(_viewFilter);
    const std::size_t n = _topEntry->numberOfDescendants(&filter);
    if (_topEntry != _rootEntry.get() || n == 0)
        return n;
    // At the root only the volumes, when there are any.
    std::size_t volumes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        auto* fs = dynamic_cast<QVFileSystemLibEntry*>(_topEntry->getDescendant(i, &filter));
        if (fs && fs->isVolume())
            ++volumes;
    }
    // Five descendants with two volumes among them count as 2; five without a volume count as 5.
    // Only the library's root gets this far, since any other top entry has returned its full count
    // above.
    return volumes >= 1 ? volumes : n;
}

// --- Data source -----------------------------------------------------------------------------

long QVLibraryModuleBase::numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item)
{
    if (!item)
        return static_cast<long>(shownChildCount());
    QVLibraryEntry* entry = entryOfItem(item);
    return entry ? static_cast<long>(entry->numberOfDescendants(&_viewFilter)) : 0;
}

WGOutlineItem* QVLibraryModuleBase::child(WGOutlineView&, long index, WGOutlineItem* item)
{
    QVLibraryEntry* parent = item ? entryOfItem(item) : _topEntry;
    if (!parent || index < 0)
        return nullptr;
    return listItemForEntry(parent->getDescendant(static_cast<std::size_t>(index), &_viewFilter));
}

bool QVLibraryModuleBase::isItemExpandable(WGOutlineView&, WGOutlineItem* item)
{
    if (!item)
        return _topEntry && _topEntry->hasDescendants(&_viewFilter);
    QVLibraryEntry* entry = entryOfItem(item);
    if (!entry)
        return false;
    // A folder is expandable without its contents being asked for, so an empty one is too. The
    // flag test comes first and wins over that. All other entries need at least one descendant
    // that passes the filter.
    if (auto* fs = dynamic_cast<QVFileSystemLibEntry*>(entry)) {
        if (fs->getFlags() & 0x8000000u)
            return false;
        if (fs->isFolderOrVolume())
            return true;
    }
    return entry->hasDescendants(&_viewFilter);
}

WGObjectValue QVLibraryModuleBase::objectValueForTableColumn(WGOutlineView&, WGTableColumn* column,
                                                             WGOutlineItem* item)
{
    if (!item)
        return std::string("Root");
    QVLibraryEntry* entry = entryOfItem(item);
    if (!entry || !column)
        return std::string();
    const std::string& id = column->identifier();
    if (id == "Name")
        return entry->getDisplayName();
    if (id == "Date") {
        const std::optional<double> date = entry->getModifiedDate();
        return date ? libraryListDate(*date) : std::string();
    }
    if (id == "Size")
        return entry->getFileSizeAsString();
    if (id == "Duration")
        return entry->getDurationAsString();
    if (id == "Artist")
        return entry->getArtist();
    if (id == "Album")
        return entry->getAlbum();
    return std::string();
}

void QVLibraryModuleBase::setObjectValue(WGOutlineView&, const WGObjectValue& value, WGTableColumn* column,
                                         WGOutlineItem* item)
{
    QVLibraryEntry* entry = entryOfItem(item);
    if (!entry || !column || column->identifier() != "Name")
        return;
    renameEntryTo(*entry, wgStringValue(value));
}

// Renames the entry and, when its path changes with the name, the file on disk. The answer is true
// only if something changed; a refusal leaves both names and the file as they were.
bool QVLibraryModuleBase::renameEntryTo(QVLibraryEntry& entry, const std::string& typed)
{
    const std::optional<std::string> oldPath = entry.getAbsolutePath(false);
    const std::string oldName = entry.getName();
    const std::string oldDisplayName = entry.getDisplayName();
    const std::size_t slash = oldName.rfind('/');
    // An entry's name may carry a folder part, which is kept, and a typed name without an
    // extension gets the hidden one. "Titles/Intro" with the hidden extension ".ext" becomes
    // "Titles/Outro.ext" when "Outro" is typed, but "Titles/Outro.b" when "Outro.b" is typed.
    const std::string folder = slash == std::string::npos ? std::string() : oldName.substr(0, slash);
    std::string newName = folder.empty() ? typed : folder + "/" + typed;
    if (QVLibraryText::pathExtension(typed).empty())
        newName += entry.getHiddenExtension();
    // One visible file name in the same folder: "../x" would move the file
    // out of the library.
    if (typed.empty() || typed[0] == '.' || !isValidFilename(typed))
        return false;
    // The new path follows from the entry's name, so the name is set first and the path asked for
    // afterwards. The old names kept above serve to take this back when the file cannot be moved.
    entry.setName(newName);
    entry.setDisplayName(typed);
    bool moved = false;
    const std::optional<std::string> newPath = entry.getAbsolutePath(true);
    if (oldPath && newPath && *newPath != *oldPath) {
        // Never over a file of the new name.
        moved = QVFileManagerAdditions::moveWithoutReplacing(*oldPath, *newPath);
        if (!moved) {
            entry.setName(oldName);
            entry.setDisplayName(oldDisplayName);
            return false;
        }
    }
    // No file moved and both names the same: nothing happened, so no module has to look at its
    // folders again.
    if (!moved && entry.getName() == oldName && entry.getDisplayName() == oldDisplayName)
        return false;
    // Every library module re-checks its folders (the renamed file's folder
    // changed on disk), then this one refreshes. Both after the edit that
    // called here has ended: the re-check may replace the entry it edits.
    auto afterRename = [this] {
        rt::NotificationCenter::defaultCenter().post(kQVApplicationDidBecomeActiveNotification, nullptr);
        delayedRefresh();
    };
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->performAfter(0, [afterRename, alive = std::weak_ptr<int>(_alive)] {
            // Not after the module went.
            if (alive.lock())
                afterRename();
        });
    else
        afterRename();
    return true;
}

namespace {

/// The Name column's image of an entry: its small icon at 16 by 16; user
/// content wears the library badge over it on the badge background.
ui::Image libraryListSmallIcon(QVLibraryEntry& entry)
{
    const bool user = (entry.isInUserDir() || entry.isInPreTollanUserDir()) && !entry.isInGlobalDir() &&
                      !entry.isInAppBundle();
    return QVLibraryModuleBase::smallIconImage(entry.getSmallPreviewIcon(16, 16, true), user);
}

} // namespace

ui::Image QVLibraryModuleBase::smallIconImage(const QVLibraryIconRef& icon, bool badged)
{
    if (!icon || !icon->bitmap)
        return ui::Image();
    const ui::Image plain = KWImageFromBitmap(*icon->bitmap);
    // The badge is fetched only when asked for, and if it is missing the plain icon is shown
    // instead of a background without a mark.
    const QVLibraryIconRef badge = badged ? QVLibraryEntry::getLibraryBadgeIcon() : nullptr;
    if (!badge || !badge->bitmap)
        return plain;
    ui::Image drawn(16, 16, 1.0);
    const ui::Image mark = KWImageFromBitmap(*badge->bitmap);
    // Painted from back to front: the background shows where the icon is clear, and the badge lies
    // over the icon. Another order would cover what has to be seen.
    ui::paintIntoImage(drawn, [&](ui::Painter& p) {
        p.setFillColor(ContextSpecificAdditions::qvLibraryBadgeBackgroundColor());
        p.fillRect(ui::Rect(0, 0, 16, 16));
        p.drawImage(plain, ui::Rect(0, 0, 16, 16));
        p.drawImage(mark, ui::Rect(0, 0, 16, 16));
    });
    return drawn;
}

// --- Delegate --------------------------------------------------------------------------------

void QVLibraryModuleBase::willDisplayCell(WGOutlineView&, WGCell& cell, WGTableColumn* column, WGOutlineItem* item)
{
    QVLibraryEntry* entry = entryOfItem(item);
    if (!entry)
        return;
    if (column && column->identifier() == "Name") {
        cell.setEditable(true);
        cell.setImage(libraryListSmallIcon(*entry));
    }
    cell.setEnabled(entry->isReadable());
}

bool QVLibraryModuleBase::shouldSelectItem(WGOutlineView&, WGOutlineItem* item)
{
    QVLibraryEntry* entry = entryOfItem(item);
    return !item || (entry && entry->isReadable());
}

bool QVLibraryModuleBase::shouldEditTableColumn(WGTableColumn* column, WGOutlineItem* item)
{
    QVLibraryEntry* entry = entryOfItem(item);
    if (!entry || entry->isSequence() || !column || column->identifier() != "Name" || entry->isReadOnly())
        return false;
    const std::optional<std::string> path = entry->getAbsolutePath(false);
    // A name can be edited only while its file is still on disk. The test does not follow links,
    // so a link whose target is gone can still be renamed.
    return path && libraryListFileExists(*path);
}

void QVLibraryModuleBase::outlineViewSelectionDidChange(WGOutlineView& outline)
{
    if (!_listenToNotifications)
        return;
    if (outline.numberOfSelectedRows() == 0) {
        // The entries keep the selection, and some may lie in closed folders without a row. The
        // clearing therefore starts at the root entry and does not go by rows.
        if (_rootEntry)
            _rootEntry->deselectAll();
        setPreviewedEntry(nullptr);
    } else {
        setPreviewedEntry(outline.numberOfSelectedRows() == 1 ? entryOfItem(outline.itemAtRow(outline.selectedRow()))
                                                              : nullptr);
        for (long row = 0; row < outline.numberOfRows(); ++row)
            if (QVLibraryEntry* entry = entryOfItem(outline.itemAtRow(row)))
                outline.isRowSelected(row) ? entry->select() : entry->deselect();
    }
    previewDidChange();
    updateApplyButtonState();
}

void QVLibraryModuleBase::outlineViewItemDidExpand(WGOutlineView&, WGOutlineItem* item)
{
    if (_listenToNotifications)
        if (QVLibraryEntry* entry = entryOfItem(item))
            entry->collapse(false);
}

void QVLibraryModuleBase::outlineViewItemDidCollapse(WGOutlineView&, WGOutlineItem* item)
{
    if (_listenToNotifications)
        if (QVLibraryEntry* entry = entryOfItem(item))
            entry->collapse(true);
}

void QVLibraryModuleBase::didClickTableColumn(WGOutlineView& outline, WGTableColumn* column)
{
    if (!column)
        return;
    // A second click on the sort column turns the order round. Another column becomes the sort
    // column, and the direction is not touched here.
    if (column->identifier() == _sortColumn)
        setSortIsDescending(!_sortIsDescending);
    else
        setSortColumn(column->identifier());
    updateTableHeaderToMatchCurrentSort();
    updateSortSelector();
    // Sorted first, as the reload asks for the rows by index in the new order. The selected
    // entries may then stand in other rows, so the selection is set again from the entries.
    sortList();
    withListeningOff(_listenToNotifications, [&] { outline.reloadData(); });
    updateSelection();
}

void QVLibraryModuleBase::updateTableHeaderToMatchCurrentSort()
{
    if (!_outlineView)
        return;
    // With no sort column, or one the table does not show, the list stays empty and the header
    // gets no sort to indicate.
    std::vector<WGSortDescriptor> sort;
    if (!_sortColumn.empty() && _outlineView->tableColumnWithIdentifier(_sortColumn))
        sort.push_back(WGSortDescriptor{_sortColumn, !_sortIsDescending});
    // The header shows the indicator; the data source sorts itself.
    auto* source = _outlineView->dataSource();
    // The source is taken off so that it gets no call while the descriptors change. It has to be
    // put back, or the outline would have nothing to ask for its rows.
    _outlineView->setDataSource(nullptr);
    _outlineView->setSortDescriptors(std::move(sort));
    _outlineView->setDataSource(source);
}

void QVLibraryModuleBase::openEntry(QVLibraryEntry* entry)
{
    if (!entry)
        return;
    // A whole project opens as a document of its own.
    if (entry->getFlags() & QVLibraryEntry::kDocumentFile) {
        // This branch ends here whether or not the document opened: a project file is neither
        // shown in the viewer nor made the root folder.
        if (const std::optional<std::string> path = entry->getAbsolutePath(false); path && !path->empty()) {
            std::string error;
            if (!rt::DocumentController::shared().openDocumentWithContentsOfURL(*path, true, &error))
                rt::Log::error("error:" + error);
        }
        return;
    }
    if (entry->isLeaf())
        showEntryInViewer(entry);
    else
        setRootFolder(entry);
}

void QVLibraryModuleBase::showEntryInViewer(QVLibraryEntry* entry)
{
    auto* fs = dynamic_cast<QVFileSystemLibEntry*>(entry);
    if (!fs || !fs->isLeaf() || fs->isXML())
        return;
    // The viewer shows the file: the preview waiting to start does not.
    abortDelayedPreviewPlaying();
    std::optional<std::string> test;
    // A sequence is many files, so its first frame stands for it in the test, while the viewer
    // gets the path of the sequence itself. A sequence without frames opens nothing.
    if (fs->isSequence()) {
        const std::vector<std::string> frames = fs->getSequenceFramePaths();
        if (!frames.empty())
            test = frames.front();
    } else {
        test = fs->getAbsolutePath(true);
    }
    const std::optional<std::string> path = fs->getAbsolutePath(true);
    if (test && path && libraryListFileExists(*test))
        QVFootageViewerWindow::showViewer(KWURL{KWString(*path)});
}

void QVLibraryModuleBase::outlineViewDoubleClick()
{
    if (_outlineView && _outlineView->selectedRow() >= 0)
        setRootFolder(entryOfItem(_outlineView->itemAtRow(_outlineView->selectedRow())));
}

void QVLibraryModuleBase::updateExpandedRows()
{
    if (!_outlineView)
        return;
    withListeningOff(_listenToNotifications, [&] {
        // The count grows as rows open.
        for (long row = 0; row < _outlineView->numberOfRows(); ++row) {
            // Because the row count is read on each pass, one loop opens nested folders too.
            // Opening row 2 with three children puts them at rows 3 to 5, where the loop comes
            // next and opens those whose entries are not collapsed.
            WGOutlineItem* item = _outlineView->itemAtRow(row);
            QVLibraryEntry* entry = entryOfItem(item);
            if (entry && !entry->isCollapsed() && _outlineView->isExpandable(item))
                _outlineView->expandItem(item);
        }
    });
}

void QVLibraryModuleBase::updateSelection()
{
    if (!_outlineView)
        return;
    withListeningOff(_listenToNotifications, [&] {
        std::set<long> rows;
        const long count = _outlineView->numberOfRows();
        // The entries say what is selected, and the outline only shows it. An entry in a closed
        // folder has no row, so it stays selected without being shown.
        for (long row = 0; row < count; ++row)
            if (QVLibraryEntry* entry = entryOfItem(_outlineView->itemAtRow(row)); entry && entry->isSelected())
                rows.insert(row);
        _outlineView->selectRowIndexes(rows, false);
    });
}

void QVLibraryModuleBase::delayedRefresh()
{
    didModifyEntries();
    sortList();
    refreshList();
}

void QVLibraryModuleBase::listDidChange()
{
    if (_outlineView) {
        // The order matters: the reload brings the new rows, opening folders adds more, and only
        // then do the row numbers that updateSelection collects hold.
        withListeningOff(_listenToNotifications, [&] { _outlineView->reloadData(); });
        updateExpandedRows();
        updateSelection();
    }
    if (_thumbnailView && _thumbnailView->superview())
        _thumbnailView->configureThumbnailView(_thumbnailView->superview()->bounds().width());
    updateApplyButtonState();
}

// --- Icon size -------------------------------------------------------------------------------

void QVLibraryModuleBase::setZoom(double sliderValue)
{
    // The slider's 0 to 1 becomes a size from 32 to 128 with the fraction cut off: 0.5 gives 80,
    // and 0.3 gives 60 from 60.8. Values outside the range are clamped, and the slider is shown
    // the clamped one.
    const double v = std::clamp(sliderValue, 0.0, 1.0);
    setThumbnailSize(static_cast<int>(v * 96 + 32));
    showZoomSliderValue(v);
    if (_viewMode == 1 && _thumbnailView) {
        if (ui::View* clip = _thumbnailView->superview())
            _thumbnailView->configureThumbnailView(clip->bounds().width());
        _thumbnailView->populateThumbnailView();
    }
}

void QVLibraryModuleBase::magnifyWithEvent(double magnification)
{
    if (_viewMode != 1)
        return;
    // Half the gesture goes to the slider: a magnification of 0.2 moves it by 0.1. No range check
    // is needed, because setZoom clamps.
    setZoom(thumbnailSliderValue() + magnification / 2);
}

// --- Split view ------------------------------------------------------------------------------

double QVLibraryModuleBase::constrainSplitPosition(double proposed) { return std::floor(proposed + 0.5 + 0.0000001); }

double QVLibraryModuleBase::topPaneHeightForSplit(double height, double divider)
{
    // Asking can change the state: when less than 32 is left below the divider, the kept height is
    // replaced and stored. A height of 400 with a divider of 8 and a top pane of 380 leaves 12, so
    // the top becomes 392 / 2 = 196. A half is rounded up: a height of 401 gives 196.5 and thus
    // 197.
    if (height - (divider + _topPaneHeight) < 32) {
        _topPaneHeight = static_cast<float>(constrainSplitPosition((height - divider) / 2));
        defaults().setDouble(makePrefsName("TopPaneHeight"), _topPaneHeight);
    }
    return _topPaneHeight;
}

void QVLibraryModuleBase::splitViewDidResizeSubviews(WGSplitView& split)
{
    const auto& views = split.subviews();
    if (views.empty())
        return;
    _topPaneHeight = static_cast<float>(views.front()->frame().height());
    defaults().setDouble(makePrefsName("TopPaneHeight"), _topPaneHeight);
}

void QVLibraryModuleBase::splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size)
{
    const auto& views = split.subviews();
    if (views.size() < 2)
        return;
    const double h = split.bounds().height(), w = split.bounds().width(), d = split.dividerThickness();
    const double top = topPaneHeightForSplit(h, d);
    // The top pane keeps its height and the lower one takes the rest: a height of 600 with a
    // divider of 8 and a top of 200 leaves 392, starting at 208. The old size is not needed for
    // this. The maximum keeps the lower height from going below zero in a split shorter than its
    // divider.
    views[0]->setFrame(ui::Rect(0, 0, w, top));
    views[1]->setFrame(ui::Rect(0, top + d, w, std::max(0.0, h - d - top)));
}

// --- Applying --------------------------------------------------------------------------------

bool QVLibraryModuleBase::writeEntriesToPasteboard(const std::vector<QVLibraryEntry*>&, rt::Pasteboard&)
{
    // Nothing is written, and the callers take false as a stop: copySelected fails, cutSelected
    // deletes nothing and apply drops nothing.
    return false;
}

bool QVLibraryModuleBase::canApply() const
{
    const std::vector<QVLibraryEntry*> selected = getSelectedEntries();
    if (selected.empty() || !qv_currentQVDocument())
        return false;
    for (QVLibraryEntry* entry : selected)
        if (!entry->isLeaf())
            return false;
    return true;
}

void QVLibraryModuleBase::updateApplyButtonState()
{
    if (_applyButton)
        _applyButton->setEnabled(canApply());
}

bool QVLibraryModuleBase::apply()
{
    stopPreviewPlaying();
    QVDocument* document = qv_currentQVDocument();
    const std::vector<QVLibraryEntry*> selected = getSelectedEntries();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || selected.empty())
        return false;
    // The entries go through the drag pasteboard, so what was last copied stays on the general
    // one, and the drop code reads them as it would those of a drag.
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!writeEntriesToPasteboard(selected, board))
        return false;
    return applyPasteboard(*scene, board);
}

bool QVLibraryModuleBase::applyPasteboard(QVScene& sceneRef, rt::Pasteboard& board)
{
    QVScene* scene = &sceneRef;
    QVDragManager& manager = QVDragManager::dragManager();
    // Describes a drop made without the mouse: no point, just a target node and the node that owns
    // it. It is filled afresh for each node in both passes, as the manager gets it by pointer and
    // could leave changes in it.
    auto aimed = [&](QVSceneNode* target, QVSceneNode* owner) {
        QVDropTargetInfo info;
        info.scene = scene;
        info.target = target;
        info.parent = owner;
        info.setNoDropPoint();
        info.placeAtViewCenter = false;
        info.dragOperation = 1;
        info.dropLocation = 1;
        return info;
    };
    // The nodes are gathered first and dropped on later, because a drop may change the selection
    // this loop runs over. Dropping on them needs the consent of all: one refusal sends the drop
    // to the active layer instead, once, as does an empty selection.
    std::vector<QVSceneNode*> elements;
    bool everyOneAccepts = true;
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it) {
        auto* node = dynamic_cast<QVSceneNode*>(*it);
        if (!node || !node->isSelected())
            continue;
        QVDropTargetInfo info = aimed(node, node->getParent());
        if (manager.validateDrop(board, &info) == 0)
            everyOneAccepts = false;
        elements.push_back(node);
    }
    bool dropped = false;
    if (!elements.empty() && everyOneAccepts) {
        for (QVSceneNode* node : elements) {
            QVDropTargetInfo info = aimed(node, node->getParent());
            // One node that takes the drop is enough for the answer true. If all of them fail
            // here, the active layer is not tried afterwards.
            if (manager.prepareForDragOperation(board, &info) && manager.performDrop(board, &info))
                dropped = true;
        }
        return dropped;
    }
    QVDropTargetInfo info = aimed(nullptr, scene->getActiveLayer());
    if (manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info))
        dropped = manager.performDrop(board, &info);
    return dropped;
}
