/*
 * Runs the plexa program against home and data folders redirected into a scratch folder, and
 * judges it by its exit status, its JSON or text answer and the files it leaves. One fixture holds
 * a copy of the template test data in a system root and a user root; the other leaves both empty,
 * so that what plexa ships stands alone. The JSON answers of the first go through one helper that
 * checks the status and parses, and another reduces a listing to a set of names for comparison.
 * The last test decodes pictures and compares a saved template's poster with a rendered frame.
 */
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

/// plexa over a copy of the template fixture: its first system root as the
/// shared content's, its user root in the home folder's videos folder.
class TemplatesCommandTest : public plexatest::ScratchFolderTest {
protected:
    TemplatesCommandTest() : ScratchFolderTest("plexa-templates") {}

    // Gives each test its own copy of both roots, since tests save templates into the user root
    // and must not change the test data. The base's SetUp goes first, as the folders below are
    // made inside its _folder.
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        const std::string fixture = PLEXA_TEST_DATA_DIR "/templates";
        // The recursive copies below make their own top folder but not its parents, so the parents
        // must be there first.
        fs::create_directories(_folder + "/shared/plexa/content");
        fs::create_directories(_folder + "/home/Videos");
        fs::copy(fixture + "/system/Templates.localized", _folder + "/shared/plexa/content/Templates.localized",
                 fs::copy_options::recursive);
        fs::copy(fixture + "/user/Plexa Templates.localized", _folder + "/home/Videos/Plexa Templates.localized",
                 fs::copy_options::recursive);
    }
    // With `errors` set, the run's output can be searched for an error message, as the tests of
    // refused commands do. JSON callers leave it off so that the output is the JSON text alone.
    plexatest::PlexaRun run(const std::string& arguments, bool errors = false)
    {
        // These settings stand in front of the command, hence the blank at the end. They keep the
        // templates and settings of whoever runs the test out of the results, and the language
        // settings keep the messages in the English the tests look for. XDG_DATA_DIRS names the
        // parent of plexa/content, the shared root filled in SetUp.
        return plexatest::runPlexa(arguments, errors,
                                   "HOME=" + quoted(_folder + "/home") + " XDG_DATA_HOME=" + quoted(_folder + "/data") +
                                       " XDG_DATA_DIRS=" + quoted(_folder + "/shared") + " XDG_CONFIG_HOME=" +
                                       quoted(_folder + "/config") + " LANGUAGE= LANG=C ");
    }
    // The expected status is a parameter because a status other than 0 can still come with a full
    // answer: a listing with an unreadable template gives 1 and valid JSON. A wrong status or a
    // parse error marks the test failed but does not stop it, so callers assert that a key is
    // there before they follow its pointer where a null would crash.
    rt::Json json(const std::string& arguments, int exitCode)
    {
        const plexatest::PlexaRun result = run(arguments);
        EXPECT_EQ(result.exitCode, exitCode) << arguments << "\n" << result.output;
        rt::Json out;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(result.output, out, error)) << arguments << ": " << error << "\n" << result.output;
        return out;
    }
    // Names each template "collection/title". Being a set, the result ignores the order of the
    // listing, and two templates of different kinds that share both names would count once. A list
    // without a "templates" key gives an empty set.
    static std::set<std::string> titles(const rt::Json& list)
    {
        std::set<std::string> found;
        const rt::Json* templates = list.find("templates");
        for (std::size_t i = 0; templates != nullptr && i < templates->size(); ++i)
            found.insert(templates->at(i).find("collection")->asString() + "/" +
                         templates->at(i).find("title")->asString());
        return found;
    }
};

