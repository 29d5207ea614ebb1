// plexa edit: timing edits of objects written to a new project, the timing
// `plexa info --json` reports, a project written before the retime-frame
// channel had a class of its own, and links switched on or off after each
// edit as in the window.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace editcommandtest {

using plexatest::contents;
using plexatest::runPlexa;

std::string sourceFile(const std::string& name)
{
    // The qualified name is needed here: a plain sourceFile(name) would find this function again
    // and recurse without end.
    return plexatest::sourceFile(name);
}

/// The "timing" numbers `field` of the first object that has a timing in a
/// JSON report; NaN when there is none.
double timing(const std::string& json, const char* field)
{
    // [^}]* keeps the match inside the braces of one timing object, and the quote before the field
    // name stops "duration" from matching the end of a longer key. A timing object that lacks the
    // field as a number is passed over, so the value can then come from a later object. The field
    // goes into the pattern unescaped, so it must hold no regex characters.
    const std::regex pattern(std::string("\"timing\": \\{[^}]*\"") + field + "\": (-?[0-9.eE+-]+)");
    std::smatch match;
    // NaN equals nothing, not even itself, so a comparison in a test fails when the report lacks
    // the field instead of passing on some default number.
    return std::regex_search(json, match, pattern) ? std::stod(match[1]) : std::nan("");
}

class EditCommandTest : public plexatest::ScratchFolderTest {
protected:
    EditCommandTest() : ScratchFolderTest("plexa-edit") {}
    // Initialised after the base class constructor has run, and anew for each test, as gtest
    // builds a fresh fixture object every time.
    const std::string movie = sourceFile("samples/media/movie-24in30.plxn");
};

TEST_F(EditCommandTest, HalfSpeedDoublesTheDurationAndShowsEachFrameTwice)
{
    const std::string out = _folder + "/slow.plxn";
    const plexatest::PlexaRun before = runPlexa("info --json " + quoted(movie));
    ASSERT_EQ(before.exitCode, 0);
    const double duration = timing(before.output, "duration");
    // Stops the test when the duration is missing, since NaN is not greater than 20, as well as
    // when the layer is too short for the frames compared below.
    ASSERT_GT(duration, 20.0) << before.output;
    EXPECT_EQ(timing(before.output, "speed"), 1.0);

    const plexatest::PlexaRun edit = runPlexa("edit " + quoted(movie) + " --speed count24.mov=0.5 -o " + quoted(out));
    ASSERT_EQ(edit.exitCode, 0) << edit.output;
    const plexatest::PlexaRun after = runPlexa("info --json " + quoted(out));
    ASSERT_EQ(after.exitCode, 0);
    // Doubling a double is exact, as is 0.5 below, so no tolerance is given. The text of the
    // report must read back to precisely these values.
    EXPECT_EQ(timing(after.output, "duration"), 2 * duration) << after.output;
    EXPECT_EQ(timing(after.output, "speed"), 0.5);

    // Scene frame 2n of the slowed layer shows what frame n showed.
    for (int n : {6, 10}) {
        // For n = 6, frame 6 of the source project is compared with frame 12 of the slowed one,
        // and for n = 10, frame 10 with frame 20. Both go through the processor renderer, so a
        // difference between renderers cannot show up as a timing error.
        const std::string a = _folder + "/a" + std::to_string(n) + ".png";
        const std::string b = _folder + "/b" + std::to_string(n) + ".png";
        ASSERT_EQ(runPlexa("render " + quoted(movie) + " -o " + quoted(a) + " --frames " + std::to_string(n) +
                           " --cpu")
                      .exitCode,
                  0);
        ASSERT_EQ(runPlexa("render " + quoted(out) + " -o " + quoted(b) + " --frames " + std::to_string(2 * n) +
                           " --cpu")
                      .exitCode,
                  0);
        // This compares the bytes of the two PNG files, not decoded pixels, so the encoder must
        // also write the same picture the same way twice.
        EXPECT_EQ(contents(a), contents(b)) << n;
    }
}

