/*
 * Runs plexa vault against a scratch home and checks its listings, exit codes and restored files.
 * The fixture builds a vault with one filled and one empty project folder before each test, and
 * its run() points the program's environment at that home. The test for a new user passes an
 * environment of its own instead, because the fixture's home already holds a vault. Restores write
 * to the scratch folder, outside the vault, and are compared by content.
 */
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string fixture(const char* name)
{
    return plexatest::sourceFile("tests/data/Document/") + name;
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets the access time along with the modification time, in whole seconds since the epoch; it
// works on folders as well as files.
void setModificationTime(const std::string& path, time_t seconds)
{
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

/// A vault in the default place of a scratch home: "Videos/Plexa Projects/Autosave Vault".
class VaultCommandTest : public plexatest::ScratchFolderTest {
protected:
    VaultCommandTest() : ScratchFolderTest("plexa-vault") {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        _vault = _folder + "/home/Videos/Plexa Projects/Autosave Vault";
        fs::create_directories(_vault + "/Spot");
        fs::copy_file(fixture("scene.plxn"), _vault + "/Spot/Spot_2026-03-07_0900.plxn");
        fs::copy_file(fixture("scene.plxn"), _vault + "/Spot/Spot_2026-03-07_0915.plxn");
        // Named like a copy but not readable as a project: listings count it, while restoring it
        // fails with 3.
        std::ofstream(_vault + "/Spot/Spot_2026-03-07_0930.plxn") << "<not a project";
        // Neither this dotted partial file nor notes.txt may be counted, which leaves Spot with
        // three copies: 0900, 0915 and 0930.
        std::ofstream(_vault + "/Spot/.Spot_2026-03-07_0945.plxn.Ab12Cd") << "partial";
        std::ofstream(_vault + "/Spot/notes.txt") << "not a copy";
        fs::create_directories(_vault + "/Untitled");
        // The folder times come last, since creating a file in a folder updates that folder's
        // modification time. With 2000 against 1000, Spot is the newer project.
        setModificationTime(_vault + "/Untitled", 1000);
        setModificationTime(_vault + "/Spot", 2000);
    }
    // The home and the three XDG folders all lie in the scratch folder, so the program finds the
    // vault made in SetUp() and not the one of whoever runs the tests.
    plexatest::PlexaRun run(const std::string& arguments, bool errors = false)
    {
        return plexatest::runPlexa(arguments, errors,
                                   "HOME=" + quoted(_folder + "/home") + " XDG_CONFIG_HOME=" +
                                       quoted(_folder + "/config") + " XDG_DATA_HOME=" + quoted(_folder + "/data") +
                                       " XDG_CACHE_HOME=" + quoted(_folder + "/cache") + " ");
    }
    std::string _vault;
};

TEST_F(VaultCommandTest, ListsProjectsAndCopiesNewestFirst)
{
    plexatest::PlexaRun projects = run("vault --json");
    ASSERT_EQ(projects.exitCode, 0);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(projects.output, json, error)) << error << "\n" << projects.output;
    EXPECT_EQ(json.find("vault")->asString(), _vault);
    // A reference into json, which the loop below parses into again, so it must not be used after
    // this block of checks.
    const rt::Json& list = *json.find("projects");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0).find("name")->asString(), "Spot");
    EXPECT_EQ(list.at(0).find("copies")->asInteger(), 3);
    EXPECT_EQ(list.at(1).find("name")->asString(), "Untitled");
    // A project folder without copies is still listed, with null for its newest copy.
    EXPECT_TRUE(list.at(1).find("newestCopy")->isNull());

    // By folder name and by the project file's path alike.
    for (const char* project : {"Spot", "/somewhere/else/Spot.plxn"}) {
        // The second path does not exist on disk; its file name without the extension is enough to
        // find the Spot folder.
        plexatest::PlexaRun copies = run("vault list --json " + quoted(std::string(project)));
        ASSERT_EQ(copies.exitCode, 0) << project;
        ASSERT_TRUE(rt::Json::parse(copies.output, json, error)) << error << "\n" << copies.output;
        const rt::Json& items = *json.find("copies");
        ASSERT_EQ(items.size(), 3u);
        // The newest copy comes first even though it does not read as a project, so listing does
        // not depend on the contents.
        EXPECT_EQ(items.at(0).find("name")->asString(), "Spot_2026-03-07_0930.plxn");
        EXPECT_EQ(items.at(2).find("name")->asString(), "Spot_2026-03-07_0900.plxn");
        EXPECT_EQ(items.at(2).find("dateText")->asString(), "2026-03-07_0900");
    }

    plexatest::PlexaRun text = run("vault list Spot");
    EXPECT_EQ(text.exitCode, 0);
    // Position 0 means that the output starts with this line, so the text form too puts the newest
    // copy first.
    EXPECT_EQ(text.output.find("2026-03-07_0930  " + _vault + "/Spot/Spot_2026-03-07_0930.plxn\n"), 0u)
        << text.output;
}

