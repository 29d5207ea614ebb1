#include <Talvex/CompositorObject/QVMissingFootageSearch.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Library/QVLibraryEntry.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <runtime/MainLoop.h>
#include <runtime/PollLoop.h>

#include "support/LibraryRoots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace qvmissingfootagesearch_test {

using Search = QVMissingFootageSearch;

/// A tree of folders held in memory: "/a/b/" lists its entries; a name
/// ending in "/" is a folder, "@" before it a link to one.
class TreeLister : public Search::DirectoryLister {
public:
    std::map<std::string, std::vector<std::string>> folders;
    /// Folder identities (device 1); a folder without one has none.
    std::map<std::string, std::uint64_t> ids;
    std::vector<std::string> listed;
    std::function<void(const std::string&)> onList;

    std::vector<Search::DirectoryEntry> list(const std::string& folder) override
    {
        listed.push_back(folder);
        if (onList)
            onList(folder);
        std::vector<Search::DirectoryEntry> entries;
        const auto found = folders.find(folder);
        if (found == folders.end())
            return entries;
        for (std::string name : found->second) {
            Search::DirectoryEntry entry;
            entry.isSymbolicLink = name.front() == '@';
            if (entry.isSymbolicLink)
                name.erase(0, 1);
            entry.isDirectory = name.back() == '/';
            if (entry.isDirectory)
                name.pop_back();
            entry.name = name;
            if (const auto id = ids.find(folder + "/" + name); entry.isDirectory && id != ids.end()) {
                entry.device = 1;
                entry.inode = id->second;
            }
            entries.push_back(entry);
        }
        return entries;
    }
    bool identify(const std::string& folder, std::uint64_t& device, std::uint64_t& inode) override
    {
        const auto id = ids.find(folder);
        if (id == ids.end())
            return false;
        device = 1;
        inode = id->second;
        return true;
    }
    bool isDirectory(const std::string& path) override { return folders.count(path) > 0; }

    /// Adds the file at path with every folder above it.
    void add(const std::string& path)
    {
        std::string child = path;
        for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            const std::string folder = path.substr(0, slash);
            auto& entries = folders[folder];
            const std::string name = child.substr(slash + 1) + (child == path ? "" : "/");
            if (std::find(entries.begin(), entries.end(), name) == entries.end())
                entries.push_back(name);
            child = folder;
        }
    }
};

/// Opens the paths it is given as openable; records every try.
struct Opener {
    std::set<std::string> openable;
    std::vector<std::pair<std::string, QVFootage*>> tries;
    std::vector<bool> onMainThread;

    Search::CandidateOpener function()
    {
        return [this](const std::string& path, QVFootage* footage) {
            tries.emplace_back(path, footage);
            onMainThread.push_back(rt::MainLoop::isMainThread());
            if (!openable.count(path))
                return 2;
            FLMediaManager::getInstance().registerClip(KWURL(KWString(path)),
                                                       std::make_shared<FLTestClip>(KWURL(KWString(path))));
            const int result = Search::sharedInstance().tryCandidate(path, footage);
            FLMediaManager::getInstance().unregisterClip(KWURL(KWString(path)));
            return result;
        };
    }
};

class MissingSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        search().setDirectoryLister(&tree);
        search().setCandidateOpener(opener.function());
        search().setStartDelay(0);
    }
    void TearDown() override
    {
        search().setDirectoryLister(nullptr);
        search().setCandidateOpener({});
        search().setProgressHandler({});
        search().setReconnectDialog({});
        search().setImportAlert({});
        search().setStartDelay(1.0);
        search().clearRecords();
    }
    static Search& search() { return Search::sharedInstance(); }

    /// A footage item whose file at `path` is missing.
    QVFootage* missing(const std::string& path)
    {
        auto footage = std::make_unique<QVFootage>(nullptr, KWString("item"), 0);
        footage->openURL(KWURL(KWString(path)));
        EXPECT_TRUE(footage->getIsFileMissing());
        EXPECT_EQ(footage->getMissingFileURL().toUTF8(), path);
        _items.push_back(std::move(footage));
        return _items.back().get();
    }
    std::string boundPath(const QVFootage* footage) const
    {
        return footage->getIsFileMissing() ? std::string() : footage->getURL().getPath().toUTF8();
    }

    TreeLister tree;
    Opener opener;

private:
    std::vector<std::unique_ptr<QVFootage>> _items;
};

