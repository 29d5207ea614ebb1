/*
 * Runs the plexa program's inspect command on sample projects and checks its exit status, its
 * listings and the projects it saves. Each test passes a command line to run, which sends the
 * program's output and error text to the fixture's log file, and then reads that file back with
 * contents. A new run replaces the log, so a test must check or copy its text before the next run.
 * Edits are saved into the scratch folder, and many are confirmed by a second command that opens
 * the saved project, so that what was stored is judged and not just what was reported.
 */
#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

std::string helloProject()
{
    return plexatest::sourceFile("samples/hello/hello.plxn");
}

using plexatest::contents;

// Runs plexa through the shell and returns its exit status. The arguments go into the command
// unchanged, so callers must quote paths and names with spaces themselves. The error stream is
// redirected after the output stream, which puts both into outputFile; messages about refused
// edits can therefore be found in the same log as listings.
int run(const std::string& arguments, const std::string& outputFile)
{
    const std::string command = std::string("'" PLEXA_PROGRAM "' ").append(arguments).append(" >'" + outputFile + "' 2>&1");
    const int status = std::system(command.c_str());
    // The exit status may be extracted only when the shell ended normally. Anything else becomes
    // -1, which no test expects, so it cannot pass for one of the refusal codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InspectCommandTest : public plexatest::ScratchFolderTest {
protected:
    InspectCommandTest() : ScratchFolderTest("plexa-inspect") {}
    // One path serves all runs of a test, so the file holds the text of the latest run only.
    std::string log() const { return _folder + "/log.txt"; }
};

} // namespace

TEST_F(InspectCommandTest, ASetRowIsWhatValuesReadsBackAndAnExistingOutputIsKept)
{
    const std::string in = helloProject();
    // Read before the edit, so that the check after it can show the input's bytes are unchanged.
    const std::string before = contents(in);
    const std::string out = _folder + "/out.plxn";
    ASSERT_EQ(run("inspect " + quoted(in) + " --object 10009 --tab properties --set Properties/Transform/Position/X=25 -o " +
                      quoted(out),
                  log()),
              0)
        << contents(log());
    EXPECT_EQ(contents(in), before) << "the input is never changed";
    // The edit is read back by a different command from the saved file. A range from 0 to 0 asks
    // for a single frame, where the value must be the 25 that was set.
    ASSERT_EQ(run("values " + quoted(out) + " 10009 Properties/Transform/Position/X --from 0 --to 0 --json", log()), 0);
    EXPECT_NE(contents(log()).find("\"keyframed\": 25"), std::string::npos) << contents(log());

    // An output with known text is put in place. The next run must give status 4 and leave the
    // text alone; the same command with --overwrite then succeeds, so the existing file was the
    // only reason for the refusal. Neither run names a tab, and the path beginning with Properties
    // is still found.
    std::ofstream(out) << "keep me";
    EXPECT_EQ(run("inspect " + quoted(in) + " --object 10009 --set Properties/Transform/Position/X=25 -o " + quoted(out), log()), 4);
    EXPECT_EQ(contents(out), "keep me");
    EXPECT_EQ(run("inspect " + quoted(in) + " --object 10009 --set Properties/Transform/Position/X=25 -o " + quoted(out) +
                      " --overwrite",
                  log()),
              0);
}