TEST_F(EditCommandTest, EachOptionAndItsRefusals)
{
    const std::string out = _folder + "/edited.plxn";
    // All four edits go into one command, which shows that they combine. This run also creates the
    // output file that the refusals below rely on.
    const plexatest::PlexaRun edit =
        runPlexa("edit " + quoted(movie) +
                 " --end-condition count24.mov=loop --loop-duration count24.mov=12 --reverse count24.mov"
                 " --duration count24.mov=40 -o " + quoted(out) + " --json");
    ASSERT_EQ(edit.exitCode, 0) << edit.output;
    EXPECT_NE(edit.output.find("\"reversed\": true"), std::string::npos) << edit.output;
    EXPECT_NE(edit.output.find("\"endCondition\": \"loop\""), std::string::npos) << edit.output;
    // The loop duration of 12 given in the same command does not replace the object's own
    // duration: the report still says 40.
    EXPECT_EQ(timing(edit.output, "duration"), 40.0) << edit.output;

    struct Refusal {
        const char* arguments;
        int exitCode;
    };
    // Each argument string ends in "-o " because the loop appends the quoted output path. Code 2
    // stands for arguments that cannot be used, and code 4 for an output that is already there.
    const Refusal refusals[] = {
        {" --speed Nobody=2 -o ", 2},
        {" --speed count24.mov=fast -o ", 2},
        {" --duration count24.mov=-3 -o ", 2},
        {" --remap count24.mov=maybe -o ", 2},
        {" --end-condition count24.mov=forever -o ", 2},
        {" --speed count24.mov -o ", 2},
        {" --speed count24.mov=2 -o ", 4}, // the output exists
    };
    // Taken after the successful edit and before any refusal, so a refused command that touched
    // the file would show up as a difference.
    const std::string before = contents(out);
    const std::string never = _folder + "/never.plxn";
    for (const Refusal& r : refusals) {
        // Only the row expecting 4 aims at the existing file. The others aim at a path that does
        // not exist, so their code 2 comes from the arguments alone and any file written there
        // would be noticed.
        const std::string target = r.exitCode == 4 ? out : never;
        EXPECT_EQ(runPlexa("edit " + quoted(movie) + r.arguments + quoted(target)).exitCode, r.exitCode)
            << r.arguments;
        EXPECT_EQ(contents(out), before) << r.arguments << ": nothing written";
        EXPECT_FALSE(std::filesystem::exists(never)) << r.arguments << ": nothing written";
    }
    // The output exists and --overwrite is not given, yet the code is 2 and not 4: having no edit
    // to make is reported ahead of the existing file.
    EXPECT_EQ(runPlexa("edit " + quoted(movie) + " -o " + quoted(out)).exitCode, 2) << "nothing to change";
    // With --overwrite the same path is accepted. This replaces the file, so it has to come after
    // the last comparison with its earlier contents.
    EXPECT_EQ(runPlexa("edit " + quoted(movie) + " --remap count24.mov=on -o " + quoted(out) + " --overwrite").exitCode,
              0);
}

