/*
 * Runs plexa's library commands and checks their JSON, exit statuses, written files and, for
 * shipped items, rendered pixels. One fixture works on a copy of the test library; the other
 * points home, data and configuration folders into the scratch folder, so that only the program's
 * own items are listed. In both, json adds --json, expects success and returns the parsed answer,
 * while run serves the checks of status codes. The drawing tests chain steps: an entry is applied
 * to a project, the result is saved, frame 0 is rendered to a PNG, and its decoded pixels are
 * compared with an earlier frame.
 */
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <runtime/FileSystem.h>
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

// The library fixture copied (the command makes the default folders in the
// user root), with a data home of its own so nothing else counts.
class LibraryCommandTest : public plexatest::ScratchFolderTest {
protected:
    LibraryCommandTest() : ScratchFolderTest("plexa-library") {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // The tests write into the user's part of the library, so they work on a copy. Links are
        // copied as links, not replaced by what they point to, and the copy keeps the fixture's
        // structure.
        std::filesystem::copy(std::string(PLEXA_TEST_DATA_DIR) + "/library", _folder + "/library",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        // Assignments put before the command. The trailing space separates them from what follows,
        // and the data folders named here keep content installed on the machine out of the counts.
        environment = "XDG_DATA_HOME='" + _folder + "/data' XDG_DATA_DIRS=/nonexistent ";
        // Starts with a space because run appends it directly to the arguments.
        root = " --library-root '" + _folder + "/library/user'";
    }
    plexatest::PlexaRun run(const std::string& arguments) const
    {
        return plexatest::runPlexa("library " + arguments + root, false, environment);
    }
    // Runs a command with --json and returns the parsed output. It uses EXPECT because the ASSERT
    // macros return without a value and so cannot stand in a function that returns one. After a
    // failure the caller therefore goes on with whatever was parsed, and the failure recorded here
    // comes first in the report.
    rt::Json json(const std::string& arguments) const
    {
        const auto result = run(arguments + " --json");
        EXPECT_EQ(result.exitCode, 0) << arguments;
        rt::Json value;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(result.output, value, error)) << error << "\n" << result.output;
        return value;
    }
    std::string environment;
    std::string root;
};

// Collects the path of each entry in the order listed, so that whole listings can be compared at
// once. Each entry must have a path field.
std::vector<std::string> paths(const rt::Json& entries)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        out.push_back(entries.at(i).find("path")->asString());
    return out;
}

TEST_F(LibraryCommandTest, CategoriesListSearchInfoAndThumbnail)
{
    const rt::Json categories = json("categories");
    const rt::Json* rows = categories.find("categories");
    // The pointer is tested before the size. The size also makes the fixed positions used below
    // valid, the highest of them being 13.
    ASSERT_TRUE(rows && rows->size() == 16u);
    EXPECT_EQ(rows->at(0).find("name")->asString(), "Behaviors");
    // Only a lower bound, so that further built-in behaviours do not break the test.
    EXPECT_GT(rows->at(0).find("items")->asInteger(), 10) << "the built-in behaviours";
    EXPECT_EQ(rows->at(13).find("name")->asString(), "Content");
    // The fixture's twelve and the two titles the program ships.
    EXPECT_EQ(rows->at(13).find("items")->asInteger(), 14);

    const rt::Json behaviors = json("list Behaviors");
    const auto folders = paths(*behaviors.find("entries"));
    EXPECT_NE(std::find(folders.begin(), folders.end(), "Behaviors/Basic Motion"), folders.end());

    // The parsed document is a temporary that lives until the end of this statement. That is long
    // enough for paths to copy the strings out; a pointer to its entries kept for later would
    // dangle. The lower-case search word finds Spin, so case does not matter.
    const auto found = paths(*json("search spin --category Behaviors").find("entries"));
    EXPECT_EQ(found, (std::vector<std::string>{"Behaviors/Basic Motion/Spin"}));

    auto ascending = paths(*json("list Content/Stills").find("entries"));
    auto descending = paths(*json("list Content/Stills --sort name --descending").find("entries"));
    ASSERT_EQ(ascending.size(), 7u) << "the library shows each still of a run";
    // Reversing the descending list must give the default one, which shows that the default is
    // ascending by name and that --descending changes nothing but the order.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ascending, descending);
    EXPECT_EQ(ascending.front(), "Content/Stills/clip.0001.png");
    // --all goes down into the subfolders, and its 14 entries agree with the item count of the
    // Content category above.
    EXPECT_EQ(paths(*json("list Content --all").find("entries")).size(), 14u);

    const rt::Json logo = json("info Content/Logo");
    EXPECT_EQ(logo.find("kind")->asString(), "library object");
    EXPECT_EQ(logo.find("size")->asString(), "134 bytes");
    EXPECT_EQ(logo.find("theme")->asString(), "Bold");
    const rt::Json spin = json("info 'Behaviors/Basic Motion/Spin'");
    EXPECT_EQ(spin.find("objectType")->asString(), "c329cc18 a13f11d7 a13e0003 9366fb58");

    const std::string png = _folder + "/wide.png";
    const rt::Json thumb = json("thumbnail Content/Stills/Wide.png -o '" + png + "'");
    EXPECT_EQ(thumb.find("width")->asInteger(), 288) << "fitted to the thumbnail box";
    EXPECT_EQ(thumb.find("height")->asInteger(), 72);
    EXPECT_TRUE(rt::FileSystem::exists(png));

    // Exit codes: unknown path 2, a refused write 4, no picture 3, bad usage 2.
    EXPECT_EQ(run("list Nowhere").exitCode, 2);
    EXPECT_EQ(run("search spin --category Nowhere").exitCode, 2);
    // The same command as the successful one above. It now fails because wide.png exists, and an
    // existing picture is not replaced.
    EXPECT_EQ(run("thumbnail Content/Stills/Wide.png -o '" + png + "'").exitCode, 4);
    // The output name is new, so the status can only come from the entry, a text file with nothing
    // to show.
    EXPECT_EQ(run("thumbnail Content/notes.txt -o '" + _folder + "/n.png'").exitCode, 3);
    EXPECT_EQ(run("list --sort colour").exitCode, 2);
    EXPECT_EQ(run("frobnicate").exitCode, 2);
}

