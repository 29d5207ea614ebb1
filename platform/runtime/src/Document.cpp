/*
 * Implements a document's reading, saving, reverting, edit tracking and closing. The save commands
 * lead, directly or through a save panel, to saveToURL, which has writeSafelyToURL build a
 * temporary file and move it into place, then updates the document's state according to the
 * operation. The readFromURL and writeToURL given here just refuse, so real content has to come
 * from a subclass. Window work goes through one set of hooks shared by the process, and close()
 * passes the document to the DocumentController for later destruction.
 */
#include <runtime/Document.h>

#include <runtime/DocumentController.h>
#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UndoManager.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace rt {

namespace docfile {

DocumentWindowHooks gWindowHooks;

// The error number is a parameter so that callers can save errno before cleanup calls overwrite
// it.
std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

void setError(std::string* out, const std::string& text)
{
    if (out)
        *out = text;
}



/// The process's umask, read without changing it (other threads may be
/// creating files).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line reads like "Umask:" and an octal number: skipping six characters and parsing "0022"
    // in base 8 gives 022. If the file or the line is absent, the usual 022 is assumed.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
}

// Makes a rename in the folder durable. Failure is not reported, since the new file is already in
// place by then.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Copies the user.* extended attributes of from onto to (tags and the like).
void copyUserAttributes(const std::string& from, const std::string& to)
{
    // A call with size 0 just asks how much room the list needs; the second call fills the buffer.
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(std::size_t(size) + 1, '\0');
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got <= 0)
        return;
    // The names lie back to back, each ended by a zero byte. For "user.a" and "user.bc", at goes
    // 0, 7, 15 and stops at got, which is 15.
    for (std::size_t at = 0; at < std::size_t(got);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.rfind("user.", 0) != 0)
            continue;
        const ssize_t valueSize = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (valueSize < 0)
            continue;
        // The extra byte keeps the buffer from having size 0, which getxattr would take as a
        // question about the size. An empty value is thus read as 0 bytes and still copied.
        std::vector<char> value(std::size_t(valueSize) + 1);
        const ssize_t valueGot = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (valueGot >= 0)
            ::setxattr(to.c_str(), name.c_str(), value.data(), std::size_t(valueGot), 0);
    }
}

bool syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Handles both kinds of result, since a writer may have put a package folder where the reserved
// file was. lstat makes a link count as itself, so its target is not removed.
void removeTemporary(const std::string& folder, const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        FileSystem::removeConfined(folder, path);
    else
        ::unlink(path.c_str());
}

} // namespace docfile


Document::Document() : _undoManager(std::make_unique<UndoManager>())
{
    // The change count follows the undo manager: every step recorded counts
    // as an edit, every undo takes one back and every redo gives it again.
    _undoManager->addListener([this](UndoManager::Event event) {
        switch (event) {
        case UndoManager::Event::didCloseGroup:
            if (_undoManager->lastClosedGroupWasKept())
                updateChangeCount(Change::done);
            break;
        case UndoManager::Event::didUndo: updateChangeCount(Change::undone); break;
        case UndoManager::Event::didRedo: updateChangeCount(Change::redone); break;
        default: break;
        }
    });
}

// Ends in release(), not deletion: the pointer handed back would be to this very object, and
// deleting it would run the destructor a second time.
Document::~Document()
{
    DocumentController& controller = DocumentController::shared();
    if (controller.containsDocument(this)) {
        // A document the controller owns is never destroyed while listed;
        // one the caller owns leaves the list here.
        std::unique_ptr<Document> owned = controller.removeDocument(*this);
        (void)owned.release();
    }
}

void Document::setWindowHooks(const DocumentWindowHooks& hooks)
{
    docfile::gWindowHooks = hooks;
}

const DocumentWindowHooks& Document::windowHooks()
{
    return docfile::gWindowHooks;
}

// A name that was set wins, then the file's name without its last extension, then "Untitled".
// "report.tar.gz" gives "report.tar", while ".profile" stays whole because its dot is at position
// 0.
std::string Document::displayName() const
{
    if (!_displayName.empty())
        return _displayName;
    if (_fileURL.empty())
        return "Untitled";
    std::string name = FileSystem::lastComponent(_fileURL);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// Gives nanoseconds since the epoch, so 12 seconds and 5 nanoseconds become 12000000005. No value
// means an empty path or a failed stat.
std::optional<FileDate> Document::modificationDateOfFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileDate(info.st_mtim.tv_sec) * 1000000000 + FileDate(info.st_mtim.tv_nsec);
}

