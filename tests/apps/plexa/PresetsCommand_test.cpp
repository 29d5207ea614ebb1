/*
 * Runs the plexa program as a child process and checks its presets and new commands from the
 * outside: exit codes, JSON output and the files left behind. The fixture points the XDG data and
 * config homes into the scratch folder, so the state shared between runs is on disk there and one
 * run sees what an earlier one saved. The helpers build on each other: run starts the program,
 * json adds the exit code check and parsing, and sceneSettings asks plexa info what a project file
 * really holds. Within a test the order of calls matters, since later steps rely on presets,
 * defaults and projects made by earlier ones.
 */
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

/// plexa with its own data home (user presets) and config home (the default
/// preset), both in the scratch folder; the built-in presets come from the
/// application bundle beside the program.
class PresetsCommandTest : public plexatest::ScratchFolderTest {
protected:
    PresetsCommandTest() : ScratchFolderTest("plexa-presets") {}

    plexatest::PlexaRun run(const std::string& arguments, bool errors = false)
    {
        // The assignments end in a space so that they can stand directly before a command.
        // LANGUAGE is emptied and LANG set to C so that messages and names don't follow the locale
        // of the machine running the tests.
        return plexatest::runPlexa(arguments, errors,
                                   "XDG_DATA_HOME=" + quoted(_folder + "/data") + " XDG_DATA_DIRS=" +
                                       quoted(_folder + "/shared") + " XDG_CONFIG_HOME=" +
                                       quoted(_folder + "/config") + " LANGUAGE= LANG=C ");
    }
    rt::Json json(const std::string& arguments, int exitCode = 0)
    {
        // Both checks are EXPECT and not ASSERT, because ASSERT needs a function returning void.
        // After a failure the caller still gets whatever parsing left in the result and goes on
        // with it.
        const plexatest::PlexaRun result = run(arguments);
        EXPECT_EQ(result.exitCode, exitCode) << arguments << "\n" << result.output;
        rt::Json out;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(result.output, out, error)) << arguments << ": " << error << "\n" << result.output;
        return out;
    }
    /// The listed preset called name, or null.
    static const rt::Json* listed(const rt::Json& list, const std::string& name)
    {
        // The pointer returned points into list, so list must be kept in a variable for as long as
        // the preset is read. Calling this on a temporary would leave it dangling.
        const rt::Json* presets = list.find("presets");
        if (!presets)
            return nullptr;
        for (std::size_t i = 0; i < presets->size(); ++i)
            if (presets->at(i).find("name")->asString() == name)
                return &presets->at(i);
        return nullptr;
    }
    std::string userFolder() const { return _folder + "/data/plexa/Presets/Project"; }
    /// The scene settings plexa info reports for a project.
    rt::Json sceneSettings(const std::string& project)
    {
        // plexa info must exit 0 here, so a project with missing media would fail at this point.
        // The settings are returned by value because info ends with this function.
        const rt::Json info = json("info --json " + quoted(project));
        const rt::Json* settings = info.find("sceneSettings");
        return settings ? *settings : rt::Json();
    }
    static std::string text(const rt::Json& object, const char* key)
    {
        // A missing key becomes a text that no expectation uses, so the test fails with a readable
        // message where a dereference would have crashed it.
        const rt::Json* value = object.find(key);
        return value ? value->asString() : std::string("(absent)");
    }
};

} // namespace

