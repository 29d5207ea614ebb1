/*
 * Finds files for footage whose media is missing and reconnects them. A scene's missing items
 * first go through a silent walk of likely folders; if something is still missing, the sheet's
 * answer leads to the replacement dialog or to a deeper walk with progress. Found items are
 * removed from the caller's vector, so what remains in it is what is still missing. The deep walk
 * may run on its own thread, but it sends candidate tries and progress to the main loop. Both
 * walks and the dialog loop share one cancel flag, which has to be cleared before a new search
 * begins.
 */
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCanvasNodeQueries.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVMissingFootageController.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLReader.h>
#include <footloom/FLSequence.h>
#include <kernwell/KWHexDigits.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace missingSearch {

// Trailing slashes are dropped first, so "/a/b/" gives "b". The root "/" gives an empty string.
std::string lastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// A bare name has no folder and gives an empty string, while "/c.mov" gives "/". Loops that climb
// a path have to stop at both values, since "/" is its own folder.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Keeps the search order and skips empty paths, so callers can pass folders that may not be set.
// The comparison is by text: "/a" and "/a/" count as different.
void appendOnce(std::vector<std::string>& list, const std::string& path)
{
    if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end())
        list.push_back(path);
}

/// The folder names of `path`, last first ("/a/b/c.mov" gives b, a).
std::vector<std::string> trailingFolders(const std::string& path)
{
    std::vector<std::string> names;
    std::string folder = folderOf(path);
    while (!folder.empty() && folder != "/") {
        names.push_back(lastComponent(folder));
        folder = folderOf(folder);
    }
    return names;
}

/// How many trailing folder names two file paths share.
std::size_t sharedTrailingFolders(const std::string& a, const std::string& b)
{
    // Compares from the file upwards and stops at the first difference. "/old/Show/Clips/x.mov"
    // and "/new/Show/Clips/x.mov" share Clips and Show, which gives 2.
    const std::vector<std::string> x = trailingFolders(a), y = trailingFolders(b);
    std::size_t n = 0;
    while (n < x.size() && n < y.size() && x[n] == y[n])
        ++n;
    return n;
}

std::string unescapePercent(const std::string& text)
{
    const auto hex = KWHex::decode_hex_digit;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist and be valid, otherwise the percent sign is kept: "%41" becomes
        // "A" (4 * 16 + 1 = 65), "%4" stays "%4".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

/// Whether a file name taken from a project may be joined to a searched
/// folder: one plain component, so that the path stays in that folder.
bool isPlainName(const std::string& name)
{
    // Needed for sequences, whose names are joined to a folder without first being matched against
    // its listing. A name such as "../x" would otherwise lead out of it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

/// Where an item's file was: the missing location, else the bound file.
std::string missingPathOf(const QVFootage* footage)
{
    return footage->getIsFileMissing() ? footage->getMissingFileURL().toUTF8()
                                       : footage->getAsFileSystemString().toUTF8();
}

} // namespace missingSearch


// --- Listing folders ----------------------------------------------------------------------------------

QVMissingFootageSearch::DirectoryLister::~DirectoryLister() = default;

// Resolves links on both sides before comparing, so a link is judged by where it leads. If either
// path cannot be resolved the answer is false, and the link is then not followed.
bool QVMissingFootageSearch::DirectoryLister::isWithin(const std::string& path, const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    // Component by component: "/a/bc" does not lie inside "/a/b".
    auto t = target.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++t) {
        if (r->empty() && std::next(r) == root.end())
            break; // a trailing separator
        if (t == target.end() || *t != *r)
            return false;
    }
    // Something must remain after the folder's own components: "/a/b/c.mov" lies within "/a/b",
    // but "/a/b" does not lie within itself.
    return t != target.end();
}

QVMissingFootageSearch::ProgressSheet::~ProgressSheet() = default;

