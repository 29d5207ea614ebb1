// The library's commands on its selection: reveal, duplicate, the Trash, new
// folders, other applications, the viewer, themes, renaming and the context
// menu.
#include <Talvex/UI/QVLibraryModuleBase.h>

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>

#include <kernwell/KWString.h>
#include <runtime/Bundle.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Workspace.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Walks the tree depth first and appends each selected entry before the ones below it. The
// starting folder itself is not tested. A selected folder does not stop the descent, so a folder
// and a file inside it can both end up in the result.
void collectSelected(QVLibraryEntry& folder, std::vector<QVLibraryEntry*>& out)
{
    for (const auto& child : folder.getDescendants()) {
        if (!child)
            continue;
        if (child->isSelected())
            out.push_back(child.get());
        if (child->hasDescendantArray())
            collectSelected(*child, out);
    }
}

// Uses lstat, which does not follow links, so a symbolic link whose target is gone still counts as
// present. Every failure of the call counts as absent, not just a missing file.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// The pointers are borrowed from the tree and last only as long as their entries do, so they must
// not be kept across a deletion or a reread. Without a top entry the list is empty.
std::vector<QVLibraryEntry*> QVLibraryModuleBase::getSelectedEntries() const
{
    std::vector<QVLibraryEntry*> selected;
    if (QVLibraryEntry* top = getTopEntry())
        collectSelected(*top, selected);
    // Puts the entries in the order they were selected. The sort is stable, so entries with equal
    // times keep their tree order from the walk.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const QVLibraryEntry* a, const QVLibraryEntry* b) { return a->compareSelectedTime(*b) < 0; });
    return selected;
}

// A sequence has no single file to show, so all its frames are revealed: one plain file and a
// sequence of three frames give four paths. Entries without a path are dropped, and with no path
// left the workspace is not called.
bool QVLibraryModuleBase::showInFinder()
{
    std::vector<std::string> paths;
    for (QVLibraryEntry* entry : getSelectedEntries()) {
        if (entry->isSequence()) {
            const std::vector<std::string> frames = entry->getSequenceFramePaths();
            paths.insert(paths.end(), frames.begin(), frames.end());
        } else if (const std::optional<std::string> path = entry->getAbsolutePath(false)) {
            paths.push_back(*path);
        }
    }
    return !paths.empty() && rt::Workspace::current().revealInFileManager(paths);
}

// All or nothing: a single read-only entry, or one that is not a file system entry, makes the
// answer false. duplicateSelected() does not call this and skips such entries one by one instead.
bool QVLibraryModuleBase::canDuplicate() const
{
    const std::vector<QVLibraryEntry*> selected = getSelectedEntries();
    if (selected.empty())
        return false;
    for (QVLibraryEntry* entry : selected)
        if (!dynamic_cast<QVFileSystemLibEntry*>(entry) || entry->isReadOnly())
            return false;
    return true;
}

// Copies each entry beside its original, then rereads the folders concerned. The result is true
// even when nothing was copied.
bool QVLibraryModuleBase::duplicateSelected()
{
    std::vector<QVLibraryEntry*> parents;
    for (QVLibraryEntry* entry : getSelectedEntries()) {
        if (!dynamic_cast<QVFileSystemLibEntry*>(entry) || entry->isReadOnly())
            continue;
        const std::optional<std::string> path = entry->getAbsolutePath(false);
        if (!path)
            continue;
        // The copy fails rather than replace a file that took the free name
        // since it was chosen; then the next free name is tried.
        std::string to = QVLibraryObjectWriter::createUniqueName(*path, entry->getParent());
        // Goes round again only when the copy failed and its target exists, that is, when the name
        // was taken. The limit keeps a folder where names keep vanishing from holding the loop
        // forever.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (QVFileManagerAdditions::copyFile(*path, to, false))
                break;
            if (!exists(to))
                break; // a failure of its own: ignored
            to = QVLibraryObjectWriter::createUniqueName(*path, entry->getParent());
        }
        // Each parent is noted once, so three files copied in one folder cause one reread. The
        // rereads wait until the loop is over, so that no folder's contents change while the
        // selected pointers are still being walked.
        if (QVLibraryEntry* parent = entry->getParent();
            parent && std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(parent);
    }
    // The state of the outline is saved before the rereads and put back after them and before the
    // list is refreshed, so the folders look as they did.
    std::vector<std::string> open;
    if (QVLibraryEntry* root = getRootEntry())
        open = root->backupCollapsedEntries();
    for (QVLibraryEntry* parent : parents)
        reReadDirectoryContents(*parent);
    didModifyEntries();
    if (QVLibraryEntry* root = getRootEntry())
        root->restoreCollapsedEntries(open);
    sortList();
    refreshList();
    return true;
}

