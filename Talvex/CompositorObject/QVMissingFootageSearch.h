#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWURL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QVFootage;
class QVScene;

/// The path pieces the search and its panels share: a path's last component
/// (trailing slashes ignored), its folder ("/" for a file at the root, empty
/// without a slash), and a folder and a name joined by one slash.
namespace missingSearch {
QV_EXPORT std::string lastComponent(const std::string& path);
QV_EXPORT std::string folderOf(const std::string& path);
QV_EXPORT std::string joinPath(const std::string& folder, const std::string& name);
} // namespace missingSearch

/// The search for media files that a project names but that are not where
/// it says: a silent pass over the project's folder and the content folders
/// after opening, a deep search of many folders on a thread of its own, and
/// the interactive loop that asks for each file in turn.
///
/// One shared instance, made on first use and never freed. Everything runs
/// on the main thread except the folder walk of a deep search, whose
/// candidate tries are posted to the main loop and awaited there.
///
/// Files are matched by name, exactly (letter case counts); a candidate is
/// found when the media library opens it. When several missing items share
/// a name but came from different folders, the candidates of that name are
/// gathered during the run and each item is given the one whose trailing
/// folder names match most of its old location (ties: the first met).
class QV_EXPORT QVMissingFootageSearch {
public:
    /// One request to search a folder.
    struct FindRequest {
        QVScene* scene = nullptr;
        KWURL folder;
        bool showUI = false;
    };

    /// One entry of a folder listing.
    struct DirectoryEntry {
        std::string name;
        /// The entry is, or leads to, a folder.
        bool isDirectory = false;
        /// The entry itself is a symbolic link.
        bool isSymbolicLink = false;
        /// Identity of the folder an entry leads to (0, 0 when unknown).
        std::uint64_t device = 0, inode = 0;
    };

    /// Lists folders for the walk; tests feed it trees.
    class QV_EXPORT DirectoryLister {
    public:
        virtual ~DirectoryLister();
        /// The entries of `folder` in the file system's order ("." and ".."
        /// left out); none when it cannot be read.
        virtual std::vector<DirectoryEntry> list(const std::string& folder) = 0;
        /// Device and inode of `folder`; false when it cannot be read.
        virtual bool identify(const std::string& folder, std::uint64_t& device, std::uint64_t& inode) = 0;
        /// Whether `path` is an existing folder (links followed).
        virtual bool isDirectory(const std::string& path) = 0;
        /// Whether `path`, its links followed, lies inside `folder` (also
        /// followed). A file entry that is a link is a candidate only then:
        /// a name in a searched folder never leads the search elsewhere.
        virtual bool isWithin(const std::string& path, const std::string& folder);
    };

    /// The file system itself.
    class QV_EXPORT FileSystemLister : public DirectoryLister {
    public:
        std::vector<DirectoryEntry> list(const std::string& folder) override;
        bool identify(const std::string& folder, std::uint64_t& device, std::uint64_t& inode) override;
        bool isDirectory(const std::string& path) override;
    };

    /// What the progress display shows while a deep search runs: posted by
    /// the walk to the main loop each time it enters a folder.
    struct ProgressStatus {
        /// Last path component of the folder being searched.
        std::string directoryName;
        /// Items still missing when the folder was entered.
        std::uint32_t remaining = 0;
        /// Items missing when the search began.
        std::uint32_t totalMissing = 0;

        ProgressStatus() = default;
        ProgressStatus(std::string name, std::uint32_t remainingCount, std::uint32_t total = 0)
            : directoryName(std::move(name)), remaining(remainingCount), totalMissing(total)
        {
        }
    };
    /// Called on the main thread with each report, then once with null when
    /// the search has ended.
    using ProgressHandler = std::function<void(const ProgressStatus* progress)>;

    /// The progress sheet of a deep search, shown on the scene's window
    /// while the walk runs.
    class QV_EXPORT ProgressSheet {
    public:
        virtual ~ProgressSheet();
        /// Shows the sheet for `scene`'s window (the search's cancel wired to
        /// its button); false when there is no window to show it on.
        virtual bool beginSheet(QVScene* scene) = 0;
        /// Shows one report of the walk.
        virtual void showStatus(const ProgressStatus& status) = 0;
        /// The walk has ended: the sheet goes.
        virtual void endSheet() = 0;
    };

