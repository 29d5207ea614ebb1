/*
 * Checks where the program looks for its data, settings, caches, videos and temporary files, and
 * which folders it refuses to use. The fixture points HOME at a folder of its own and clears the
 * XDG variables; each test then sets the variables or writes the files it needs and asks again.
 * The answers follow the environment and files as they are at the time of the call, so a change
 * made in mid-test shows in the next lookup. The later tests deal with permissions and ownership,
 * because the temporary folder has to be private to the user.
 */
#include <runtime/FileSystem.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>

#include "platform/runtime/fixtures/ScopedEnvironment.h"
#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using rt::Locations;
using rt::test::ScopedEnvironment;
using rt::test::TempFolder;

// A fake home with every XDG variable cleared, so the defaults show.
class LocationsTest : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture, so no test sees another's folders. Without the
    // unset calls, the XDG settings of whoever runs the tests would replace the defaults being
    // checked.
    void SetUp() override
    {
        home = temp.mkdir("home");
        env.set("HOME", home);
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"})
            env.unset(name);
    }

    TempFolder temp;
    ScopedEnvironment env;
    std::string home;
};

TEST_F(LocationsTest, defaultsUnderHome)
{
    EXPECT_EQ(Locations::homeFolder(), home);
    EXPECT_EQ(Locations::dataHome(), home + "/.local/share");
    EXPECT_EQ(Locations::configHome(), home + "/.config");
    EXPECT_EQ(Locations::cacheHome(), home + "/.cache");
    EXPECT_EQ(Locations::dataDirs(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(Locations::applicationSupportFolder(), home + "/.local/share/plexa");
    EXPECT_EQ(Locations::applicationSupportFolder("Presets"), home + "/.local/share/plexa/Presets");
    EXPECT_EQ(Locations::preferencesFolder(), home + "/.config/plexa");
    EXPECT_EQ(Locations::cachesFolder("Optical Flow"), home + "/.cache/plexa/Optical Flow");
    EXPECT_EQ(Locations::videosFolder(), home + "/Videos");
    EXPECT_FALSE(rt::FileSystem::exists(home + "/.local")) << "looking a folder up creates nothing";
}

TEST_F(LocationsTest, xdgVariablesOverrideAndRelativeOnesAreIgnored)
{
    env.set("XDG_DATA_HOME", temp / "data");
    env.set("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
    env.set("XDG_CACHE_HOME", temp / "cache");
    // The list splits into a relative entry, d1, an empty entry and d2. Only the two absolute ones
    // are kept, in their order.
    env.set("XDG_DATA_DIRS", "relative:" + temp / "d1" + "::" + temp / "d2");
    EXPECT_EQ(Locations::dataHome(), temp / "data");
    EXPECT_EQ(Locations::configHome(), home + "/.config");
    EXPECT_EQ(Locations::cachesFolder(), temp / "cache/plexa");
    EXPECT_EQ(Locations::dataDirs(), (std::vector<std::string>{temp / "d1", temp / "d2"}));
}

TEST_F(LocationsTest, sharedContentIsTheFirstExistingOne)
{
    env.set("XDG_DATA_DIRS", temp / "d1" + ":" + temp / "d2" + ":" + temp / "d3");
    EXPECT_EQ(Locations::sharedContentFolder(), "");
    temp.mkdir("d3/plexa/content");
    // The first entry now has the right name but is a plain file, so the search has to pass over
    // it and go on to d3.
    temp.write("d1/plexa/content", "a file, not a folder");
    EXPECT_EQ(Locations::sharedContentFolder(), temp / "d3/plexa/content");
    // Once d2 has the folder too it wins over d3, because the order of the list decides and not
    // which folder was made first.
    temp.mkdir("d2/plexa/content");
    EXPECT_EQ(Locations::sharedContentFolder(), temp / "d2/plexa/content");
}

TEST_F(LocationsTest, videosFolderFromUserDirs)
{
    struct Case {
        const char* file;
        std::string expected;
    };
    // $HOME is replaced only as a whole word at the start of a quoted value, so $HOMEWORK is not
    // taken for it. Of two assignments the later one wins, and an escaped quote becomes a plain
    // one.
    const Case cases[] = {
        {"XDG_VIDEOS_DIR=\"$HOME/Films\"\n", home + "/Films"},
        {"# written by hand\n  XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR = \"$HOME/My Movies\"\n",
         home + "/My Movies"},
        {"XDG_VIDEOS_DIR=\"/srv/media/videos\"\n", "/srv/media/videos"},
        {"XDG_VIDEOS_DIR=\"$HOME/a\"\nXDG_VIDEOS_DIR=\"$HOME/b\"\n", home + "/b"},
        {"XDG_VIDEOS_DIR=\"$HOME/Say \\\"Hi\\\"\"\n", home + "/Say \"Hi\""},
        {"XDG_VIDEOS_DIR=\"$HOME\"\n", home},
        // Forms that would need a shell: ignored, the default applies.
        {"XDG_VIDEOS_DIR=\"$USER/Videos\"\n", home + "/Videos"},
        {"XDG_VIDEOS_DIR=\"$HOME/$(rm -rf x)\"\n", home + "/Videos"},
        {"XDG_VIDEOS_DIR=\"$HOMEWORK/v\"\n", home + "/Videos"},
        {"XDG_VIDEOS_DIR=\"Videos\"\n", home + "/Videos"},
        {"XDG_VIDEOS_DIR=$HOME/Unquoted\n", home + "/Videos"},
        {"XDG_VIDEOS_DIR=\"$HOME/unterminated\n", home + "/Videos"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so this also requires that every lookup reads it
        // again instead of remembering an earlier answer.
        temp.write("home/.config/user-dirs.dirs", c.file);
        EXPECT_EQ(Locations::videosFolder(), c.expected) << c.file;
    }
    // The file is looked for in XDG_CONFIG_HOME.
    env.set("XDG_CONFIG_HOME", temp / "cfg");
    // The old file is still in the default place and its last content yields the default folder,
    // so "FromCfg" can come only from the new place.
    temp.write("cfg/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/FromCfg\"\n");
    EXPECT_EQ(Locations::videosFolder(), home + "/FromCfg");
}

TEST_F(LocationsTest, temporaryFolderInTheRuntimeFolder)
{
    // The folder is set to 0700 below because one open to others would not be used. chmod sets the
    // exact mode, whatever the umask is.
    const std::string runtime = temp.mkdir("run");
    ::chmod(runtime.c_str(), 0700);
    env.set("XDG_RUNTIME_DIR", runtime);
    const std::string folder = Locations::temporaryFolder();
    EXPECT_EQ(folder, runtime + "/plexa");
    struct stat st {};
    // lstat does not follow links, so a symbolic link in this place would not pass as a folder.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 077 covers all permission bits of group and others. A mode of 0700 leaves 0, while
    // 0755 would leave 055.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(Locations::temporaryFolder(), folder) << "a second call reuses it";
}

// Each refused folder has one thing wrong with it, so the reason given can be matched exactly.
TEST_F(LocationsTest, ensurePrivateFolderRefusesUnsafeFolders)
{
    std::string reason;
    const std::string fresh = temp / "fresh";
    // The folder does not exist yet, so this call has to create it. It also serves as the good
    // target for the link below.
    EXPECT_TRUE(Locations::ensurePrivateFolder(fresh, reason)) << reason;

    const std::string open = temp.mkdir("open");
    ::chmod(open.c_str(), 0755);
    EXPECT_FALSE(Locations::ensurePrivateFolder(open, reason));
    EXPECT_EQ(reason, "open to group or others");

    const std::string link = temp / "link";
    // The target has just been accepted, so the refusal can only be due to the link itself.
    ASSERT_EQ(::symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_FALSE(Locations::ensurePrivateFolder(link, reason)) << "a link is refused even to a good folder";
    EXPECT_EQ(reason, "not a folder (or a symbolic link)");

    const std::string file = temp.write("file", "x");
    EXPECT_FALSE(Locations::ensurePrivateFolder(file, reason));
    EXPECT_EQ(reason, "not a folder (or a symbolic link)");

    // Giving a folder to another user needs root, so this part is skipped for ordinary users. The
    // mode is 0700, which leaves the owner as the only reason to refuse.
    if (::geteuid() == 0) {
        const std::string foreign = temp.mkdir("foreign");
        ::chmod(foreign.c_str(), 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(Locations::ensurePrivateFolder(foreign, reason));
        EXPECT_EQ(reason, "owned by another user");
    }
}

TEST_F(LocationsTest, unsafeRuntimeFolderIsNotUsed)
{
    // A runtime folder open to others is not the session's: the plexa folder
    // must not be made inside it.
    const std::string runtime = temp.mkdir("run");
    ::chmod(runtime.c_str(), 0777);
    env.set("XDG_RUNTIME_DIR", runtime);
    // The fallback is the real per-user folder in /tmp: remove it afterwards
    // only when this test made it.
    const std::string fallback = "/tmp/plexa-" + std::to_string(::geteuid());
    // Has to be read before temporaryFolder is called, since that call may create the folder. The
    // clean-up uses rmdir, which removes only an empty folder, so files of a running session are
    // not lost.
    const bool existed = rt::FileSystem::exists(fallback);
    rt::LogCapture log;
    const std::string folder = Locations::temporaryFolder();
    // Checks the refused place as well as the answer: falling back is not enough if something was
    // already made in the open folder.
    EXPECT_FALSE(rt::FileSystem::exists(runtime + "/plexa"));
    EXPECT_EQ(folder, fallback);
    if (!existed)
        ::rmdir(fallback.c_str());
}

} // namespace
