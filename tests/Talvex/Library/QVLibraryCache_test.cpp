/*
 * Exercises the two halves of the library cache: the key that tells whether folders have changed,
 * and the JSON archive that restores a tree of entries without reading the disk again. The tests
 * build real folders in a temporary place and set modification times by hand, so that no result
 * hangs on the clock. The archive tests read a tree, turn it into text, read it back and compare
 * the entries. The last test feeds malformed text to the reader, which has to answer with null and
 * a reason.
 */
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryCache.h>

#include "../../platform/runtime/fixtures/TempFolder.h"

#include <runtime/FileSystem.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Entry = QVLibraryEntry;

// Sets access and modification time to the same whole second. lutimes changes a symbolic link
// itself rather than its target.
void setTime(const std::string& path, long seconds)
{
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::lutimes(path.c_str(), times);
}

TEST(QVLibraryCache, TheKeyFollowsModificationTimesAndLanguages)
{
    rt::test::TempFolder temp;
    temp.write("user/A/a.txt", "a");
    temp.write("global/B/b.txt", "b");
    // An empty root and a root that does not exist are both passed on purpose: the key has to be
    // computed despite them.
    const std::vector<std::string> roots = {temp / "global", "", temp / "user", temp / "missing"};
    const KWHash128 first = QVLibraryCache::calcCacheKey(roots, {"en"});
    EXPECT_EQ(QVLibraryCache::calcCacheKey(roots, {"en"}), first) << "the same folders give the same key";
    EXPECT_NE(QVLibraryCache::calcCacheKey(roots, {"de", "en"}), first) << "languages count";
    // The order of the languages is part of the key, not just the set of them.
    EXPECT_NE(QVLibraryCache::calcCacheKey(roots, {"en", "de"}), QVLibraryCache::calcCacheKey(roots, {"de", "en"}));

    temp.write("user/.cache", "archive");
    temp.write("user/A/.hidden", "x");
    // Creating .hidden changed the modification time of user/A itself, so that time is pinned
    // before the base key is taken. Otherwise the folder's own time could differ between the keys
    // compared below.
    setTime(temp / "user/A", 1000000000);
    const KWHash128 base = QVLibraryCache::calcCacheKey(roots, {"en"});
    temp.write("user/.other", "x");
    setTime(temp / "user/A", 1000000000);
    EXPECT_EQ(QVLibraryCache::calcCacheKey(roots, {"en"}), base) << "dot names never count";
    // Changing a file's time leaves its folder's time alone, so the key can differ here only if
    // the times of files are taken in too.
    setTime(temp / "user/A/a.txt", 1000000123);
    EXPECT_NE(QVLibraryCache::calcCacheKey(roots, {"en"}), base) << "a touched file forces a rebuild";

    // A link loop ends after four links on one path.
    ASSERT_EQ(::symlink("..", (temp / "user/A/up").c_str()), 0);
    // The key is not compared with anything; what counts is that the walk through the loop comes
    // to an end.
    QVLibraryCache::calcCacheKey(roots, {"en"});
}

TEST(QVLibraryCache, ArchiveRoundTripKeepsTheFileEntries)
{
    rt::test::TempFolder temp;
    temp.write("Lib/Folder/a.txt", "aaaa");
    temp.mkdir("Lib/Empty");
    auto root = QVFileSystemLibEntry::buildTreeForPath(temp / "Lib", "Lib", 0, nullptr);
    // Folders are otherwise read on demand. Reading them all now gives Folder its a.txt before the
    // content entry is added beside it.
    root->forceReadOfContents();
    auto content = std::make_shared<QVBehaviorLibEntry>(nullptr, "Spin", nullptr); // rebuilt at each start
    root->findDescendant("Folder", false, 0)->addDescendant(content);
    const std::string text = QVLibraryCache::archiveText(*root);

    std::string why;
    auto back = QVLibraryCache::readArchiveText(text, &why);
    ASSERT_NE(back, nullptr) << why;
    EXPECT_STREQ(back->className(), "QVFileSystemLibEntry");
    // The root's name is its full path, not "Lib". Paths of restored entries are built by joining
    // names from the root down, which is why the absolute path checked at the end comes out right.
    EXPECT_EQ(back->getName(), temp / "Lib");
    ASSERT_EQ(back->numberOfDescendants(), 2u);
    Entry* folder = back->findDescendant("Folder", false, 0);
    Entry* empty = back->findDescendant("Empty", false, 0);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(folder->numberOfDescendants(), 1u) << "the content entry is left out";
    EXPECT_EQ(folder->getDescendant(0)->getName(), "a.txt");
    EXPECT_EQ(folder->getDescendant(0)->getFileSize(), 4u);
    EXPECT_EQ(folder->getDescendant(0)->getFlags(), root->findDescendant("Folder", false, 0)->getDescendant(0)->getFlags());
    EXPECT_FALSE(empty->isLeaf()) << "an empty folder stays a folder";
    EXPECT_TRUE(*folder->getAbsolutePath(false) == temp / "Lib/Folder");
}