TEST_F(LibraryCommandTest, SaveApplyPresetsAndPreview)
{
    const std::string hello = std::string(std::getenv("PLEXA_SOURCE_DIR") ? std::getenv("PLEXA_SOURCE_DIR") : ".") +
                              "/samples/hello/hello.plxn";
    // Two layers saved into Favorites, one file each, then both in one file.
    const rt::Json saved = json("save '" + hello + "' Title 10003 --theme Bold");
    const rt::Json* written = saved.find("written");
    ASSERT_TRUE(written && written->size() == 2u);
    // The written paths follow the order of the arguments. The second object was given by its
    // identifier, 10003, and its file takes the layer's name, Background.
    EXPECT_EQ(written->at(0).asString(), "Favorites/Title");
    EXPECT_EQ(written->at(1).asString(), "Favorites/Background");
    const std::string favorites = _folder + "/library/user/Favorites.localized";
    EXPECT_TRUE(rt::FileSystem::exists(favorites + "/Title.plxl"));
    // The theme given on the command line is stored inside the saved file itself.
    EXPECT_NE(plexatest::contents(favorites + "/Title.plxl").find("<theme>Bold</theme>"), std::string::npos);
    const rt::Json one = json("save '" + hello + "' Title Background --one-file --name '../Both'");
    // The name '../Both' must not lead out of the category. It becomes " Both", with a space where
    // the slash was and the dots gone, so the file lands in Favorites.
    EXPECT_EQ(one.find("written")->at(0).asString(), "Favorites/ Both");
    EXPECT_TRUE(rt::FileSystem::exists(favorites + "/ Both.plxl"));
    const rt::Json listed = json("list Favorites");
    const auto shown = paths(*listed.find("entries"));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Favorites/Title"), shown.end()) << listed.find("entries");

    // The saved layer applied to the project: one more layer in the output.
    const std::string out = _folder + "/out/applied.plxn";
    const rt::Json applied = json("apply Favorites/Title '" + hello + "' -o '" + out + "'");
    ASSERT_TRUE(applied.find("added"));
    EXPECT_GE(applied.find("added")->size(), 1u);
    EXPECT_TRUE(rt::FileSystem::exists(out));
    // Counts layer elements by their opening tag. The space after the name keeps longer tag names
    // that merely begin with "layer" from being counted, and searching on from one character past
    // each hit finds the next.
    auto layers = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("<layer "); at != std::string::npos; at = text.find("<layer ", at + 1))
            ++n;
        return n;
    };
    // The title comes with the nodes it refers to.
    EXPECT_GT(layers(plexatest::contents(out)), layers(plexatest::contents(hello)));
    // Status 0 says more than that the file can be read, since info answers 1 when a font of the
    // project is missing.
    EXPECT_EQ(plexatest::runPlexa("info '" + out + "'", false, environment).exitCode, 0);

    // The spin behaviour onto the title.
    const std::string spun = _folder + "/out/spin.plxn";
    EXPECT_EQ(run("apply 'Behaviors/Basic Motion/Spin' '" + hello + "' -o '" + spun + "' --select Title").exitCode, 0);
    EXPECT_NE(plexatest::contents(spun).find("Spin"), std::string::npos);

    // Presets: the fixture's gradient folder holds no presets, so the list
    // is the three the program ships; a behaviour library object is listed
    // under its name.
    const rt::Json gradients = json("presets gradient");
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(gradients.find("presets")->size(), 3u);
    EXPECT_EQ(gradients.find("presets")->at(0).find("path")->asString(), "Gradients/Black to White");
    const rt::Json behaviors = json("presets behavior");
    ASSERT_GE(behaviors.find("presets")->size(), 1u);

    // The preview of a still is its picture.
    const std::string png = _folder + "/preview.png";
    const rt::Json preview = json("preview Content/Stills/Wide.png -o '" + png + "'");
    // The answer says what kind of preview was made.
    EXPECT_EQ(preview.find("shows")->asString(), "still");
    EXPECT_TRUE(rt::FileSystem::exists(png));

    // Exit codes: unknown entry, kind or object 2; an unreadable project 3; a
    // refused write 4.
    EXPECT_EQ(run("apply Nowhere '" + hello + "' -o '" + _folder + "/x.plxn'").exitCode, 2);
    EXPECT_EQ(run("presets colours").exitCode, 2);
    EXPECT_EQ(run("save '" + hello + "' Nobody").exitCode, 2);
    EXPECT_EQ(run("save '" + hello + "' Title --category Nowhere").exitCode, 2);
    // The project is what is missing here, so the status is 3. An unknown name inside a project
    // that can be read gives 2, as in the saves above.
    EXPECT_EQ(run("save '" + _folder + "/missing.plxn' Title").exitCode, 3);
    EXPECT_EQ(run("apply Favorites/Title '" + _folder + "/missing.plxn' -o '" + _folder + "/y.plxn'").exitCode, 3);
    // The entry, the project and the output are those of the successful apply above; only the
    // output's existence has changed.
    EXPECT_EQ(run("apply Favorites/Title '" + hello + "' -o '" + out + "'").exitCode, 4) << "OUT exists";
    EXPECT_EQ(run("preview Content/Stills/Wide.png -o '" + png + "'").exitCode, 4);
}

