// The library module as drop target: dropped library files are copied,
// linked or moved on disk, dropped objects written as library object files;
// and the edit commands of its views.

#include <Talvex/UI/QVLibraryModuleBase.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>
#include <Talvex/UI/QVDropMenuManager.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>
#include <ui/DragSession.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kLibDropCopy = ui::kDragOperationCopy;
constexpr std::uint32_t kLibDropLink = ui::kDragOperationLink;
constexpr std::uint32_t kLibDropMove = ui::kDragOperationMove;

bool libDropStartsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string libDropFolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string libDropLastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool libDropExists(const std::string& path)
{
    // lstat looks at a link itself and not at what it points to. A link whose target is gone
    // therefore counts as existing, as it must: symlink() also fails on a name taken by such a
    // link.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void libDropLogError(const std::string& description) { rt::Log::error("error:" + description); }

/// A symbolic link at `to` pointing at `from`; fails rather than replace.
bool libDropLink(const std::string& from, const std::string& to, std::string* error)
{
    if (::symlink(from.c_str(), to.c_str()) == 0)
        return true;
    if (error)
        *error = std::strerror(errno);
    return false;
}

} // namespace

// Tells a drag that began in this module from one that came from elsewhere. The null check comes
// first because a view that is not there is a null pointer too and would equal a missing source.
bool QVLibraryModuleBase::isOwnView(const ui::View* view) const
{
    return view && (view == static_cast<const ui::View*>(_outlineView.get()) ||
                    view == static_cast<const ui::View*>(_thumbnailView.get()));
}

// Names a folder that suits the pasteboard better than the chosen one; null, as here, keeps the
// chosen one. The flag is false while a drag is only validated and true when a drop or paste is
// carried out.
QVLibraryEntry* QVLibraryModuleBase::retargetDrop(rt::Pasteboard&, bool) { return nullptr; }

// Works out the one operation a drop would have now, or 0 to refuse it. The answer is about the
// folder in _dropParent at the time of the call, so performDragOperation asks again at the drop.
std::uint32_t QVLibraryModuleBase::validateDrag(const ui::DraggingInfo& info)
{
    // Nothing drops into a read-only folder.
    if (_dropParent && _dropParent->isReadOnly())
        return 0;
    // The topmost ancestor that prefers links names the link folder.
    std::optional<std::string> aliasFolder;
    // The walk starts at the drop folder itself and does not stop at the first match, so a higher
    // folder replaces a lower one. With links preferred in both /L and /L/sub, a drop in /L/sub
    // gives /L. A folder without a path is passed over.
    for (QVLibraryEntry* up = _dropParent; up; up = up->getParent())
        if (auto* folder = dynamic_cast<QVFileSystemLibEntry*>(up); folder && folder->prefersAlias())
            if (std::optional<std::string> path = folder->getAbsolutePath(false))
                aliasFolder = path;
    const bool underAlias = aliasFolder.has_value();
    // What the drag offers and what it carries.
    const std::uint32_t mask = info.sourceOperationMask;
    std::unique_ptr<QVPasteList> list = info.pasteboard ? QVPasteList::CreateFromPasteboard(*info.pasteboard) : nullptr;
    // Whether everything comes from library files, and whether it all lies within the link folder already.
    bool fromFiles = false;
    bool inside = false;
    if (list) {
        fromFiles = list->allHaveXMLFiles();
        inside = list->getEntries().empty();
        if (underAlias && fromFiles && !list->getEntries().empty()) {
            inside = true;
            // A single entry outside is enough to make this false for good. A drag from the
            // module's own views is then linked as a whole, unless a copy alone is asked for.
            for (const auto& entry : list->getEntries())
                inside = inside && libDropStartsWithIgnoringCase(entry->getName1().toUTF8(), *aliasFolder);
        }
    }
    const bool own = isOwnView(info.source);
    // Back into the folder they lie in: nothing to do.
    if (own && list) {
        QVLibraryEntry* target = _dropParent ? _dropParent : _topEntry;
        if (info.pasteboard)
            if (QVLibraryEntry* better = retargetDrop(*info.pasteboard, false))
                target = better;
        const std::optional<std::string> folder = target ? target->getAbsolutePath(false, 0) : std::nullopt;
        // One entry that already lies in the target folder refuses the whole drag: with /L/a/x and
        // /L/b/y dragged onto /L/a the answer is 0. A copy is let through, as it makes a second
        // file under a free name.
        if (folder && mask != kLibDropCopy)
            for (const auto& entry : list->getEntries())
                if (libDropFolderPart(entry->getName2().toUTF8()) == *folder)
                    return 0;
    }
    // A drag from elsewhere copies; files of this library move unless copy or link is asked for, and those from
    // outside the link folder are linked.
    if (!own)
        return kLibDropCopy;
    // Objects that are not all backed by library files can only be written out anew, so a request
    // for a link alone is refused.
    if (!list || !fromFiles)
        return mask != kLibDropLink ? kLibDropCopy : 0;
    if (mask == kLibDropCopy || mask == kLibDropLink)
        return mask;
    return underAlias && !inside ? kLibDropLink : kLibDropMove;
}