    /// One candidate try handed from the walk to the main thread: the file,
    /// the item and, once tried, the media library's open result (0: the
    /// item was reconnected).
    class QV_EXPORT TryCandidateData {
    public:
        TryCandidateData(std::string filePath, QVFootage* footage) : _filePath(std::move(filePath)), _footage(footage)
        {
        }
        const std::string& filePath() const { return _filePath; }
        QVFootage* footage() const { return _footage; }
        int result() const { return _result; }
        void setResult(int result) { _result = result; }

    private:
        std::string _filePath;
        QVFootage* _footage = nullptr;
        int _result = -1;
    };

    /// Opens `path` for `footage` and reconnects it; answers the media
    /// library's open result (0: reconnected). Main thread.
    using CandidateOpener = std::function<int(const std::string& path, QVFootage* footage)>;

    /// The reconnect dialog's result codes.
    enum ReconnectCode : int {
        kReconnectCancel = 0,
        kReconnectDone = 1,
        kReconnectSkip = 10,
        kReconnectSkipAll = 11,
        kReconnectUnreadable = 12,
    };
    /// What the reconnect dialog is shown.
    struct ReconnectRequest {
        QVFootage* footage = nullptr;
        std::string title;
        /// The old location, percent escapes replaced.
        std::string originalPath;
        /// The show-matching-names-only checkbox starts on.
        bool showMatchingName = false;
        /// The skip buttons are hidden (a single item).
        bool hideSkip = false;
    };
    /// What the user did: a code of the table above; with the open button
    /// (code 1), the chosen file.
    struct ReconnectAnswer {
        int code = kReconnectSkip;
        std::string chosenPath;
        /// The sequence switch was on.
        bool sequenceSearch = false;
    };
    /// The dialog's view: none can be shown while it is unset, and every
    /// item counts as skipped.
    using ReconnectDialog = std::function<ReconnectAnswer(const ReconnectRequest& request)>;

    /// Folder levels below each folder the silent pass searches.
    static constexpr std::uint32_t kSilentDepth = 2;
    /// Folder levels below each folder the deep search searches.
    static constexpr std::uint32_t kDeepDepth = 65535;

    static QVMissingFootageSearch& sharedInstance();

    /// The interactive loop over `footage` (also when the list is empty).
    /// Records the list.
    static void askForAllMissingFootage(const std::vector<QVFootage*>& footage);
    /// The check after `scene` was opened from `project`: the silent pass
    /// over what is missing, then, with `showUI`, the missing-items sheet
    /// and what it chooses. Records the request; answers how many items
    /// were reconnected.
    static int findAllMissingItems(QVScene* scene, const KWURL& project, bool showUI);
    /// The silent pass alone over the caller's list and folders (items found
    /// leave the list).
    static void findAllMissingFootage(std::vector<QVFootage*>& footage, std::vector<std::string>& directories);

    /// The items of `scene` the search takes, in the scene's order: missing,
    /// not used only by drop zones never replaced, not read for a host
    /// editing application. None for a document rendered for the encoding
    /// application.
    static std::vector<QVFootage*> missingFootageOf(QVScene* scene);
    /// The directory list after opening: the project's folder (when given),
    /// then the three content folders, each once.
    static std::vector<std::string> silentSearchDirectories(const KWURL& project);
    /// Appends to `directories`, each once: the old folder of every item
    /// that still exists, then the library roots.
    void addDeepSearchDirectories(const std::vector<QVFootage*>& missing, std::vector<std::string>& directories);