TEST_F(MissingSearchTest, FindsByExactNameWithinTheDepthInWalkOrder)
{
    struct Case {
        const char* what;
        std::vector<std::string> files; // in the tree below /root
        std::string missingPath;
        std::uint32_t depth;
        std::string found; // empty: stays missing
    };
    const std::vector<Case> cases = {
        {"in the folder itself", {"/root/clip.mov"}, "/old/clip.mov", 2, "/root/clip.mov"},
        {"two levels below", {"/root/a/b/clip.mov"}, "/old/clip.mov", 2, "/root/a/b/clip.mov"},
        {"three levels below, silent", {"/root/a/b/c/clip.mov"}, "/old/clip.mov", 2, ""},
        {"three levels below, deep", {"/root/a/b/c/clip.mov"}, "/old/clip.mov", Search::kDeepDepth,
         "/root/a/b/c/clip.mov"},
        {"letter case differs", {"/root/Clip.mov"}, "/old/clip.mov", 2, ""},
        {"a folder of the name is no match", {"/root/clip.mov/x"}, "/old/clip.mov", 2, ""},
        {"files before subfolders", {"/root/a/clip.mov", "/root/clip.mov"}, "/old/clip.mov", 2, "/root/clip.mov"},
        {"subfolders in the order met", {"/root/b/clip.mov", "/root/a/x/clip.mov"}, "/old/clip.mov", 2,
         "/root/b/clip.mov"},
        {"a sequence through its whole name", {"/root/s/take001.png", "/root/s/take[001-003].png"},
         "/old/take[001-003].png", 2, "/root/s/take[001-003].png"},
        {"never through a frame", {"/root/s/take001.png"}, "/old/take[001-003].png", 2, ""},
    };
    for (const Case& c : cases) {
        tree.folders.clear();
        opener.tries.clear();
        for (const std::string& file : c.files)
            tree.add(file);
        opener.openable = {c.files.begin(), c.files.end()};
        // The sequence's frames are no folder entries of their own name:
        // only the folder plus the sequence name opens.
        tree.folders["/root/s"].erase(std::remove(tree.folders["/root/s"].begin(), tree.folders["/root/s"].end(),
                                                  "take[001-003].png"),
                                      tree.folders["/root/s"].end());
        QVFootage* item = missing(c.missingPath);
        std::vector<QVFootage*> list{item};
        const bool still = search().findMissingFootage(list, {"/root"}, c.depth, nullptr, false);
        EXPECT_EQ(boundPath(item), c.found) << c.what;
        EXPECT_EQ(still, c.found.empty()) << c.what;
        EXPECT_EQ(list.empty(), !c.found.empty()) << c.what;
        if (!c.found.empty()) {
            EXPECT_EQ(item->getName().toUTF8(), KWURL(KWString(c.found)).getFilename().toUTF8()) << c.what;
        }
    }
}

TEST_F(MissingSearchTest, LinksToFoldersAndFoldersSeenBeforeAreNotEntered)
{
    tree.add("/target/clip.mov");
    tree.folders["/root"] = {"@link/", "loop/"};
    tree.folders["/root/link"] = {"clip.mov"};
    // "loop" is /root itself mounted inside it.
    tree.folders["/root/loop"] = {"loop/", "clip.mov"};
    tree.ids = {{"/root", 7}, {"/root/loop", 7}, {"/root/loop/loop", 7}};
    opener.openable = {"/root/link/clip.mov", "/root/loop/clip.mov"};
    QVFootage* item = missing("/old/clip.mov");
    std::vector<QVFootage*> list{item};
    EXPECT_TRUE(search().findMissingFootage(list, {"/root"}, Search::kDeepDepth, nullptr, false));
    EXPECT_TRUE(opener.tries.empty());
    EXPECT_EQ(tree.listed, std::vector<std::string>{"/root"});

    // A real bind-mount-like loop: a folder holding a way back to itself.
    const std::string scratch = ::testing::TempDir() + "missing-search-loop-" + std::to_string(::getpid());
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch + "/a/b");
    std::filesystem::create_directory_symlink(scratch + "/a", scratch + "/a/b/up");
    Search::FileSystemLister files;
    search().setDirectoryLister(&files);
    std::vector<QVFootage*> again{missing("/old/clip.mov")};
    EXPECT_TRUE(search().findMissingFootage(again, {scratch}, Search::kDeepDepth, nullptr, false));
    std::filesystem::remove_all(scratch);
}