std::optional<FileDate> Document::fileModificationDateOnDisk() const
{
    return modificationDateOfFile(_fileURL);
}

// Keeps three things in step: the distance from the last clean state, whether the edits so far may
// be discarded, and whether an autosave is due. The count can go below zero: after two edits and a
// save it is 0, and one undo makes it -1.
void Document::updateChangeCount(Change change)
{
    switch (change) {
    case Change::done:
        ++_changeCount;
        _discardable = false;
        _unautosaved = true;
        break;
    case Change::discardable:
        // Only a change to a clean document can start the discardable state. From 0 this gives
        // count 1 and discardable; a following done gives 2 and ends it.
        if (_changeCount == 0)
            _discardable = true;
        ++_changeCount;
        _unautosaved = true;
        break;
    case Change::redone:
        ++_changeCount;
        _unautosaved = true;
        break;
    case Change::undone:
        --_changeCount;
        _unautosaved = true;
        break;
    case Change::cleared:
        _changeCount = 0;
        _discardable = false;
        _unautosaved = false;
        break;
    case Change::readOtherContents:
        // Forces a nonzero count, so that the document differs from its clean state; a count that
        // is already nonzero is kept.
        if (_changeCount == 0)
            _changeCount = 1;
        _discardable = false;
        _unautosaved = true;
        break;
    // The count stays, because a copy written elsewhere does not bring the document's own file up
    // to date.
    case Change::autosaved: _unautosaved = false; break;
    }
}

// --- Reading and writing ------------------------------------------------------------

bool Document::readFromURL(const std::string&, const std::string& type, std::string* error)
{
    docfile::setError(error, "documents of type \"" + type + "\" cannot be read");
    return false;
}

bool Document::writeToURL(const std::string&, const std::string& type, std::string* error)
{
    docfile::setError(error, "documents of type \"" + type + "\" cannot be written");
    return false;
}

// The operation and the path of the file being replaced are ignored here, though writeSafelyToURL
// supplies both. That path is empty when nothing is replaced.
bool Document::writeToURLForOperation(const std::string& path, const std::string& type, SaveOperation,
                                      const std::string&, std::string* error)
{
    return writeToURL(path, type, error);
}