TEST_F(InspectCommandTest, ListsTheRowsWithTheirControllersAndRefusesWhatItCannotFind)
{
    const std::string in = helloProject();
    ASSERT_EQ(run("inspect " + quoted(in) + " --object 10009 --json", log()), 0);
    const std::string listed = contents(log());
    // Controller and label stand in one fragment, so a row must have both together and in this
    // order.
    for (const char* expected : {"\"controller\": \"QVChanCompoundController\", \"label\": \"Position\"",
                                 "\"path\": \"Properties/Blending/Opacity\", \"value\": \"100.00%\"",
                                 "\"controller\": \"QVChanBlendModeController\", \"label\": \"Blend Mode\"",
                                 "\"controller\": \"QVChanColorController\""})
        EXPECT_NE(listed.find(expected), std::string::npos) << expected;
    // One refused command line: the text that follows the input file, and the status it must give.
    struct Case {
        const char* arguments;
        int status;
    };
    // In order: an object that does not exist, an unknown tab, an unknown row, a value that is not
    // a number, and a good value with no -o to say where the result goes. All are the caller's
    // mistakes and share status 2.
    const Case cases[] = {
        {" --object 99999", 2},
        {" --object 10009 --tab nope", 2},
        {" --object 10009 --set Nope=1 -o x.plxn", 2},
        {" --object 10009 --set Properties/Blending/Opacity=lots -o x.plxn", 2},
        {" --object 10009 --set Properties/Blending/Opacity=50", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run("inspect " + quoted(in) + c.arguments, log()), c.status) << c.arguments;
    // An input that cannot be opened gives 3, so scripts can tell it from a wrong argument.
    EXPECT_EQ(run("inspect " + quoted(_folder + "/missing.plxn") + " --object 1", log()), 3);
}

TEST_F(InspectCommandTest, AReferenceRowNamesItsObjectAndTakesOnlyWhatItsLinkTestAccepts)
{
    const std::string in = plexatest::sourceFile("samples/behaviours/links.plxn");
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Follower --tab behaviors --json", log()), 0);
    // Objects may be given by name, as Follower is here. A reference row shows both the name and
    // the identifier of the object it points to.
    EXPECT_NE(contents(log()).find("\"label\": \"Source Object\", \"path\": \"Behaviors/Link/Source Object\", "
                                   "\"value\": \"Leader (10004)\""),
              std::string::npos)
        << contents(log());
    // The link's own layer is refused, and named.
    const std::string out = _folder + "/linked.plxn";
    // Follower carries the link, so choosing it as the source would link the layer to itself. The
    // row's own test rejects that with status 2, and the message repeats the rejected name.
    EXPECT_EQ(run("inspect " + quoted(in) + " --object Follower --tab behaviors --set \"Behaviors/Link/Source "
                  "Object=Follower\" -o " + quoted(out),
                  log()),
              2);
    EXPECT_NE(contents(log()).find("does not take \"Follower\""), std::string::npos) << contents(log());
    // Another layer, by name and then by identifier.
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Follower --tab behaviors --set \"Behaviors/Link/Source "
                  "Object=Custom\" -o " + quoted(out),
                  log()),
              0);
    // The log is still that of the saving run, so this checks that the command reports the new
    // value itself, in the same form as the listing.
    EXPECT_NE(contents(log()).find("Custom (10010)"), std::string::npos) << contents(log());
    // Input and output are the same path here. That gives status 4 even with --overwrite, which
    // allows replacing another file but not the project being read.
    ASSERT_EQ(run("inspect " + quoted(out) + " --object Follower --tab behaviors --set \"Behaviors/Link/Source "
                  "Object=10004\" -o " + quoted(out) + " --overwrite",
                  log()),
              4) << "never over FILE";
}

// The behaviours' own choosers: listed with their menus, and chosen by menu
// path or attribute title; what the choice did is read back from the saved
// project.
TEST_F(InspectCommandTest, TheLinkAndCustomChoosersListTheirMenusAndTakeAnItem)
{
    const std::string in = plexatest::sourceFile("samples/behaviours/links.plxn");
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Follower --tab behaviors --json", log()), 0);
    const std::string listed = contents(log());
    // The listing holds the current choice and also the menu's items as slash-separated paths.
    // Those paths are what --set takes in the cases below, whereas the value of the row is shown
    // with dots.
    for (const char* expected :
         {"\"label\": \"Source Parameter\", \"path\": \"Behaviors/Link/Source Parameter\", \"value\": "
          "\"Properties.Transform.Position.X\"",
          "\"Object Attributes/Size/Width\"", "\"Properties/Transform/Position/Y\"",
          "\"label\": \"Applied To\", \"path\": \"Behaviors/Link/Applied To\""})
        EXPECT_NE(listed.find(expected), std::string::npos) << expected;
    struct Case {
        const char* object;
        const char* set;
        int status;
        const char* after; ///< what the saved project's row shows
    };
    // The first case picks an item by its full menu path. The second gives only the title Width,
    // which finds Object Attributes/Size/Width and is shown afterwards as Object Width. The third
    // names no item and is refused. The last uses the Custom layer's Add row, and the parameter it
    // adds shows up in the listing as Rotation.Z.
    const Case cases[] = {
        {"Follower", "Behaviors/Link/Source Parameter=Properties/Transform/Position/Y", 0,
         "\"path\": \"Behaviors/Link/Source Parameter\", \"value\": \"Properties.Transform.Position.Y\""},
        {"Follower", "Behaviors/Link/Source Parameter=Width", 0,
         "\"path\": \"Behaviors/Link/Source Parameter\", \"value\": \"Object Width\""},
        {"Follower", "Behaviors/Link/Source Parameter=Properties/Nope", 2, nullptr},
        {"Custom", "Behaviors/Custom/Add=Properties/Transform/Rotation/Z", 0, "\"Rotation.Z\""},
    };
    // Each case starts again from the sample, so no choice carries over into the next.
    for (const Case& c : cases) {
        const std::string out = _folder + "/chosen.plxn";
        // The cases share one output name. Without this removal the second case would meet the
        // first one's file and get status 4 in place of its own.
        std::remove(out.c_str());
        ASSERT_EQ(run("inspect " + quoted(in) + " --object " + c.object + " --tab behaviors --set \"" + c.set +
                          "\" -o " + quoted(out),
                      log()),
                  c.status)
            << c.set << contents(log());
        // A refused choice has no saved project to read back.
        if (!c.after)
            continue;
        ASSERT_EQ(run("inspect " + quoted(out) + " --object " + c.object + " --tab behaviors --json", log()), 0);
        EXPECT_NE(contents(log()).find(c.after), std::string::npos) << c.set << contents(log());
    }
}

