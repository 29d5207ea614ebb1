/*
 * Moves real files, folders and links into a trash folder under a temporary directory and checks
 * the moved item together with its .trashinfo record. A TrashScope routes FileSystem::moveToTrash
 * to the trash object it is given, so the tests that go through FileSystem need one, while the
 * others call the trash directly. The last test is separate and checks how folders ending in
 * .localized get their display names.
 */
#include <runtime/FileSystem.h>
#include <runtime/Trash.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

using rt::FileSystem;
using rt::FreedesktopTrash;
using rt::test::TempFolder;

// The result of the read is ignored, so callers notice a failure through the text they compare.
std::string readText(const std::string& path)
{
    std::string text;
    FileSystem::readFile(path, text);
    return text;
}

TEST(FreedesktopTrash, MovesFilesWithInfoAndUniqueNames)
{
    TempFolder temp;
    FreedesktopTrash trash(temp / "data/Trash");
    rt::TrashScope scope(trash);

    const std::string first = temp.write("lib/Logo one.png", "1");
    std::string where;
    ASSERT_TRUE(FileSystem::moveToTrash(first, &where));
    EXPECT_EQ(where, temp / "data/Trash/files/Logo one.png");
    EXPECT_FALSE(FileSystem::exists(first));
    EXPECT_EQ(readText(where), "1");
    const std::string info = readText(temp / "data/Trash/info/Logo one.png.trashinfo");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The record holds the resolved path, percent-encoded: the space in "Logo one.png" becomes
    // %20. Resolving matters when the temporary folder is itself reached through a link.
    EXPECT_NE(info.find("Path=" + FileSystem::resolvePath(temp.path()) + "/lib/Logo%20one.png\n"), std::string::npos)
        << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    // The same name again, and a folder with its contents.
    temp.write("lib/Logo one.png", "2");
    ASSERT_TRUE(FileSystem::moveToTrash(temp / "lib/Logo one.png", &where));
    // "Logo one.png" is already taken in the trash, so the number 2 goes in before the extension,
    // and the info file follows the same name.
    EXPECT_EQ(where, temp / "data/Trash/files/Logo one.2.png");
    EXPECT_TRUE(FileSystem::exists(temp / "data/Trash/info/Logo one.2.png.trashinfo"));
    temp.write("lib/Folder/inner.txt", "i");
    ASSERT_TRUE(FileSystem::moveToTrash(temp / "lib/Folder/", &where));
    EXPECT_EQ(readText(where + "/inner.txt"), "i");
}

TEST(FreedesktopTrash, LinksGoAsLinksAndFailuresLeaveNoInfo)
{
    TempFolder temp;
    FreedesktopTrash trash(temp / "Trash");
    temp.write("target/keep.txt", "k");
    // The link's target is relative, so it stops resolving once the link has moved. That is why
    // the check below asks about the link itself and not whether its target exists.
    ASSERT_EQ(::symlink("target", (temp / "link").c_str()), 0);
    std::string where;
    ASSERT_TRUE(trash.moveToTrash(temp / "link", &where));
    EXPECT_TRUE(FileSystem::isSymbolicLink(where));
    EXPECT_TRUE(FileSystem::exists(temp / "target/keep.txt"));

    EXPECT_FALSE(trash.moveToTrash(temp / "missing", nullptr));
    EXPECT_FALSE(trash.moveToTrash("", nullptr));
    EXPECT_FALSE(FileSystem::exists(temp / "Trash/info/missing.trashinfo"));
}

TEST(FreedesktopTrash, CandidateNames)
{
    // Number 1 leaves the name as it is. Higher numbers go before the last dot, but a leading dot
    // starts no extension, so ".profile" becomes ".profile.2".
    const struct {
        const char* name;
        int n;
        const char* expected;
    } cases[] = {{"a.txt", 1, "a.txt"}, {"a.txt", 2, "a.2.txt"}, {"a", 3, "a.3"}, {".profile", 2, ".profile.2"},
                 {"clip.[1-3].png", 2, "clip.[1-3].2.png"}};
    for (const auto& c : cases)
        EXPECT_EQ(FreedesktopTrash::candidateName(c.name, c.n), c.expected) << c.name;
}

TEST(RecordingTrash, RecordsAndAnswers)
{
    rt::RecordingTrash trash;
    rt::TrashScope scope(trash);
    EXPECT_TRUE(FileSystem::moveToTrash("/x/a"));
    trash.answer = false;
    EXPECT_FALSE(FileSystem::moveToTrash("/x/b"));
    // The refused path is recorded as well, so the list shows requests and not successes.
    EXPECT_EQ(trash.paths, (std::vector<std::string>{"/x/a", "/x/b"}));
}

TEST(FileSystemDisplayName, LocalizedFolders)
{
    TempFolder temp;
    temp.mkdir("Plain.localized");
    temp.write("Music.localized/.localized/en.strings", "\"Music\" = \"Music\";\n");
    // UTF-16 little-endian with a byte-order mark, as the library writes it.
    const std::u16string line = u"\"Music\" = \"Musik \u00e4\";\n";
    std::string bytes = "\xFF\xFE";
    // Writes the low byte first: U+00E4 becomes E4 00.
    for (char16_t c : line) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    temp.write("Music.localized/.localized/de.strings", bytes);
    temp.write("file.localized", "not a folder");

    EXPECT_EQ(FileSystem::displayName(temp / "Music.localized", {"de"}), "Musik \u00e4");
    EXPECT_EQ(FileSystem::displayName(temp / "Music.localized/", {"fr"}), "Music");
    EXPECT_EQ(FileSystem::displayName(temp / "Plain.localized", {"de"}), "Plain");
    // The suffix is hidden for folders only; a regular file keeps its full name.
    EXPECT_EQ(FileSystem::displayName(temp / "file.localized", {"de"}), "file.localized");
    EXPECT_EQ(FileSystem::displayName(temp / "Logo.plxl"), "Logo.plxl");
}

} // namespace
