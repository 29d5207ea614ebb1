/*
 * Checks how the autosave vault names, lists, prunes, moves and sweeps copies, mostly by running
 * its functions on real files in a scratch folder and then looking at what is left on disk. The
 * fixture points the vault preference at that folder, and its helpers fill the vault with project
 * folders and dated copies. Expected names come from the same name builder as the copies, while
 * one test pins that builder to literal text. Two kinds of age are in play: a copy's age is the
 * date in its name, a project folder's age is its modification time. Adding or removing an entry
 * updates a folder's modification time, so a test fills a folder first and sets its time last.
 */
#include <Talvex/Document/QVAutosaveVault.h>

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// A local-time date at whole minutes.
double localDate(int year, int month, int day, int hour, int minute)
{
    std::tm local{};
    // The tm structure counts years from 1900 and months from 0, so March 2026 is stored as 126
    // and 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // A negative value lets mktime work out whether daylight saving applies on that date. A fixed
    // 0 would shift summer dates by an hour where it is observed.
    local.tm_isdst = -1;
    return double(std::mktime(&local));
}

void writeText(const std::string& path, const std::string& text)
{
    // The unnamed stream is destroyed at the end of the statement, so the text is in the file
    // before the helper returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty text, so comparing with the expected text also
    // catches a file that has vanished.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void setModificationTime(const std::string& path, double seconds)
{
    // The first entry is the access time and the second the modification time; both are set to the
    // same whole second.
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // For a symbolic link this changes the link itself, not what it points to. A failed assertion
    // here leaves only this helper: the test is marked failed but goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    // The iterator also returns names that start with a dot, which lets the tests see temporaries
    // and hidden files. The set makes comparisons independent of the order in which the file
    // system lists entries.
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class AutosaveVaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the string holds the real folder name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "qvvault-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _scratch = pattern;
        // The preference has to be set before the vault path is asked for, because that path is
        // derived from it.
        _preferences.store().setAutosaveVaultPath(KWString(_scratch + "/Projects"));
        _vault = QVAutosaveVault::vaultPath();
        fs::create_directories(_vault);
    }
    void TearDown() override
    {
        std::error_code error;
        // With the error code overload a failed removal does not throw out of the teardown.
        fs::remove_all(_scratch, error);
    }
    std::string project(const std::string& name)
    {
        const std::string folder = _vault + "/" + name;
        fs::create_directories(folder);
        return folder;
    }
    // The name is exact only to the minute, so two copies with the same base need dates at least a
    // minute apart; within one minute the second would overwrite the first.
    std::string copy(const std::string& folder, const std::string& base, double date, const std::string& text = "x")
    {
        const std::string path = folder + "/" + QVAutosaveVault::buildName(base, "plxn", date);
        writeText(path, text);
        return path;
    }

    doctest::ScratchPreferences _preferences;
    std::string _scratch;
    std::string _vault;
};

TEST_F(AutosaveVaultTest, VaultLivesInTheFolderThePreferenceNames)
{
    EXPECT_EQ(_vault, _scratch + "/Projects/Autosave Vault");
}

TEST(AutosaveVaultNames, NamesCarryTheDateToTheMinute)
{
    const double date = localDate(2026, 3, 7, 9, 5) + 42; // seconds are dropped
    EXPECT_EQ(QVAutosaveVault::dateText(date), "2026-03-07_0905");
    EXPECT_EQ(QVAutosaveVault::buildName("Spot", "plxn", date), "Spot_2026-03-07_0905.plxn");
    // An empty extension adds no trailing dot.
    EXPECT_EQ(QVAutosaveVault::buildName("Spot", "", date), "Spot_2026-03-07_0905");
    EXPECT_EQ(QVAutosaveVault::buildName("a.b", "plxt", date), "a.b_2026-03-07_0905.plxt");

    // The date text takes 15 characters and needs at least one more before it. Only one extension
    // is set aside, so a further ".tmp" leaves a name that no longer ends in a date. The names
    // marked true all carry the same minute, so one expected date serves them all.
    struct Case {
        const char* name;
        bool dated;
    } cases[] = {
        {"Spot_2026-03-07_0905.plxn", true},
        {"Spot_2026-03-07_0905", true},
        {"a.b_2026-03-07_0905.plxt", true},
        {"x2026-03-07_0905.plxn", true},    // 16 characters before the extension
        {"2026-03-07_0905.plxn", false},    // only the date: 15 characters
        {"Spot_2026-13-07_0905.plxn", false},
        {"Spot_2026-02-30_0905.plxn", false},
        {"Spot_2026-03-07_2405.plxn", false},
        {"Spot_2026-03-07_0960.plxn", false},
        {"Spot_2026-03-07-0905.plxn", false},
        {"Spot_2026-03-07_09a5.plxn", false},
        {"Spot.plxn", false},
        {"Spot_2026-03-07_0905.plxn.tmp", false},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a date parsed earlier cannot satisfy a later check.
        double parsed = 0;
        EXPECT_EQ(QVAutosaveVault::dateOfName(c.name, parsed), c.dated) << c.name;
        if (c.dated) {
            EXPECT_EQ(parsed, localDate(2026, 3, 7, 9, 5)) << c.name;
        }
    }
}