std::uint32_t QVLibraryModuleBase::draggingEntered(const ui::DraggingInfo& info)
{
    const std::uint32_t operation = validateDrag(info);
    if (operation != 0) {
        _dropParent = _topEntry;
        QVDropMenuManager::manager().draggingEntered(info.locationInWindow, operation);
    }
    return operation;
}

std::uint32_t QVLibraryModuleBase::draggingUpdated(const ui::DraggingInfo& info, ui::View* view)
{
    const std::uint32_t operation = validateDrag(info);
    if (operation == 0 || isOwnView(info.source) || !info.pasteboard)
        return operation;
    QVDropMenuManager& menu = QVDropMenuManager::manager();
    if (!menu.draggingUpdated(info.locationInWindow, operation, view))
        return operation;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    if (!list || list->getEntries().size() <= 1)
        return operation;
    _dropSourcePasteboard = info.pasteboard;
    // The actions hold a plain this pointer and may run after this call has returned. The weak
    // token tells them whether the module still lives; without it a late choice would use freed
    // memory.
    const std::weak_ptr<int> alive = _alive;
    std::vector<QVDropMenuItem> items(2);
    items[0].action = [this, alive](rt::Pasteboard* board) {
        if (!alive.expired() && board) {
            _dropSourcePasteboard = board;
            dropIntoMultipleFiles();
        }
    };
    items[0].mainText = QVLocalizedString(KWString("Library Drop Menu Multiple Files")).toUTF8();
    items[1].action = [this, alive](rt::Pasteboard* board) {
        if (!alive.expired() && board) {
            _dropSourcePasteboard = board;
            dropIntoOneFile();
        }
    };
    items[1].mainText = QVLocalizedString(KWString("Library Drop Menu All in One File")).toUTF8();
    // The location is relative to the window, while the menu is placed on the screen: (20, 30) in
    // a window whose frame starts at (100, 50) becomes (120, 80). Without a window the location is
    // taken as it is.
    ui::Point screen = info.locationInWindow;
    if (info.window)
        screen = ui::Point{screen.x + info.window->frame().minX(), screen.y + info.window->frame().minY()};
    menu.showDropMenuWindowWithLocation(screen, nullptr, items, &info);
    return operation;
}

void QVLibraryModuleBase::draggingExited(const ui::DraggingInfo& info, ui::View* view)
{
    QVDropMenuManager::manager().draggingExited(info.locationInWindow, view);
}

bool QVLibraryModuleBase::performDragOperation(const ui::DraggingInfo& info)
{
    const std::uint32_t operation = validateDrag(info);
    _dropSourcePasteboard = info.pasteboard;
    if (info.pasteboard)
        if (QVLibraryEntry* better = retargetDrop(*info.pasteboard, true))
            _dropParent = better;
    if (operation == kLibDropCopy || operation == kLibDropLink || operation == kLibDropMove)
        return handleFileDragOperation(operation);
    return false;
}

std::uint32_t QVLibraryModuleBase::validateOutlineDrop(const ui::DraggingInfo& info, QVLibraryEntry* item,
                                                       long childIndex)
{
    _dropParent = item ? item : _topEntry;
    if (childIndex < 0) {
        if (item && item->isLeaf())
            return 0;
        return draggingUpdated(info, _outlineView.get());
    }
    // Between rows: into the nearest folder above.
    for (QVLibraryEntry* up = item; up; up = up->getParent())
        if (!up->isLeaf() || up == _topEntry) {
            // The climb ends at the first entry that is no leaf, at the latest at the top entry,
            // even if that is a leaf. With a null item the loop does not run and the top entry set
            // above stays.
            _dropParent = up;
            break;
        }
    return draggingUpdated(info, _outlineView.get());
}

bool QVLibraryModuleBase::acceptOutlineDrop(const ui::DraggingInfo& info, QVLibraryEntry* item, long childIndex)
{
    _dropParent = item ? item : _topEntry;
    if (childIndex >= 0) {
        const std::size_t index = static_cast<std::size_t>(childIndex);
        const auto& children = _dropParent->getDescendants();
        if (index < children.size() && children[index] && !children[index]->isLeaf())
            _dropParent = children[index].get();
    }
    // The target may have changed just now, so the check that performDragOperation repeats is what
    // keeps a read-only folder from being written to.
    return performDragOperation(info);
}