// --- Trash, new folder, other applications, viewer, themes, rename ---------------------------

bool QVLibraryModuleBase::deleteSelected()
{
    // Both the shown top entry and the root are asked to delete, and either may be null.
    // didModifyEntries() runs only for a tree that did delete something, while the list is
    // refreshed in any case.
    bool any = false;
    for (QVLibraryEntry* folder : {getTopEntry(), getRootEntry()})
        if (folder && folder->deleteSelected()) {
            any = true;
            didModifyEntries();
        }
    refreshList();
    // The selection is read again because the entries selected before may be gone. The preview
    // follows only when exactly one is left; with none or several it is cleared.
    const std::vector<QVLibraryEntry*> left = getSelectedEntries();
    setPreviewedEntry(left.size() == 1 ? left.front() : nullptr);
    // Every library module re-checks its folders: the others still list the
    // files that went to the Trash.
    rt::NotificationCenter::defaultCenter().post(kQVApplicationDidBecomeActiveNotification, nullptr);
    return any;
}

// Makes the directory on disk first and adds its entry only after mkdir has succeeded, so a
// failure leaves no entry without a folder.
bool QVLibraryModuleBase::createFolder()
{
    QVLibraryEntry* top = getTopEntry();
    if (!top || top->isReadOnly())
        return false;
    // mkdir creates only the last part of a path, so the directories above it must be there before
    // the loop.
    top->createDirectoryStructure();
    const std::optional<std::string> folder = top->getAbsolutePath(false);
    if (!folder)
        return false;
    const std::string base = QVLocalizedString(KWString("Library New Folder Name")).toUTF8();
    const std::string format = QVLocalizedString(KWString("Library New Folder Name Duplicate")).toUTF8();
    std::string name = base;
    // mkdir fails on an existing name, so a folder that appears meanwhile
    // is never taken over: the next number is tried.
    for (int n = 1; n <= 10000; ++n) {
        if (::mkdir((*folder + "/" + name).c_str(), 0777) == 0)
            break;
        // Only a taken name is worth another try. Any other error, such as a missing permission or
        // a full disk, would come back with every number.
        if (errno != EEXIST)
            return false;
        char text[512];
        std::snprintf(text, sizeof text, format.c_str(), n);
        name = text;
        if (n == 10000)
            return false;
    }
    // Only a library module marks which of the root folders the new one lies in; elsewhere the
    // entry is just a folder.
    std::uint32_t flags = QVLibraryEntry::kFolder;
    if (isLibraryModule()) {
        const std::string path = *folder + "/" + name;
        // Compares the start of the path without regard to case. The test for an empty root is
        // needed because comparing zero characters reports a match, which would put every folder
        // under a root that is not set.
        auto under = [&](const std::string& root) {
            return !root.empty() && path.size() >= root.size() &&
                   ::strncasecmp(path.c_str(), root.c_str(), root.size()) == 0;
        };
        // The first matching root wins, so at most one of these flags is set.
        if (under(QVLibraryEntry::kUserRootPath))
            flags |= QVLibraryEntry::kInUserDir;
        else if (under(QVLibraryEntry::kPreTollanUserRootPath))
            flags |= QVLibraryEntry::kInOlderUserDir;
        else if (under(QVLibraryEntry::kGlobalRootPath))
            flags |= QVLibraryEntry::kInGlobalDir;
        else if (under(QVLibraryEntry::kAppBundleRootPath))
            flags |= QVLibraryEntry::kInAppBundle;
    }
    // The entry is added directly, without rereading the directory, then sorted into place.
    top->addDescendant(std::make_shared<QVFileSystemLibEntry>(top, name, flags));
    sortList();
    refreshList();
    return true;
}