TEST_F(PresetsCommandTest, ListsTheBuiltInPresetsOfTheApplication)
{
    const rt::Json list = json("presets list --json");
    EXPECT_EQ(list.find("userFolder")->asString(), userFolder());
    const std::string builtIn = list.find("builtInFolder")->asString();
    EXPECT_NE(builtIn.find("Plexa.bundle/Resources/en.lproj/Presets/Project"), std::string::npos) << builtIn;
    // No default has been set in this test's own config home, and the listing shows that as null
    // and not as an absent key.
    EXPECT_TRUE(list.find("default")->isNull());

    struct Case {
        const char* name;
        double width, height, rate, projection;
    };
    // The numbers are compared exactly, so the listing has to give 23.98 as written here and not
    // 24000/1001, which is 23.976. The last column is 1 only for the 360 preset.
    const Case cases[] = {
        {"HD 1080p 23.98", 1920, 1080, 23.98, 0}, {"HD 1080p 25", 1920, 1080, 25, 0},
        {"HD 1080p 29.97", 1920, 1080, 29.97, 0}, {"HD 720p 29.97", 1280, 720, 29.97, 0},
        {"UHD 4K 25", 3840, 2160, 25, 0},         {"Square 1080 29.97", 1080, 1080, 29.97, 0},
        {"Vertical 1080x1920 29.97", 1080, 1920, 29.97, 0}, {"360 Video 4K 29.97", 3840, 1920, 29.97, 1},
    };
    for (const Case& c : cases) {
        const rt::Json* preset = listed(list, c.name);
        // The lines after this dereference the preset, so a missing one has to end the test here.
        ASSERT_NE(preset, nullptr) << c.name;
        EXPECT_EQ(preset->find("width")->asNumber(), c.width) << c.name;
        EXPECT_EQ(preset->find("height")->asNumber(), c.height) << c.name;
        EXPECT_EQ(preset->find("frameRate")->asNumber(), c.rate) << c.name;
        EXPECT_EQ(preset->find("projection360")->asNumber(), c.projection) << c.name;
        EXPECT_TRUE(preset->find("builtIn")->asBool()) << c.name;
        EXPECT_FALSE(preset->find("writable")->asBool()) << c.name;
        EXPECT_EQ(preset->find("tag")->asString().size(), 36u) << c.name;
    }
    // Sorted by frame area.
    const rt::Json* presets = list.find("presets");
    // Each preset is compared with the one before it. Equal areas may stand in any order: 1920 x
    // 1080 and 1080 x 1920 are both 2073600, while 1280 x 720, 921600, has to come before 1080 x
    // 1080, 1166400.
    for (std::size_t i = 1; i < presets->size(); ++i)
        EXPECT_LE(presets->at(i - 1).find("width")->asNumber() * presets->at(i - 1).find("height")->asNumber(),
                  presets->at(i).find("width")->asNumber() * presets->at(i).find("height")->asNumber());
    EXPECT_TRUE(listed(list, "HD 1080p 29.97")->find("regionalDefault")->asBool());

    // With no subcommand, presets prints the list as text.
    const plexatest::PlexaRun textList = run("presets");
    EXPECT_EQ(textList.exitCode, 0);
    EXPECT_NE(textList.output.find("HD 720p 25"), std::string::npos);
}