TEST(AutosaveVaultNames, TemporariesOfTheAtomicWriterAreRecognised)
{
    // A temporary has a leading dot, a dated copy name and one more suffix. The next three names
    // each lack one of these: the dot, the date, the suffix.
    EXPECT_TRUE(QVAutosaveVault::isCopyTemporary(".Spot_2026-03-07_0905.plxn.Ab3x9Z"));
    EXPECT_FALSE(QVAutosaveVault::isCopyTemporary("Spot_2026-03-07_0905.plxn.Ab3x9Z"));
    EXPECT_FALSE(QVAutosaveVault::isCopyTemporary(".Spot.plxn.Ab3x9Z"));
    EXPECT_FALSE(QVAutosaveVault::isCopyTemporary(".Spot_2026-03-07_0905.plxn"));
    EXPECT_FALSE(QVAutosaveVault::isCopyTemporary(".DS_Store"));
}

TEST_F(AutosaveVaultTest, ListingsSkipHiddenAndUndatedEntriesAndSortOldestFirst)
{
    const std::string folder = project("Spot");
    const std::string late = copy(folder, "Spot", localDate(2026, 3, 7, 10, 0));
    const std::string early = copy(folder, "Spot", localDate(2026, 3, 7, 9, 0));
    // The b file is written before the a file, so their order in the listing must come from
    // sorting equal dates by path and not from creation.
    const std::string sameMinuteB = folder + "/b_2026-03-07_0930.plxn";
    const std::string sameMinuteA = folder + "/a_2026-03-07_0930.plxn";
    writeText(sameMinuteB, "b");
    writeText(sameMinuteA, "a");
    writeText(folder + "/.Spot_2026-03-07_1100.plxn.Qw12Er", "partial");
    writeText(folder + "/notes.txt", "mine");
    writeText(folder + "/2026-03-07_1200.plxn", "too short");
    fs::create_directories(folder + "/Sub_2026-03-07_0800");

    // With false the listing holds files and folders alike, so the dated subfolder comes first at
    // 08:00; with true it holds folders alone.
    const QVAutosaveEntries all = QVAutosaveVault::getDatedContentsOf(folder, false);
    std::vector<std::string> paths;
    for (const auto& entry : all)
        paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/Sub_2026-03-07_0800", early, sameMinuteA, sameMinuteB,
                                               late}));
    EXPECT_EQ(all[1].date, localDate(2026, 3, 7, 9, 0));

    const QVAutosaveEntries folders = QVAutosaveVault::getDatedContentsOf(folder, true);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].path, folder + "/Sub_2026-03-07_0800");

    // By modification time: every visible entry, names need no date.
    setModificationTime(folder + "/notes.txt", 1000);
    const QVAutosaveEntries byTime = QVAutosaveVault::getDateOrderedContentsOf(folder, false);
    // Seven visible entries: four dated copies, the notes, the file whose name is too short and
    // the subfolder. The hidden partial file is left out here too.
    EXPECT_EQ(byTime.size(), 7u);
    EXPECT_EQ(byTime.front().path, folder + "/notes.txt");
}

TEST_F(AutosaveVaultTest, TheCopyOverTheLimitRemovesTheOldest)
{
    const std::string folder = project("Spot");
    const double start = localDate(2026, 3, 7, 9, 0);
    // 41 copies a quarter of an hour apart, from 09:00 to 19:00, are one more than the 40 the
    // vault keeps here, so just the first has to go.
    for (int i = 0; i < 41; ++i)
        copy(folder, "Spot", start + 60.0 * 15 * i);
    QVAutosaveVault::checkMaxCopies(folder);
    const std::set<std::string> names = namesIn(folder);
    EXPECT_EQ(names.size(), 40u);
    EXPECT_EQ(names.count(QVAutosaveVault::buildName("Spot", "plxn", start)), 0u);
    EXPECT_EQ(names.count(QVAutosaveVault::buildName("Spot", "plxn", start + 60.0 * 15)), 1u);

    // Off: the vault keeps what it has.
    _preferences.store().setAutosaveCopiesPerProject(3);
    // The limit was lowered to 3 first: with 40 copies present, a check that still ran would
    // delete 37 of them.
    _preferences.store().setAutosave(false);
    QVAutosaveVault::checkMaxCopies(folder);
    EXPECT_EQ(namesIn(folder).size(), 40u);
}