TEST_F(TemplatesCommandTest, ListsCollectionsTemplatesAndThemes)
{
    // The hostile header cannot be read: listed, and the status says so.
    const rt::Json all = json("templates --json", 1);
    // Beside the fixture's, the program's own (its bundle's second root).
    EXPECT_EQ(titles(all), (std::set<std::string>{"Basics/Deep3", "Basics/Early", "Basics/Hostile", "Basics/Intro",
                                                  "Basics/Mine", "Basics/Slide", "My Stuff/Thing",
                                                  "Lower Thirds/Lower", "Lower Thirds/Wipe", "Basics/Title",
                                                  "Basics/Lower Third", "Basics/Dissolve", "Basics/Headline",
                                                  "Basics/Banner"}));
    ASSERT_NE(all.find("collections"), nullptr);
    EXPECT_EQ(all.find("collections")->size(), 5u);
    EXPECT_EQ(all.find("headers")->size(), 8u);
    const rt::Json* templates = all.find("templates");
    // The checks in the loop run only for a title that is found, so without this flag a missing
    // Intro would skip them silently.
    bool sawIntro = false;
    for (std::size_t i = 0; i < templates->size(); ++i) {
        const rt::Json& t = templates->at(i);
        if (t.find("title")->asString() == "Intro") {
            sawIntro = true;
            EXPECT_EQ(t.find("width")->asNumber(), 1920);
            EXPECT_EQ(t.find("height")->asNumber(), 1080);
            EXPECT_EQ(t.find("frameRate")->asNumber(), 25);
            // The duration counts frames, not seconds: 250 frames at 25 a second are ten seconds.
            EXPECT_EQ(t.find("duration")->asNumber(), 250);
            EXPECT_EQ(t.find("kind")->asString(), "project");
            EXPECT_FALSE(t.find("deleteable")->asBool());
            EXPECT_EQ(t.find("description")->asString(), "A plain opening");
        }
        if (t.find("title")->asString() == "Wipe") {
            EXPECT_EQ(t.find("kind")->asString(), "title");
        }
        // This is the template that makes the whole listing end with status 1: it keeps its row,
        // marked as not readable.
        if (t.find("title")->asString() == "Hostile") {
            EXPECT_FALSE(t.find("readable")->asBool());
        }
    }
    EXPECT_TRUE(sawIntro);

    // Status 0 here, where the whole listing gave 1: the filter leaves the unreadable Hostile out
    // of the result, and with it the reason for the status.
    EXPECT_EQ(titles(json("templates list --kind title --json", 0)),
              (std::set<std::string>{"Lower Thirds/Lower", "Lower Thirds/Wipe", "Basics/Title", "Basics/Lower Third",
                                     "Basics/Headline", "Basics/Banner"}));
    EXPECT_EQ(titles(json("templates --theme Sports --json", 0)), std::set<std::string>{"Basics/Slide"});
    // The search ignores case and matches inside a word: "IN" finds Intro at its start, and Mine,
    // Thing and Headline in their middle.
    EXPECT_EQ(titles(json("templates --search IN --json", 0)),
              (std::set<std::string>{"Basics/Intro", "Basics/Mine", "My Stuff/Thing", "Basics/Headline"}));

    const rt::Json themes = json("templates themes --json", 0);
    ASSERT_NE(themes.find("themes"), nullptr);
    // The machine's two, the program's two (both system themes), the user's.
    ASSERT_EQ(themes.find("themes")->size(), 5u);
    // The rows keep the order of their sources: the machine's two are 0 and 1, the program's Clean
    // and Bold are 2 and 3, the user's Home Movies is 4. A theme added to the fixture's system
    // root would shift these indexes.
    EXPECT_EQ(themes.find("themes")->at(2).find("name")->asString(), "Clean");
    EXPECT_TRUE(themes.find("themes")->at(2).find("system")->asBool());
    EXPECT_EQ(themes.find("themes")->at(4).find("name")->asString(), "Home Movies");
    EXPECT_FALSE(themes.find("themes")->at(4).find("system")->asBool());

    const plexatest::PlexaRun text = run("templates --kind project");
    EXPECT_NE(text.output.find("Basics/Intro"), std::string::npos) << text.output;

    // Unknown kinds and themes, and bad usage.
    EXPECT_EQ(run("templates --kind movie").exitCode, 2);
    EXPECT_EQ(run("templates --theme Nothing").exitCode, 2);
    EXPECT_EQ(run("templates frobnicate").exitCode, 2);
    EXPECT_EQ(run("templates --kind").exitCode, 2);
    // The kind is a valid one, but the list of themes does not take the option, so this is bad
    // usage too.
    EXPECT_EQ(run("templates themes --kind title").exitCode, 2);
}

