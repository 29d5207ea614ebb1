/*
 * Runs `plexa info` on fixture and sample documents and checks its exit status, its text report
 * and its --json report. A test builds a path, passes the command line through runInfo, then
 * searches the output for fragments or parses it with rt::Json and walks the tree. A key that is
 * absent from a JSON object is found as nullptr, which the tests use both to guard further lookups
 * and to check that a part is left out. The tests share no state; those that need files or
 * preferences of their own make a temporary folder and remove it at the end.
 */
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

using InfoRun = plexatest::PlexaRun;

// Only joins the path, without looking whether the file exists.
std::string fixture(const char* name)
{
    return plexatest::sourceFile("tests/data/Document/") + name;
}

// Reads the bytes unchanged. A path that can't be opened gives an empty string, so the
// before-and-after comparison in ExitCodesByFile also holds where there is no file.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// With errors set, the output holds the messages the tests look for on failure. The JSON tests
// leave it false, so that the output parses as one JSON value. The environment is a shell
// assignment such as the one ReadingLeavesThePreferencesAlone builds.
InfoRun runInfo(const std::string& arguments, bool errors = false, const std::string& environment = "")
{
    return plexatest::runPlexa(arguments, errors, environment);
}

} // namespace

// Status 0 means read without problems, 1 read with problems listed, 3 not readable as a project,
// and 2 a wrong command line.
TEST(InfoCommandTest, ExitCodesByFile)
{
    const struct {
        const char* file;
        int exitCode;
    } cases[] = {{"current.plxn", 0},   {"older.plxn", 1},        {"newer.plxn", 3},
                 {"damaged.plxn", 3},   {"doctype.plxn", 3},      {"bad-version.plxn", 3},
                 {"newer-without-display-version.plxn", 3},       {"missing.plxn", 3},
                 {"truncated.plxn", 3},    {"dropped.plxn", 1},      {"scene.plxn", 0}};
    for (const auto& c : cases) {
        // Taken before the run, so that the comparison afterwards covers files that are refused as
        // well as those that are read.
        const std::string before = slurp(fixture(c.file));
        EXPECT_EQ(runInfo("info '" + fixture(c.file) + "'").exitCode, c.exitCode) << c.file;
        EXPECT_EQ(slurp(fixture(c.file)), before) << "the file is never changed: " << c.file;
    }
    // No file at all and an unknown option both count as wrong usage; the second is refused
    // although an operand follows it.
    EXPECT_EQ(runInfo("info").exitCode, 2);
    EXPECT_EQ(runInfo("info --bogus x").exitCode, 2);
}

// Each refusal has to carry the detail a user needs: the line of the damage, the version that is
// too new, or the version text that could not be understood.
TEST(InfoCommandTest, ErrorsNameFileAndLine)
{
    const InfoRun damaged = runInfo("info '" + fixture("damaged.plxn") + "'", true);
    // The colons on both sides pin the line number: 14 or 42 would not match.
    EXPECT_NE(damaged.output.find("damaged.plxn:4: "), std::string::npos) << damaged.output;
    const InfoRun newer = runInfo("info '" + fixture("newer.plxn") + "'", true);
    EXPECT_NE(newer.output.find("9.0"), std::string::npos) << newer.output;
    const InfoRun version = runInfo("info '" + fixture("bad-version.plxn") + "'", true);
    EXPECT_NE(version.output.find("5.x"), std::string::npos) << version.output;
}

TEST(InfoCommandTest, JsonReport)
{
    // Problems in the document do not cut the report short: the status is 1, yet the output must
    // still parse as a whole.
    const InfoRun run = runInfo("info --json '" + fixture("older.plxn") + "'");
    ASSERT_EQ(run.exitCode, 1);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    ASSERT_TRUE(json.isObject());
    ASSERT_NE(json.find("formatVersion"), nullptr);
    EXPECT_EQ(json.find("formatVersion")->asString(), "4.0");
    EXPECT_EQ(json.find("displayVersion")->asString(), "older version");
    EXPECT_EQ(json.find("documentType")->asString(), "composition");
    const rt::Json* settings = json.find("sceneSettings");
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->find("width"), nullptr);
    // The values in sceneSettings are strings holding the file's own text, hence "720" and not a
    // number. The typed values are in documentSettings.
    EXPECT_EQ(settings->find("width")->asString(), "720");
    const rt::Json* problems = json.find("problems");
    ASSERT_NE(problems, nullptr);
    EXPECT_TRUE(problems->isArray());
}