TEST_F(MissingSearchTest, NamesNeverLeadTheSearchOutsideTheFoldersSearched)
{
    // Real files: links to files inside and outside the folder searched.
    const std::string scratch = ::testing::TempDir() + "missing-search-links-" + std::to_string(::getpid());
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch + "/root/real");
    std::filesystem::create_directories(scratch + "/outside");
    std::ofstream(scratch + "/outside/away.png") << "x";
    std::ofstream(scratch + "/root/real/near.png") << "x";
    std::ofstream(scratch + "/root/plain.png") << "x";
    std::filesystem::create_symlink(scratch + "/outside/away.png", scratch + "/root/away.png");
    std::filesystem::create_symlink(scratch + "/root/real/near.png", scratch + "/root/near.png");
    std::filesystem::create_symlink("../outside/away.png", scratch + "/root/relative.png");
    // A sibling whose name starts like the root's is outside it too.
    std::filesystem::create_directories(scratch + "/rootx");
    std::ofstream(scratch + "/rootx/prefix.png") << "x";
    std::filesystem::create_symlink(scratch + "/rootx/prefix.png", scratch + "/root/prefix.png");
    Search::FileSystemLister files;
    search().setDirectoryLister(&files);
    struct Case {
        const char* what;
        std::string missingPath;
        bool found;
    };
    const Case cases[] = {
        {"a plain file", "/old/plain.png", true},
        {"a link to a file inside", "/old/near.png", true},
        {"a link to a file outside", "/old/away.png", false},
        {"a relative link leading outside", "/old/relative.png", false},
        {"a link to a folder named like the root", "/old/prefix.png", false},
    };
    for (const Case& c : cases) {
        opener.tries.clear();
        opener.openable = {scratch + "/root/plain.png", scratch + "/root/near.png", scratch + "/root/away.png",
                           scratch + "/root/relative.png", scratch + "/root/prefix.png"};
        QVFootage* item = missing(c.missingPath);
        std::vector<QVFootage*> list{item};
        search().findMissingFootage(list, {scratch + "/root"}, Search::kDeepDepth, nullptr, false);
        EXPECT_EQ(!item->getIsFileMissing(), c.found) << c.what;
        if (!c.found) {
            EXPECT_TRUE(opener.tries.empty()) << c.what;
        }
    }
    std::filesystem::remove_all(scratch);

    // The lister's own test, component by component.
    struct Within {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Within within[] = {{"/a/b/c", "/a/b", true},   {"/a/bc", "/a/b", false}, {"/a/b", "/a/b", false},
                             {"/a/b/../c", "/a/b", false}, {"/a/b/c", "/a/b/", true}, {"/x", "/", true}};
    for (const Within& w : within)
        EXPECT_EQ(files.isWithin(w.path, w.folder), w.inside) << w.path << " in " << w.folder;
}

TEST_F(MissingSearchTest, ATreeTenThousandLevelsDeepIsWalkedOnItsOwnStack)
{
    // Made up as it is listed: each folder holds one folder, the last one
    // the file.
    constexpr int kLevels = 10'500;
    struct Deep : TreeLister {
        std::vector<Search::DirectoryEntry> list(const std::string& folder) override
        {
            const auto level = static_cast<int>(std::count(folder.begin(), folder.end(), '/')) - 1;
            Search::DirectoryEntry entry;
            entry.name = level == kLevels ? "clip.mov" : "d";
            entry.isDirectory = level != kLevels;
            return {entry};
        }
        bool identify(const std::string&, std::uint64_t&, std::uint64_t&) override { return false; }
    } deep;
    search().setDirectoryLister(&deep);
    std::string target = "/deep";
    for (int i = 0; i < kLevels; ++i)
        target += "/d";
    target += "/clip.mov";
    opener.openable = {target};
    QVFootage* item = missing("/old/clip.mov");
    std::vector<QVFootage*> list{item};
    EXPECT_FALSE(search().findMissingFootage(list, {"/deep"}, Search::kDeepDepth, nullptr, false));
    EXPECT_EQ(boundPath(item), target);
}