// Until the final rename or swap the old file is untouched, so a failure before that point leaves
// it as it was. The order matters: write, set modes and attributes, sync, move into place, then
// sync the folder.
bool Document::writeSafelyToURL(const std::string& path, const std::string& type, SaveOperation operation,
                                std::string* error)
{
    if (path.empty() || path.back() == '/') {
        docfile::setError(error, "no file to write");
        return false;
    }
    const std::string folder = FileSystem::parentFolder(path);
    struct stat old{};
    // lstat and not stat, so that a link is seen as a link. old holds meaningful data only if this
    // succeeds.
    const bool replacing = ::lstat(path.c_str(), &old) == 0;
    if (replacing && S_ISLNK(old.st_mode)) {
        // Write through the link to the file it names, as an in-place save does.
        std::string resolved = FileSystem::resolvePath(path);
        if (resolved.empty()) {
            docfile::setError(error, path + ": the link names no file");
            return false;
        }
        // Starting again with the resolved path puts the temporary file beside the link's target,
        // which may be on another file system than the link.
        return writeSafelyToURL(resolved, type, operation, error);
    }

    // Reserve a temporary name beside the file, on the same file system.
    std::string temporary = folder + "/." + FileSystem::lastComponent(path) + ".saving-XXXXXX";
    // Replaces the X's in the string itself and creates the file, which reserves the name. The
    // descriptor is not needed, as the writer works by path.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        docfile::setError(error, docfile::systemError(folder, errno));
        return false;
    }
    ::close(fd);

    std::string writeError;
    bool ok = writeToURLForOperation(temporary, type, operation, replacing ? path : std::string(), &writeError);
    if (!ok) {
        docfile::removeTemporary(folder, temporary);
        docfile::setError(error, writeError.empty() ? path + ": the document could not be written" : writeError);
        return false;
    }
    // Looked up only after writing, because the writer may have replaced the reserved file with a
    // folder.
    struct stat written{};
    if (::lstat(temporary.c_str(), &written) != 0) {
        docfile::setError(error, docfile::systemError(temporary, errno));
        return false;
    }
    // Also picks the base mode for something new: with umask 022 a file gets 0644 and a folder
    // 0755.
    const bool isFolder = S_ISDIR(written.st_mode);
    // The new file gets the old one's modes, owner and tags; a new file the
    // usual modes of a new file.
    const mode_t mode = replacing ? (old.st_mode & 07777) : mode_t((isFolder ? 0777 : 0666) & ~docfile::currentUmask());
    // mkstemp creates files with mode 0600, so without this step a saved document would become
    // private to its owner.
    if (::chmod(temporary.c_str(), mode) != 0) {
        // Saved first, because the cleanup makes system calls that can change errno.
        const int saved = errno;
        docfile::removeTemporary(folder, temporary);
        docfile::setError(error, docfile::systemError(temporary, saved));
        return false;
    }
    if (replacing) {
        // A failure is ignored: an ordinary process usually may not give files away, and the save
        // then goes on under its own owner.
        if (old.st_uid != written.st_uid || old.st_gid != written.st_gid)
            (void)::lchown(temporary.c_str(), old.st_uid, old.st_gid);
        docfile::copyUserAttributes(path, temporary);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file with missing contents.
    if (!isFolder && !docfile::syncFile(temporary)) {
        const int saved = errno;
        docfile::removeTemporary(folder, temporary);
        docfile::setError(error, docfile::systemError(temporary, saved));
        return false;
    }

    // If only one of the two is a folder, the plain rename below fails and the temporary is
    // removed.
    if (replacing && isFolder && S_ISDIR(old.st_mode)) {
        // A package: a folder cannot be renamed over a full one. Swap both
        // names atomically, then remove the old package.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
            const int saved = errno;
            docfile::removeTemporary(folder, temporary);
            docfile::setError(error, docfile::systemError(path, saved));
            return false;
        }
        // After the swap the temporary name refers to the old package.
        FileSystem::removeConfined(folder, temporary);
    } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        docfile::removeTemporary(folder, temporary);
        docfile::setError(error, docfile::systemError(path, saved));
        return false;
    }
    docfile::syncFolder(folder);
    return true;
}

// --- Saving ---------------------------------------------------------------------------

void Document::saveToURL(const std::string& path, const std::string& type, SaveOperation operation,
                         DidSaveCallback callback, void* context)
{
    std::string error;
    const bool ok = writeSafelyToURL(path, type, operation, &error);
    // Success clears the error of an earlier attempt.
    _lastError = ok ? std::string() : error;
    if (ok) {
        // What changes depends on the operation. save and saveAs adopt the path and type,
        // autosaveInPlace refreshes just the date and count, and saveTo changes nothing, so the
        // document still belongs to its former file and stays edited.
        switch (operation) {
        case SaveOperation::save:
        case SaveOperation::saveAs:
            setFileURL(path);
            setFileType(type);
            updateChangeCount(Change::cleared);
            setFileModificationDate(modificationDateOfFile(path));
            break;
        case SaveOperation::autosaveInPlace:
            setFileModificationDate(modificationDateOfFile(path));
            updateChangeCount(Change::cleared);
            break;
        case SaveOperation::autosaveElsewhere: updateChangeCount(Change::autosaved); break;
        case SaveOperation::saveTo: break;
        }
    } else {
        Log::warning("saving failed: " + error);
    }
    // Comes last, on success and failure alike, so the callback sees the updated state and
    // _lastError.
    if (callback)
        callback(*this, ok, context);
}

void Document::saveDocumentWithDelegate(DidSaveCallback callback, void* context)
{
    // Without both a path and a type there is nothing to save over, so the user is asked for a
    // place.
    if (_fileURL.empty() || _fileType.empty()) {
        runModalSavePanelForSaveOperation(SaveOperation::saveAs, std::move(callback), context);
        return;
    }
    saveToURL(_fileURL, _fileType, SaveOperation::save, std::move(callback), context);
}

// Moves the current type to the front, where the panel code looks for its fallback: a, b, c with
// current type b becomes b, a, c. A current type that is not writable is not added.
std::vector<std::string> Document::writableTypesForSaveOperation(SaveOperation) const
{
    std::vector<std::string> types = DocumentController::shared().writableTypes();
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == _fileType) {
            types.erase(types.begin() + std::ptrdiff_t(i));
            types.insert(types.begin(), _fileType);
            break;
        }
    return types;
}