TEST(InfoCommandTest, ReadingLeavesThePreferencesAlone)
{
    // mkdtemp replaces the six X characters in place, so from the next line on pattern holds the
    // real folder's path. It needs a writable buffer, which is why data() of a non-const string is
    // passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "plexa-info-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The space at the end separates the assignment from the command that follows it, and the
    // quotes keep a path with spaces in one piece.
    const std::string environment = "XDG_CONFIG_HOME='" + pattern + "' ";
    // The document's scene takes the host editor's corrections, which the
    // report lists (exit status 1); the preferences stay untouched.
    EXPECT_EQ(runInfo("info '" + fixture("host-corrected.plxn") + "'", false, environment).exitCode, 1);
    // The text of all files below the folder is joined, so the test does not depend on what a
    // preferences file is called. If none was written the string stays empty and the check passes.
    std::string preferences;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pattern))
        if (entry.is_regular_file())
            preferences += slurp(entry.path().string());
    EXPECT_EQ(preferences.find("CompensateAspectRatio"), std::string::npos);
    std::filesystem::remove_all(pattern);
}

TEST(InfoCommandTest, TheSceneIsDescribed)
{
    const InfoRun text = runInfo("info '" + fixture("scene.plxn") + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("10001 QVLayer \"Title\""), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("DE1A9415-BEB3-4E5F-B096-4D1528BEF14A"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Guide:           vertical at 10"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("not read"), std::string::npos) << "the scene is read, not skipped";

    const InfoRun run = runInfo("info --json '" + fixture("scene.plxn") + "'");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    const rt::Json* scene = json.find("scene");
    ASSERT_NE(scene, nullptr) << run.output;
    const rt::Json* nodes = scene->find("nodes");
    ASSERT_NE(nodes, nullptr);
    ASSERT_TRUE(nodes->isArray());
    // The project node comes first, then the file's nodes in order.
    std::vector<std::string> names;
    const rt::Json* layer = nullptr;
    // Collects the names in report order for the comparison below and remembers the layer for the
    // channel search.
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        const rt::Json& node = nodes->at(i);
        names.push_back(node.find("name")->asString());
        if (node.find("name")->asString() == "Title")
            layer = &node;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Project", "Title", "Camera"}));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->find("class")->asString(), "QVLayer");
    // Channels as a tree with ID paths below the node.
    const rt::Json* found = nullptr;
    // A stack of channel lists still to visit, so the tree is searched to any depth without
    // recursion. A channel without children may push nullptr, which the loop skips.
    std::vector<const rt::Json*> pending{layer->find("channels")};
    while (!pending.empty() && !found) {
        const rt::Json* list = pending.back();
        pending.pop_back();
        if (!list || !list->isArray())
            continue;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const rt::Json& channel = list->at(i);
            // The whole path is compared, not just its last ID, because the same number can occur
            // under different parents.
            if (channel.find("id")->asString() == "1/100/101/1")
                found = &channel;
            pending.push_back(channel.find("children"));
        }
    }
    ASSERT_NE(found, nullptr) << run.output;
    EXPECT_EQ(found->find("name")->asString(), "X");
    EXPECT_DOUBLE_EQ(found->find("value")->asNumber(), 12.5);
    EXPECT_FALSE(found->find("animated")->asBool());
    // Only the presence of these two is checked, not their values.
    ASSERT_NE(scene->find("staticHash"), nullptr);
    ASSERT_NE(scene->find("nodeMap"), nullptr);
    EXPECT_TRUE(scene->find("repairedIDs")->isArray());
}

TEST(InfoCommandTest, MasksGroupModesCamerasAndLightsAreDescribed)
{
    const std::string file = fixture("scene-objects.plxn");
    const InfoRun text = runInfo("info '" + file + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // The fragments end where a longer number would differ: the space after 10003 rules out
    // 100030, and the comma after 60 rules out 600.
    for (const char* line : {"mask 10003 ", "masks: on", "group: 3D, not flattened, fixed size 640x480",
                             "camera: framing, angle of view 60,", "light: spot, colour 1 0.5 0.25, intensity 2, "
                                                                   "shadows on"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;

    const InfoRun run = runInfo("info --json '" + file + "'");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    // Without a scene this gives nullptr, so the assertion below reports the output instead of the
    // test following a null pointer.
    const rt::Json* nodes = json.find("scene") ? json.find("scene")->find("nodes") : nullptr;
    ASSERT_NE(nodes, nullptr) << run.output;
    // Finds the first entry with the name in this one list and does not descend into children, so
    // the nodes looked up below have to be at the top level. The return type is spelled out
    // because the two return statements have different types.
    const auto named = [](const rt::Json& list, const std::string& name) -> const rt::Json* {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list.at(i).find("name")->asString() == name)
                return &list.at(i);
        return nullptr;
    };
    const rt::Json* stage = named(*nodes, "Stage");
    ASSERT_NE(stage, nullptr) << run.output;
    const rt::Json* group = stage->find("group");
    ASSERT_NE(group, nullptr) << run.output;
    // The dimension is given twice, as a word for readers and as the number 1 in dimensionType;
    // the two must agree.
    EXPECT_EQ(group->find("dimension")->asString(), "3D");
    EXPECT_DOUBLE_EQ(group->find("dimensionType")->asNumber(), 1);
    EXPECT_FALSE(group->find("flattened")->asBool());
    EXPECT_TRUE(group->find("fixedResolution")->asBool());
    EXPECT_DOUBLE_EQ(group->find("fixedWidth")->asNumber(), 640);
    EXPECT_DOUBLE_EQ(group->find("fixedHeight")->asNumber(), 480);
    EXPECT_EQ(stage->find("camera"), nullptr) << "only cameras carry a camera part";

    const rt::Json* title = named(*nodes, "Title");
    ASSERT_NE(title, nullptr) << run.output;
    EXPECT_TRUE(title->find("masksEnabled")->asBool());
    // The size is asserted before the first mask is read.
    ASSERT_EQ(title->find("masks")->size(), 1u);
    EXPECT_EQ(title->find("masks")->at(0).find("name")->asString(), "Matte");
    EXPECT_EQ(stage->find("masksEnabled"), nullptr) << "no masks, no mask switch";

    const rt::Json* camera = named(*nodes, "Camera");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->find("camera"), nullptr) << run.output;
    EXPECT_EQ(camera->find("camera")->find("type")->asString(), "framing");
    EXPECT_DOUBLE_EQ(camera->find("camera")->find("angleOfView")->asNumber(), 60);
    ASSERT_NE(camera->find("camera")->find("farPlane"), nullptr);

    const rt::Json* sun = named(*nodes, "Sun");
    ASSERT_NE(sun, nullptr);
    const rt::Json* light = sun->find("light");
    ASSERT_NE(light, nullptr) << run.output;
    EXPECT_EQ(light->find("type")->asString(), "spot");
    EXPECT_DOUBLE_EQ(light->find("typeID")->asNumber(), 3);
    const rt::Json* color = light->find("color");
    // All three conditions come before at(1), which needs an array with at least two entries.
    ASSERT_TRUE(color && color->isArray() && color->size() == 3u) << run.output;
    EXPECT_DOUBLE_EQ(color->at(1).asNumber(), 0.5);
    EXPECT_DOUBLE_EQ(light->find("intensity")->asNumber(), 2);
    EXPECT_TRUE(light->find("shadows")->asBool());
}

TEST(InfoCommandTest, DocumentSettingsAreWhatTheDocumentHoldsAfterReading)
{
    // A version 2 file: its legacy and unsnapped values read as other
    // values, which only documentSettings shows.
    const InfoRun run = runInfo("info --json '" + fixture("older-settings.plxn") + "'");
    ASSERT_EQ(run.exitCode, 1) << "an older format is a problem listed";
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    const rt::Json* file = json.find("sceneSettings");
    const rt::Json* held = json.find("documentSettings");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(held, nullptr) << run.output;

    // The file's texts stay as they were.
    EXPECT_EQ(file->find("gamut")->asString(), "3");
    EXPECT_EQ(file->find("workingGamut"), nullptr);
    EXPECT_EQ(file->find("shouldOverrideRNDuration")->asString(), "1");

    // Every setting by its element name, in the order a project writes them.
    const std::vector<std::string> names = {
        "width", "height", "duration", "shouldOverrideRltDuration", "frameRate", "NTSC", "pixelAspectRatio",
        "workingGamut", "viewGamut", "backgroundColor", "audioChannels", "audioBitsPerSample", "audioSampleRate",
        "fieldRenderingMode", "motionBlurSamples", "motionBlurDuration", "sharpScaling", "startTimecode",
        "presetPath", "backgroundMode", "reflectionRecursionLimit", "glyphOSCMode", "animateFlag",
        "parameterColorSpaceID", "savePreviewMovie", "introducesAlpha", "project360Mode"};
    // The vector comparison covers order as well as content, so a setting that is added, dropped
    // or moved has to be changed in this list too.
    EXPECT_EQ(held->keys(), names);

    struct Number {
        const char* name;
        double value;
        const char* file; // the file's text, where it differs
    };
    const Number numbers[] = {
        {"workingGamut", 1, nullptr},          // legacy "gamut" 3
        {"frameRate", 30, "29.97"},             // a rate just below 30 is 30 NTSC
        {"pixelAspectRatio", 0.9, "0.9"},
        {"width", 720, "720"},
        {"audioBitsPerSample", 16, "16"},
        {"parameterColorSpaceID", 2, "3"},      // files before version 4
        {"backgroundMode", 1, nullptr},         // legacy "renderBackground"
        {"viewGamut", -1, nullptr},
    };
    // For frameRate, for example, the document must hold the number 30 while the file's part still
    // shows the text "29.97".
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.name);
        const rt::Json* value = held->find(n.name);
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(value->isNumber());
        EXPECT_DOUBLE_EQ(value->asNumber(), n.value);
        // A nullptr leaves the file's text unchecked, as for workingGamut, which this file does
        // not have under that name.
        if (n.file) {
            EXPECT_EQ(file->find(n.name)->asString(), n.file);
        }
    }
    // The other half of reading 29.97: the rate is held as 30, and this flag keeps the difference
    // between the two.
    EXPECT_TRUE(held->find("NTSC")->asBool());
    EXPECT_TRUE(held->find("NTSC")->isBool());
    EXPECT_TRUE(held->find("shouldOverrideRltDuration")->asBool()) << "read under its other spelling";
    EXPECT_TRUE(held->find("introducesAlpha")->asBool());
    EXPECT_TRUE(held->find("presetPath")->isString());
    const rt::Json* colour = held->find("backgroundColor");
    ASSERT_TRUE(colour && colour->isObject());
    EXPECT_EQ(colour->keys(), (std::vector<std::string>{"red", "green", "blue", "alpha"}));
    EXPECT_DOUBLE_EQ(colour->find("alpha")->asNumber(), 1.0);

    const InfoRun text = runInfo("info '" + fixture("older-settings.plxn") + "'");
    EXPECT_NE(text.output.find("Document settings"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("workingGamut"), std::string::npos) << text.output;
}

TEST(InfoCommandTest, TheBuiltInBehaviourIsApartFromTheOnesAUserAdded)
{
    // Every transform node carries a hidden motion-to-forces behaviour of
    // its own: not one of its behaviours in the listing; --json names it
    // apart. The motion path a user added stays listed.
    const std::string samples = plexatest::sourceFile("samples/");
    // The sample names are appended directly to this path, so it has to end in a slash.
    struct Case {
        const char* sample;
        const char* userBehaviour; // nullptr: none
    };
    for (const Case& c : {Case{"hello/hello.plxn", nullptr}, Case{"behaviours/motion-path.plxn", "Motion Path"}}) {
        SCOPED_TRACE(c.sample);
        const InfoRun text = runInfo("info '" + samples + c.sample + "'");
        ASSERT_EQ(text.exitCode, 0) << text.output;
        EXPECT_EQ(text.output.find("Motion To Forces"), std::string::npos) << text.output;
        // For the sample without a user's behaviour there is no line to look for; the count at the
        // end of the loop must then be zero.
        if (c.userBehaviour) {
            EXPECT_NE(text.output.find(std::string("behaviours: ") + c.userBehaviour), std::string::npos)
                << text.output;
        }

        const InfoRun run = runInfo("info --json '" + samples + c.sample + "'");
        ASSERT_EQ(run.exitCode, 0);
        rt::Json json;
        std::string error;
        ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
        int builtIn = 0, added = 0;
        // Visits the nodes with a stack of lists. Children and masks are both pushed, so
        // behaviours are counted at every level of the tree. A part a node does not have is
        // nullptr, and the loop condition passes over it.
        std::vector<const rt::Json*> pending{json.find("scene")->find("nodes")};
        while (!pending.empty()) {
            const rt::Json* list = pending.back();
            pending.pop_back();
            for (std::size_t i = 0; list && i < list->size(); ++i) {
                const rt::Json& node = list->at(i);
                const rt::Json& behaviors = *node.find("behaviors");
                for (std::size_t b = 0; b < behaviors.size(); ++b) {
                    EXPECT_NE(behaviors.at(b).asString(), "Motion To Forces") << node.find("name")->asString();
                    ++added;
                }
                // The key has to be there on each node visited, masks included, even where its
                // list is empty.
                const rt::Json* hidden = node.find("builtInBehaviors");
                ASSERT_NE(hidden, nullptr) << node.find("name")->asString();
                for (std::size_t b = 0; b < hidden->size(); ++b) {
                    EXPECT_EQ(hidden->at(b).asString(), "Motion To Forces");
                    ++builtIn;
                }
                pending.push_back(node.find("children"));
                pending.push_back(node.find("masks"));
            }
        }
        // A lower bound, since the number of nodes that carry the behaviour depends on the sample.
        EXPECT_GE(builtIn, 2) << "one a transform node";
        // The total is taken over the whole tree, so a user's behaviour listed on two nodes would
        // fail as well.
        EXPECT_EQ(added, c.userBehaviour ? 1 : 0);
    }
}

TEST(InfoCommandTest, DeeplyNestedGroupsAreReadAndClosedOrRefused)
{
    // A chain of groups 200 deep is read, listed and closed (closing visits
    // each group once: walking every group's subtree again from each would
    // never end); one 10,000 deep is refused at the reader's depth limit,
    // and what was read of it is closed as quickly.
    std::string pattern = (std::filesystem::temp_directory_path() / "plexa-info-nested-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string hello = slurp(plexatest::sourceFile("samples/hello/hello.plxn"));
    // The groups are spliced in just before the scene's end tag, so they come after everything the
    // sample already holds there.
    const std::size_t end = hello.find("</scene>");
    ASSERT_NE(end, std::string::npos);
    const struct {
        // 200 stays below the limit of 256 and 10000 is far above it. In the first case the text
        // looked for is the innermost group's name, which is listed only if reading got to the
        // bottom.
        int levels;
        int exitCode;
        const char* said;
    } cases[] = {{200, 1, "\"G199\""}, {10000, 3, "is nested more than 256 levels deep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        std::string groups;
        // Only start tags are written here, so each group lies inside the one before: G0 with ID
        // 30000 is outermost, G199 with ID 30199 the innermost of 200. The loop after it adds as
        // many end tags, which keeps the XML well formed and leaves depth as the reason for a
        // refusal.
        for (int k = 0; k < c.levels; ++k)
            groups += "<layer name=\"G" + std::to_string(k) + "\" id=\"" + std::to_string(30000 + k) + "\">";
        for (int k = 0; k < c.levels; ++k)
            groups += "</layer>";
        const std::string file = pattern + "/nested-" + std::to_string(c.levels) + ".plxn";
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before plexa opens it.
        std::ofstream(file) << hello.substr(0, end) + groups + hello.substr(end);
        // Error output is asked for only in the refused case, where the expected text is a
        // message; the other case looks in the listing.
        const InfoRun run = runInfo("info '" + file + "'", c.exitCode == 3);
        // The output is cut to 2000 characters because a listing of deeply nested groups can be
        // very long.
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output.substr(0, 2000);
    }
    std::filesystem::remove_all(pattern);
}