TEST_F(InspectCommandTest, TheHUDOfACameraListsItsFocalLengthAndAnElementsHUDEditsIt)
{
    const std::string in = helloProject();
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Camera --hud --json", log()), 0) << contents(log());
    const std::string listed = contents(log());
    EXPECT_NE(listed.find("\"controller\": \"QVCameraHUDController\""), std::string::npos) << listed;
    EXPECT_NE(listed.find("\"label\": \"Focal Length\""), std::string::npos) << listed;
    // Only the unit and the closing quote are matched, so the number itself is left open.
    EXPECT_NE(listed.find(" mm\""), std::string::npos) << listed;

    const std::string out = _folder + "/hud.plxn";
    ASSERT_EQ(run("inspect " + quoted(in) + " --object 10009 --hud --set Properties/Blending/Opacity=40 -o " + quoted(out),
                  log()),
              0)
        << contents(log());
    // The row takes a percentage while values reports a fraction: the 40 typed above comes back as
    // 40 / 100 = 0.4.
    ASSERT_EQ(run("values " + quoted(out) + " 10009 Properties/Blending/Opacity --from 0 --to 0 --json", log()), 0);
    EXPECT_NE(contents(log()).find("0.4"), std::string::npos) << contents(log());
}

TEST_F(InspectCommandTest, TheProjectPaneListsItsRowsByLabelAndClampsTheDuration)
{
    const std::string in = helloProject();
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Project --json", log()), 0) << contents(log());
    const std::string listed = contents(log());
    EXPECT_NE(listed.find("\"controller\": \"QVProjectPropertiesCtlr\", \"label\": \"Duration\""), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("\"label\": \"Motion Blur Duration\""), std::string::npos);
    const std::string out = _folder + "/project.plxn";
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Project --set Duration=500000 -o " + quoted(out), log()), 0)
        << contents(log());
    // A duration that is too long is not refused. The run above ends with status 0, and the saved
    // project holds the largest value allowed, so 500000 comes back as 432000. The row's path is
    // just its label, with no folder before it.
    ASSERT_EQ(run("inspect " + quoted(out) + " --object Project --json", log()), 0);
    EXPECT_NE(contents(log()).find("\"label\": \"Duration\", \"path\": \"Duration\", \"value\": \"432000\""),
              std::string::npos)
        << contents(log());
    // The output file exists by now. --overwrite rules out status 4, so the 2 in both runs can
    // only come from the unknown row and from the text that is no number.
    EXPECT_EQ(run("inspect " + quoted(in) + " --object Project --set Nothing=1 -o " + quoted(out) + " --overwrite", log()), 2);
    EXPECT_EQ(run("inspect " + quoted(in) + " --object Project --set Duration=soon -o " + quoted(out) + " --overwrite", log()),
              2);
}