// Before the application's first autosave there is no vault: listing it
// names the folder and finds no projects, and makes nothing on disk.
TEST_F(VaultCommandTest, ANewUsersVaultListsNoProjectsAndIsNotMade)
{
    const std::string home = _folder + "/new-home";
    fs::create_directories(home);
    const std::string environment = "HOME=" + quoted(home) + " XDG_CONFIG_HOME=" + quoted(home + "/config") +
                                    " XDG_DATA_HOME=" + quoted(home + "/data") + " XDG_CACHE_HOME=" +
                                    quoted(home + "/cache") + " ";
    const std::string vault = home + "/Videos/Plexa Projects/Autosave Vault";
    const plexatest::PlexaRun text = plexatest::runPlexa("vault", false, environment);
    EXPECT_EQ(text.exitCode, 0);
    // The whole output is compared, so any extra line, such as a project or a message, fails the
    // test.
    EXPECT_EQ(text.output, "vault: " + vault + "\n");
    const plexatest::PlexaRun json = plexatest::runPlexa("vault --json", false, environment);
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.output, "{\"vault\": \"" + vault + "\", \"projects\": []}\n");
    EXPECT_EQ(plexatest::runPlexa("vault list hello", false, environment).exitCode, 3);
    // Checked after all three commands, and on the topmost folder of the vault's path, so that a
    // parent folder made on the way would be noticed too.
    EXPECT_FALSE(fs::exists(home + "/Videos"));
}

TEST_F(VaultCommandTest, ExitCodes)
{
    const std::string out = _folder + "/restored.plxn";
    // Serves three rows below: as a target that must not be replaced, as a file standing where a
    // folder is needed, and as a source outside the vault. Four steps up from the vault folder
    // (Plexa Projects, Videos, home, scratch folder) do reach it, so that row is not refused for a
    // missing file.
    std::ofstream(_folder + "/existing.plxn") << "keep me";
    // The codes expected here are 2 for wrong usage, 3 for a project or copy that is not found or
    // not accepted, and 4 for an output that cannot be written.
    const struct {
        std::string arguments;
        int exitCode;
    } cases[] = {
        {"vault", 0},
        {"vault list Missing", 3},
        {"vault list ..", 3},
        {"vault list a b", 2},
        {"vault frobnicate", 2},
        {"vault restore Spot/Spot_2026-03-07_0900.plxn", 2},
        {"vault --bogus", 2},
        {"vault --help", 0},
        {"vault restore Spot/Spot_2026-03-07_0930.plxn " + quoted(out), 3},    // does not read
        {"vault restore Spot/Spot_2026-01-01_0000.plxn " + quoted(out), 3},    // no such copy
        {"vault restore ../../../../existing.plxn " + quoted(out), 3},         // outside the vault
        {"vault restore Spot/Spot_2026-03-07_0900.plxn " + quoted(_folder + "/existing.plxn"), 4},
        // A file where a folder must be made.
        {"vault restore Spot/Spot_2026-03-07_0900.plxn " + quoted(_folder + "/existing.plxn/folder/x.plxn"), 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.arguments).exitCode, c.exitCode) << c.arguments;
    // The rows that fail with 3 all name this same output, so one check shows that none of them
    // left a file behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(slurp(_folder + "/existing.plxn"), "keep me");
}

TEST_F(VaultCommandTest, RestoreWritesTheCopyByteForByte)
{
    const std::string out = _folder + "/restored.plxn";
    // Here --json stands before the subcommand, while the listing test puts it after; both places
    // must be accepted.
    plexatest::PlexaRun restored = run("vault --json restore Spot/Spot_2026-03-07_0915.plxn " + quoted(out));
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    EXPECT_EQ(slurp(out), slurp(fixture("scene.plxn")));
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(restored.output, json, error)) << error << "\n" << restored.output;
    EXPECT_EQ(json.find("output")->asString(), out);

    // An absolute path works too; replacing needs --overwrite.
    const std::string copy = _vault + "/Spot/Spot_2026-03-07_0900.plxn";
    // The output exists from the restore above, which is what makes this one fail with 4 and the
    // next one need --overwrite.
    EXPECT_EQ(run("vault restore " + quoted(copy) + " " + quoted(out)).exitCode, 4);
    EXPECT_EQ(run("vault restore --overwrite " + quoted(copy) + " " + quoted(out)).exitCode, 0);
    EXPECT_EQ(slurp(out), slurp(copy));
    // The vault is left as it was.
    EXPECT_TRUE(fs::exists(_vault + "/Spot/.Spot_2026-03-07_0945.plxn.Ab12Cd"));
}

} // namespace