TEST_F(MissingSearchTest, ItemsOfOneNameFromDifferentFoldersEachGetTheirOwn)
{
    tree.add("/root/shoot/day1/clip.mov");
    tree.add("/root/shoot/day2/clip.mov");
    tree.add("/root/other/unique.mov");
    tree.add("/root/zzz/unique.mov");
    opener.openable = {"/root/shoot/day1/clip.mov", "/root/shoot/day2/clip.mov", "/root/other/unique.mov",
                       "/root/zzz/unique.mov"};
    // Listed second-day first, so the walk's first would give day1 to both.
    QVFootage* day2 = missing("/Volumes/old/shoot/day2/clip.mov");
    QVFootage* day1 = missing("/Volumes/old/shoot/day1/clip.mov");
    QVFootage* unique = missing("/Volumes/old/zzz/unique.mov");
    std::vector<QVFootage*> list{day2, day1, unique};
    EXPECT_FALSE(search().findMissingFootage(list, {"/root"}, Search::kDeepDepth, nullptr, false));
    EXPECT_EQ(boundPath(day1), "/root/shoot/day1/clip.mov");
    EXPECT_EQ(boundPath(day2), "/root/shoot/day2/clip.mov");
    // A unique name takes the first file the walk meets.
    EXPECT_EQ(boundPath(unique), "/root/other/unique.mov");

    // Two items of one name from one folder: both the first file met.
    QVFootage* a = missing("/old/x/clip.mov");
    QVFootage* b = missing("/old/x/clip.mov");
    std::vector<QVFootage*> same{a, b};
    search().findMissingFootage(same, {"/root"}, Search::kDeepDepth, nullptr, false);
    EXPECT_EQ(boundPath(a), "/root/shoot/day1/clip.mov");
    EXPECT_EQ(boundPath(b), "/root/shoot/day1/clip.mov");
}

TEST_F(MissingSearchTest, CancellingStopsAtTheNextEntryAndKeepsWhatWasFound)
{
    tree.folders["/root"] = {"a.mov", "b.mov", "c.mov"};
    opener.openable = {"/root/a.mov", "/root/b.mov", "/root/c.mov"};
    QVFootage* a = missing("/old/a.mov");
    QVFootage* b = missing("/old/b.mov");
    QVFootage* c = missing("/old/c.mov");
    auto first = opener.function();
    search().setCandidateOpener([&](const std::string& path, QVFootage* footage) {
        const int result = first(path, footage);
        search().cancelSearch(); // the button, pressed during the first try
        return result;
    });
    std::vector<QVFootage*> list{a, b, c};
    search().scanForMissingFootage(list, {"/root"}, 2, false);
    EXPECT_EQ(boundPath(a), "/root/a.mov");
    EXPECT_TRUE(b->getIsFileMissing());
    EXPECT_TRUE(c->getIsFileMissing());
    EXPECT_EQ(opener.tries.size(), 1u);
    EXPECT_EQ(list, (std::vector<QVFootage*>{b, c}));
}