namespace {

// Paths for another application, in the order of the entries; those without a path are left out.
// For the movie player, a bundle with the extension tested here is replaced by the movie inside
// it: "/a/shot.vuve" becomes "/a/shot.vuve/render.mov".
std::vector<std::string> libraryCommandPaths(const std::vector<QVLibraryEntry*>& entries, bool moviePlayer)
{
    std::vector<std::string> paths;
    for (QVLibraryEntry* entry : entries) {
        std::optional<std::string> path = entry->getAbsolutePath(true);
        if (!path)
            continue;
        auto* fs = dynamic_cast<QVFileSystemLibEntry*>(entry);
        if (moviePlayer && fs && fs->isBundle() && QVFileManagerAdditions::pathExtension(*path) == "vuve")
            *path += "/render.mov";
        paths.push_back(*path);
    }
    return paths;
}

/// The file that must exist for the entry to be one on disk: a sequence's
/// first frame, else its own.
std::optional<std::string> libraryTestPath(QVLibraryEntry& entry)
{
    if (entry.isSequence()) {
        // A sequence without frames has no test path, and menuForSelection() then treats it as not
        // on disk.
        const std::vector<std::string> frames = entry.getSequenceFramePaths();
        return frames.empty() ? std::nullopt : std::optional<std::string>(frames.front());
    }
    return entry.getAbsolutePath(true);
}

} // namespace

bool QVLibraryModuleBase::openInMoviePlayer()
{
    const std::vector<std::string> paths = libraryCommandPaths(getSelectedEntries(), true);
    return !paths.empty() && rt::Workspace::current().openWithDefaultApplication(paths);
}

bool QVLibraryModuleBase::openInImageViewer()
{
    const std::vector<std::string> paths = libraryCommandPaths(getSelectedEntries(), false);
    return !paths.empty() && rt::Workspace::current().openWithDefaultApplication(paths);
}

void QVLibraryModuleBase::showInViewer()
{
    for (QVLibraryEntry* entry : getSelectedEntries())
        showEntryInViewer(entry);
}

// Gives every selected entry the same theme. The Remove Theme item arrives here with an empty
// string. The list is sorted again afterwards, as the entries have changed.
void QVLibraryModuleBase::modifyTheme(const std::string& theme)
{
    for (QVLibraryEntry* entry : getSelectedEntries())
        entry->setTheme(theme, true);
    didModifyEntries();
    sortList();
    refreshList();
}

// Starts editing in place and returns whether an editor did open, not whether a name was changed.
// The new name is taken later, when the editing ends.
bool QVLibraryModuleBase::renameEntry()
{
    ui::View* shown = _viewMode == 1 ? static_cast<ui::View*>(_thumbnailView.get())
                                     : static_cast<ui::View*>(_outlineView.get());
    // The window is made key first, so that typing goes to the name editor.
    if (shown)
        if (ui::Window* window = shown->window())
            window->makeKeyAndOrderFront();
    if (_viewMode == 1) {
        int row = -1, column = -1;
        if (!_thumbnailView || !_thumbnailView->selectedCell(row, column))
            return false;
        // The cell is read as row and column but passed as column and row; both are plain
        // integers, so a swap would compile unnoticed.
        _thumbnailView->editColumnRow(column, row);
        return _thumbnailView->getEditingEntry() != nullptr;
    }
    // The list: the name of the selected row, its text selected.
    if (_viewMode != 2 || !_outlineView || _outlineView->selectedRow() < 0)
        return false;
    _outlineView->editColumnRow(0, _outlineView->selectedRow());
    return _outlineView->fieldEditor() != nullptr;
}