std::vector<QVMissingFootageSearch::DirectoryEntry>
QVMissingFootageSearch::FileSystemLister::list(const std::string& folder)
{
    std::vector<DirectoryEntry> entries;
    // A folder that cannot be opened gives an empty list, the same as an empty folder, so a walk
    // simply goes on.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return entries;
    while (const dirent* found = ::readdir(dir)) {
        DirectoryEntry entry;
        entry.name = found->d_name;
        if (entry.name == "." || entry.name == "..")
            continue;
        // The entry's type from the listing where the file system gives
        // it: only folders (for their identity), links and entries of
        // unknown type are asked about.
        if (found->d_type == DT_REG || found->d_type == DT_FIFO || found->d_type == DT_SOCK ||
            found->d_type == DT_CHR || found->d_type == DT_BLK) {
            // Plain files are added without a stat call, which saves one system call for each file
            // in large media folders. They carry no device or inode.
            entries.push_back(std::move(entry));
            continue;
        }
        const std::string path = missingSearch::joinPath(folder, entry.name);
        struct stat own{};
        if (found->d_type == DT_DIR) {
            // An entry whose status cannot be read, for instance because it was deleted during the
            // listing, is left out.
            if (::stat(path.c_str(), &own) != 0)
                continue;
        } else if (::lstat(path.c_str(), &own) != 0) {
            continue;
        }
        entry.isSymbolicLink = S_ISLNK(own.st_mode);
        struct stat target = own;
        if (entry.isSymbolicLink && ::stat(path.c_str(), &target) != 0)
            target = own; // a link that leads nowhere counts as a file
        // Type and identity are those of the link's target, so a link to a folder is marked as
        // both a directory and a link.
        entry.isDirectory = S_ISDIR(target.st_mode);
        entry.device = static_cast<std::uint64_t>(target.st_dev);
        entry.inode = static_cast<std::uint64_t>(target.st_ino);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

// Gives the device and inode pair that names a folder whatever path leads to it. Both outputs are
// left untouched when the result is false.
bool QVMissingFootageSearch::FileSystemLister::identify(const std::string& folder, std::uint64_t& device,
                                                        std::uint64_t& inode)
{
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    device = static_cast<std::uint64_t>(info.st_dev);
    inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

bool QVMissingFootageSearch::FileSystemLister::isDirectory(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace missingSearch {

QVMissingFootageSearch::FileSystemLister& fileSystemLister()
{
    static QVMissingFootageSearch::FileSystemLister lister;
    return lister;
}

} // namespace missingSearch

// --- The walk's state ------------------------------------------------------------------------------------

/// One search of a directory list. The missing list, its names and its
/// sequence flags run parallel; an item found leaves all three.
struct QVMissingFootageSearch::Walk {
    // A reference to the caller's vector: an item removed here is gone for the caller too, which
    // is how results are reported.
    std::vector<QVFootage*>& missing;
    std::vector<std::string> names;
    std::vector<bool> isSequence;
    /// Names two or more items carry that came from different folders:
    /// their candidates are gathered and given out when the walk ends.
    std::set<std::string> shared;
    /// Candidates of the shared names, in the order met.
    std::vector<std::pair<std::string, std::string>> candidates; // name, path
    bool showProgress = false;

    explicit Walk(std::vector<QVFootage*>& list) : missing(list) {}

    // Erases the same index from all three lists to keep them parallel. The next item moves into
    // that index, so a loop must not advance after calling this.
    void remove(std::size_t index)
    {
        missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(index));
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(index));
        isSequence.erase(isSequence.begin() + static_cast<std::ptrdiff_t>(index));
    }

    /// Whether anything is left to look for by walking on.
    bool searching() const
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!shared.count(names[i]))
                return true;
        // Items of shared names go on collecting candidates.
        return !names.empty();
    }
};

// --- Entry points ----------------------------------------------------------------------------------------

QVMissingFootageSearch& QVMissingFootageSearch::sharedInstance()
{
    static QVMissingFootageSearch* instance = new QVMissingFootageSearch(); // lives until the process ends
    return *instance;
}

void QVMissingFootageSearch::askForAllMissingFootage(const std::vector<QVFootage*>& footage)
{
    QVMissingFootageSearch& search = sharedInstance();
    // The list is recorded before any dialog opens, and records pile up until clearRecords. They
    // hold bare pointers, so they do not keep the footage alive.
    search._askedLists.push_back(footage);
    search.runInteractiveLoop(footage);
}