TEST_F(LibraryCommandTest, ASaveMakesTheFoldersItsPathDoesNotHaveYet)
{
    const std::string hello = std::string(std::getenv("PLEXA_SOURCE_DIR") ? std::getenv("PLEXA_SOURCE_DIR") : ".") +
                              "/samples/hello/hello.plxn";
    // Folders below a category, made in the user's library.
    const rt::Json saved = json("save '" + hello + "' Title --folder Favorites/Openers/Big");
    ASSERT_TRUE(saved.find("written"));
    EXPECT_EQ(saved.find("written")->at(0).asString(), "Favorites/Openers/Big/Title");
    // On disk the category's folder has the suffix .localized, while the folders below it carry
    // their plain names. The library path shows neither the suffix nor the file's extension.
    EXPECT_TRUE(rt::FileSystem::exists(_folder + "/library/user/Favorites.localized/Openers/Big/Title.plxl"));
    EXPECT_EQ(paths(*json("list Favorites/Openers --all").find("entries")),
              std::vector<std::string>{"Favorites/Openers/Big/Title"});
    // A folder only the application's library has is the user's there too:
    // nothing is written into the application.
    EXPECT_EQ(json("save '" + hello + "' Title --folder Shapes/Basic").find("written")->at(0).asString(),
              "Shapes/Basic/Title");
    // The file is in the user's copy of the folder, although Shapes/Basic itself comes from the
    // application's library.
    EXPECT_TRUE(rt::FileSystem::exists(_folder + "/library/user/Shapes.localized/Basic/Title.plxl"));
    // Names that would leave the library, or hide, are refused; so is a
    // path under no category.
    for (const char* folder : {"Favorites/../Out", "Favorites/.hidden", "Nowhere/Mine"}) {
        // Adds the folder name to a failure message, which would otherwise not tell the three
        // turns of the loop apart.
        SCOPED_TRACE(folder);
        EXPECT_EQ(run("save '" + hello + "' Title --folder '" + folder + "'").exitCode, 2);
    }
    // Favorites/../Out, if followed, would end at this path in the user's library. Its absence
    // shows that the name was refused before a folder was made.
    EXPECT_FALSE(rt::FileSystem::exists(_folder + "/library/user/Out"));
    EXPECT_FALSE(rt::FileSystem::exists(_folder + "/library/user/Favorites.localized/.hidden"));

    // The first save makes the user's library folder itself.
    const std::string fresh = _folder + "/fresh/Library";
    // Calls runPlexa directly, because run would add the fixture's own --library-root to the
    // command.
    const plexatest::PlexaRun first = plexatest::runPlexa(
        "library save '" + hello + "' Title --folder Content/Titles --library-root '" + fresh + "'", false, environment);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(rt::FileSystem::exists(fresh + "/Content.localized/Titles/Title.plxl"));
    // Other commands do not make it.
    EXPECT_EQ(plexatest::runPlexa("library list --library-root '" + _folder + "/none'", false, environment).exitCode, 2);
    // Listing a library that is not there fails and leaves the disk as it was; only saving creates
    // the root.
    EXPECT_FALSE(rt::FileSystem::exists(_folder + "/none"));
}