bool QVLibraryModuleBase::handleFileDragOperation(std::uint32_t operation)
{
    QVLibraryEntry* parent = _dropParent ? _dropParent : _topEntry;
    const std::optional<std::string> folder = parent ? parent->getAbsolutePath(true) : std::nullopt;
    if (!parent || !folder)
        return false;
    // The files go into the drop folder.
    const std::string destination = *folder + "/";
    std::vector<QVLibraryEntry*> parents;
    bool moved = false;
    // The dragged library files are copied, linked or moved there, each under a name free in that folder; the folders
    // they leave are noted to be read again.
    rt::Pasteboard* board = _dropSourcePasteboard;
    if (board && QVPasteList::pasteBoardHasQVPasteEntries(*board)) {
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*board);
        if (list) {
            // Objects without files of their own cannot be copied as files, so they are written as
            // one library file each. The list can go first, because dropIntoMultipleFiles reads
            // the pasteboard again for itself.
            if (!list->allHaveXMLFiles() && operation == kLibDropCopy) {
                list.reset();
                return dropIntoMultipleFiles();
            }
            std::vector<std::string> paths;
            for (const auto& entry : list->getEntries()) {
                const std::string path = entry->getName1().toUTF8();
                // Several dragged objects can come from the same file. Noting each path once keeps
                // a copy from making one duplicate per object and a move from trying a file that
                // has already gone.
                if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
                    paths.push_back(path);
                // The folder is looked up before any file moves, while the entry for the old path
                // can still be found. Two files from one folder note it once.
                if (operation == kLibDropMove)
                    if (QVLibraryEntry* source = getEntryForPath(entry->getName2().toUTF8(), _rootEntry.get(), false))
                        if (QVLibraryEntry* up = source->getParent();
                            up && std::find(parents.begin(), parents.end(), up) == parents.end())
                            parents.push_back(up);
            }
            for (const std::string& source : paths) {
                const std::string wanted = destination + libDropLastComponent(source);
                // A link or move of a file onto itself is passed over. A copy goes on and takes a
                // free name, which is how a file is duplicated in its own folder.
                if (operation != kLibDropCopy && source == wanted)
                    continue;
                // The destination is made without replacing: a file that
                // takes the free name meanwhile makes the next one be tried.
                std::string error;
                bool done = false;
                // Trying again makes sense only when the name was taken between choosing it and
                // using it. The limit of 1000 keeps a folder that goes on changing from holding
                // the loop for ever.
                for (int attempt = 0; attempt < 1000 && !done; ++attempt) {
                    const std::string to = QVLibraryObjectWriter::createUniqueName(wanted, parent);
                    error.clear();
                    if (operation == kLibDropCopy)
                        done = QVFileManagerAdditions::copyFile(source, to, false, &error);
                    else if (operation == kLibDropLink)
                        done = libDropLink(source, to, &error);
                    else
                        done = QVFileManagerAdditions::moveWithoutReplacing(source, to, &error);
                    // Nothing at the destination means that something else went wrong, such as a
                    // missing right to write, and another name would not help.
                    if (!done && !libDropExists(to))
                        break;
                }
                // A file that fails is logged and the others still go on; the drop as a whole
                // answers true all the same.
                if (!done)
                    libDropLogError(error.empty() ? source : error);
                moved = moved || (done && operation == kLibDropMove);
            }
        }
    }
    // The folders are read again with their open and closed state kept, and the list sorted and shown anew; a move
    // tells the application to look at its files again.
    std::vector<std::string> open;
    // The open state has to be taken before the folders are read again, since reading may replace
    // the entries that hold it. It is given back once the new entries are there.
    if (QVLibraryEntry* root = getRootEntry())
        open = root->backupCollapsedEntries();
    reReadDirectoryContents(*parent);
    for (QVLibraryEntry* up : parents)
        if (up != parent)
            reReadDirectoryContents(*up);
    didModifyEntries();
    if (QVLibraryEntry* root = getRootEntry())
        root->restoreCollapsedEntries(open);
    sortList();
    refreshList();
    if (moved)
        rt::NotificationCenter::defaultCenter().post(kQVApplicationDidBecomeActiveNotification, nullptr);
    return true;
}

bool QVLibraryModuleBase::dropIntoMultipleFiles(rt::Pasteboard& board)
{
    _dropSourcePasteboard = &board;
    return dropIntoMultipleFiles();
}