// The statuses tell the refusals apart: 2 for a name or a combination of options that is not
// accepted, 3 for a template that is found but cannot be read, 4 for a file that is already there.
TEST_F(TemplatesCommandTest, NewProjectsFromTemplatesAndOfEveryKind)
{
    const std::string out = _folder + "/out/t.plxn";
    const rt::Json made = json("new --json --template Basics/Intro " + quoted(out), 0);
    EXPECT_EQ(made.find("width")->asNumber(), 1920);
    EXPECT_EQ(made.find("durationInFrames")->asNumber(), 250);
    // (Status 1: the fixture's templates name a picture they do not carry.)
    const rt::Json info = json("info --json " + quoted(out), 1);
    ASSERT_NE(info.find("documentSettings"), nullptr);
    EXPECT_EQ(info.find("documentSettings")->find("width")->asNumber(), 1920);
    EXPECT_EQ(info.find("documentSettings")->find("height")->asNumber(), 1080);
    EXPECT_EQ(info.find("documentSettings")->find("frameRate")->asNumber(), 25);

    // Never over OUT without --overwrite: refused, the file unchanged.
    const auto before = fs::last_write_time(out);
    // Time and size are both kept because either alone can miss a rewrite: one within the clock's
    // step leaves the time equal, and one of the same length leaves the size equal.
    const auto size = fs::file_size(out);
    EXPECT_EQ(run("new --template Basics/Slide " + quoted(out)).exitCode, 4);
    EXPECT_EQ(fs::last_write_time(out), before);
    EXPECT_EQ(fs::file_size(out), size);
    EXPECT_EQ(run("new --overwrite --template Basics/Slide " + quoted(out)).exitCode, 0);
    // Slide is 1280 wide and Intro 1920, so the width shows that the file now holds the second
    // template and not the first.
    EXPECT_EQ(json("info --json " + quoted(out), 1).find("documentSettings")->find("width")->asNumber(), 1280);
    // A template file by its path.
    const std::string file = _folder + "/shared/plexa/content/Templates.localized/Titles.localized/"
                                       "Lower Thirds.localized/Lower/Lower.plxi";
    // The argument is a path and not "collection/title", though both hold slashes.
    EXPECT_EQ(run("new --template " + quoted(file) + " " + quoted(_folder + "/out/lower.plxi")).exitCode, 0);

    EXPECT_EQ(run("new --template Basics/Nothing " + quoted(_folder + "/out/x.plxn")).exitCode, 2);
    // Status 3 and not 2: unlike Nothing above, Hostile is a known name, and it is the reading of
    // it that fails.
    EXPECT_EQ(run("new --template Basics/Hostile " + quoted(_folder + "/out/x.plxn")).exitCode, 3);
    // Both refusals above were given this same path, so one check shows that neither left a file
    // behind.
    EXPECT_FALSE(fs::exists(_folder + "/out/x.plxn"));
    EXPECT_EQ(run("new --template Basics/Intro --kind title " + quoted(_folder + "/out/x.plxn")).exitCode, 2);

    const rt::Json title = json("new --json --kind title " + quoted(_folder + "/out/title.plxn"), 0);
    EXPECT_EQ(title.find("kind")->asString(), "title");
    EXPECT_EQ(run("new --kind movie " + quoted(_folder + "/out/y.plxn")).exitCode, 2);
}