TEST_F(AutosaveVaultTest, TheProjectOverTheLimitRemovesTheLeastRecentlyModifiedFolder)
{
    for (int i = 0; i < 26; ++i) {
        const std::string folder = project("P" + std::to_string(i));
        // The copy goes in before the folder's time is set, since creating a file would move that
        // time to now.
        copy(folder, "P" + std::to_string(i), localDate(2026, 3, 7, 9, 0));
        // P7 is the oldest by modification time, whatever the names say.
        setModificationTime(folder, i == 7 ? 1000.0 : 2000.0 + i);
    }
    QVAutosaveVault::checkMaxProjects();
    EXPECT_EQ(namesIn(_vault).size(), 25u);
    EXPECT_FALSE(fs::exists(_vault + "/P7"));

    // The folder being written is never the one pruned, even when oldest.
    const std::string fresh = project("Fresh");
    // Time 10 makes this the oldest of 26 folders. As it is exempt, the next oldest goes: P0 at
    // 2000, P7 having been removed already.
    setModificationTime(fresh, 10.0);
    QVAutosaveVault::checkMaxProjects(fresh);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(namesIn(_vault).size(), 25u);
    EXPECT_FALSE(fs::exists(_vault + "/P0"));
}

TEST_F(AutosaveVaultTest, TheWholeVaultCheckDatesProjectFoldersByModificationTime)
{
    _preferences.store().setAutosaveMaxProjects(2);
    _preferences.store().setAutosaveCopiesPerProject(2);
    const double start = localDate(2026, 3, 7, 9, 0);
    const char* names[] = {"Old", "Middle", "New"};
    for (int i = 0; i < 3; ++i) {
        const std::string folder = project(names[i]);
        // The copies carry the same three dates in each project, so only the folder times 1000,
        // 1001 and 1002 can decide that Old is dropped. In New the limit of two then removes the
        // copy at the start time.
        for (int k = 0; k < 3; ++k)
            copy(folder, names[i], start + 60.0 * k);
        setModificationTime(folder, 1000.0 + i);
    }
    QVAutosaveVault::checkMax();
    EXPECT_EQ(namesIn(_vault), (std::set<std::string>{"Middle", "New"}));
    EXPECT_EQ(namesIn(_vault + "/New"), (std::set<std::string>{QVAutosaveVault::buildName("New", "plxn", start + 60),
                                                               QVAutosaveVault::buildName("New", "plxn", start + 120)}));
}

TEST_F(AutosaveVaultTest, PruningDeletesOnlyWhatAutosaveMade)
{
    _preferences.store().setAutosaveMaxProjects(1);
    _preferences.store().setAutosaveCopiesPerProject(1);
    const double start = localDate(2026, 3, 7, 9, 0);

    // Outside the vault: a folder of the user's and a file, reached by links.
    const std::string outside = _scratch + "/outside";
    fs::create_directories(outside);
    // The file is named like a dated copy, so its name alone would not keep it from being pruned.
    const std::string precious = outside + "/Mine_2026-01-01_0000.plxn";
    writeText(precious, "precious");

    const std::string mixed = project("Mixed");
    // One copy is within the limit of one per project, so its loss below comes from pruning the
    // whole project.
    copy(mixed, "Mixed", start);
    writeText(mixed + "/notes.txt", "the user's");
    setModificationTime(mixed, 1000);

    const std::string linked = _vault + "/Linked";
    fs::create_directory_symlink(outside, linked);

    const std::string kept = project("Kept");
    fs::create_symlink(precious, kept + "/Kept_2026-01-01_0000.plxn");
    copy(kept, "Kept", start + 60);
    copy(kept, "Kept", start + 120);
    // Time 3000 against 1000 makes Mixed, not Kept, the project over the limit of one.
    setModificationTime(kept, 3000);

    QVAutosaveVault::checkMax();

    // The mixed folder lost its copy but kept the user's file (and so itself).
    EXPECT_EQ(namesIn(mixed), (std::set<std::string>{"notes.txt"}));
    // A link is never followed: the folder it names and the file are intact.
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(readText(precious), "precious");
    // The link named like the oldest copy was dropped from the count but kept.
    EXPECT_EQ(namesIn(kept), (std::set<std::string>{"Kept_2026-01-01_0000.plxn",
                                                    QVAutosaveVault::buildName("Kept", "plxn", start + 120)}));
}