TEST_F(EditCommandTest, AProjectFromBeforeTheRetimeFrameClassKeepsItsFrames)
{
    // Written when channel 304 was a plain double channel (see the README
    // beside it).
    const std::string legacy = sourceFile("tests/data/Talvex/Retiming/legacy-retime-frame.plxn");
    const std::string out = _folder + "/converted.plxn";
    ASSERT_EQ(runPlexa("convert " + quoted(legacy) + " " + quoted(out)).exitCode, 0);
    // Kept in a named string because the smatch objects below hold iterators into it, and a
    // temporary would leave them dangling.
    const std::string written = contents(out);
    std::smatch factory;
    // The factory's id is captured instead of being fixed here, so the test depends only on the
    // uuid and on the channel pointing to whatever id the file gives it.
    ASSERT_TRUE(std::regex_search(written, factory,
                                  std::regex("<factory id=\"([0-9]+)\" uuid=\"84CC00C6-EA28-4537-995C-8D5ECBE22A98\"")))
        << "the retime-frame factory is named";
    std::smatch frame;
    ASSERT_TRUE(std::regex_search(written, frame, std::regex("<parameter name=\"Frame\" id=\"304\" flags=\"([0-9]+)\" "
                                                            "factoryID=\"([0-9]+)\"")));
    EXPECT_EQ(frame[2].str(), factory[1].str());
    // The flags are written in decimal and only the bit 0x100 (256) is tested. Flags of 272, which
    // is 256 + 16, would pass, and 16 alone would fail.
    EXPECT_EQ(std::stoull(frame[1].str()) & 0x100u, 0x100u) << "parameter behaviours stay off it";
    EXPECT_NE(written.find("<keypoint time=\"614400 307200 1 0\" value=\"61\""), std::string::npos)
        << "the retime curve is kept";
    // Converting leaves the timing alone, so the same frame number is rendered from both projects,
    // with no factor as in the half-speed test.
    for (int n : {0, 17}) {
        const std::string a = _folder + "/old" + std::to_string(n) + ".png";
        const std::string b = _folder + "/new" + std::to_string(n) + ".png";
        ASSERT_EQ(runPlexa("render " + quoted(legacy) + " -o " + quoted(a) + " --frames " + std::to_string(n) +
                           " --cpu")
                      .exitCode,
                  0);
        ASSERT_EQ(runPlexa("render " + quoted(out) + " -o " + quoted(b) + " --frames " + std::to_string(n) + " --cpu")
                      .exitCode,
                  0);
        EXPECT_EQ(contents(a), contents(b)) << n;
    }
}

TEST_F(EditCommandTest, DuplicateAndDeleteWorkLikeCopyPasteAndDelete)
{
    const std::string hello = sourceFile("samples/hello/hello.plxn");
    const std::string twice = _folder + "/twice.plxn";
    const plexatest::PlexaRun duplicate =
        runPlexa("edit " + quoted(hello) + " --duplicate Title -o " + quoted(twice) + " --json");
    ASSERT_EQ(duplicate.exitCode, 0) << duplicate.output;
    EXPECT_NE(duplicate.output.find("\"removed\": []"), std::string::npos) << duplicate.output;
    EXPECT_NE(duplicate.output.find("\"name\": \"Title copy\""), std::string::npos) << duplicate.output;
    const plexatest::PlexaRun info = runPlexa("info " + quoted(twice));
    ASSERT_EQ(info.exitCode, 0);
    // The closing quote is part of the search text, so this cannot land on the row of "Title
    // copy".
    const std::size_t title = info.output.find("QVLayer \"Title\"");
    const std::size_t copy = info.output.find("QVLayer \"Title copy\"");
    ASSERT_NE(copy, std::string::npos) << info.output;
    // A missing original fails here too, since npos is the largest size_t value and so is never
    // less than the copy's position.
    EXPECT_LT(title, copy) << "the copy follows its original";
    EXPECT_EQ(info.output.find("QVLayer \"Group\""), std::string::npos) << "no second layer for the media";
    EXPECT_NE(info.output.find("Problems:        none"), std::string::npos) << info.output;

    // Deleting the copy gives the original's nodes back; the input stays.
    const std::string once = _folder + "/once.plxn";
    // The copy's name contains a space, so it is quoted inside the command line to stay one
    // argument.
    const plexatest::PlexaRun del =
        runPlexa("edit " + quoted(twice) + " --delete \"Title copy\" -o " + quoted(once) + " --json");
    ASSERT_EQ(del.exitCode, 0) << del.output;
    EXPECT_NE(del.output.find("\"removed\": [{\"id\": "), std::string::npos) << del.output;
    EXPECT_EQ(runPlexa("info " + quoted(once)).output.find("Title copy"), std::string::npos);
    // The delete was written to another file, so the project it was read from must still hold the
    // copy.
    EXPECT_NE(runPlexa("info " + quoted(twice)).output.find("Title copy"), std::string::npos);

    // Refusals: an existing OUT without --overwrite, an unknown object,
    // mixing with timing edits.
    EXPECT_EQ(runPlexa("edit " + quoted(hello) + " --duplicate Title -o " + quoted(twice)).exitCode, 4);
    EXPECT_EQ(runPlexa("edit " + quoted(hello) + " --delete Nothing -o " + quoted(_folder + "/x.plxn")).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(_folder + "/x.plxn"));
    // Both edits name an object that exists, so the refusal is for the combination of a list edit
    // with a timing edit.
    EXPECT_EQ(runPlexa("edit " + quoted(hello) + " --delete Title --reverse Title -o " + quoted(_folder + "/y.plxn"))
                  .exitCode,
              2);
    EXPECT_EQ(runPlexa("edit " + quoted(hello) + " --delete").exitCode, 2);
}

