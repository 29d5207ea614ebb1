// The library's commands on its selection: reveal and duplicate.
#include <Talvex/UI/QVLibraryModuleBase.h>

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>

#include <runtime/Workspace.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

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

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::vector<QVLibraryEntry*> QVLibraryModuleBase::getSelectedEntries() const
{
    std::vector<QVLibraryEntry*> selected;
    if (QVLibraryEntry* top = getTopEntry())
        collectSelected(*top, selected);
    std::stable_sort(selected.begin(), selected.end(),
                     [](const QVLibraryEntry* a, const QVLibraryEntry* b) { return a->compareSelectedTime(*b) < 0; });
    return selected;
}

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
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (QVFileManagerAdditions::copyFile(*path, to, false))
                break;
            if (!exists(to))
                break; // a failure of its own: ignored
            to = QVLibraryObjectWriter::createUniqueName(*path, entry->getParent());
        }
        if (QVLibraryEntry* parent = entry->getParent();
            parent && std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(parent);
    }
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