TEST_F(AutosaveVaultTest, UntitledNamesAvoidWhatTheVaultHolds)
{
    EXPECT_EQ(QVAutosaveVault::createUniqueUntitledName("U"), "U");
    project("U");
    EXPECT_EQ(QVAutosaveVault::createUniqueUntitledName("U"), "U_1");
    // Names are tried against whatever the vault holds at the time of the call, so each new entry
    // pushes the next result one number further.
    writeText(_vault + "/U_1", "a file counts too");
    EXPECT_EQ(QVAutosaveVault::createUniqueUntitledName("U"), "U_2");
}

TEST_F(AutosaveVaultTest, UntitledCopiesMoveUnderTheNewName)
{
    const double start = localDate(2026, 3, 7, 9, 0);
    const std::string source = project("U_1");
    copy(source, "U_1", start, "one");
    copy(source, "U_1", start + 900, "two");
    writeText(source + "/.U_1_2026-03-07_0930.plxn.Zx81Qa", "partial");

    // The target folder does not exist yet, so the move has to create it. Each copy keeps its date
    // and contents and changes its base name, while the partial file goes away with the source
    // folder.
    ASSERT_TRUE(QVAutosaveVault::moveCopies(source, _vault + "/S", "S"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readText(_vault + "/S/" + QVAutosaveVault::buildName("S", "plxn", start)), "one");
    EXPECT_EQ(readText(_vault + "/S/" + QVAutosaveVault::buildName("S", "plxn", start + 900)), "two");
    EXPECT_EQ(namesIn(_vault + "/S").size(), 2u);
}

TEST_F(AutosaveVaultTest, AFailedMoveKeepsTheSourceAndItsCopy)
{
    const double start = localDate(2026, 3, 7, 9, 0);
    const std::string source = project("U");
    copy(source, "U", start, "untitled");
    copy(source, "U", start + 60, "moves");
    const std::string target = project("S");
    copy(target, "S", start, "already there");

    // Both folders hold a copy for the start minute, so renaming the untitled one would land on an
    // existing file. That one stays behind and the result is false, yet the copy a minute later
    // still moves.
    EXPECT_FALSE(QVAutosaveVault::moveCopies(source, target, "S"));
    EXPECT_EQ(readText(target + "/" + QVAutosaveVault::buildName("S", "plxn", start)), "already there");
    EXPECT_EQ(readText(target + "/" + QVAutosaveVault::buildName("S", "plxn", start + 60)), "moves");
    EXPECT_EQ(readText(source + "/" + QVAutosaveVault::buildName("U", "plxn", start)), "untitled");
    EXPECT_EQ(namesIn(source).size(), 1u);
}

TEST_F(AutosaveVaultTest, SweepingRemovesOnlyLeftoverTemporaries)
{
    const std::string folder = project("Spot");
    const std::string copyPath = copy(folder, "Spot", localDate(2026, 3, 7, 9, 0));
    writeText(folder + "/.Spot_2026-03-07_0915.plxn.Ab12Cd", "partial");
    writeText(folder + "/.Spot_2026-03-07_0930.plxn.Ef34Gh", "partial");
    writeText(folder + "/.hidden", "the user's");
    // The result is the number of files removed. The hidden file stays because its name carries no
    // date and suffix.
    EXPECT_EQ(QVAutosaveVault::sweepTemporaries(folder), 2);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{".hidden", fs::path(copyPath).filename().string()}));
}

TEST(AutosaveVaultHistory, OnePairPerPath)
{
    QVAutosaveEntries history{{100, "/v/P/P_a"}, {200, "/v/P/P_b"}};
    // The very same pair again must not add a second entry.
    QVAutosaveVault::addToHistory(history, {200, "/v/P/P_b"});
    QVAutosaveVault::addToHistory(history, {150, "/v/P/P_c"});
    // The path is already listed with date 100, so that entry gives way to the one dated 300,
    // which sorts last.
    QVAutosaveVault::addToHistory(history, {300, "/v/P/P_a"}); // rewritten later under the same name
    EXPECT_EQ(history, (QVAutosaveEntries{{150, "/v/P/P_c"}, {200, "/v/P/P_b"}, {300, "/v/P/P_a"}}));
}

} // namespace