TEST_F(InspectCommandTest, AFootageItemsObjectTabIsItsMediaTabWithTheFileSummary)
{
    const std::string in = helloProject();
    ASSERT_EQ(run("inspect " + quoted(in) + " --object 10006 --tab object --json", log()), 0) << contents(log());
    const std::string listed = contents(log());
    // The controllers belong to the settings that can be edited, while Frame Size and Name
    // describe the file behind the item. Their path equals their label.
    for (const char* expected : {"\"controller\": \"QVFolderGroupController\", \"label\": \"Object\"",
                                 "\"controller\": \"QVAlphaTypeController\"",
                                 "\"controller\": \"QVPixelAspectFootageController\"",
                                 "\"controller\": \"QVFrameRateController\"",
                                 "\"controller\": \"QVGammaFootageController\", \"label\": \"Gamma\"",
                                 "\"label\": \"Frame Size\", \"path\": \"Frame Size\", \"value\": \"16 x 16\"",
                                 "\"label\": \"Name\", \"path\": \"Name\", \"value\": \"hello.png\""})
        EXPECT_NE(listed.find(expected), std::string::npos) << expected << "\n" << listed;
}

TEST_F(InspectCommandTest, ATextLayersFormatPaneEditsOnlyTheSelectedCharacters)
{
    const std::string in = plexatest::sourceFile("samples/text/styled.plxn");
    const std::string out = _folder + "/sized.plxn";
    // The selection runs from the first number up to but not including the second: 0-4 covers
    // characters 0 to 3, which info then reports as the run 0+4.
    ASSERT_EQ(run("inspect " + quoted(in) + " --object styled.txt --tab object --pane format --select-text 0-4 --set Size=72 -o " +
                      quoted(out),
                  log()),
              0)
        << contents(log());
    ASSERT_EQ(run("info " + quoted(out), log()), 0) << contents(log());
    const std::string info = contents(log());
    // The first four characters have a style of their own at 72 points.
    const std::size_t runs = info.find("runs: 0+4 style ");
    // Had the edit reached the whole layer, no run of exactly four characters would start at 0 and
    // this search would fail.
    ASSERT_NE(runs, std::string::npos) << info;
    // The searched text "runs: 0+4 style " is 16 characters long, so the identifier starts 16 past
    // the match and ends before the next comma or line end. In "runs: 0+4 style 7, " it would be
    // "7".
    const std::string id = info.substr(runs + 16, info.find_first_of(",\n", runs + 16) - runs - 16);
    // The quote after the identifier is part of the search. It keeps style 1 from matching style
    // 10, and skips the run list, where no quoted name follows.
    const std::size_t style = info.find("style " + id + " \"");
    ASSERT_NE(style, std::string::npos) << info;
    // The search is confined to the style's own line, so a size 72 in some other style does not
    // count.
    EXPECT_NE(info.substr(style, info.find('\n', style) - style).find("size 72"), std::string::npos) << info;
    // The same listing of the input must lack that size, or finding it in the output would prove
    // nothing.
    ASSERT_EQ(run("info " + quoted(in), log()), 0);
    EXPECT_EQ(contents(log()).find("size 72"), std::string::npos) << "no style of the input had that size";

    // A text layer's HUD is the text HUD: the layer's opacity and blend
    // mode, then the character rows.
    ASSERT_EQ(run("inspect " + quoted(in) + " --object styled.txt --hud", log()), 0) << contents(log());
    const std::string hud = contents(log());
    EXPECT_NE(hud.find("HUD TXTextHUDController"), std::string::npos) << hud;
    // Position of the last row found. Each search starts there, so a row that comes earlier than
    // its predecessor is reported as missing. When a row is not found the position stays put, and
    // the remaining rows are still checked.
    std::size_t at = 0;
    for (const char* row : {"Blending/Opacity", "Style/Font", "Style/Size", "Tracking", "Line Spacing", "Depth"}) {
        const std::size_t found = hud.find(row, at);
        EXPECT_NE(found, std::string::npos) << row << " in order:\n" << hud;
        if (found != std::string::npos)
            at = found;
    }

    // The panes by name; wrong panes, selections and tabs are refused.
    ASSERT_EQ(run("inspect " + quoted(in) + " --object styled.txt --tab object --pane layout --json", log()), 0)
        << contents(log());
    // The tab field joins the tab and the pane with a slash, so it shows which pane was really
    // opened.
    EXPECT_NE(contents(log()).find("\"tab\": \"object/layout\""), std::string::npos) << contents(log());
    EXPECT_NE(contents(log()).find("TXLayoutMethodController"), std::string::npos) << contents(log());
    // The four refusals are an unknown pane, a selection with only one number, a selection that
    // ends beyond the text, and a pane given without the object tab it belongs to.
    EXPECT_EQ(run("inspect " + quoted(in) + " --object styled.txt --tab object --pane colour", log()), 2);
    EXPECT_EQ(run("inspect " + quoted(in) + " --object styled.txt --tab object --select-text 4", log()), 2);
    EXPECT_EQ(run("inspect " + quoted(in) + " --object styled.txt --tab object --select-text 0-100000", log()), 2);
    EXPECT_EQ(run("inspect " + quoted(in) + " --object styled.txt --pane style", log()), 2);
}