TEST_F(MissingSearchTest, TheInteractiveLoopFollowsTheDialogsCodes)
{
    using Answer = Search::ReconnectAnswer;
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        std::vector<std::string> asked;         // the items asked for, in order (by file name)
        std::vector<std::string> reconnected;   // items bound afterwards
        std::vector<std::string> alerted;       // names in the import-file alert
    };
    // Items a.mov, b.mov and c.mov; /new holds b.mov and c.mov, /chosen/x.mov opens, /bad.mov has no codec.
    const std::vector<Case> cases = {
        {"skip each", {{10, ""}, {10, ""}, {10, ""}}, {"a.mov", "b.mov", "c.mov"}, {}, {}},
        {"skip all", {{11, ""}}, {"a.mov"}, {}, {}},
        {"cancel", {{10, ""}, {0, ""}}, {"a.mov", "b.mov"}, {}, {}},
        {"a missing codec is listed", {{1, "/bad.mov"}, {10, ""}, {10, ""}}, {"a.mov", "b.mov", "c.mov"}, {},
         {"a.mov"}},
        {"a file that does not open is a skip", {{1, "/nothing.mov"}, {11, ""}}, {"a.mov", "b.mov"}, {}, {}},
        // Skipped a; b chosen in /new: the folder search brings c, the loop
        // restarts and a stays skipped.
        {"success searches the chosen folder", {{10, ""}, {1, "/new/b.mov"}}, {"a.mov", "b.mov"},
         {"b.mov", "c.mov"}, {}},
    };
    tree.folders["/new"] = {"b.mov", "c.mov"};
    for (const Case& c : cases) {
        opener.tries.clear();
        opener.openable = {"/new/b.mov", "/new/c.mov", "/chosen/x.mov"};
        std::vector<std::string> asked, alerted;
        std::vector<bool> hideSkip;
        std::size_t next = 0;
        search().setReconnectDialog([&](const Search::ReconnectRequest& request) {
            asked.push_back(KWURL(KWString(request.originalPath)).getFilename().toUTF8());
            hideSkip.push_back(request.hideSkip);
            EXPECT_TRUE(request.showMatchingName);
            return next < c.answers.size() ? c.answers[next++] : Answer{0, ""};
        });
        search().setImportAlert([&](const std::vector<std::string>& names) { alerted = names; });
        auto base = opener.function();
        search().setCandidateOpener([&](const std::string& path, QVFootage* footage) {
            return path == "/bad.mov" ? 1 : base(path, footage);
        });
        QVFootage* a = missing("/old/a.mov");
        QVFootage* b = missing("/old/b.mov");
        QVFootage* cc = missing("/old/c.mov");
        a->setName(KWString("a.mov"));
        Search::askForAllMissingFootage({a, b, cc});
        EXPECT_EQ(asked, c.asked) << c.what;
        std::vector<std::string> reconnected;
        for (QVFootage* item : {a, b, cc})
            if (!item->getIsFileMissing())
                reconnected.push_back(item->getURL().getFilename().toUTF8());
        EXPECT_EQ(reconnected, c.reconnected) << c.what;
        EXPECT_EQ(alerted, c.alerted) << c.what;
        for (bool hidden : hideSkip)
            EXPECT_FALSE(hidden) << c.what;
    }

    // One item: the skip buttons are hidden; no dialog set counts as a skip.
    std::vector<bool> hidden;
    search().setReconnectDialog([&](const Search::ReconnectRequest& request) {
        hidden.push_back(request.hideSkip);
        return Answer{10, ""};
    });
    Search::askForAllMissingFootage({missing("/old/single.mov")});
    EXPECT_EQ(hidden, std::vector<bool>{true});
    search().setReconnectDialog({});
    QVFootage* alone = missing("/old/alone.mov");
    Search::askForAllMissingFootage({alone});
    EXPECT_TRUE(alone->getIsFileMissing());
}