int QVMissingFootageSearch::findAllMissingItems(QVScene* scene, const KWURL& project, bool showUI)
{
    QVMissingFootageSearch& search = sharedInstance();
    // Requests are recorded even when the scene is null and nothing will be searched.
    search._findRequests.push_back(FindRequest{scene, project, showUI});
    if (!scene)
        return 0;
    std::vector<QVFootage*> missing = missingFootageOf(scene);
    const std::size_t before = missing.size();
    std::vector<std::string> directories;
    if (!project.isEmpty())
        directories.push_back(project.getContainingFolder().getPath().toUTF8());
    search.findAllMissingItems(scene, missing, directories, showUI);
    // Counts the items the folder walks removed from the vector. The dialog loop works on its own
    // copy, so its reconnections do not enter this number.
    return static_cast<int>(before - std::min(before, missing.size()));
}

void QVMissingFootageSearch::findAllMissingFootage(std::vector<QVFootage*>& footage,
                                                   std::vector<std::string>& directories)
{
    sharedInstance().findAllMissingItems(nullptr, footage, directories, true);
}

std::vector<QVFootage*> QVMissingFootageSearch::missingFootageOf(QVScene* scene)
{
    std::vector<QVFootage*> missing;
    if (!scene)
        return missing;
    // Documents of this kind report no missing footage at all, so neither a search nor a dialog
    // starts for their media.
    if (const QVDocument* document = scene->getDocument(); document && document->isEncodraDoc())
        return missing;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it) {
        QVFootage* footage = *it;
        // Media used only by unreplaced drop zones, and drop zone media itself, is left out, so
        // the user is not asked to find it.
        if (footage && footage->getIsFileMissing() && !qvCanvasNode::isInUseByUnreplacedDropZonesOnly(footage) &&
            !footage->getIsDropZoneMedia())
            missing.push_back(footage);
    }
    return missing;
}

// The project's folder comes before the content folders, and that order decides which copy is used
// when several folders hold the same file name. An empty project address adds nothing.
std::vector<std::string> QVMissingFootageSearch::silentSearchDirectories(const KWURL& project)
{
    std::vector<std::string> directories;
    if (!project.isEmpty())
        missingSearch::appendOnce(directories, project.getContainingFolder().getPath().toUTF8());
    const std::string content = QVPreferenceManager::Instance()->getContentPath().toUTF8();
    if (!content.empty())
        for (const char* sub : {"Library/Content.localized", "Library/Previews.localized",
                                "Library/Content/Template Media.localized"})
            missingSearch::appendOnce(directories, missingSearch::joinPath(content, sub));
    return directories;
}