TEST_F(TemplatesCommandTest, ABlankDocumentOfAKindIsReadBackAsThatKind)
{
    // A project file holds its kind in its name: the kind's extension, and
    // for a generator a folder of generators.
    const std::string user = _folder + "/home/Videos/Plexa Templates.localized";
    // One document to make: the name asked for and the name that plexa must report and write,
    // which differ where the extension does not fit the kind.
    struct Case {
        const char* kind; // "" for no --kind
        std::string out;
        std::string written;
        const char* type; // what plexa info reads back
    };
    // An asked kind wins over the extension: a title asked as b.plxn is written as b.plxi, a
    // project asked as p.plxi as p.plxn, and w without any extension gains .plxt. Without --kind
    // the extension decides, so named.plxi keeps its name and is a title. A generator has no
    // extension of its own; what marks it is that it lies below Generators.localized.
    const Case cases[] = {
        {"title", _folder + "/out/b.plxn", _folder + "/out/b.plxi", "title"},
        {"effect", _folder + "/out/e.plxn", _folder + "/out/e.plxe", "effect"},
        {"transition", _folder + "/out/w", _folder + "/out/w.plxt", "transition"},
        {"project", _folder + "/out/p.plxi", _folder + "/out/p.plxn", "composition"},
        {"", _folder + "/out/named.plxi", _folder + "/out/named.plxi", "title"},
        {"generator", user + "/Generators.localized/Mine/Glow/Glow.plxn",
         user + "/Generators.localized/Mine/Glow/Glow.plxn", "generator"},
        // A generator's name takes a project file's extension, as the others
        // take their kinds'.
        {"generator", user + "/Generators.localized/Mine/Spark/Spark.plxi",
         user + "/Generators.localized/Mine/Spark/Spark.plxn", "generator"},
        {"title", user + "/Titles.localized/Mine/Plain/Plain.plxn", user + "/Titles.localized/Mine/Plain/Plain.plxi",
         "title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.out);
        // An empty kind leaves the option out altogether, as --kind without a value is a different
        // case from no --kind.
        const std::string kind = *c.kind ? std::string("--kind ") + c.kind + " " : std::string();
        const rt::Json made = json("new --json " + kind + quoted(c.out), 0);
        ASSERT_NE(made.find("file"), nullptr);
        EXPECT_EQ(made.find("file")->asString(), c.written);
        EXPECT_TRUE(fs::is_regular_file(c.written));
        // Status 0, where documents made from the fixture's templates give 1: a blank document
        // names no picture that could be missing.
        const rt::Json info = json("info --json " + quoted(c.written), 0);
        ASSERT_NE(info.find("documentType"), nullptr);
        EXPECT_EQ(info.find("documentType")->asString(), c.type);
        const plexatest::PlexaRun text = run("info " + quoted(c.written));
        // The blanks belong to the label's column, and the line's end makes the type match to its
        // last letter, so that a longer word beginning with it would fail.
        EXPECT_NE(text.output.find(std::string("Type:            ") + c.type + "\n"), std::string::npos)
            << text.output;
    }
    // The template browser lists them under their kinds, beside the titles
    // that ship with the program.
    EXPECT_EQ(titles(json("templates list --kind generator --json", 0)),
              (std::set<std::string>{"Mine/Glow", "Mine/Spark"}));
    // Of the titles made above only Plain is listed. b.plxi and named.plxi are titles as well, but
    // they lie in the out folder, outside the template roots.
    EXPECT_EQ(titles(json("templates list --kind title --json", 0)),
              (std::set<std::string>{"Basics/Banner", "Basics/Headline", "Basics/Lower Third", "Basics/Title",
                                     "Lower Thirds/Lower", "Lower Thirds/Wipe", "Mine/Plain"}));

    // A generator outside a folder of generators could not be read back as one.
    const plexatest::PlexaRun stray = run("new --kind generator " + quoted(_folder + "/out/g.plxn"), true);
    EXPECT_EQ(stray.exitCode, 2);
    // The message has to name the folder that would make the path acceptable, not just refuse.
    EXPECT_NE(stray.output.find("Generators.localized"), std::string::npos) << stray.output;
    EXPECT_FALSE(fs::exists(_folder + "/out/g.plxn"));
    // Nor would a composition inside one be read back as a composition.
    const std::string inside = user + "/Generators.localized/Mine/Plain.plxn";
    // A composition has the same extension as a generator, so inside this folder nothing in its
    // name could tell the two apart; the command refuses before it writes.
    const plexatest::PlexaRun project = run("new --kind project " + quoted(inside), true);
    EXPECT_EQ(project.exitCode, 2);
    EXPECT_NE(project.output.find("read as a generator"), std::string::npos) << project.output;
    EXPECT_FALSE(fs::exists(inside));
}

} // namespace