/// plexa with nothing of the user's and no shared content: the library is
/// the program's own.
class BuiltInLibraryTest : public plexatest::ScratchFolderTest {
protected:
    BuiltInLibraryTest() : ScratchFolderTest("plexa-built-in-library") {}
    plexatest::PlexaRun run(const std::string& arguments) const
    {
        // The home, data, configuration and cache folders all lie in the scratch folder, so
        // settings and content of the person running the tests have no part in the result. LANG=C
        // keeps names and messages from following the machine's language.
        return plexatest::runPlexa(arguments, false,
                                   "HOME=" + quoted(_folder + "/home") + " XDG_DATA_HOME=" + quoted(_folder + "/data") +
                                       " XDG_DATA_DIRS=" + quoted(_folder + "/none") + " XDG_CONFIG_HOME=" +
                                       quoted(_folder + "/config") + " XDG_CACHE_HOME=" + quoted(_folder + "/cache") +
                                       " LANGUAGE= LANG=C ");
    }
    rt::Json json(const std::string& arguments) const
    {
        const auto result = run(arguments + " --json");
        EXPECT_EQ(result.exitCode, 0) << arguments << "\n" << result.output;
        rt::Json value;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(result.output, value, error)) << error << "\n" << result.output;
        return value;
    }
    /// Frame 0 of a project, rendered on the processor into the scratch
    /// folder's PNG; null when it fails.
    std::shared_ptr<KWBitmap> frame(const std::string& project, const std::string& name)
    {
        // The out folder has to exist by now; the tests that render create it at their start.
        const std::string png = _folder + "/out/" + name + ".png";
        // Rendering on the processor means the result does not depend on a graphics card being
        // present. One frame is enough for the comparisons.
        const plexatest::PlexaRun rendered = run("render " + quoted(project) + " -o " + quoted(png) +
                                                 " --frames 0 --cpu --quiet");
        EXPECT_EQ(rendered.exitCode, 0) << rendered.output;
        const std::string bytes = plexatest::contents(png);
        // Nothing was written, so there is nothing to decode. The caller gets null and asserts on
        // it.
        if (bytes.empty())
            return nullptr;
        std::shared_ptr<KWBitmap> bitmap = KWImageIO::decodePNG(bytes.data(), bytes.size());
        // pixel steps four bytes at a time, so a picture with another pixel size is rejected here
        // instead of being misread there.
        return bitmap && bitmap->getPixelFormat().getBytesPerPixel() == 4 ? bitmap : nullptr;
    }
    // Points at a pixel's first byte: four bytes per pixel, so x = 320 is 1280 bytes into the row.
    // Entries 0, 1 and 2 are read as red, green and blue. The position is not checked against the
    // size, and the pointer is good only while the bitmap lives, which is why the tests keep their
    // bitmaps in named variables.
    static const unsigned char* pixel(const KWBitmap& bitmap, int x, int y)
    {
        return bitmap.getRowAddress(y) + 4 * x;
    }
    std::string hello() const
    {
        return std::string(std::getenv("PLEXA_SOURCE_DIR") ? std::getenv("PLEXA_SOURCE_DIR") : ".") +
               "/samples/hello/hello.plxn";
    }
};