TEST_F(EditCommandTest, TheListEditsRenameSetMoveAndRefuseAsTheListDoes)
{
    const std::string hello = sourceFile("samples/hello/hello.plxn");
    const std::string out = _folder + "/list.plxn";
    // The edits take effect in the order given: the move's entry in the report already carries the
    // name Logo from the rename before it. Objects can be given by id or by name, and --solo Title
    // is reported under id 10001.
    const plexatest::PlexaRun edit = runPlexa("edit " + quoted(hello) +
                                              " --rename 10003=Logo --move 10003 --before 10001 --set 10009.enable=0"
                                              " --blend 10010=Multiply --solo Title -o " +
                                              quoted(out) + " --json");
    ASSERT_EQ(edit.exitCode, 0) << edit.output;
    for (const char* change : {"{\"edit\": \"rename\", \"id\": 10003, \"name\": \"Logo\", \"value\": \"Logo\"}",
                               "{\"edit\": \"move\", \"id\": 10003, \"name\": \"Logo\", \"value\": \"before 10001\"}",
                               "{\"edit\": \"enable\", \"id\": 10009", "{\"edit\": \"blend\", \"id\": 10010",
                               "{\"edit\": \"solo\", \"id\": 10001"})
        EXPECT_NE(edit.output.find(change), std::string::npos) << change << "\n" << edit.output;
    const plexatest::PlexaRun info = runPlexa("info " + quoted(out));
    ASSERT_EQ(info.exitCode, 0);
    const std::size_t logo = info.output.find("QVLayer \"Logo\"");
    const std::size_t title = info.output.find("QVLayer \"Title\"");
    ASSERT_NE(logo, std::string::npos) << info.output;
    EXPECT_LT(logo, title) << "the renamed layer's row now comes before the title's";
    EXPECT_EQ(info.output.find("\"Background\""), std::string::npos);
    EXPECT_NE(info.output.find("Problems:        none"), std::string::npos) << info.output;

    // Into a group: the row becomes the group's child.
    const std::string into = _folder + "/into.plxn";
    ASSERT_EQ(runPlexa("edit " + quoted(hello) + " --move Shapes --into Title -o " + quoted(into)).exitCode, 0);
    const std::string tree = runPlexa("info " + quoted(into)).output;
    // The leading spaces are part of the search text, so a row with a smaller indent, as at the
    // top of the tree, does not match.
    const std::size_t shapes = tree.find("    10002 QVGroup \"Shapes\"");
    EXPECT_NE(shapes, std::string::npos) << "indented under Title\n" << tree;

    struct Refusal {
        const char* arguments;
        const char* why;
    };
    // Each row is refused with code 2, and "why" is only the text printed when a check fails. The
    // name made of spaces is quoted so that the spaces reach the program as part of the argument.
    const Refusal refusals[] = {
        {"--rename 10003=", "an empty name"},
        {"--rename \"10003=   \"", "a name of spaces"},
        {"--set 10003.colour=1", "an unknown state"},
        {"--set 10003.enable=maybe", "not 0 or 1"},
        {"--set 10003.opacity=2", "opacity above 1"},
        {"--blend 10010=Nothing", "an unknown blend mode"},
        {"--move 10003 --into 10007", "onto the project row"},
        {"--move 10003 --above 10001", "no place word"},
        {"--solo Nobody", "an unknown object"},
    };
    for (const Refusal& r : refusals) {
        // One path serves all the rows because none of them may create it.
        const std::string refused = _folder + "/refused.plxn";
        EXPECT_EQ(runPlexa("edit " + quoted(hello) + " " + r.arguments + " -o " + quoted(refused)).exitCode, 2) << r.why;
        EXPECT_FALSE(std::filesystem::exists(refused)) << r.why;
    }
}