void QVMissingFootageSearch::addDeepSearchDirectories(const std::vector<QVFootage*>& missing,
                                                      std::vector<std::string>& directories)
{
    DirectoryLister& lister = _lister ? *_lister : missingSearch::fileSystemLister();
    for (const QVFootage* footage : missing) {
        const std::string folder = missingSearch::folderOf(footage->getMissingFileURL().toUTF8());
        // The folder a file used to be in is searched only if it still exists. Several items from
        // one folder add it once.
        if (!folder.empty() && lister.isDirectory(folder))
            missingSearch::appendOnce(directories, folder);
    }
    // The library roots: the shared one, the user's, then the user's of the
    // earlier suite. Before the library module has set them, the shared and
    // the user's folders where the module would put them.
    auto withoutSlash = [](std::string path) {
        // Without this, "/lib/" and "/lib" would both enter the list and be walked twice. A lone
        // "/" is kept.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    };
    std::string global = withoutSlash(QVLibraryEntry::kGlobalRootPath);
    if (global.empty()) {
        // The first data folder that holds a library wins. If none does, the path stays empty and
        // appendOnce drops it.
        for (const std::string& dir : rt::Locations::dataDirs()) {
            const std::string root =
                missingSearch::joinPath(missingSearch::joinPath(dir, rt::Locations::kApplicationFolder), "Library");
            if (lister.isDirectory(root)) {
                global = root;
                break;
            }
        }
    }
    missingSearch::appendOnce(directories, global);
    const std::string user = withoutSlash(QVLibraryEntry::kUserRootPath);
    missingSearch::appendOnce(directories, user.empty() ? rt::Locations::applicationSupportFolder("Library") : user);
    missingSearch::appendOnce(directories, withoutSlash(QVLibraryEntry::kPreTollanUserRootPath));
}

void QVMissingFootageSearch::findAllMissingItems(QVScene* scene, std::vector<QVFootage*>& missing,
                                                 std::vector<std::string>& directories, bool showUI)
{
    bool stillMissing = false;
    if (!missing.empty()) {
        // The empty address leaves out the project folder, which the caller has already put in the
        // list if there is one. The content folders are added after it.
        for (const std::string& folder : silentSearchDirectories(KWURL()))
            missingSearch::appendOnce(directories, folder);
        stillMissing = findMissingFootage(missing, directories, kSilentDepth, scene, false);
    }
    // With every media file found, other missing things (plug-ins, fonts,
    // text files) still show the sheet.
    if (!scene || !showUI)
        return;
    // The probe has no view and shows nothing; it only counts rows. No rows means that nothing at
    // all is missing, so the sheet is skipped.
    if (!stillMissing) {
        QVMissingFootageController probe;
        probe.setScene(scene);
        if (probe.numberOfRows() == 0)
            return;
    }
    int operation = QVMissingFootageController::kCancel;
    if (_chooser) {
        operation = _chooser(scene);
    } else {
        QVMissingFootageController controller;
        controller.setBlockedPlugs(QVMissingFootageController::documentBlockedPlugs());
        operation = controller.askForOperation(scene);
    }
    if (operation == 2) {
        runInteractiveLoop(missing);
    } else if (operation == 1) {
        // The folders of the silent search stay in the list and are walked again, this time with
        // the deep limit, before the newly added ones.
        addDeepSearchDirectories(missing, directories);
        findMissingFootage(missing, directories, kDeepDepth, scene, true);
    }
}

// --- One search ------------------------------------------------------------------------------------------

bool QVMissingFootageSearch::findMissingFootage(std::vector<QVFootage*>& missing,
                                                const std::vector<std::string>& directories, std::uint32_t depth,
                                                QVScene* scene, bool showProgress)
{
    // A cancel belongs to the search it was pressed in.
    _cancelled.store(false);
    // The silent search runs on the calling thread without a progress display, and it does not
    // open the dialog for what is left.
    if (!showProgress) {
        scanForMissingFootage(missing, directories, depth, false);
        return !missing.empty();
    }
    // Progress reports carry the items left and this total. With a total of 10 and 7 left, 3 have
    // been found.
    _totalMissing = static_cast<std::uint32_t>(missing.size());
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || !rt::MainLoop::isMainThread()) {
        // No loop to wait in: the walk runs here, its reports go straight
        // to the display.
        scanForMissingFootage(missing, directories, depth, true);
        updateProgressDisplay(nullptr);
    } else {
        // The walk runs on its own thread; the main loop runs meanwhile (the
        // progress sheet's modal run) and serves the candidate tries the
        // walk posts, until the thread's last report ends the run. Without
        // a window to show the sheet on the loop runs all the same: nothing
        // goes on before the walk has finished.
        _missingList = &missing;
        // All of the walk's input has to be in place before the thread starts, because the thread
        // reads these members without a lock.
        _searchDirectories = directories;
        _searchDepth = depth;
        _showProgress = true;
        _waitingForWalk = true;
        std::thread walker([this] { threadedFindMissingFootage(); });
        const bool sheet = _sheet && _sheet->beginSheet(scene);
        // A run that ends for another reason (given up, stopped by someone
        // else) is run again: the walk may still wait for a candidate try,
        // which only the main loop can serve.
        while (_waitingForWalk)
            loop->runModal(rt::kModalPanelMode);
        // The walker writes to the caller's vector through a pointer, so it must have finished
        // before that vector is read below. Destroying a thread that was not joined would also end
        // the process.
        walker.join();
        if (sheet)
            _sheet->endSheet();
    }
    _cancelled.store(false);
    // The dialog is offered for what the walk did not find, also after a cancelled walk. The flag
    // was cleared just before so that the cancel does not carry over.
    if (!missing.empty())
        runInteractiveLoop(missing);
    // The loop above took the list by value, so this answer describes the walk's outcome and not
    // what the user then reconnected.
    return !missing.empty();
}