TEST_F(BuiltInLibraryTest, TheCategoriesListTheShapesAndTitlesThatShipWithTheProgram)
{
    // Filled by category name, so the checks below do not depend on the order in which categories
    // are listed.
    std::map<std::string, long long> items;
    const rt::Json categories = json("library categories");
    const rt::Json* rows = categories.find("categories");
    ASSERT_TRUE(rows && rows->size() == 16u);
    for (std::size_t i = 0; i < rows->size(); ++i)
        items[rows->at(i).find("name")->asString()] = rows->at(i).find("items")->asInteger();
    EXPECT_EQ(items["Shapes"], 4);
    // These are the two titles that bring Content to 14 in the fixture library, where twelve more
    // are counted.
    EXPECT_EQ(items["Content"], 2);
    EXPECT_EQ(items["Gradients"], 3);
    EXPECT_EQ(items["Text Styles"], 4);
    EXPECT_EQ(items["Shape Styles"], 3);
    EXPECT_EQ(items["Materials"], 4);
    // Nothing of the program's own makes particle emitters or replicators;
    // music and photos are the user's media.
    for (const char* empty : {"Particle Emitters", "Replicators", "Music", "Photos"})
        EXPECT_EQ(items[empty], 0) << empty;
    EXPECT_EQ(items["Favorites"], 0) << "the user's own";

    // --all lists the items of the subfolder Basic. The whole list is compared, so an item too
    // many or a different order fails as well.
    EXPECT_EQ(paths(*json("library list Shapes --all").find("entries")),
              (std::vector<std::string>{"Shapes/Basic/Feathered Disc", "Shapes/Basic/Outlined Square",
                                        "Shapes/Basic/Star", "Shapes/Basic/Triangle Outline"}));
    EXPECT_EQ(paths(*json("library list Content/Titles").find("entries")),
              (std::vector<std::string>{"Content/Titles/Headline", "Content/Titles/Subtitle"}));
    const rt::Json star = json("library info Shapes/Basic/Star");
    EXPECT_EQ(star.find("kind")->asString(), "library object");
    EXPECT_EQ(star.find("objectType")->asString(), "712462a4 323911d7 8f840003 9389b702") << "a shape";
    // Each item carries one of the two themes the library's theme menu offers.
    EXPECT_EQ(paths(*json("library search '' --theme Bold").find("entries")),
              (std::vector<std::string>{"Content/Titles/Headline", "Shapes/Basic/Star", "Shapes/Basic/Triangle Outline"}));
    // These three and the three Bold ones above make up the four shapes and two titles listed
    // before, so no item is without a theme or has both. The theme is matched in lower case here.
    EXPECT_EQ(paths(*json("library search '' --theme clean").find("entries")),
              (std::vector<std::string>{"Content/Titles/Subtitle", "Shapes/Basic/Feathered Disc",
                                        "Shapes/Basic/Outlined Square"}));
}

TEST_F(BuiltInLibraryTest, ABuiltInShapeAndTitleAppliedToHelloAreDrawn)
{
    std::filesystem::create_directories(_folder + "/out");
    // The untouched project is rendered first and serves as the reference for both the star and
    // the headline.
    const std::shared_ptr<KWBitmap> before = frame(hello(), "hello");
    ASSERT_TRUE(before);
    // The pixel positions below depend on this size: (320, 180) is the middle of a 640 by 360
    // frame.
    ASSERT_EQ(before->getWidth(), 640);
    ASSERT_EQ(before->getHeight(), 360);

    // The star lies in the middle of the frame, orange over the background.
    const std::string starred = _folder + "/out/star.plxn";
    const rt::Json added = json("library apply Shapes/Basic/Star " + quoted(hello()) + " -o " + quoted(starred));
    ASSERT_TRUE(added.find("added"));
    // Applying an entry may report more than one added object, so the star is looked for among all
    // of them.
    bool star = false;
    for (std::size_t i = 0; i < added.find("added")->size(); ++i)
        star = star || added.find("added")->at(i).find("name")->asString() == "Star";
    EXPECT_TRUE(star) << "the shape comes in under its own name";
    const std::shared_ptr<KWBitmap> withStar = frame(starred, "star");
    ASSERT_TRUE(withStar);
    const unsigned char* was = pixel(*before, 320, 180);
    const unsigned char* is = pixel(*withStar, 320, 180);
    // The middle must be dark in red before the star is added. The bounds after it, much red, a
    // middling green and little blue, describe orange as ranges and not as one exact colour.
    EXPECT_LT(was[0], 100) << "hello's background in the middle";
    EXPECT_GT(is[0], 200);
    EXPECT_GT(is[1], 90);
    EXPECT_LT(is[1], 180);
    EXPECT_LT(is[2], 60);

    // The headline: light text in the upper part of the frame, where new
    // text goes, and nothing else changed below it.
    const std::string titled = _folder + "/out/headline.plxn";
    ASSERT_EQ(run("library apply Content/Titles/Headline " + quoted(hello()) + " -o " + quoted(titled)).exitCode, 0);
    const std::shared_ptr<KWBitmap> withTitle = frame(titled, "headline");
    ASSERT_TRUE(withTitle);
    // Counts the pixels whose red, green and blue are all above 200, from row top up to but not
    // including row bottom. Each comparison result is added as 0 or 1.
    auto light = [](const KWBitmap& bitmap, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < bitmap.getWidth(); ++x) {
                const unsigned char* p = pixel(bitmap, x, y);
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return n;
    };
    // With no light pixel up there beforehand, the whole count after the apply is due to the
    // headline.
    EXPECT_EQ(light(*before, 0, 90), 0);
    EXPECT_GT(light(*withTitle, 0, 90), 2000) << "the headline's letters";
    // Rows 90 to 119 lie between the two areas and are not checked. Below them the number of light
    // pixels must be exactly what it was.
    EXPECT_EQ(light(*withTitle, 120, 360), light(*before, 120, 360));
}