// Saves the hello sample into the copied user root and follows the result through the folder, the
// project's text and the listing. The steps build on each other: the later refusals and the
// remaking of posters need the template saved first.
TEST_F(TemplatesCommandTest, SavesAProjectAsATemplateThatTheBrowserLists)
{
    // The path is quoted once here, so it can be pasted into the command lines below as it is.
    const std::string hello = quoted(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn");
    const std::string folder = _folder + "/home/Videos/Plexa Templates.localized/Compositions.localized/My Stuff/Hello";
    const rt::Json saved = json("template " + hello + " --collection \"My Stuff\" --name Hello --json", 0);
    EXPECT_EQ(saved.find("template")->asString(), folder + "/Hello.plxn");
    EXPECT_EQ(saved.find("collection")->asString(), "My Stuff");
    // The answer counts two files, though the folder also holds the project and its media.
    ASSERT_EQ(saved.find("files")->size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(folder + "/small.png"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/large.png"));
    // Its media collected beside it, and named there.
    EXPECT_TRUE(fs::is_regular_file(folder + "/Media/hello.png"));
    // The project must name the copy by a path relative to itself; a path back to the sample would
    // tie the template to the place it was saved from.
    EXPECT_NE(plexatest::contents(folder + "/Hello.plxn").find("<relativeURL>Media/hello.png</relativeURL>"),
              std::string::npos);
    // Still status 1, because Hostile is part of this listing too. Only the presence of the new
    // name is asked, not the whole set.
    EXPECT_TRUE(titles(json("templates --json", 1)).count("My Stuff/Hello"));

    // A new collection, made first; an existing template only with --overwrite.
    EXPECT_EQ(run("template " + hello + " --collection Fresh --new-collection --name Hello").exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(_folder + "/home/Videos/Plexa Templates.localized/Compositions.localized/Fresh/Hello/Hello.plxn"));
    EXPECT_EQ(run("template " + hello + " --collection \"My Stuff\" --name Hello").exitCode, 4);
    EXPECT_EQ(run("template " + hello + " --collection \"My Stuff\" --name Hello --overwrite").exitCode, 0);
    // Names that would leave the collection, unknown collections and themes.
    EXPECT_EQ(run("template " + hello + " --collection \"My Stuff\" --name ..").exitCode, 4);
    EXPECT_EQ(run("template " + hello + " --collection Nowhere").exitCode, 2);
    EXPECT_EQ(run("template " + hello + " --collection \"My Stuff\" --theme Nothing").exitCode, 2);
    // The collection is known and the project file is not there, so the status is the one for a
    // file that cannot be read.
    EXPECT_EQ(run("template " + quoted(_folder + "/missing.plxn") + " --collection \"My Stuff\"").exitCode, 3);
    EXPECT_FALSE(fs::exists(_folder + "/home/Videos/Plexa Templates.localized/Compositions.localized/small.png"));

    // Remaking the posters of the saved template.
    fs::remove(folder + "/small.png");
    // Takes the saved template's own project file and needs no collection or name. Only the small
    // poster was removed, yet the answer has two files again.
    const rt::Json remade = json("template --regenerate " + quoted(folder + "/Hello.plxn") + " --json", 0);
    EXPECT_EQ(remade.find("files")->size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(folder + "/small.png"));
}

namespace {

/// plexa with nothing of the user's and no shared content: only what the
/// program ships.
class BuiltInTemplatesTest : public plexatest::ScratchFolderTest {
protected:
    BuiltInTemplatesTest() : ScratchFolderTest("plexa-built-in-templates") {}

    // The same redirection as in the other fixture, but the home folder is left without templates
    // and XDG_DATA_DIRS names a folder that the fixture does not fill.
    plexatest::PlexaRun run(const std::string& arguments)
    {
        return plexatest::runPlexa(arguments, false,
                                   "HOME=" + quoted(_folder + "/home") + " XDG_DATA_HOME=" + quoted(_folder + "/data") +
                                       " XDG_DATA_DIRS=" + quoted(_folder + "/none") + " XDG_CONFIG_HOME=" +
                                       quoted(_folder + "/config") + " LANGUAGE= LANG=C ");
    }
};

TEST_F(BuiltInTemplatesTest, TitlesLowerThirdsAndATransitionShipWithTheProgramInTwoThemes)
{
    const plexatest::PlexaRun listed = run("templates list --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    rt::Json list;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(listed.output, list, error)) << error << "\n" << listed.output;
    // Whole maps are compared below, so an extra template fails the test just as a missing one
    // does. Adding a template to the program means adding it to both.
    std::map<std::string, std::string> kinds, themes;
    const rt::Json* templates = list.find("templates");
    ASSERT_NE(templates, nullptr);
    for (std::size_t i = 0; i < templates->size(); ++i) {
        const rt::Json& t = templates->at(i);
        const std::string name = t.find("collection")->asString() + "/" + t.find("title")->asString();
        kinds[name] = t.find("kind")->asString();
        themes[name] = t.find("theme")->asString();
        EXPECT_FALSE(t.find("deleteable")->asBool()) << "built-in templates cannot be deleted";
        EXPECT_EQ(t.find("width")->asNumber(), 1920);
        EXPECT_EQ(t.find("height")->asNumber(), 1080);
    }
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"Basics/Title", "title"},
                                                         {"Basics/Lower Third", "title"},
                                                         {"Basics/Dissolve", "transition"},
                                                         {"Basics/Headline", "title"},
                                                         {"Basics/Banner", "title"}}));
    EXPECT_EQ(themes, (std::map<std::string, std::string>{{"Basics/Title", "Clean"},
                                                          {"Basics/Lower Third", "Clean"},
                                                          {"Basics/Dissolve", "Clean"},
                                                          {"Basics/Headline", "Bold"},
                                                          {"Basics/Banner", "Bold"}}));

    // The themes are the program's own: system themes, in its order.
    const plexatest::PlexaRun listedThemes = run("templates themes --json");
    ASSERT_EQ(listedThemes.exitCode, 0) << listedThemes.output;
    rt::Json themeList;
    ASSERT_TRUE(rt::Json::parse(listedThemes.output, themeList, error)) << error << "\n" << listedThemes.output;
    const rt::Json* rows = themeList.find("themes");
    // The size is asserted with the pointer because the rows are read by index right after.
    ASSERT_TRUE(rows && rows->size() == 2u) << listedThemes.output;
    EXPECT_EQ(rows->at(0).find("name")->asString(), "Clean");
    EXPECT_EQ(rows->at(1).find("name")->asString(), "Bold");
    EXPECT_TRUE(rows->at(0).find("system")->asBool());
    EXPECT_TRUE(rows->at(1).find("system")->asBool());
    const plexatest::PlexaRun bold = run("templates list --theme Bold");
    EXPECT_EQ(bold.exitCode, 0);
    EXPECT_NE(bold.output.find("Basics/Headline"), std::string::npos) << bold.output;
    EXPECT_NE(bold.output.find("Basics/Banner"), std::string::npos) << bold.output;
    // The blank after the name ends it, so that only the template called Title counts, not one
    // whose name merely starts that way.
    EXPECT_EQ(bold.output.find("Basics/Title "), std::string::npos) << bold.output;
}

TEST_F(BuiltInTemplatesTest, EachBuiltInTemplateOpensAsAProjectThatDrawsAFrame)
{
    // A frame of each past its fade in and before its fade out.
    struct Case {
        const char* name;
        int frame;
        // A floor set below the full shape, to allow for soft edges and small changes in drawing.
        // The Lower Third bar has 960 x 180 = 172800 pixels and 100000 are asked; the Banner's has
        // 1800 x 200 = 360000 and 300000 are asked.
        int coveredAtLeast; // pixels with alpha over a half, of 1920 x 1080
    };
    const Case cases[] = {
        {"Basics/Title", 75, 5000},           // the bold line in the middle
        {"Basics/Lower Third", 75, 100000},   // the bar (960 x 180) under its text
        {"Basics/Headline", 75, 20000},       // the large line in the middle
        {"Basics/Banner", 75, 300000},        // the wide bar (1800 x 200) under its text
        {"Basics/Dissolve", 15, 1920 * 1080 * 9 / 10}, // the drop zones' placeholders, opaque
    };
    std::filesystem::create_directories(_folder + "/out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seven characters are "Basics/", so "Basics/Lower Third" gives "Lower Third.plxn". A case
        // from another collection would need another cut.
        const std::string project = _folder + "/out/" + std::string(c.name).substr(7) + ".plxn";
        const std::string png = project + ".png";
        const plexatest::PlexaRun made = run("new --template " + quoted(c.name) + " " + quoted(project));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // Status 0: drawn with all it needs (a missing bar would give 1).
        const plexatest::PlexaRun rendered = run("render " + quoted(project) + " -o " + quoted(png) + " --frames " +
                                                 std::to_string(c.frame) + " --cpu --quiet");
        ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
        const std::string bytes = plexatest::contents(png);
        const std::shared_ptr<KWBitmap> bitmap = KWImageIO::decodePNG(bytes.data(), bytes.size());
        ASSERT_TRUE(bitmap);
        // The count below reads alpha as the fourth byte of each pixel and steps by four, which
        // holds only for this layout.
        ASSERT_EQ(bitmap->getPixelFormat().getBytesPerPixel(), 4) << "8-bit RGBA";
        ASSERT_EQ(bitmap->getWidth(), 1920);
        ASSERT_EQ(bitmap->getHeight(), 1080);
        int covered = 0;
        for (int y = 0; y < bitmap->getHeight(); ++y)
            for (int x = 0; x < bitmap->getWidth(); ++x)
                if (bitmap->getRowAddress(y)[4 * x + 3] > 128)
                    ++covered;
        EXPECT_GE(covered, c.coveredAtLeast);
    }
}

} // namespace