void QVMissingFootageSearch::threadedFindMissingFootage()
{
    // The sheet is up before the first report: never a flicker.
    if (_startDelay > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(_startDelay));
    // While this flag is set, tryOnMain and postProgress go through the main loop. Otherwise they
    // call directly, which is why the same scan code serves both threads.
    _onThread.store(true);
    if (_missingList)
        scanForMissingFootage(*_missingList, _searchDirectories, _searchDepth, _showProgress);
    _onThread.store(false);
    _missingList = nullptr;
    _searchDirectories.clear();
    _searchDepth = 0;
    _showProgress = false;
    // The closing report comes after the shared members have been cleared, since it lets the main
    // thread leave its wait. It is posted so that the modal run is ended from the main loop.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post([this] { updateProgressDisplay(nullptr); });
}

// A status updates the display; null means the walk is over. The callback receives both kinds of
// report, the sheet only a status.
void QVMissingFootageSearch::updateProgressDisplay(const ProgressStatus* status)
{
    if (_progress)
        _progress(status);
    if (status) {
        if (_sheet)
            _sheet->showStatus(*status);
        return;
    }
    // Only a walk that is being waited for may stop the modal run. A null report from a walk on
    // the main thread finds the flag false and leaves other modal runs alone.
    if (_waitingForWalk) {
        _waitingForWalk = false;
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(0);
    }
}

void QVMissingFootageSearch::postProgress(const ProgressStatus& status)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    // The status is captured by value because the posted call can run after this function has
    // returned and the caller's temporary is gone.
    if (_onThread.load() && loop)
        loop->post([this, status] { updateProgressDisplay(&status); });
    else
        updateProgressDisplay(&status);
}

void QVMissingFootageSearch::cancelSearch() { _cancelled.store(true); }

void QVMissingFootageSearch::tryFileCandidate(TryCandidateData& data)
{
    data.setResult(_opener ? _opener(data.filePath(), data.footage()) : tryCandidate(data.filePath(), data.footage()));
}

// Returns 0 when the file was opened and connected. Off the main thread it blocks until the main
// loop has made the attempt, so the loop has to keep running during a walk.
int QVMissingFootageSearch::tryOnMain(const std::string& path, QVFootage* footage)
{
    TryCandidateData data(path, footage);
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!_onThread.load() || !loop)
        tryFileCandidate(data);
    else
        loop->postAndWait([this, &data] { tryFileCandidate(data); });
    return data.result();
}

void QVMissingFootageSearch::scanForMissingFootage(std::vector<QVFootage*>& missing,
                                                   const std::vector<std::string>& directories, std::uint32_t depth,
                                                   bool showProgress)
{
    Walk walk(missing);
    walk.showProgress = showProgress;
    std::vector<std::string> folders; // each name's first old folder
    for (QVFootage* footage : missing) {
        if (_cancelled.load())
            break;
        const KWURL url(footage->getMissingFileURL());
        walk.names.push_back(url.getFilename().toUTF8());
        walk.isSequence.push_back(url.isSequence());
    }
    // Names that items from different folders share.
    for (std::size_t i = 0; i < walk.names.size(); ++i)
        for (std::size_t j = i + 1; j < walk.names.size(); ++j)
            if (walk.names[i] == walk.names[j] && !walk.isSequence[i] &&
                missingSearch::folderOf(missing[i]->getMissingFileURL().toUTF8()) != missingSearch::folderOf(missing[j]->getMissingFileURL().toUTF8()))
                walk.shared.insert(walk.names[i]);
    // Folders are searched in the order given and a found item leaves the list, so an earlier
    // folder wins over a later one for names that are not shared.
    for (const std::string& directory : directories) {
        if (_cancelled.load() || !walk.searching())
            break;
        scanFolderTree(walk, directory, depth);
    }
    // Shared names are settled only after all folders have been walked, because a better match may
    // turn up in the last one.
    settleShared(walk);
}

