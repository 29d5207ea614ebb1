/*
 * Exercises rt::FileSystem on real temporary folders: confined deletion, path containment, folder
 * creation and listing, atomic writes and size-limited reads. The deletion tests build a small
 * tree with symbolic links that lead out of it, delete through the confined calls, then check what
 * went, what stayed and which reason was given. Each table row of the first deletion test gets its
 * own tree, while the test with two allowed folders shares one tree and compares a process-wide
 * refusal counter before and after each row.
 */
#include <runtime/FileSystem.h>
#include <runtime/Log.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using rt::FileSystem;
using rt::test::TempFolder;

// root/            the confinement root
//   file.txt
//   tree/sub/deep.txt
//   tree/link-out  → ../../outside        (a link inside a tree to delete)
//   link-out       → ../outside
//   link-dir       → tree/sub
// outside/keep.txt                         must survive every case
struct Layout {
    // Must stay the first member: members are initialised in declaration order, and the next two
    // call mkdir on it.
    TempFolder temp;
    std::string root = temp.mkdir("root");
    std::string outside = temp.mkdir("outside");

    // Relative link targets are resolved from the folder that holds the link, so the link in
    // root/tree needs two steps up to reach outside and the one in root needs one.
    Layout()
    {
        temp.write("root/file.txt", "f");
        temp.write("root/tree/sub/deep.txt", "d");
        temp.write("outside/keep.txt", "k");
        ::symlink("../../outside", (temp / "root/tree/link-out").c_str());
        ::symlink("../outside", (temp / "root/link-out").c_str());
        ::symlink("tree/sub", (temp / "root/link-dir").c_str());
    }
    bool outsideIntact() const { return FileSystem::exists(outside + "/keep.txt"); }
};

TEST(FileSystem, removeConfinedTable)
{
    // One row: a deletion, its expected result, and one path to check on each side. A null gone
    // means that nothing should have been deleted.
    struct Case {
        const char* name;
        std::string path; // relative paths are taken from the root
        bool ok;
        const char* reason;
        const char* gone;    // what no longer exists afterwards (relative to the temp folder)
        const char* remains; // what still exists
    };
    // Links in the parent folders are followed, but a link in the last place is not. So "link-out"
    // deletes the link itself, while "link-out/keep.txt" resolves to a file outside the root and
    // is refused. Dot-dot parts are resolved before the comparison: "tree/..//" comes out as the
    // root.
    const Case cases[] = {
        {"file inside", "file.txt", true, "", "root/file.txt", "root/tree"},
        {"tree inside, with a link to outside in it", "tree", true, "", "root/tree", "root/file.txt"},
        {"link to a folder outside: the link goes, the target stays", "link-out", true, "", "root/link-out",
         "outside/keep.txt"},
        {"link to a folder inside: only the link", "link-dir", true, "", "root/link-dir", "root/tree/sub/deep.txt"},
        {"through a link to outside", "link-out/keep.txt", false, "the path lies outside the root", nullptr,
         "outside/keep.txt"},
        {"dot-dot out of the root", "tree/../../outside", false, "the path lies outside the root", nullptr,
         "outside/keep.txt"},
        {"absolute path outside", "", false, "the path lies outside the root", nullptr, "outside/keep.txt"},
        {"the root itself", ".", false, "the path is the root itself", nullptr, "root/file.txt"},
        {"the root with a trailing slash", "tree/..//", false, "the path is the root itself", nullptr,
         "root/file.txt"},
        {"missing", "nothing-here", false, "no such file or folder", nullptr, "root/file.txt"},
    };
    for (const Case& c : cases) {
        // A new tree for each row, since a deletion would otherwise change what the next row
        // finds.
        Layout layout;
        // This path is known only once the temp folder exists, so the row is picked out by its
        // name. Renaming the row in the table means changing the string here as well.
        const std::string path = std::string(c.name) == "absolute path outside" ? layout.outside : c.path;
        const FileSystem::Result r = FileSystem::removeConfined(layout.root, path);
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.reason;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        if (c.gone) {
            // exists() follows links and says no for a dangling one, so a link that was left
            // behind needs the second check.
            EXPECT_FALSE(FileSystem::exists(layout.temp / c.gone) || FileSystem::isSymbolicLink(layout.temp / c.gone))
                << c.name;
        }
        EXPECT_TRUE(FileSystem::exists(layout.temp / c.remains)) << c.name;
        EXPECT_TRUE(layout.outsideIntact()) << c.name;
    }
}