TEST_F(BuiltInLibraryTest, EachPresetKindListsWhatShipsInItsCategory)
{
    // Links the word given to the presets command with the category it reads from and the names
    // expected there, in listing order.
    struct Kind {
        const char* kind;
        const char* category;
        std::vector<std::string> names;
    };
    const Kind kinds[] = {
        {"gradient", "Gradients", {"Black to White", "Gold to Navy", "Red to Blue"}},
        {"text-style", "Text Styles", {"Drop Shadow", "Extruded", "Outline", "Soft Glow"}},
        {"shape-style", "Shape Styles", {"Blue Fill", "Grey Ramp", "Soft Green"}},
        {"material", "Materials", {"Distressed", "Finish", "Flat", "Paint"}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        // The expected paths are built from category and name, for example Gradients/Red to Blue.
        // They are compared with both the category's listing and the preset menu, so the two views
        // must agree.
        std::vector<std::string> listed, presets, presetPaths;
        for (const std::string& name : k.names)
            listed.push_back(std::string(k.category) + "/" + name);
        EXPECT_EQ(paths(*json(std::string("library list '") + k.category + "'").find("entries")), listed);
        const rt::Json shown = json(std::string("library presets ") + k.kind);
        const rt::Json* rows = shown.find("presets");
        ASSERT_TRUE(rows);
        for (std::size_t i = 0; i < rows->size(); ++i) {
            // A row with a presets field of its own would be a group. The shipped presets must
            // form a flat list, or the names collected here would be incomplete.
            ASSERT_FALSE(rows->at(i).find("presets")) << "no groups";
            presets.push_back(rows->at(i).find("name")->asString());
            presetPaths.push_back(rows->at(i).find("path")->asString());
        }
        EXPECT_EQ(presets, k.names);
        EXPECT_EQ(presetPaths, listed);
    }
    // The generators' presets are the four built-in generators.
    EXPECT_EQ(json("library presets generator").find("presets")->size(), 4u);
}

TEST_F(BuiltInLibraryTest, TheShippedPresetsAppliedToHelloAreDrawn)
{
    std::filesystem::create_directories(_folder + "/out");
    // Applies an entry to a project and returns the path of the saved result, so calls can be
    // chained by passing one result on as the next project. With an empty onto no layer is
    // selected. The path comes back even if the command failed, in which case the failure is
    // already recorded.
    auto apply = [this](const std::string& entry, const std::string& project, const std::string& out,
                        const std::string& onto) {
        const std::string path = _folder + "/out/" + out + ".plxn";
        const plexatest::PlexaRun applied = run("library apply " + quoted(entry) + " " + quoted(project) + " -o " +
                                                quoted(path) + (onto.empty() ? "" : " --select " + quoted(onto)));
        EXPECT_EQ(applied.exitCode, 0) << entry << "\n" << applied.output;
        return path;
    };
    // Pixels of rows top to bottom that differ by more than a little.
    auto changed = [](const KWBitmap& a, const KWBitmap& b, int top, int bottom) {
        // Counts pixels, not channels. A difference of 24 is still ignored and 25 counts, which
        // leaves room for small variations. The second picture must be at least as wide as the
        // first.
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(pixel(a, x, y)[c]) - int(pixel(b, x, y)[c])) > 24) {
                        ++n;
                        // Leaves the channel loop after the first difference, so a pixel that
                        // differs in all three colours is counted once.
                        break;
                    }
        return n;
    };

    // A gradient onto a shape fills it: red on the left of the star, blue
    // on its right.
    const std::string star = apply("Shapes/Basic/Star", hello(), "star", "");
    // Both the gradient and the shape style below are applied to this same star project, so
    // neither sees the other's change.
    const std::shared_ptr<KWBitmap> gradient = frame(apply("Gradients/Red to Blue", star, "gradient", "Star"), "gradient");
    ASSERT_TRUE(gradient);
    // The two samples lie 20 pixels to the left and right of the middle, 320. Red must give way to
    // blue between them, which a plain fill could not do.
    EXPECT_GT(pixel(*gradient, 300, 180)[0], 200);
    EXPECT_LT(pixel(*gradient, 300, 180)[2], 60);
    EXPECT_LT(pixel(*gradient, 340, 180)[0], 60);
    EXPECT_GT(pixel(*gradient, 340, 180)[2], 200);

    // A shape style gives the star its look, a grey ramp growing lighter to
    // the right, and the project keeps a plain shape.
    const std::string ramped = apply("Shape Styles/Grey Ramp", star, "ramp", "Star");
    const std::shared_ptr<KWBitmap> ramp = frame(ramped, "ramp");
    ASSERT_TRUE(ramp);
    // Sampled 30 pixels either side of the middle. Equal red and blue go with a grey, and the
    // right side must be lighter by more than 20.
    const unsigned char* left = pixel(*ramp, 290, 180);
    const unsigned char* right = pixel(*ramp, 350, 180);
    EXPECT_EQ(left[0], left[2]);
    EXPECT_EQ(right[0], right[2]);
    EXPECT_GT(left[0], 120);
    EXPECT_GT(right[0], left[0] + 20);
    // The style's file marks its shape with a 1, as the last test of this file shows for a saved
    // style. That mark must not travel into the project, where the shape stays an ordinary one.
    EXPECT_EQ(plexatest::contents(ramped).find("<isShapeStyle>1</isShapeStyle>"), std::string::npos);
    EXPECT_NE(plexatest::contents(ramped).find("<isShapeStyle>0</isShapeStyle>"), std::string::npos);

    // A text style onto a title: the glow around its letters, nothing else.
    const std::string titled = apply("Content/Titles/Headline", hello(), "headline", "");
    // Rendered once as the reference for the glow and, further down, for the 3D letters.
    const std::shared_ptr<KWBitmap> plain = frame(titled, "headline");
    const std::shared_ptr<KWBitmap> glow = frame(apply("Text Styles/Soft Glow", titled, "glow", "Headline"), "glow");
    ASSERT_TRUE(plain && glow);
    EXPECT_GT(changed(*plain, *glow, 0, 90), 2000);
    // The glow may touch only the area around the title, so no pixel from row 120 down may differ.
    EXPECT_EQ(changed(*plain, *glow, 120, 360), 0);

    // The 3D text style makes the title 3D; a material then changes how its
    // letters look.
    const std::string extruded = apply("Text Styles/Extruded", titled, "extruded", "Headline");
    // The material goes onto the extruded project and not onto the flat title, because it shows on
    // 3D letters.
    const std::string painted = apply("Materials/Paint", extruded, "painted", "Headline");
    const plexatest::PlexaRun materials = run("material " + quoted(painted));
    // The material command lists the materials of the saved project, so this checks the stored
    // data before the pixels are looked at.
    EXPECT_NE(materials.output.find("Paint ("), std::string::npos) << materials.output;
    const std::shared_ptr<KWBitmap> before = frame(extruded, "extruded");
    const std::shared_ptr<KWBitmap> after = frame(painted, "painted");
    ASSERT_TRUE(before && after);
    // Two steps are told apart here: plain against extruded shows the effect of the 3D style, and
    // extruded against painted that of the material alone.
    EXPECT_GT(changed(*plain, *before, 0, 90), 2000) << "the 3D letters";
    EXPECT_GT(changed(*before, *after, 0, 90), 2000) << "the material";
    EXPECT_EQ(changed(*before, *after, 120, 360), 0);
}