// Walks one folder down to a depth limit. Depth 0 looks at the folder's own entries only, and
// depth 1 adds its direct subfolders.
void QVMissingFootageSearch::scanFolderTree(Walk& walk, const std::string& root, std::uint32_t depth)
{
    DirectoryLister& lister = _lister ? *_lister : missingSearch::fileSystemLister();
    // Depth first, a folder's own files before its subfolders, subfolders in
    // the order met: the order a recursive walk takes, on a stack of our own
    // so that deep trees cannot exhaust the thread's. Folders already
    // visited (bind mounts, hard-linked folders) are not entered again.
    struct Pending {
        std::string path;
        std::uint32_t depth;
    };
    std::vector<Pending> stack{{root, depth}};
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
    // The root is recorded too, so a mount further down that shows the same folder does not start
    // the walk over.
    if (std::uint64_t device = 0, inode = 0; lister.identify(root, device, inode))
        visited.insert({device, inode});
    while (!stack.empty()) {
        if (_cancelled.load() || !walk.searching())
            return;
        const Pending folder = std::move(stack.back());
        stack.pop_back();
        const std::vector<DirectoryEntry> entries = lister.list(folder.path);
        // Reported after the folder has been listed and before its files are tried, so the count
        // of items left does not yet include finds from this folder.
        if (walk.showProgress)
            postProgress(ProgressStatus(missingSearch::lastComponent(folder.path),
                                        static_cast<std::uint32_t>(walk.missing.size()), _totalMissing));
        bool hadSequences = std::find(walk.isSequence.begin(), walk.isSequence.end(), true) != walk.isSequence.end();
        std::vector<std::string> subfolders;
        for (const DirectoryEntry& entry : entries) {
            if (_cancelled.load())
                return;
            const std::string path = missingSearch::joinPath(folder.path, entry.name);
            if (entry.isDirectory) {
                // Linked folders are never entered, which prevents loops and keeps the walk inside
                // the root. The depth test also guards the subtraction below: at 0 no subfolder is
                // gathered, so the unsigned value cannot wrap.
                if (folder.depth == 0 || entry.isSymbolicLink)
                    continue;
                // Two zeros mean that the lister gave no identity. Such folders are still entered,
                // and only repeated paths within one listing are dropped.
                if (entry.device || entry.inode) {
                    if (!visited.insert({entry.device, entry.inode}).second)
                        continue;
                }
                if (std::find(subfolders.begin(), subfolders.end(), path) == subfolders.end())
                    subfolders.push_back(path);
                continue;
            }
            for (std::size_t i = 0; i < walk.missing.size();) {
                if (_cancelled.load())
                    return;
                if (walk.isSequence[i] || walk.names[i] != entry.name) {
                    ++i;
                    continue;
                }
                // A link is followed only to a file inside the folder searched.
                if (entry.isSymbolicLink && !lister.isWithin(path, root))
                    break;
                // One entry is enough for all items of that name, since settleShared compares each
                // item with the whole list. Hence the break.
                if (walk.shared.count(entry.name)) {
                    walk.candidates.emplace_back(entry.name, path);
                    break;
                }
                // Several items may have come from the same old file, so the loop goes on after a
                // success and offers this path to the others too.
                if (tryOnMain(path, walk.missing[i]) == 0)
                    walk.remove(i); // the next item moved to i
                else
                    ++i;
            }
        }
        // Sequences are tried by name in each folder, because the name of a sequence is not
        // compared with the listed entries. Opening it decides whether it is there.
        if (hadSequences) {
            for (std::size_t i = 0; i < walk.missing.size();) {
                if (_cancelled.load())
                    return;
                if (!walk.isSequence[i] || !missingSearch::isPlainName(walk.names[i])) {
                    ++i;
                    continue;
                }
                if (tryOnMain(missingSearch::joinPath(folder.path, walk.names[i]), walk.missing[i]) == 0)
                    walk.remove(i);
                else
                    ++i;
            }
        }
        // Pushed in reverse so that the first folder met is popped first. With subfolders a and b,
        // b goes in before a, and everything below a is done before b starts.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back({std::move(*it), folder.depth - 1});
    }
}