TEST(FileSystem, removeConfinedRootOnlyWhenAsked)
{
    Layout layout;
    // The root holds links to the outside folder. Deleting the whole tree must remove those links
    // without entering them.
    const FileSystem::Result r = FileSystem::removeConfined(layout.root, layout.root, /*allowRoot*/ true);
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_FALSE(FileSystem::exists(layout.root));
    EXPECT_TRUE(layout.outsideIntact());
}

TEST(FileSystem, removeConfinedThroughALinkedRoot)
{
    // The root itself may be reached through a link: it is resolved first.
    Layout layout;
    const std::string alias = layout.temp / "alias";
    ASSERT_EQ(::symlink("root", alias.c_str()), 0);
    // Root and path both go through the alias and both resolve into the real root, so the
    // comparison holds and the file in the real folder goes.
    EXPECT_TRUE(FileSystem::removeConfined(alias, alias + "/file.txt").ok);
    EXPECT_FALSE(FileSystem::exists(layout.root + "/file.txt"));
    EXPECT_EQ(FileSystem::removeConfined(alias, layout.outside + "/keep.txt").reason,
              "the path lies outside the root");
    // A root that can't be resolved is an error of its own, reported before the path is judged.
    EXPECT_EQ(FileSystem::removeConfined(layout.temp / "no-root", "x").reason, "the root folder does not exist");
}

TEST(FileSystem, isInsideComparesWholeComponents)
{
    EXPECT_TRUE(FileSystem::isInside("/a/b", "/a/b"));
    EXPECT_TRUE(FileSystem::isInside("/a/b", "/a/b/c"));
    // "/a/b" is a textual prefix of "/a/bc", so a plain string comparison would wrongly accept
    // this one.
    EXPECT_FALSE(FileSystem::isInside("/a/b", "/a/bc"));
    EXPECT_FALSE(FileSystem::isInside("/a/b", "/a"));
    // The root folder already ends in a slash, so adding a separator before comparing would look
    // for "//" and miss.
    EXPECT_TRUE(FileSystem::isInside("/", "/etc"));
    EXPECT_FALSE(FileSystem::isInside("/a", "a/b"));
}

TEST(FileSystem, createDirectoriesAndQueries)
{
    TempFolder temp;
    const std::string deep = temp / "a/b/c";
    EXPECT_TRUE(FileSystem::createDirectories(deep, 0750).ok);
    EXPECT_TRUE(FileSystem::isDirectory(deep));
    EXPECT_TRUE(FileSystem::createDirectories(deep).ok) << "an existing folder is a success";

    const std::string file = temp.write("a/file", "x");
    const FileSystem::Result r = FileSystem::createDirectories(file + "/below");
    EXPECT_FALSE(r.ok);
    // The reason names the component that blocks the way, not the full path that was asked for.
    EXPECT_EQ(r.reason, file + ": exists and is not a folder");
    EXPECT_TRUE(FileSystem::exists(file));
    EXPECT_FALSE(FileSystem::isDirectory(file));
    ASSERT_EQ(::symlink("missing", (temp / "dangling").c_str()), 0);
    // exists() asks about the link's target and isSymbolicLink() about the link itself, so a
    // dangling link gives no and yes.
    EXPECT_FALSE(FileSystem::exists(temp / "dangling"));
    EXPECT_TRUE(FileSystem::isSymbolicLink(temp / "dangling"));
}

TEST(FileSystem, listFolderGivesEveryEntryButTheDotEntriesWithItsType)
{
    TempFolder temp;
    temp.write(".hidden", "x");
    temp.write("plain.txt", "x");
    temp.mkdir("sub");
    ASSERT_EQ(::symlink("plain.txt", (temp / "link").c_str()), 0);

    std::vector<FileSystem::FolderEntry> entries = FileSystem::listFolderEntries(temp / "");
    // Folder entries come in no set order, so they are sorted before being compared by position.
    // The dot sorts ahead of the letters.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // ASSERT, because the loop below indexes entries by the expected positions and would run past
    // the end of a shorter list.
    ASSERT_EQ(entries.size(), 4u);
    const std::vector<std::pair<std::string, unsigned char>> expected = {
        {".hidden", DT_REG}, {"link", DT_LNK}, {"plain.txt", DT_REG}, {"sub", DT_DIR}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        // Some file systems leave the type to a later stat.
        EXPECT_TRUE(entries[i].type == expected[i].second || entries[i].type == DT_UNKNOWN) << entries[i].name;
    }

    std::vector<std::string> names = FileSystem::listFolder(temp / "");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "link", "plain.txt", "sub"}));
    EXPECT_TRUE(FileSystem::listFolder(temp / "missing").empty());
    EXPECT_TRUE(FileSystem::listFolder(temp / "plain.txt").empty()) << "a file is no folder to list";
}