namespace {

/// The bytes of a PNG decoded, 8-bit RGBA with its top row first; null when
/// it cannot be read.
std::shared_ptr<KWBitmap> decodedPNG(const std::string& path)
{
    // An empty result is turned into null before decoding, so that the caller fails on its own
    // assertion.
    const std::string bytes = plexatest::contents(path);
    return bytes.empty() ? nullptr : KWImageIO::decodePNG(bytes.data(), bytes.size());
}

/// The sum of the channels' differences of two pictures of one size, the
/// second read from its bottom row up when `turned`.
long long difference(const KWBitmap& a, const KWBitmap& b, bool turned)
{
    // Wide enough for any picture here: 1920 x 1080 pixels with four channels differing by 255
    // already come to 2115072000, close to the limit of a 32-bit int.
    long long sum = 0;
    // The size is taken from `a` alone, so the caller must first make sure that `b` has the same
    // size and that both have four bytes a pixel.
    for (int y = 0; y < a.getHeight(); ++y) {
        const unsigned char* p = a.getRowAddress(y);
        // Turned, the rows pair from opposite ends: of 360 rows, row 0 of `a` meets row 359 of
        // `b`. Columns keep their places, so this is a flip and not a half turn.
        const unsigned char* q = b.getRowAddress(turned ? b.getHeight() - 1 - y : y);
        for (int i = 0; i < 4 * a.getWidth(); ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum;
}

} // namespace

// The hello sample is as large as the large poster (640 x 360), whose time
// is half the project's ten seconds: frame 150.
TEST_F(TemplatesCommandTest, APosterShowsTheFrameTheRightWayUp)
{
    const std::string hello = PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn";
    ASSERT_EQ(run("template " + quoted(hello) + " --collection \"My Stuff\" --name Upright").exitCode, 0);
    const std::string png = _folder + "/frame.png";
    // No scale is given, so the frame comes out at the project's own size, that of the large
    // poster.
    ASSERT_EQ(run("render " + quoted(hello) + " -o " + quoted(png) + " --frames 150 --quiet").exitCode, 0);
    const std::shared_ptr<KWBitmap> poster = decodedPNG(
        _folder + "/home/Videos/Plexa Templates.localized/Compositions.localized/My Stuff/Upright/large.png");
    const std::shared_ptr<KWBitmap> frame = decodedPNG(png);
    ASSERT_TRUE(poster && frame);
    ASSERT_EQ(poster->getWidth(), frame->getWidth());
    ASSERT_EQ(poster->getHeight(), frame->getHeight());
    ASSERT_EQ(poster->getPixelFormat().getBytesPerPixel(), 4);
    ASSERT_EQ(frame->getPixelFormat().getBytesPerPixel(), 4);
    // The poster need not equal the frame to the byte; it must be more than four times closer to
    // it upright than flipped. The test relies on a picture that differs from its own flip: with a
    // symmetric one both sums would be alike and the check would fail.
    EXPECT_LT(difference(*poster, *frame, false) * 4, difference(*poster, *frame, true))
        << "the poster is upside down";
}