// Gives each item of a shared name the candidate whose folders resemble its old ones most. For
// "/old/A/x.mov", the file "/new/A/x.mov" scores 1 and "/new/B/x.mov" scores 0, so the one in A is
// tried first.
void QVMissingFootageSearch::settleShared(Walk& walk)
{
    if (walk.shared.empty())
        return;
    // Files already given to an item. Without this, two different clips of the same name could
    // both end up on one file. A candidate that failed for one item stays available to the next.
    std::set<std::string> taken;
    for (std::size_t i = 0; i < walk.missing.size();) {
        if (!walk.shared.count(walk.names[i])) {
            ++i;
            continue;
        }
        const std::string old = walk.missing[i]->getMissingFileURL().toUTF8();
        // Candidates by how many trailing folder names match, the first met
        // winning a tie.
        std::vector<std::pair<std::size_t, std::string>> ranked;
        for (const auto& [name, path] : walk.candidates)
            if (name == walk.names[i] && !taken.count(path))
                ranked.emplace_back(missingSearch::sharedTrailingFolders(old, path), path);
        // The sort has to be stable, as only that keeps candidates of equal score in the order the
        // walk met them.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        bool found = false;
        for (const auto& [score, path] : ranked) {
            if (tryOnMain(path, walk.missing[i]) == 0) {
                taken.insert(path);
                found = true;
                break;
            }
        }
        if (found)
            walk.remove(i);
        else
            ++i;
    }
}

// --- Reconnecting ----------------------------------------------------------------------------------------

int QVMissingFootageSearch::tryCandidate(const std::string& path, QVFootage* footage)
{
    const KWURL url{KWString(path)};
    std::shared_ptr<FLClip> clip;
    // The file is opened before anything in the project is touched, so a failed candidate leaves
    // footage, undo history and rendering as they were.
    const std::int32_t result = FLMediaManager::getInstance().open(url, clip, nullptr, true);
    // A reader error is passed on. Success without a clip becomes 2, so that 0 always means the
    // footage was replaced.
    if (result != 0 || !clip)
        return result != 0 ? result : 2;
    QVScene* scene = footage->getScene();
    // Rendering is aborted before the clip is exchanged, as a running render could still be using
    // the old one.
    if (scene && scene->getRenderManager())
        scene->getRenderManager()->abort(true);
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const KWString undoName = QVLocalizedString(KWString("Undo Reconnect Missing Footage"));
    if (document)
        document->beginUndoGroup(undoName);
    // The footage is entered in the undo record before its first change. The steps down to the end
    // of the group have no early return, so the group is closed whenever it was opened.
    footage->addToUndo(undoName, 0);
    footage->setClip(clip, true, true, true);
    footage->setName(url.getFilename(), false);
    footage->updateLayerChannels();
    footage->adjustDependentsForReplacement(nullptr);
    if (document)
        document->endUndoGroup();
    return 0;
}

// Asks for one item after another until the list is done or the user stops. It takes a copy of the
// list, because it removes items while it works.
void QVMissingFootageSearch::runInteractiveLoop(std::vector<QVFootage*> list)
{
    _cancelled.store(false);
    std::vector<std::string> failed;
    std::vector<QVFootage*> skipped;
    std::size_t i = 0;
    while (i < list.size()) {
        if (std::find(skipped.begin(), skipped.end(), list[i]) != skipped.end()) {
            ++i;
            continue;
        }
        QVFootage* footage = list[i];
        const int code = askForMissingFootage(footage, list.size() > 1);
        // Leaves the loop but not the function: files that could not be read up to this point are
        // still reported below.
        if (code == kReconnectCancel || code == kReconnectSkipAll)
            break;
        if (code == kReconnectDone) {
            // The folder is taken from the footage after reconnection, so it is the place of the
            // newly chosen file and not the old location.
            const std::string folder = missingSearch::folderOf(footage->getURL().getPath().toUTF8());
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            if (!list.empty()) {
                // The others whose names lie in the chosen file's folder.
                std::vector<QVFootage*> rest;
                for (QVFootage* other : list)
                    if (std::find(skipped.begin(), skipped.end(), other) == skipped.end())
                        rest.push_back(other);
                // Looks in that one folder, without subfolders, for the remaining items. Found
                // ones leave rest. Skipped items are not offered, so a skip is not undone by a
                // later choice.
                scanForMissingFootage(rest, {folder}, 0, false);
                std::vector<QVFootage*> kept;
                for (QVFootage* other : list)
                    if (std::find(skipped.begin(), skipped.end(), other) != skipped.end() ||
                        std::find(rest.begin(), rest.end(), other) != rest.end())
                        kept.push_back(other);
                list = std::move(kept);
            }
            // The list has been rebuilt, so the old index no longer fits. Starting over is cheap
            // because skipped items are passed without asking again.
            i = 0;
            continue;
        }
        if (code == kReconnectUnreadable)
            failed.push_back(footage->getName().toUTF8());
        // An unreadable choice is treated like a skip from here on, so the user is not asked about
        // the same item twice in this run.
        skipped.push_back(footage);
        ++i;
    }
    if (!failed.empty()) {
        // The unreadable files are reported together once at the end, in an alert if one is set
        // and otherwise as one log warning each.
        if (_importAlert) {
            _importAlert(failed);
        } else {
            for (const std::string& name : failed)
                rt::Log::warning("the chosen file for " + name + " cannot be read");
        }
    }
}