/// The value `plexa values` reports for frame f of OBJECT's CHANNEL in
/// file; NaN when there is none.
double valueAt(const std::string& file, const char* object, const char* channel, int f)
{
    // The range runs from f to f, so the report covers a single frame and the first match is the
    // value wanted. The object and channel are passed without quotes and must therefore contain no
    // spaces.
    const plexatest::PlexaRun run = runPlexa("values '" + file + "' " + object + " " + channel + " --from " +
                                             std::to_string(f) + " --to " + std::to_string(f) + " --json");
    const std::regex pattern("\"keyframed\": [^,]*, \"value\": (-?[0-9.eE+-]+)");
    std::smatch match;
    // A failed run gives NaN and not 0, which matters because 0 is the value expected of a link
    // that is off. A run that failed would otherwise look like a pass.
    return run.exitCode == 0 && std::regex_search(run.output, match, pattern) ? std::stod(match[1]) : std::nan("");
}

/// The body of the first behaviour element named name in a project file.
std::string behaviourElement(const std::string& project, const char* name)
{
    // The quote after the name makes the match exact: "Link" does not find a behaviour called
    // "Link 2".
    const std::size_t start = project.find(std::string("<behavior name=\"") + name + "\"");
    if (start == std::string::npos)
        return std::string();
    // The result includes the opening tag and ends before the first closing tag. When there is no
    // closing tag, the count becomes very large and substr stops at the end of the text.
    return project.substr(start, project.find("</behavior>", start) - start);
}