TEST_F(BuiltInLibraryTest, SavingAPresetWritesItIntoTheUsersFolderOfItsKind)
{
    const std::string source = std::string(std::getenv("PLEXA_SOURCE_DIR") ? std::getenv("PLEXA_SOURCE_DIR") : ".");
    // Not created beforehand; the first save makes it.
    const std::string user = _folder + "/Library";
    const std::string root = " --library-root " + quoted(user);
    const std::string styles = quoted(source + "/samples/text/styles.plxn");
    const std::string shapes = quoted(source + "/samples/render/shapes.plxn");
    // A name the program's own presets hold gets the next number; the
    // text style comes with its menu picture.
    const rt::Json saved = json("library save " + styles + " 10164 --preset text-style --name 'Soft Glow'" + root);
    // The program ships a Soft Glow of its own, so the saved style becomes Soft Glow 1 and does
    // not share a path with it.
    EXPECT_EQ(saved.find("written")->at(0).asString(), "Text Styles/Soft Glow 1");
    EXPECT_TRUE(rt::FileSystem::exists(user + "/Text Styles.localized/Soft Glow 1.plxl"));
    // The picture lies beside the preset, under the same name with _menu added.
    EXPECT_TRUE(rt::FileSystem::exists(user + "/Text Styles.localized/Soft Glow 1_menu.png"));
    // A shape saved as a shape style says so; a gradient from the channel
    // named.
    EXPECT_EQ(json("library save " + shapes + " Star --preset shape-style" + root).find("written")->at(0).asString(),
              "Shape Styles/Star");
    // The flag is what marks the file as a style and not a drawn shape. An applied style must lose
    // it again, as checked in the test before.
    EXPECT_NE(plexatest::contents(user + "/Shape Styles.localized/Star.plxl").find("<isShapeStyle>1</isShapeStyle>"),
              std::string::npos);
    // A shape can hold more than one setting, so a gradient is saved from the channel given by its
    // path. Without a channel the same object is refused below.
    EXPECT_EQ(json("library save " + shapes +
                   " 'Gradient Bar' --preset gradient --channel 'Object/Shape Root/Shape Filled Shape/Shape Gradient' "
                   "--name Ramp" + root)
                  .find("written")->at(0).asString(),
              "Gradients/Ramp");
    // The listing merges the user's folder with the shipped presets into one sorted list, so the
    // new Star comes after Soft Green.
    EXPECT_EQ(paths(*json("library list 'Shape Styles'" + root).find("entries")),
              (std::vector<std::string>{"Shape Styles/Blue Fill", "Shape Styles/Grey Ramp", "Shape Styles/Soft Green",
                                        "Shape Styles/Star"}));
    // What cannot be saved so is refused, and nothing is written.
    struct Refused {
        const char* arguments;
        int status;
    };
    // In order: an unknown kind, a gradient without its channel, a channel with a kind that takes
    // none, a channel that holds no gradient, a shape saved as a text style and as a material, two
    // objects for one preset, a folder and a theme, which do not go with a preset, and an object
    // that does not exist.
    for (const Refused& r : {
             Refused{" Star --preset colour", 2},
             Refused{" 'Gradient Bar' --preset gradient", 2},
             Refused{" Star --preset text-style --channel Object", 2},
             Refused{" 'Gradient Bar' --preset gradient --channel 'Object/Shape Root'", 2},
             Refused{" Star --preset text-style", 2},
             Refused{" Star --preset material", 2},
             Refused{" Star Star --preset shape-style", 2},
             Refused{" Star --preset shape-style --folder Favorites", 2},
             Refused{" Star --preset shape-style --theme Bold", 2},
             Refused{" Nobody --preset shape-style", 2},
         }) {
        SCOPED_TRACE(r.arguments);
        EXPECT_EQ(run("library save " + shapes + r.arguments + root).exitCode, r.status);
    }
    // A project that cannot be read gives 3 here too, although the object and the kind are ones
    // that work above.
    EXPECT_EQ(run("library save " + quoted(_folder + "/missing.plxn") + " Star --preset shape-style" + root).exitCode, 3);
    // These are the places where the refused material and text style would have been written. The
    // shape style Star cannot be checked this way, since it was saved successfully above.
    EXPECT_FALSE(rt::FileSystem::exists(user + "/Materials.localized/Star.plxl"));
    EXPECT_FALSE(rt::FileSystem::exists(user + "/Text Styles.localized/Star.plxl"));
}

} // namespace