// Builds the menu that suits the whole selection. There is none for an empty selection, or when
// any entry is not a file system entry present on disk.
std::shared_ptr<ui::Menu> QVLibraryModuleBase::menuForSelection(ui::Responder* target)
{
    const std::vector<QVLibraryEntry*> selected = getSelectedEntries();
    if (selected.empty())
        return nullptr;
    // Each command starts as allowed and the loop only ever takes permissions away, so one is
    // offered only if every entry allows it. Description and rename also need a single entry.
    bool viewer = true, moviePlayer = true, imageViewer = true, trash = true, theme = true;
    bool description = selected.size() == 1, rename = selected.size() == 1;
    std::optional<std::string> common;
    bool first = true;
    for (QVLibraryEntry* entry : selected) {
        auto* fs = dynamic_cast<QVFileSystemLibEntry*>(entry);
        const std::optional<std::string> test = fs ? libraryTestPath(*entry) : std::nullopt;
        if (!fs || !test || !exists(*test))
            return nullptr;
        const bool xml = fs->isXML();
        if (!entry->isLeaf() || xml)
            viewer = moviePlayer = imageViewer = false;
        if (entry->isSequence() || fs->isVolume())
            imageViewer = false;
        // A duration of 1 rules out the movie player and any other rules out the image viewer.
        // With one of each selected, neither is offered, but the viewer still can be.
        if (entry->getDuration() == 1) {
            moviePlayer = false;
        } else {
            imageViewer = false;
            if (entry->isSequence())
                moviePlayer = false;
        }
        if (fs->isVolume())
            trash = rename = moviePlayer = viewer = false;
        if (xml) {
            if (fs->isVolume() || fs->isAlias())
                description = theme = false;
        } else {
            theme = description = false;
        }
        if (entry->isReadOnly())
            theme = trash = rename = description = false;
        else if ((entry->getFlags() & QVLibraryEntry::kDocumentFile) && test &&
                 QVLibraryEntry::isOpenDocumentFile(*test))
            trash = false; // an open project stays where its window has it
        // Finds the theme shared by all entries, to be ticked in the submenu. Names that differ
        // only in case count as the same. After a mismatch it stays unset, since only the first
        // entry can set it.
        if (first)
            common = entry->getTheme();
        else if (common && QVLibraryText::compareLocalized(*common, entry->getTheme()) != 0 &&
                 ::strcasecmp(common->c_str(), entry->getTheme().c_str()) != 0)
            common.reset();
        first = false;
    }
    // Kept in a member because the theme items point at these strings and performLibraryCommand()
    // reads them after this method has returned. Changing the list, as building the next menu
    // does, invalidates the pointers held by an earlier menu.
    _menuThemes = themes();
    if (_menuThemes.empty())
        theme = false;
    // Offered only by a module with a description panel.
    description = description && respondsToEditDescription();
    auto menu = std::make_shared<ui::Menu>();
    auto add = [&](const char* key, const char* command) -> ui::MenuItem& {
        ui::MenuItem& item = menu->addItem(QVLocalizedString(KWString(key)).toUTF8(), command);
        item.setTarget(target);
        return item;
    };
    if (viewer)
        add("Library Menu Open in Viewer", "showInViewer:");
    if (moviePlayer)
        add("Library Menu Open in QuickTime Player", "openInQuickTime:");
    if (imageViewer)
        add("Library Menu Open in Preview", "openInPreview:");
    add("Library Menu Reveal in Finder", "showInFinder:");
    if (description || rename || trash || theme)
        menu->addItem(ui::MenuItem::separator());
    if (description)
        add("Library Menu Edit Description", "editDescription:").setRepresentedObject(selected.front());
    if (rename)
        add("Library Menu Rename", "renameEntry:");
    if (theme) {
        auto themesMenu = std::make_shared<ui::Menu>(QVLocalizedString(KWString("Library Menu Theme")).toUTF8());
        // Taken by reference on purpose: the address of the string in the member is stored below,
        // and that of a loop copy would dangle.
        for (std::string& t : _menuThemes) {
            // The application's title of the theme, else its own name.
            const std::shared_ptr<rt::Bundle> application = rt::Bundle::mainBundle();
            const std::string title =
                application ? application->localizedString(t + " Library Theme", rt::Bundle::kDefaultTable, t) : t;
            ui::MenuItem& item = themesMenu->addItem(title, "modifyTheme:");
            item.setTarget(target);
            item.setRepresentedObject(&t);
            if (common && ::strcasecmp(common->c_str(), t.c_str()) == 0)
                item.setState(ui::ControlState::on);
        }
        themesMenu->addItem(ui::MenuItem::separator());
        // Has no represented object, which performLibraryCommand() turns into an empty theme name.
        themesMenu->addItem(QVLocalizedString(KWString("Library Menu Remove Theme")).toUTF8(), "modifyTheme:")
            .setTarget(target);
        add("Library Menu Theme", "").setSubmenu(themesMenu);
    }
    if (trash && (description || rename))
        menu->addItem(ui::MenuItem::separator());
    if (trash)
        add("Library Menu Move to Trash", "moveToTrash:");
    return menu;
}