// In links.plxn the Follower's Position X follows the Leader's, which
// reaches 300 at frame 30. The link switches itself on or off after each
// edit, as the window's notification pass does after each event: off while
// its source is gone or lies inside the Follower (the group that carries
// it), on again once the source is back outside; saved so, and read so by
// `plexa values` and by the renderer.
TEST_F(EditCommandTest, ALinkIsSwitchedOnOrOffAfterEachEditAsItsSourceAllows)
{
    const std::string links = sourceFile("samples/behaviours/links.plxn");
    // Shows that the link works before any edit, so a 0 found later is the effect of the edit.
    ASSERT_EQ(valueAt(links, "Follower", "Properties/Transform/Position/X", 30), 300.0);
    // "on" is the link's saved state and x30 the Follower's X at frame 30. The third case moves
    // the Leader into the Follower and out again in one command: the first move switches the link
    // off, the second switches it back on, and X is 300 again. Moving it into Custom, a different
    // group, leaves the link on throughout.
    const struct {
        const char* edits;
        bool on;
        double x30;
    } cases[] = {
        {"--move Leader --into Follower", false, 0},
        {"--move Leader --into Custom", true, 300},
        {"--move Leader --into Follower --move Leader --before Follower", true, 300},
        {"--delete Leader", false, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits);
        // The counter gives each case an output of its own, as a second write to the same path
        // without --overwrite would be refused.
        const std::string out = _folder + "/link" + std::to_string(n++) + ".plxn";
        const plexatest::PlexaRun edit = runPlexa("edit " + quoted(links) + " " + c.edits + " -o " + quoted(out));
        ASSERT_EQ(edit.exitCode, 0) << edit.output;
        const std::string link = behaviourElement(contents(out), "Link");
        // Without this check a missing Link element would pass for a link that is on, because an
        // empty text has no <enabled>0</enabled> either.
        ASSERT_FALSE(link.empty());
        EXPECT_EQ(link.find("<enabled>0</enabled>") == std::string::npos, c.on) << link;
        EXPECT_EQ(valueAt(out, "Follower", "Properties/Transform/Position/X", 30), c.x30);
    }

    // The renderer places the Follower where the window shows it: at X 0
    // once its link is off, where the link put it (the Leader's X) before.
    const std::string shapes = sourceFile("samples/behaviours/links-audio-shapes.plxn");
    const std::string out = _folder + "/shapes.plxn";
    ASSERT_EQ(runPlexa("edit " + quoted(shapes) + " --move Leader --into Follower -o " + quoted(out)).exitCode, 0);
    // Matches the line with id=10007 and requires the transform on the very next line. The
    // captured fourth number is the X offset, and the three before it must print as 1 0 0, so a
    // turned or scaled object would not match.
    const std::regex follower("id=10007[^\n]*\n *transform \\[1 0 0 (-?[0-9.e+-]+) ");
    std::smatch match;
    const std::string edited = runPlexa("render " + quoted(out) + " --frames 30 --graph").output;
    ASSERT_TRUE(std::regex_search(edited, match, follower)) << edited;
    EXPECT_EQ(std::stod(match[1]), 0.0) << edited;
    EXPECT_EQ(valueAt(out, "Follower", "Properties/Transform/Position/X", 30), 0.0);
    // The unedited project goes through the same pattern. This overwrites match, so the checks on
    // the edited graph have to come first.
    const std::string original = runPlexa("render " + quoted(shapes) + " --frames 30 --graph").output;
    ASSERT_TRUE(std::regex_search(original, match, follower)) << original;
    // (The graph prints six significant digits.)
    EXPECT_NEAR(std::stod(match[1]), valueAt(shapes, "Follower", "Properties/Transform/Position/X", 30), 1e-4)
        << original;
    // Proves that the link does move the Follower at frame 30, without which the 0 in the edited
    // graph would say nothing.
    EXPECT_NE(std::stod(match[1]), 0.0) << original;
}

} // namespace editcommandtest

namespace editcommandtest {

TEST_F(EditCommandTest, ASplitReportsTheObjectAndItsCopyEachWithItsOwnRange)
{
    const std::string hello = quoted(sourceFile("samples/hello/hello.plxn"));
    struct Case {
        std::string edits;
        std::vector<std::string> objects; // the "Object:" lines, in order
    };
    // Ranges include both ends, and the split frame goes to the copy. Title covers 0-299, so a
    // shift by 30 makes it 30-329, and a split at 45 leaves 30-44 and 45-329. The trim is given in
    // scene frames after the shift, so 40-200 comes back unchanged, as a single object.
    const Case cases[] = {
        {"--shift Title=30 --split Title@45", {"Object:  Title 30-44", "Object:  Title 45-329"}},
        {"--split Title@100", {"Object:  Title 0-99", "Object:  Title 100-299"}},
        {"--shift Title=30 --trim Title=40-200", {"Object:  Title 40-200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits);
        // The cases share one output file, so --overwrite is needed from the second one on.
        const plexatest::PlexaRun run =
            runPlexa("edit " + hello + " " + c.edits + " -o " + quoted(_folder + "/split.plxn") + " --overwrite");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> objects;
        std::istringstream lines(run.output);
        // rfind with position 0 can match only at the start of the line, so the word appearing
        // later in a line is not counted.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Object:", 0) == 0)
                objects.push_back(line);
        // Comparing whole vectors checks the number and order of the lines too, so an extra object
        // in the report fails the case.
        EXPECT_EQ(objects, c.objects) << run.output;
    }
}

} // namespace editcommandtest