TEST(FileSystem, writeFileAtomicallyReplacesAndLeavesNoTemporary)
{
    TempFolder temp;
    const std::string file = temp / "prefs.plist";
    ASSERT_TRUE(FileSystem::writeFileAtomically(file, "first", 0600).ok);
    // No mode is given this time, and the file ends up with 0644 instead of the 0600 of the first
    // write: the old file's mode is not carried over.
    ASSERT_TRUE(FileSystem::writeFileAtomically(file, "second").ok);
    std::string text;
    ASSERT_TRUE(FileSystem::readFile(file, text).ok);
    EXPECT_EQ(text, "second");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp.path()))
        ++entries;
    // A leftover temporary would sit beside the file and make this 2.
    EXPECT_EQ(entries, 1u);

    const FileSystem::Result r = FileSystem::writeFileAtomically(temp / "no-folder/x", "y");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, temp / "no-folder/x" + ": No such file or directory");
}

TEST(FileSystem, readFileLimits)
{
    TempFolder temp;
    const std::string file = temp.write("big", std::string(100, 'x'));
    std::string text = "kept";
    // The limit is inclusive: 100 bytes fail against 99 and pass against 100. On failure the
    // output string keeps its earlier value.
    const FileSystem::Result r = FileSystem::readFile(file, text, 99);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, file + ": file too large");
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(FileSystem::readFile(file, text, 100).ok);
    EXPECT_EQ(text.size(), 100u);
    // /proc files report size 0 but have content.
    EXPECT_TRUE(FileSystem::readFile("/proc/self/statm", text).ok);
    EXPECT_FALSE(text.empty());
}

} // namespace

namespace {

TEST(FileSystem, removeConfinedToAnyKeepsEverythingOutsideItsFolders)
{
    // Two allowed folders (like a freeze cache and an optical-flow cache)
    // and paths a crafted document might name.
    TempFolder temp;
    const std::string freeze = temp.mkdir("cache/freeze");
    const std::string flow = temp.mkdir("cache/flow");
    temp.write("home/precious.txt", "p");
    ::symlink((temp / "home").c_str(), (freeze + "/escape").c_str());
    const std::vector<std::string> roots = {freeze, flow};

    // ok and refused are separate: a deletion can fail without being refused.
    struct Case {
        const char* name;
        std::string path;
        bool ok;
        bool refused; // counted and logged
    };
    // The first two rows create their files while the table is being built. A missing file inside
    // a root fails but is neither counted nor logged as a refusal. A relative path is refused, as
    // there is no single root to take it from, unlike in removeConfined.
    const Case cases[] = {
        {"inside the first", temp.write("cache/freeze/a.tiff", "a"), true, false},
        {"inside the second", temp.write("cache/flow/b.flow", "b"), true, false},
        {"outside both", temp / "home/precious.txt", false, true},
        {"dot-dot out of a root", flow + "/../../home/precious.txt", false, true},
        {"through a link out of a root", freeze + "/escape/precious.txt", false, true},
        {"a root itself", flow, false, true},
        {"relative path", "precious.txt", false, true},
        {"missing inside a root", flow + "/gone.flow", false, false},
    };
    for (const Case& c : cases) {
        // The counter is shared by the whole process and may already be above zero, so only the
        // difference is compared.
        const std::uint64_t before = FileSystem::refusedDeletionCount();
        // A new capture for each row, so a message logged for an earlier path can't satisfy this
        // row's check.
        rt::LogCapture capture;
        const FileSystem::Result r = FileSystem::removeConfinedToAny(roots, c.path);
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.reason;
        EXPECT_EQ(FileSystem::refusedDeletionCount() - before, c.refused ? 1u : 0u) << c.name;
        EXPECT_EQ(capture.contains("refused to delete " + c.path), c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(r.reason, "the path lies outside the allowed folders") << c.name;
        }
        EXPECT_TRUE(FileSystem::exists(temp / "home/precious.txt")) << c.name;
        EXPECT_TRUE(FileSystem::isDirectory(flow)) << c.name;
    }
    // Checked after the loop, when both permitted deletions have run.
    EXPECT_FALSE(FileSystem::exists(freeze + "/a.tiff"));
    EXPECT_FALSE(FileSystem::exists(flow + "/b.flow"));
}

} // namespace