    /// Silent pass, then the sheet and the operation it chooses.
    void findAllMissingItems(QVScene* scene, std::vector<QVFootage*>& missing, std::vector<std::string>& directories,
                             bool showUI);
    /// One search of a directory list: on the calling thread without
    /// progress; with progress on a thread of its own, the main loop run
    /// until it has finished, then the interactive loop over what is left.
    /// Answers whether items are still missing.
    bool findMissingFootage(std::vector<QVFootage*>& missing, const std::vector<std::string>& directories,
                            std::uint32_t depth, QVScene* scene, bool showProgress);
    /// Searches each folder of the list in order, `depth` levels below it;
    /// items found leave `missing`.
    void scanForMissingFootage(std::vector<QVFootage*>& missing, const std::vector<std::string>& directories,
                               std::uint32_t depth, bool showProgress);
    /// Opens the file and reconnects the item (main thread); the open result.
    int tryCandidate(const std::string& path, QVFootage* footage);
    /// Tries the data's candidate (through the candidate opener when one is
    /// set) and stores the result in it. Main thread.
    void tryFileCandidate(TryCandidateData& data);
    /// The body of the deep search's thread: waits the start delay, walks
    /// the stored list and folders, clears them and posts the end of the
    /// progress display to the main loop.
    void threadedFindMissingFootage();
    /// Shows a report on the progress display (main thread); null ends the
    /// display and the modal run that waits for the walk.
    void updateProgressDisplay(const ProgressStatus* status);
    /// The interactive loop.
    void runInteractiveLoop(std::vector<QVFootage*> footage);
    /// The reconnect dialog for one item: a ReconnectCode.
    int askForMissingFootage(QVFootage* footage, bool hasMultipleFiles);
    /// The progress display's cancel button (any thread).
    void cancelSearch();
    bool isCancelled() const { return _cancelled.load(); }

    /// The reconnect dialog's filter with the show-matching-names checkbox:
    /// folders stay open, other entries only with the former name.
    static bool shouldEnable(const std::string& path, bool isFolder, bool isPackage, bool matchingOnly,
                             const std::string& formerName);

    // --- Views and stand-ins (each reset by a null value) ----------------------
    /// The folder walk's lister (the file system by default).
    void setDirectoryLister(DirectoryLister* lister) { _lister = lister; }
    /// The candidate opener (tryCandidate by default).
    void setCandidateOpener(CandidateOpener opener) { _opener = std::move(opener); }
    void setProgressHandler(ProgressHandler handler) { _progress = std::move(handler); }
    /// The progress sheet of deep searches (none: the walk runs unseen).
    void setProgressSheet(ProgressSheet* sheet) { _sheet = sheet; }
    ProgressSheet* progressSheet() const { return _sheet; }
    void setReconnectDialog(ReconnectDialog dialog) { _dialog = std::move(dialog); }
    /// The missing-items sheet's choice for a scene: 0 Cancel, 1 Search,
    /// 2 Reconnect. Unset, no sheet can be shown and the answer is Cancel.
    void setOperationChooser(std::function<int(QVScene* scene)> chooser) { _chooser = std::move(chooser); }
    /// The import-file alert, handed the names of items whose chosen files
    /// could not be read. Unset, the names are logged.
    void setImportAlert(std::function<void(const std::vector<std::string>& names)> alert)
    {
        _importAlert = std::move(alert);
    }
    /// Seconds the search thread waits before it starts (1 s, so that the
    /// progress display is never a flicker).
    void setStartDelay(double seconds) { _startDelay = seconds; }

    /// Every list handed to askForAllMissingFootage, oldest first.
    const std::vector<std::vector<QVFootage*>>& getAskedLists() const { return _askedLists; }
    const std::vector<FindRequest>& getFindRequests() const { return _findRequests; }
    void clearRecords();

private:
    QVMissingFootageSearch() = default;

    struct Walk;
    void scanFolderTree(Walk& walk, const std::string& root, std::uint32_t depth);
    void scanEntries(Walk& walk, const std::string& folder, const std::vector<DirectoryEntry>& entries,
                     bool hadSequences);
    void settleShared(Walk& walk);
    int tryOnMain(const std::string& path, QVFootage* footage);
    void postProgress(const ProgressStatus& status);

    DirectoryLister* _lister = nullptr;
    CandidateOpener _opener;
    ProgressHandler _progress;
    ProgressSheet* _sheet = nullptr;
    ReconnectDialog _dialog;
    std::function<int(QVScene*)> _chooser;
    std::function<void(const std::vector<std::string>&)> _importAlert;
    double _startDelay = 1.0;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _onThread{false};
    std::uint32_t _totalMissing = 0;
    /// What the search thread walks: set when it starts, cleared by it.
    std::vector<QVFootage*>* _missingList = nullptr;
    std::vector<std::string> _searchDirectories;
    std::uint32_t _searchDepth = 0;
    bool _showProgress = false;
    /// The main loop runs modally until the walk's end is reported.
    bool _waitingForWalk = false;

    std::vector<std::vector<QVFootage*>> _askedLists;
    std::vector<FindRequest> _findRequests;
};