TEST_F(InspectCommandTest, AThreeDTextsStylePaneListsItsMaterialAssignmentAndSetsTheMode)
{
    const std::string in = plexatest::sourceFile("samples/text/extruded.plxn");
    // Shared by all runs of this test, so the input, the saved project and the refused edits are
    // looked at through the same pane.
    const std::string pane = " --object extruded.txt --tab object --pane style";
    ASSERT_EQ(run("inspect " + quoted(in) + pane, log()), 0) << contents(log());
    const std::string one = contents(log());
    // The folder, its mode, the summary's selection and one row for every
    // facet, then the editor of the selected facets.
    std::size_t at = 0;
    // As in the HUD check above, each search starts at the previous hit, which turns the list into
    // a check of order. With one material for the whole text there is a single facet row, All
    // Facets.
    for (const char* row : {"TXMaterialAssignmentFolderController", "Material Assignment Mode",
                            "Material Facet Selection", "Material Facet/All Facets", "QVFolderGroupController"}) {
        const std::size_t found = one.find(row, at);
        EXPECT_NE(found, std::string::npos) << row << " in order:\n" << one;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(one.find("Material Facet/Sides"), std::string::npos) << one;
    // The text listing marks a row that is not shown with "(hidden)". The folder must be present
    // without that mark.
    EXPECT_EQ(one.find("TXMaterialAssignmentFolderController  (hidden)"), std::string::npos) << one;

    // One material per facet, saved: five facet rows.
    const std::string out = _folder + "/per-facet.plxn";
    // The mode is typed as its number. After it is set to 1, the saved project lists a row for
    // each facet in place of the single one.
    ASSERT_EQ(run("inspect " + quoted(in) + pane + " --set \"Material Assignment Mode=1\" -o " + quoted(out), log()), 0)
        << contents(log());
    ASSERT_EQ(run("inspect " + quoted(out) + pane + " --json", log()), 0) << contents(log());
    const std::string five = contents(log());
    // The closing quote belongs to the match. Without it Front would be satisfied by Front Edge,
    // and Back by Back Edge.
    for (const char* facet : {"Front", "Front Edge", "Sides", "Back Edge", "Back"})
        EXPECT_NE(five.find(std::string("\"path\": \"Material Facet/") + facet + "\""), std::string::npos)
            << facet << "\n"
            << five;
    // Not a mode, or no such material: refused.
    const std::string refused = _folder + "/refused.plxn";
    // A path of its own, so the per-facet project saved above cannot turn the expected 2 into the
    // 4 of an existing output.
    for (const char* value : {"x", "9", "-1"}) {
        // The values are a text that is no number, a number past the last mode and one below the
        // first. The message is checked as well, since status 2 alone could also come from a
        // mistyped row path.
        EXPECT_EQ(run("inspect " + quoted(in) + pane + " --set \"Material Assignment Mode=" + value + "\" -o " +
                          quoted(refused),
                      log()),
                  2)
            << value;
        EXPECT_NE(contents(log()).find("does not take"), std::string::npos) << value << ": " << contents(log());
    }
}

// A shape's object tab lists its vertex rows by number; a vertex row takes
// "X,Y" (the outline then has the point there); a point the outline does not
// have, or a text that is no pair of numbers, exits with status 2.
TEST_F(InspectCommandTest, AShapesVertexRowIsSetByItsNumber)
{
    const std::string in = plexatest::sourceFile("samples/render/shapes.plxn");
    ASSERT_EQ(run("inspect " + quoted(in) + " --object \"Open Curve\" --tab object", log()), 0) << contents(log());
    const std::string listed = contents(log());
    EXPECT_NE(listed.find("Vertices/Vertex 2"), std::string::npos) << listed;
    // The position of a point of the untouched curve, which the edit below replaces.
    EXPECT_NE(listed.find("-20, 50"), std::string::npos) << listed;
    const std::string out = _folder + "/moved.plxn";
    ASSERT_EQ(run("inspect " + quoted(in) + " --object \"Open Curve\" --tab object --set \"Vertices/Vertex 2=40,50\" -o " +
                      quoted(out),
                  log()),
              0)
        << contents(log());
    ASSERT_EQ(run("outline " + quoted(out) + " \"Open Curve\"", log()), 0) << contents(log());
    // Vertices are counted from 1: Vertex 2 is the second pair, which was at (-20, 50) and is now
    // at (40, 50). The outline command reads it from the saved file.
    EXPECT_NE(contents(log()).find("control polygon: (-60, -50) (40, 50) (20, -50) (60, 50)"), std::string::npos)
        << contents(log());
    // The outline has four points, so there is no vertex 9, and east is not a pair of numbers.
    // --overwrite keeps the file saved above from being the cause of the refusal.
    for (const char* set : {"Vertices/Vertex 9=1,2", "Vertices/Vertex 2=east"})
        EXPECT_EQ(run("inspect " + quoted(in) + " --object \"Open Curve\" --tab object --set \"" + set + "\" -o " +
                          quoted(out) + " --overwrite",
                      log()),
                  2)
            << set;
}

TEST_F(InspectCommandTest, AGeneratorOpensOnItsPaneAndItsDateIsTypedAsISOText)
{
    // The source tree comes from the environment; when the variable is not set, the sample is
    // looked for below the working directory.
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    const std::string in = std::string(source ? source : ".") + "/samples/text/generators.plxn";
    // No pane is named. For a layer with a generator the object tab opens on the generator pane,
    // which the tab field checked below confirms.
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Date --tab object --json", log()), 0) << contents(log());
    const std::string listed = contents(log());
    for (const char* expected : {"\"tab\": \"object/generator\"", "\"controller\": \"TXTimeDateController\"",
                                 "\"path\": \"Object/Date/Time/Start\""})
        EXPECT_NE(listed.find(expected), std::string::npos) << expected << "\n" << listed;

    const std::string out = _folder + "/dated.plxn";
    ASSERT_EQ(run("inspect " + quoted(in) + " --object Date --tab object --set \"Date/Time=2025-01-31T12:00:00Z\" -o " +
                      quoted(out),
                  log()),
              0)
        << contents(log());
    // The date must come back exactly as typed, with the time and the trailing Z, after passing
    // through the saved project.
    ASSERT_EQ(run("inspect " + quoted(out) + " --object Date --tab object --json", log()), 0) << contents(log());
    EXPECT_NE(contents(log()).find("\"value\": \"2025-01-31T12:00:00Z\""), std::string::npos) << contents(log());

    struct Case {
        const char* arguments;
        const char* message;
    };
    const std::string styled = std::string(source ? source : ".") + "/samples/text/styled.plxn";
    // The first date has the right form but names a day February does not have; the second is a
    // real day in a form the row does not read. So both the calendar and the format are checked.
    for (const Case& c : {Case{" --object Date --tab object --set \"Date/Time=2025-02-30\"", "does not take"},
                          Case{" --object Date --tab object --set \"Date/Time=31/01/2025\"", "does not take"}}) {
        EXPECT_EQ(run("inspect " + quoted(in) + c.arguments + " -o " + quoted(out) + " --overwrite", log()), 2)
            << c.arguments;
        EXPECT_NE(contents(log()).find(c.message), std::string::npos) << contents(log());
    }
    // The generator pane is refused for a text layer that has no generator, and the message gives
    // the reason.
    EXPECT_EQ(run("inspect " + quoted(styled) + " --object styled.txt --tab object --pane generator", log()), 2);
    EXPECT_NE(contents(log()).find("no text generator"), std::string::npos) << contents(log());
}