int QVMissingFootageSearch::askForMissingFootage(QVFootage* footage, bool hasMultipleFiles)
{
    if (!_dialog)
        return kReconnectSkip; // no dialog can be shown
    const std::string path = missingSearch::missingPathOf(footage);
    ReconnectRequest request;
    request.footage = footage;
    request.originalPath = missingSearch::unescapePercent(path);
    request.title = QVLocalizedString(KWString("Choose replacement for missing footage ")).toUTF8() +
                    missingSearch::unescapePercent(missingSearch::lastComponent(path));
    request.showMatchingName = footage->getIsFileMissing();
    // With a single file there is nothing to skip to, so Skip is hidden.
    request.hideSkip = !hasMultipleFiles;
    const ReconnectAnswer answer = _dialog(request);
    if (answer.code != kReconnectDone)
        return answer.code;
    std::string chosen = answer.chosenPath;
    // The reader is looked up only when the user asked for a sequence. Without one, or for a
    // movie, the chosen path is opened as it is.
    const std::optional<FLReader> reader =
        answer.sequenceSearch ? FLMediaManager::getInstance().findReader(KWURL(KWString(chosen)), true) : std::nullopt;
    if (reader && !reader->isMovie()) {
        DirectoryLister& lister = _lister ? *_lister : missingSearch::fileSystemLister();
        std::vector<std::string> paths;
        const std::string folder = missingSearch::folderOf(chosen);
        for (const DirectoryEntry& entry : lister.list(folder))
            paths.push_back(missingSearch::joinPath(folder, entry.name));
        // The name is worked out from the neighbours in the folder: the chosen frame stands for
        // the whole run. An empty name means that no sequence was found, and the single file is
        // used.
        const std::string sequence = FLSequence::getSequenceName(paths, chosen);
        if (!sequence.empty())
            chosen = sequence;
    }
    const int result = _opener ? _opener(chosen, footage) : tryCandidate(chosen, footage);
    if (result == 0)
        return kReconnectDone;
    // Only code 1 is reported as unreadable. Other failures, including the 2 for a missing clip,
    // count as a skip and are not listed at the end.
    return result == 1 ? kReconnectUnreadable : kReconnectSkip;
}

bool QVMissingFootageSearch::shouldEnable(const std::string& path, bool isFolder, bool isPackage, bool matchingOnly,
                                          const std::string& formerName)
{
    if (!matchingOnly)
        return true;
    // Ordinary folders stay enabled so that the user can browse into them. A package is treated
    // like a file and has to match by name.
    if (isFolder && !isPackage)
        return true;
    // The comparison is exact, including case: with the former name "a.mov", "/x/a.mov" is enabled
    // and "/x/A.mov" is not.
    return missingSearch::lastComponent(path) == formerName;
}

void QVMissingFootageSearch::clearRecords()
{
    _askedLists.clear();
    _findRequests.clear();
}