// A folder that was read when archived, even an empty one, is watched for
// changes once restored: what is put into it later shows at the next check.
TEST(QVLibraryCache, AnEmptyFolderReadBackFromTheArchiveShowsWhatIsPutIntoItLater)
{
    rt::test::TempFolder temp;
    temp.mkdir("Lib/Empty");
    temp.mkdir("Lib/Unread/Inner");
    // The time is set well in the past before the folder is read, so the later change to
    // 1000000010 is a sure difference of ten seconds even where file times are coarse.
    setTime(temp / "Lib/Empty", 1000000000);
    auto root = QVFileSystemLibEntry::buildTreeForPath(temp / "Lib", "Lib", 0, nullptr);
    // Counting the root's children reads the root alone. Empty is read by its own count below,
    // while Unread is left uncounted so that it goes into the archive without a list.
    ASSERT_EQ(root->numberOfDescendants(), 2u);
    Entry* emptyThen = root->findDescendant("Empty", false, 0);
    ASSERT_NE(emptyThen, nullptr);
    EXPECT_EQ(emptyThen->numberOfDescendants(), 0u); // read now

    std::string why;
    auto back = QVLibraryCache::readArchiveText(QVLibraryCache::archiveText(*root), &why);
    ASSERT_NE(back, nullptr) << why;
    Entry* empty = back->findDescendant("Empty", false, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->hasDescendantArray()) << "it had been read";
    Entry* unread = back->findDescendant("Unread", false, 0);
    ASSERT_NE(unread, nullptr);
    EXPECT_FALSE(unread->hasDescendantArray()) << "a folder never read has no list yet";
    // Checked before the folder is touched, so that the true result further down can come only
    // from the new file.
    EXPECT_FALSE(back->checkForModifiedFolders()) << "nothing changed since";

    temp.write("Lib/Empty/New.txt", "new");
    setTime(temp / "Lib/Empty", 1000000010);
    EXPECT_TRUE(back->checkForModifiedFolders());
    // The pointer taken before the check is used again: the folder is refreshed in place, and the
    // same entry now lists the new file.
    ASSERT_EQ(empty->numberOfDescendants(), 1u);
    EXPECT_EQ(empty->getDescendant(0)->getName(), "New.txt");
    // The unread folder still reads when first shown.
    EXPECT_EQ(unread->numberOfDescendants(), 1u);
}

TEST(QVLibraryCache, HostileArchivesAreRefused)
{
    const std::string ok = "{\"class\":\"QVFileSystemLibEntry\",\"name\":\"/lib\",\"flags\":2097154,"
                           "\"descendants\":[{\"class\":\"QVFileSystemLibEntry\",\"name\":\"a.txt\",\"flags\":6}]}";
    // The well-formed text has to be accepted first; otherwise the refusals below could come from
    // a reader that refuses everything.
    ASSERT_NE(QVLibraryCache::readArchiveText(ok), nullptr);
    // Builds 40 entries nested in one another around an innermost one, 41 levels in all. Each
    // opening needs its own "]}", so the text is valid JSON and is refused for its depth alone.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "{\"class\":\"QVLibraryEntry\",\"name\":\"x\",\"descendants\":[";
    deep += "{\"class\":\"QVLibraryEntry\",\"name\":\"x\"}";
    for (int i = 0; i < 40; ++i)
        deep += "]}";
    // Each text is wrong in one respect. The two child names matter because a name becomes one
    // component of a path: ".." or "a/b" would make the entry point somewhere other than directly
    // inside its parent.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "\x80\x81 archive"},
        {"not an object", "[1,2]"},
        {"no class", "{\"name\":\"x\"}"},
        {"an unknown class", "{\"class\":\"NSObject\",\"name\":\"x\"}"},
        {"a flag word of text", "{\"class\":\"QVLibraryEntry\",\"name\":\"x\",\"flags\":\"6\"}"},
        {"a negative size", "{\"class\":\"QVLibraryEntry\",\"name\":\"x\",\"fileSize\":-1}"},
        {"a fraction for a word", "{\"class\":\"QVLibraryEntry\",\"name\":\"x\",\"type0\":1.5}"},
        {"a string of numbers", "{\"class\":\"QVFileSystemLibEntry\",\"name\":\"x\",\"vCodec\":7}"},
        {"descendants as an object", "{\"class\":\"QVLibraryEntry\",\"name\":\"x\",\"descendants\":{}}"},
        {"a child named ..",
         "{\"class\":\"QVLibraryEntry\",\"name\":\"/l\",\"descendants\":[{\"class\":\"QVLibraryEntry\",\"name\":\"..\"}]}"},
        {"a child named a/b",
         "{\"class\":\"QVLibraryEntry\",\"name\":\"/l\",\"descendants\":[{\"class\":\"QVLibraryEntry\",\"name\":\"a/b\"}]}"},
        {"nesting beyond the bound", deep},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(QVLibraryCache::readArchiveText(c.text, &why), nullptr) << c.what;
        // A refusal must also say why; null without a reason fails the test.
        EXPECT_FALSE(why.empty()) << c.what;
    }
    rt::test::TempFolder temp;
    EXPECT_EQ(QVLibraryCache::readArchive(temp / "missing"), nullptr);
}

} // namespace