// Returning false cancels the save before the panel is shown, and the callback is told false.
bool Document::prepareSavePanel(SavePanel&)
{
    return true;
}

// The callback is run on each way out: with false if the panel is vetoed or cancelled, otherwise
// by saveToURL.
void Document::runModalSavePanelForSaveOperation(SaveOperation operation, DidSaveCallback callback, void* context)
{
    SavePanel panel;
    panel.allowedFileTypes = writableTypesForSaveOperation(operation);
    if (!_fileURL.empty())
        panel.directory = FileSystem::parentFolder(_fileURL);
    panel.nameFieldValue = displayName();
    if (!prepareSavePanel(panel)) {
        if (callback)
            callback(*this, false, context);
        return;
    }
    const SavePanelResult result = Interaction::current().runSavePanel(panel);
    if (!result.ok || result.path.empty()) {
        if (callback)
            callback(*this, false, context);
        return;
    }
    // The panel's own answer comes first, then the type registered for the chosen extension, then
    // the first allowed type, and the current type only if none was allowed.
    std::string type = result.fileType;
    if (type.empty())
        type = DocumentController::shared().typeForPath(result.path);
    if (type.empty())
        type = panel.allowedFileTypes.empty() ? _fileType : panel.allowedFileTypes.front();
    saveToURL(result.path, type, operation, std::move(callback), context);
}

void Document::saveDocument()
{
    saveDocumentWithDelegate(nullptr, nullptr);
}

void Document::saveDocumentAs()
{
    runModalSavePanelForSaveOperation(SaveOperation::saveAs, nullptr, nullptr);
}

void Document::saveDocumentTo()
{
    runModalSavePanelForSaveOperation(SaveOperation::saveTo, nullptr, nullptr);
}

// --- Reverting ---------------------------------------------------------------------------

bool Document::revertToContentsOfURL(const std::string& path, const std::string& type, std::string* error)
{
    std::string readError;
    // A failed read leaves the undo history, change count and stored date alone.
    if (!readFromURL(path, type, &readError)) {
        _lastError = readError;
        docfile::setError(error, readError);
        return false;
    }
    _lastError.clear();
    // Recorded steps refer to the replaced contents. They go before the count is cleared, so the
    // document ends at 0 whatever the manager reports meanwhile.
    if (_undoManager)
        _undoManager->removeAllActions();
    updateChangeCount(Change::cleared);
    setFileModificationDate(modificationDateOfFile(path));
    return true;
}

// Returns false without an alert if the document has no file; a failed read does show one.
bool Document::revertDocumentToSaved()
{
    if (_fileURL.empty())
        return false;
    std::string error;
    if (revertToContentsOfURL(_fileURL, _fileType, &error))
        return true;
    presentError("The document could not be reverted", error);
    return false;
}

// --- Windows and closing -------------------------------------------------------------------

void Document::makeWindowControllers()
{
    if (docfile::gWindowHooks.makeWindowControllers)
        docfile::gWindowHooks.makeWindowControllers(*this);
}

void Document::showWindows()
{
    if (docfile::gWindowHooks.showWindows)
        docfile::gWindowHooks.showWindows(*this);
}

const void* Document::windowForSheet() const
{
    return docfile::gWindowHooks.windowForSheet ? docfile::gWindowHooks.windowForSheet(*this) : nullptr;
}

void Document::close()
{
    if (_closed)
        return;
    // Set before the hook runs, so a window that calls close() again while closing returns at
    // once.
    _closed = true;
    if (docfile::gWindowHooks.closeWindows)
        docfile::gWindowHooks.closeWindows(*this);
    DocumentController& controller = DocumentController::shared();
    // Retired instead of destroyed, since this method is still running on the object. For a
    // document the caller owns, removeDocument returns null and retireDocument does nothing.
    if (controller.containsDocument(this))
        controller.retireDocument(controller.removeDocument(*this));
}

// Does nothing here, so autosaveAllDocuments() has no effect on a document that keeps this
// version.
void Document::autosaveIfNeeded(bool) {}

void Document::presentError(const std::string& title, const std::string& message) const
{
    Alert alert;
    alert.style = Alert::Style::critical;
    alert.title = title;
    alert.message = message;
    Interaction::runAlertOnMainThread(alert);
}

} // namespace rt