TEST_F(MissingSearchTest, OneFrameChosenWithTheSequenceSwitchReconnectsTheWholeSequence)
{
    // Real files, opened by the media library itself.
    const std::string folder = ::testing::TempDir() + "missing-search-frames-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (int n = 1; n <= 3; ++n)
        std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/s_0" + std::to_string(n) + ".png");
    search().setDirectoryLister(nullptr);
    search().setCandidateOpener({});
    struct Case {
        bool sequenceSwitch;
        std::string bound;
    };
    const Case cases[] = {{true, folder + "/s_[01-03].png"}, {false, folder + "/s_02.png"}};
    for (const Case& c : cases) {
        search().setReconnectDialog([&](const Search::ReconnectRequest&) {
            return Search::ReconnectAnswer{Search::kReconnectDone, folder + "/s_02.png", c.sequenceSwitch};
        });
        QVFootage* item = missing("/old/s_[01-03].png");
        Search::askForAllMissingFootage({item});
        EXPECT_EQ(boundPath(item), c.bound) << c.sequenceSwitch;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(MissingSearchTest, TheDialogsFilterShowsTheFormerNameAndEveryFolder)
{
    struct Case {
        const char* path;
        bool folder, package, matchingOnly, enabled;
    };
    const Case cases[] = {
        {"/x/clip.mov", false, false, true, true},  {"/x/Clip.mov", false, false, true, false},
        {"/x/other.mov", false, false, true, false}, {"/x/sub", true, false, true, true},
        {"/x/clip.bundle", true, true, true, false}, {"/x/other.mov", false, false, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search::shouldEnable(c.path, c.folder, c.package, c.matchingOnly, "clip.mov"), c.enabled) << c.path;
}

TEST_F(MissingSearchTest, TheDeepSearchTriesCandidatesOnTheMainLoopWhileItRuns)
{
    rt::PollLoop loop;
    rt::MainLoop::install(&loop);
    for (int i = 0; i < 40; ++i)
        tree.add("/root/f" + std::to_string(i) + "/clip" + std::to_string(i) + ".mov");
    std::vector<QVFootage*> list;
    for (int i = 0; i < 40; ++i) {
        list.push_back(missing("/old/clip" + std::to_string(i) + ".mov"));
        if (i % 2 == 0)
            opener.openable.insert("/root/f" + std::to_string(i) + "/clip" + std::to_string(i) + ".mov");
    }
    const std::vector<QVFootage*> all = list;
    std::vector<Search::ProgressStatus> reports;
    int ends = 0;
    bool reportsOnMain = true;
    search().setProgressHandler([&](const Search::ProgressStatus* progress) {
        reportsOnMain = reportsOnMain && rt::MainLoop::isMainThread();
        if (progress)
            reports.push_back(*progress);
        else
            ++ends;
    });
    const bool still = search().findMissingFootage(list, {"/root"}, Search::kDeepDepth, nullptr, true);
    rt::MainLoop::install(nullptr);

    EXPECT_TRUE(still);
    EXPECT_EQ(list.size(), 20u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(all[i]->getIsFileMissing(), i % 2 == 1) << i;
    EXPECT_EQ(opener.tries.size(), 40u);
    for (bool onMain : opener.onMainThread)
        EXPECT_TRUE(onMain);
    EXPECT_TRUE(reportsOnMain);
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(reports.size(), 41u); // /root and its 40 folders
    EXPECT_EQ(reports.front().directoryName, "root");
    EXPECT_EQ(reports.front().remaining, 40u);
    EXPECT_EQ(reports.front().totalMissing, 40u);
    EXPECT_EQ(reports.back().remaining, 20u); // f39, after the twenty even ones
}

TEST_F(MissingSearchTest, AModalRunEndedElsewhereDoesNotLeaveTheWalkWaiting)
{
    rt::PollLoop loop;
    rt::MainLoop::install(&loop);
    tree.folders["/root"] = {"a.mov", "b.mov", "c.mov"};
    opener.openable = {"/root/a.mov", "/root/b.mov", "/root/c.mov"};
    std::vector<QVFootage*> list{missing("/old/a.mov"), missing("/old/b.mov"), missing("/old/c.mov")};
    auto base = opener.function();
    int stops = 0;
    search().setCandidateOpener([&](const std::string& path, QVFootage* footage) {
        // Something else ends the modal run while the walk still has tries
        // to make: the search runs the loop again for them.
        if (stops++ < 2)
            rt::MainLoop::main()->stopModal(7);
        return base(path, footage);
    });
    EXPECT_FALSE(search().findMissingFootage(list, {"/root"}, 2, nullptr, true));
    rt::MainLoop::install(nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(opener.tries.size(), 3u);
}

TEST_F(MissingSearchTest, TheDeepSearchAddsTheOldFoldersThatStillExistAndTheThreeLibraryRoots)
{
    plexatest::LibraryRoots roots("/lib");
    tree.add("/old/still/here.txt");
    QVFootage* kept = missing("/old/still/a.mov");
    QVFootage* gone = missing("/gone/b.mov");
    QVFootage* twice = missing("/old/still/c.mov");
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
    };
    const std::vector<Case> cases = {
        {"an empty list",
         {},
         {"/old/still", "/lib/global", "/lib/user", "/lib/legacy"}},
        {"after the silent pass's folders",
         {"/p", "/content"},
         {"/p", "/content", "/old/still", "/lib/global", "/lib/user", "/lib/legacy"}},
        {"folders already listed are not listed again",
         {"/lib/user", "/old/still"},
         {"/lib/user", "/old/still", "/lib/global", "/lib/legacy"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> directories = c.before;
        search().addDeepSearchDirectories({kept, gone, twice}, directories);
        EXPECT_EQ(directories, c.after) << c.what;
    }
}

TEST_F(MissingSearchTest, KeepsWhatItIsHandedAndTheSilentPassFolders)
{
    QVFootage* first = missing("/old/one.mov");
    Search::askForAllMissingFootage({first});
    Search::askForAllMissingFootage({}); // an empty list is handed over too
    ASSERT_EQ(search().getAskedLists().size(), 2u);
    EXPECT_EQ(search().getAskedLists()[0], std::vector<QVFootage*>{first});
    EXPECT_TRUE(search().getAskedLists()[1].empty());

    const std::vector<std::string> folders = Search::silentSearchDirectories(KWURL(KWString("/p/proj.plxn")));
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), "/p");
    EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), folders.size());
}

} // namespace qvmissingfootagesearch_test