TEST_F(PresetsCommandTest, CreateDuplicateRenameAndDeleteUserPresets)
{
    const rt::Json created =
        json("presets create 'Client Spot' --width 1440 --height 1080 --rate 25 --pixel-aspect 1.3333333 "
             "--fields upper --description 'For the client' --json");
    const rt::Json* preset = created.find("preset");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(text(*preset, "path"), userFolder() + "/Client Spot.preset");
    // The option's word upper comes back as the number 1.
    EXPECT_EQ(preset->find("fieldRenderingMode")->asNumber(), 1);
    EXPECT_EQ(text(*preset, "description"), "For the client");
    EXPECT_TRUE(fs::exists(userFolder() + "/Client Spot.preset"));
    // The order of directory entries is unspecified, so looking at the first one works as a check
    // because the folder should hold a single file. The count after the refusals below confirms
    // that.
    EXPECT_EQ(fs::directory_iterator(userFolder())->path().filename(), "Client Spot.preset")
        << "the untitled file it started as is gone";

    struct Refusal {
        const char* arguments;
        int exitCode;
    };
    // Exit code 4 is for a name already taken, by a user or a built-in preset, and for changing a
    // built-in one. Exit code 2 is for arguments that can't be used: a name that is blank or has a
    // slash, a missing or impossible number, an unknown preset or subcommand.
    const Refusal refusals[] = {
        {"presets create 'Client Spot' --width 10 --height 10 --rate 25", 4},
        {"presets create 'HD 1080p 25' --width 10 --height 10 --rate 25", 4},
        {"presets create 'a/b' --width 10 --height 10 --rate 25", 2},
        {"presets create '  ' --width 10 --height 10 --rate 25", 2},
        {"presets create X --width 10 --height 10", 2},
        {"presets create X --width 0 --height 10 --rate 25", 2},
        {"presets create X --width 10 --height 10 --rate nan", 2},
        {"presets rename 'Client Spot' ''", 2},
        {"presets rename 'Client Spot' 'x/y'", 2},
        {"presets rename 'Client Spot' 'HD 1080p 29.97'", 4},
        {"presets delete 'HD 1080p 25'", 4},
        {"presets duplicate 'No Such Preset'", 2},
        {"presets frobnicate", 2},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(run(r.arguments).exitCode, r.exitCode) << r.arguments;
    // A default-constructed iterator is the end of any directory, so the distance is the number of
    // entries. The one left is Client Spot.
    EXPECT_EQ(std::distance(fs::directory_iterator(userFolder()), fs::directory_iterator()), 1)
        << "refusals leave the folder as it was";

    // Duplicating is how a built-in preset becomes an editable one: the copy gets " copy" after
    // its name and is no longer marked built in.
    const rt::Json copy = json("presets duplicate 'HD 1080p 25' --json");
    EXPECT_EQ(text(*copy.find("preset"), "name"), "HD 1080p 25 copy");
    EXPECT_FALSE(copy.find("preset")->find("builtIn")->asBool());
    // Spaces around the new name are trimmed before it becomes a file name, so '  Our 25  ' gives
    // Our 25.preset. The rename moves the file, which is why the old path must be gone.
    const rt::Json renamed = json("presets rename 'HD 1080p 25 copy' '  Our 25  ' --json");
    EXPECT_EQ(text(*renamed.find("preset"), "path"), userFolder() + "/Our 25.preset");
    EXPECT_FALSE(fs::exists(userFolder() + "/HD 1080p 25 copy.preset"));

    EXPECT_EQ(run("presets delete 'Our 25'").exitCode, 0);
    EXPECT_FALSE(fs::exists(userFolder() + "/Our 25.preset"));
    const rt::Json list = json("presets list --json");
    EXPECT_EQ(listed(list, "Our 25"), nullptr);
    ASSERT_NE(listed(list, "Client Spot"), nullptr);
    EXPECT_FALSE(listed(list, "Client Spot")->find("builtIn")->asBool());
    EXPECT_TRUE(listed(list, "HD 1080p 25")->find("builtIn")->asBool()) << "the built-in stays";
}

TEST_F(PresetsCommandTest, NewWritesAProjectWithThePresetsSettings)
{
    const std::string plain = _folder + "/plain.plxn";
    const rt::Json made = json("new --json " + quoted(plain));
    EXPECT_EQ(text(made, "preset"), "HD 1080p 29.97") << "no default: the regional default";
    rt::Json settings = sceneSettings(plain);
    // A project stores 29.97 as two settings: the rounded rate 30 and the NTSC flag, and 30 x
    // 1000/1001 is 29.97. The values are strings in the report, hence the quotes.
    EXPECT_EQ(text(settings, "width"), "1920");
    EXPECT_EQ(text(settings, "height"), "1080");
    EXPECT_EQ(text(settings, "frameRate"), "30");
    EXPECT_EQ(text(settings, "NTSC"), "1");

    // The default preset, kept for the next run.
    EXPECT_EQ(run("presets default 'UHD 4K 25'").exitCode, 0);
    EXPECT_EQ(text(json("presets list --json"), "default"), "UHD 4K 25");
    const std::string fromDefault = _folder + "/default.plxn";
    EXPECT_EQ(run("new " + quoted(fromDefault)).exitCode, 0);
    settings = sceneSettings(fromDefault);
    EXPECT_EQ(text(settings, "width"), "3840");
    EXPECT_EQ(text(settings, "frameRate"), "25");
    EXPECT_NE(text(settings, "presetPath").find("UHD 4K 25.preset"), std::string::npos);

    const std::string vr = _folder + "/vr.plxn";
    const rt::Json made360 = json("new --json --preset '360 Video 4K 29.97' " + quoted(vr));
    EXPECT_EQ(made360.find("projection360")->asNumber(), 1);
    settings = sceneSettings(vr);
    EXPECT_EQ(text(settings, "width"), "3840");
    EXPECT_EQ(text(settings, "height"), "1920");
    EXPECT_EQ(text(settings, "project360Mode"), "1");

    // The file from the step before has to exist for this to be a refusal. The replacement below
    // then shows in the width, which goes from 3840 to 1280.
    EXPECT_EQ(run("new " + quoted(vr)).exitCode, 4) << "never overwritten without --overwrite";
    EXPECT_EQ(run("new --overwrite --preset 'HD 720p 25' " + quoted(vr)).exitCode, 0);
    EXPECT_EQ(text(sceneSettings(vr), "width"), "1280");
    EXPECT_EQ(run("new --preset 'No Such Preset' " + quoted(_folder + "/none.plxn")).exitCode, 2);
    EXPECT_FALSE(fs::exists(_folder + "/none.plxn"));
    EXPECT_EQ(run("new").exitCode, 2);

    // A default preset that cannot make a project is refused.
    fs::create_directories(userFolder());
    // The preset is first created properly so that its name is known, and only then is its file
    // spoiled. That separates exit code 3, a preset that can't be read, from exit code 2 for a
    // name that doesn't exist.
    plexatest::PlexaRun broken = run("presets create Broken --width 10 --height 10 --rate 25");
    ASSERT_EQ(broken.exitCode, 0);
    {
        // The file must be closed before plexa starts, because until then the text may still be in
        // this process's buffer.
        std::FILE* file = std::fopen((userFolder() + "/Broken.preset").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not a property list", file);
        std::fclose(file);
    }
    EXPECT_EQ(run("new --preset Broken " + quoted(_folder + "/broken.plxn")).exitCode, 3);
    EXPECT_FALSE(fs::exists(_folder + "/broken.plxn"));

    EXPECT_EQ(run("presets default --clear").exitCode, 0);
    // Broken.preset is still in the user folder, so this also shows that one unreadable preset
    // doesn't make the listing fail.
    EXPECT_TRUE(json("presets list --json").find("default")->isNull());
}