// Returns whether the command was recognised, not whether it worked: the results of the methods
// called are dropped. An edit command on a module without a description panel falls through to
// false.
bool QVLibraryModuleBase::performLibraryCommand(const std::string& command, const ui::MenuItem* item)
{
    // Commands that take entries away end a rename under way first (the
    // name as typed is taken), so that no name goes to another entry or to
    // one that is gone.
    if (command == "delete:" || command == "libraryDelete:" || command == "moveToTrash:" || command == "cut:") {
        if (_outlineView)
            _outlineView->endEditing();
        if (_thumbnailView)
            _thumbnailView->textDidEndEditing();
    }
    if (command == "showInViewer:")
        showInViewer();
    else if (command == "openInQuickTime:")
        openInMoviePlayer();
    else if (command == "openInPreview:")
        openInImageViewer();
    else if (command == "showInFinder:")
        showInFinder();
    else if (command == "renameEntry:")
        renameEntry();
    else if (command == "editDescription:" && respondsToEditDescription())
        editDescription(const_cast<ui::MenuItem*>(item));
    else if (command == "moveToTrash:")
        deleteSelected();
    else if (command == "modifyTheme:") {
        // The item must come from menuForSelection(), since its object is taken to be a theme
        // string without a check. A missing item or object means no theme.
        const auto* theme = item ? static_cast<const std::string*>(item->representedObject()) : nullptr;
        modifyTheme(theme ? *theme : std::string());
    } else if (command == "createFolder:")
        createFolder();
    else if (command == "duplicate:")
        duplicateSelected();
    else if (command == "apply:")
        apply();
    else if (command == "copy:")
        copySelected();
    else if (command == "cut:")
        cutSelected();
    else if (command == "paste:")
        paste();
    else if (command == "delete:" || command == "libraryDelete:")
        deleteSelected();
    else if (command == "selectAll:" || command == "selectNone:") {
        const bool all = command == "selectAll:";
        // The thumbnail view handles its own selection. The list has every entry deselected first,
        // then for select all takes just the visible entries that can be read.
        if (_viewMode == 1 && _thumbnailView) {
            if (all)
                _thumbnailView->selectAll();
            else
                _thumbnailView->selectNone();
            return true;
        }
        deselectAll();
        if (all)
            for (QVLibraryEntry* entry : visibleEntries())
                if (entry->isReadable())
                    entry->select();
        setPreviewedEntry(nullptr);
        updateSelection();
    } else
        return false;
    return true;
}