namespace {

/// What both drops of objects check first: nothing to write (answer YES),
/// no list (NO), or the list.
struct LibDropObjects {
    bool answer = true;
    std::unique_ptr<QVPasteList> list;
};

LibDropObjects libDropReadObjects(rt::Pasteboard* board)
{
    LibDropObjects read;
    if (!board)
        return read;
    const std::vector<std::string> types = board->types();
    // A pasteboard that offers file names is left alone here, even if it holds objects as well:
    // the answer is yes without a list, so nothing is written.
    if (std::find(types.begin(), types.end(), rt::Pasteboard::kTypeFileNames) != types.end())
        return read;
    if (!QVPasteList::pasteBoardHasQVPasteEntries(*board))
        return read;
    read.list = QVPasteList::CreateFromPasteboard(*board);
    read.answer = read.list != nullptr;
    return read;
}

} // namespace

bool QVLibraryModuleBase::dropIntoMultipleFiles() { return dropDraggedObjects(false); }

bool QVLibraryModuleBase::dropIntoOneFile() { return dropDraggedObjects(true); }

bool QVLibraryModuleBase::dropDraggedObjects(bool oneFile)
{
    rt::Pasteboard* board = _dropSourcePasteboard;
    // The choices of the drop menu come here without passing through performDragOperation, so the
    // better folder has to be asked for at this point too.
    if (board)
        if (QVLibraryEntry* better = retargetDrop(*board, true))
            _dropParent = better;
    LibDropObjects read = libDropReadObjects(board);
    if (!read.list)
        return read.answer;
    QVLibraryEntry* parent = _dropParent ? _dropParent : _topEntry;
    std::vector<std::string> open;
    if (QVLibraryEntry* root = getRootEntry())
        open = root->backupCollapsedEntries();
    // One file holding every object (index -1), or one file each.
    std::vector<std::string> written;
    const std::optional<std::string> theme = currentTheme();
    // Three objects make three calls with the indices 0, 1 and 2, or a single call with -1 for one
    // file. An object that cannot be written gives no path and does not stop the others.
    const long count = oneFile ? 1 : static_cast<long>(read.list->getEntries().size());
    for (long i = 0; i < count; ++i)
        if (std::optional<std::string> path = QVLibraryObjectWriter::writePasteEntryToXML(
                *read.list, oneFile ? -1 : i, parent, nullptr, "", theme.value_or(""), nullptr))
            written.push_back(*path);
    deselectAll();
    read.list.reset();
    didModifyEntries();
    if (QVLibraryEntry* root = getRootEntry())
        root->restoreCollapsedEntries(open);
    QVLibraryEntry* last = nullptr;
    for (const std::string& path : written)
        if (QVLibraryEntry* entry = getEntryForPath(path, _rootEntry.get(), true)) {
            entry->select();
            last = entry;
            // A flattened view shows copies of the entries: the copy of the
            // new file is its row there.
            if (_topEntry)
                for (const auto& shown : _topEntry->getDescendants())
                    if (shown && shown->getCloneOf() == entry)
                        shown->select();
        }
    sortList();
    refreshList();
    // The preview shows the new file only when there is exactly one. None or several clear it, as
    // does a single file for which no entry was found.
    setPreviewedEntry(written.size() == 1 ? last : nullptr);
    return oneFile ? !written.empty() : true;
}

void QVLibraryModuleBase::dragEndedOnTrash(rt::Pasteboard& board)
{
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return;
    for (const auto& paste : list->getEntries()) {
        if (!paste || paste->getName1().empty())
            continue;
        QVLibraryEntry* entry = getEntryForPath(paste->getName2().toUTF8(), _rootEntry.get(), false);
        if (!entry)
            continue;
        if (entry == _previewedEntry.get())
            setPreviewedEntry(nullptr);
        entry->deleteEntry();
    }
    list.reset();
    didModifyEntries();
    refreshList();
}

bool QVLibraryModuleBase::copySelected()
{
    const std::vector<QVLibraryEntry*> selected = getSelectedEntries();
    return !selected.empty() && writeEntriesToPasteboard(selected, rt::Pasteboard::general());
}

bool QVLibraryModuleBase::cutSelected()
{
    // The copy must have worked before anything is deleted, or the cut entries would be lost.
    if (!copySelected())
        return false;
    return deleteSelected();
}

bool QVLibraryModuleBase::canPaste() const
{
    return _topEntry && !_topEntry->isReadOnly() && QVPasteList::pasteBoardHasQVPasteEntries(rt::Pasteboard::general());
}

bool QVLibraryModuleBase::paste()
{
    if (!_topEntry || _topEntry->isReadOnly())
        return false;
    rt::Pasteboard& board = rt::Pasteboard::general();
    // A paste has no drop position, so the target is set afresh; a folder left from an earlier
    // drag must not receive it.
    _dropParent = _topEntry;
    if (QVLibraryEntry* better = retargetDrop(board, true))
        _dropParent = better;
    return dropIntoMultipleFiles(board);
}
