// plexa material --library: the description library's sections, kinds and
// subtypes, every asset found, and the usage errors. plexa material FILE
// --build and --preview: the renderer materials and their preview pictures.

#include "PlexaTestRun.h"
#include "support/GoldenUpdate.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

namespace materiallibrarycommandtest {

using plexatest::runPlexa;

// Pins the library as JSON first and as text afterwards. The ASSERT checks come before the
// pointers from find are followed, so an unexpected answer ends the test with a message.
TEST(MaterialLibraryCommandTest, ListsEverySectionWithNoAssetMissing)
{
    const plexatest::PlexaRun run = runPlexa("material --library --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* sections = json.find("sections");
    // Fatal checks, since the loop below and the brushed finish's lookup index into this array.
    ASSERT_TRUE(sections && sections->isArray());
    ASSERT_EQ(sections->size(), 4u);
    const char* names[] = {"substance", "paint", "finish", "distress"};
    // Paired with names by position: section 2, "finish", must list 5 kinds. The order of the
    // sections is therefore pinned as well as their sizes.
    const std::size_t kinds[] = {6, 4, 5, 9};
    for (std::size_t s = 0; s < 4; ++s) {
        const rt::Json& section = sections->at(s);
        EXPECT_EQ(section.find("name")->asString(), names[s]);
        EXPECT_EQ(section.find("kinds")->size(), kinds[s]) << names[s];
    }
    // The brushed finish's subtypes with their tags and names.
    const rt::Json& brushed = sections->at(2).find("kinds")->at(2);
    // The kind was picked by position (the third of the third section), so its name is checked
    // first. If the kinds change order, this line says so and not just the tag checks below.
    EXPECT_EQ(brushed.find("name")->asString(), "Material Finish Selection Brushed");
    ASSERT_EQ(brushed.find("subtypes")->size(), 4u);
    EXPECT_EQ(brushed.find("subtypes")->at(1).find("uiName")->asString(), "Material Finish Brushed Circular");
    EXPECT_EQ(brushed.find("subtypes")->at(1).find("tag")->asNumber(-1), 1.0);
    // The -1 given to asNumber differs from the wanted 0, so a fallback value could not pass for a
    // count of no missing assets.
    EXPECT_EQ(json.find("missing")->asNumber(-1), 0.0);
    const rt::Json* assets = json.find("assets");
    // A lower bound, so that the library may grow, yet a nearly empty list cannot let the loop
    // below pass with little or nothing checked.
    ASSERT_TRUE(assets && assets->size() > 100);
    for (std::size_t i = 0; i < assets->size(); ++i) {
        EXPECT_TRUE(assets->at(i).find("found")->asBool()) << assets->at(i).find("name")->asString();
        // A second condition beside the found flag: an asset listed as found but without a width
        // fails here.
        EXPECT_GT(assets->at(i).find("width")->asNumber(), 0.0);
    }

    const plexatest::PlexaRun text = runPlexa("material --library");
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("assets: "), std::string::npos);
    EXPECT_NE(text.output.find("missing 0"), std::string::npos);
    // The library listing takes no project, so a file name beside --library is a usage error, exit
    // code 2.
    EXPECT_EQ(runPlexa("material --library some.plxn").exitCode, 2);
}

// Each material must have at least one layer, but a polish operator and uniforms need to turn up
// only somewhere in the project. That is why those two are gathered in flags over the loops and
// checked after them.
TEST(MaterialLibraryCommandTest, TheBuildShowsRendererLayersOperatorsAndUniforms)
{
    // Quoted by hand: quoted() comes with the ScratchFolderTest base, which a plain TEST does not
    // have.
    const std::string project = "'" + plexatest::sourceFile("samples/materials/finishes.plxn") + "'";
    const plexatest::PlexaRun run = runPlexa("material " + project + " --build --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* materials = json.find("materials");
    ASSERT_TRUE(materials && materials->size() >= 6u);
    bool polished = false, uniforms = false;
    for (std::size_t i = 0; i < materials->size(); ++i) {
        const rt::Json* build = materials->at(i).find("build");
        ASSERT_TRUE(build) << i;
        EXPECT_GT(build->find("layers")->size(), 0u) << i;
        uniforms = uniforms || build->find("uniforms")->size() > 0;
        const rt::Json* layers = build->find("layers");
        for (std::size_t l = 0; l < layers->size(); ++l) {
            // A layer may have no glossiness entry or an empty one, and both are passed over. The
            // "operators" object itself is expected in every layer.
            const rt::Json* glossiness = layers->at(l).find("operators")->find("glossiness");
            if (glossiness && glossiness->size() > 0) {
                // Entry 0 is taken as the outermost operator. A list that starts with
                // ApplyGlossinessDown sets the flag; one that has it only at entry 1 does not.
                const std::string outer = glossiness->at(0).asString();
                polished = polished || outer == "ApplyGlossinessUp" || outer == "ApplyGlossinessDown";
            }
        }
    }
    EXPECT_TRUE(polished) << "the polish's operator on a highlight";
    EXPECT_TRUE(uniforms);
    const plexatest::PlexaRun text = runPlexa("material " + project + " --build");
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("build: "), std::string::npos);
    // Listing the library and building a project's materials exclude each other.
    EXPECT_EQ(runPlexa("material --library --build").exitCode, 2);
}

// Materials are matched to the expected rows by environment kind and image set, not by position,
// so their order in the project does not matter here.
TEST(MaterialLibraryCommandTest, TheBuildShowsTheSamplersAndTheEnvironment)
{
    const std::string project = "'" + plexatest::sourceFile("samples/materials/environment.plxn") + "'";
    const plexatest::PlexaRun run = runPlexa("material " + project + " --build --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* materials = json.find("materials");
    ASSERT_TRUE(materials && materials->size() == 3u) << run.output;
    // Each text's environment, as its style's environment folder says
    // (see TextMaterialEnvironment_test): two image sets and a gradient.
    struct Case {
        const char* kind;
        const char* set; // "" for none
        double normalization;
        const char* sampler; // a sampler the environment binds
    };
    // Two rows share the kind "images", so the set's name is needed to tell them apart. No two
    // rows agree in both, so a material can match at most one.
    const Case cases[] = {
        {"images", "Woods", 0.2, "textureSpecEnvCubeMap"},
        {"images", "Light_Box", 0.02, "textureSpecEnvCubeMapBlurLow"},
        {"gradient", "", 1.0, "textureSpecEnvGradient"},
    };
    std::vector<bool> seen(std::size(cases), false);
    for (std::size_t i = 0; i < materials->size(); ++i) {
        const rt::Json* build = materials->at(i).find("build");
        ASSERT_TRUE(build) << i;
        const rt::Json* environment = build->find("environment");
        const rt::Json* samplers = build->find("samplers");
        ASSERT_TRUE(environment && samplers) << run.output;
        for (std::size_t c = 0; c < std::size(cases); ++c) {
            // A set that is not a string counts as none, which is what the gradient's row asks
            // for.
            const rt::Json* set = environment->find("set");
            if (environment->find("kind")->asString() != cases[c].kind ||
                (set->isString() ? set->asString() : std::string()) != cases[c].set)
                continue;
            seen[c] = true;
            EXPECT_NEAR(environment->find("normalization")->asNumber(), cases[c].normalization, 1e-9);
            // Only the image rows are held to a face size; the gradient's is left unchecked.
            if (std::string(cases[c].kind) == "images") {
                EXPECT_EQ(environment->find("faceSize")->asNumber(), 256) << cases[c].set;
            }
            // Name and use must hold for the same sampler entry: one that is listed under the
            // right name but not used does not count as bound.
            bool bound = false;
            for (std::size_t s = 0; s < samplers->size(); ++s) {
                const rt::Json& sampler = samplers->at(s);
                // Every sampler has to report these three keys, whether or not it is the one
                // looked for or is used.
                ASSERT_TRUE(sampler.find("wrapMode") && sampler.find("mipmap") && sampler.find("triplanar"));
                bound = bound || (sampler.find("name")->asString() == cases[c].sampler && sampler.find("used")->asBool());
            }
            EXPECT_TRUE(bound) << cases[c].sampler << " in " << run.output;
        }
    }
    // A material that fits no row is skipped silently above, so this is where it shows. With three
    // materials, three rows and at most one row to a material, all rows seen means that each
    // material matched its own.
    for (std::size_t c = 0; c < std::size(cases); ++c)
        EXPECT_TRUE(seen[c]) << cases[c].kind << " " << cases[c].set << "\n" << run.output;
    const plexatest::PlexaRun text = runPlexa("material " + project + " --build");
    // The newline belongs to the search: it pins the end of the line, so 0.2 followed by further
    // digits would not match.
    EXPECT_NE(text.output.find("environment: images Woods, faces 256 pixels, normalisation 0.2\n"), std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("sampler textureSpecEnvGradient: used"), std::string::npos) << text.output;
}

// Gives the preview tests a scratch folder, _folder, to write pictures into, and the project that
// most of them render.
class MaterialPreviewCommandTest : public plexatest::ScratchFolderTest {
protected:
    MaterialPreviewCommandTest() : ScratchFolderTest("plexa-material-preview") {}
    // The path comes back already quoted, ready to be joined into a command line, and must not be
    // quoted again.
    static std::string layers()
    {
        return quoted(plexatest::sourceFile("samples/materials/layers.plxn"));
    }
};

/// The largest difference of two pictures' samples, 256 when they differ in
/// size or do not read.
int largestDifference(const std::string& a, const std::string& b)
{
    const std::shared_ptr<KWBitmap> x = KWImageIO::readPNG(KWURL(KWString(a)));
    const std::shared_ptr<KWBitmap> y = KWImageIO::readPNG(KWURL(KWString(b)));
    // The loops below step through both pictures with the first one's height and row length, so
    // these must agree before a byte is read. The 256 returned is more than two bytes can differ
    // by (255), so it fails any limit in that range.
    if (!x || !y || x->getWidth() != y->getWidth() || x->getHeight() != y->getHeight() ||
        x->getBytesPerRow() != y->getBytesPerRow())
        return 256;
    int worst = 0;
    for (int r = 0; r < x->getHeight(); ++r)
        for (std::size_t i = 0; i < x->getBytesPerRow(); ++i)
            worst = std::max(worst, std::abs(x->getRowAddress(r)[i] - y->getRowAddress(r)[i]));
    return worst;
}

// Renders the same four materials twice, with GL and with --cpu, into separate folders, then
// compares the pairs and checks one known colour.
TEST_F(MaterialPreviewCommandTest, EachMaterialsPreviewIsWrittenWithGLAndOnTheProcessor)
{
    const std::string gl = _folder + "/gl/m%d.png", cpu = _folder + "/cpu/m%d.png";
    const plexatest::PlexaRun run = runPlexa("material " + layers() + " --preview -o " + quoted(gl) + " --size 48 --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* materials = json.find("materials");
    ASSERT_TRUE(materials && materials->size() == 4u) << run.output;
    for (std::size_t i = 0; i < materials->size(); ++i) {
        const rt::Json* preview = materials->at(i).find("preview");
        ASSERT_TRUE(preview) << i;
        // The %d of the pattern becomes the material's index from 0: material 2 is written as
        // /gl/m2.png.
        const std::string file = _folder + "/gl/m" + std::to_string(i) + ".png";
        EXPECT_EQ(preview->find("output")->asString(), file);
        EXPECT_EQ(preview->find("width")->asNumber(), 48.0);
        EXPECT_EQ(preview->find("height")->asNumber(), 48.0);
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    }
    const plexatest::PlexaRun text = runPlexa("material " + layers() + " --preview -o " + quoted(cpu) + " --size 48 --cpu");
    ASSERT_EQ(text.exitCode, 0);
    // Looks for the last material's line, so the numbering has to run through to 3 in the text
    // output too.
    EXPECT_NE(text.output.find("  preview " + _folder + "/cpu/m3.png (48 x 48)"), std::string::npos) << text.output;
    for (int i = 0; i < 4; ++i) {
        const std::string n = "/m" + std::to_string(i) + ".png";
        // Display-encoded: a level of the linear working values is up to
        // about five of these in the darks, where the two paths round apart.
        EXPECT_LE(largestDifference(_folder + "/gl" + n, _folder + "/cpu" + n), 6) << "material " << i;
    }
    // The pictures are the display's colours: the flat material (the first)
    // shows its colour, sRGB (230, 77, 26), as the file holds it, not its
    // linear values.
    for (const char* path : {"/gl/m0.png", "/cpu/m0.png"}) {
        const std::shared_ptr<KWBitmap> flat = KWImageIO::readPNG(KWURL(KWString(_folder + path)));
        ASSERT_TRUE(flat) << path;
        // Four bytes a pixel: at 48 x 48 the centre is row 24, byte 96 of that row, well away from
        // the edges of the picture.
        const std::uint8_t* centre = flat->getRowAddress(flat->getHeight() / 2) + 4 * (flat->getWidth() / 2);
        // The tolerance of 3 still tells the two encodings apart: written as linear values the
        // same colour would be about (202, 19, 3).
        EXPECT_NEAR(centre[0], 230, 3) << path;
        EXPECT_NEAR(centre[1], 77, 3) << path;
        EXPECT_NEAR(centre[2], 26, 3) << path;
    }
}

/// How two pictures of one preview compare: the largest difference of a
/// sample and the share of samples apart by more than 2.
struct PreviewDifference {
    // The starting values stand for pictures that cannot be compared. Both lie beyond every limit
    // used below, so an unreadable file fails the test and does not pass as equal.
    int largest = 256;
    double beyondTwo = 1.0;
};

PreviewDifference previewDifference(const std::string& a, const std::string& b)
{
    PreviewDifference d;
    const std::shared_ptr<KWBitmap> x = KWImageIO::readPNG(KWURL(KWString(a)));
    const std::shared_ptr<KWBitmap> y = KWImageIO::readPNG(KWURL(KWString(b)));
    // Leaves with the failing defaults. The largest difference is set to 0 only after this check,
    // once there is something to measure.
    if (!x || !y || x->getWidth() != y->getWidth() || x->getHeight() != y->getHeight() ||
        x->getBytesPerRow() != y->getBytesPerRow())
        return d;
    d.largest = 0;
    std::size_t far = 0, all = 0;
    for (int r = 0; r < x->getHeight(); ++r)
        for (std::size_t i = 0; i < x->getBytesPerRow(); ++i) {
            const int delta = std::abs(x->getRowAddress(r)[i] - y->getRowAddress(r)[i]);
            d.largest = std::max(d.largest, delta);
            far += delta > 2 ? 1 : 0;
            ++all;
        }
    // With no samples at all the share is 1.0, which avoids dividing by zero and keeps an empty
    // picture from passing.
    d.beyondTwo = all ? static_cast<double>(far) / static_cast<double>(all) : 1.0;
    return d;
}

/// One preview per kind of material against its golden in
/// tests/data/Talvex/material-previews (see the README there): the flat,
/// diffuse, emissive-over-diffuse and Fresnel materials of
/// samples/materials/layers.plxn, the specular material of environment.plxn
/// and the compound kinds: a paint (paints.plxn) and a finish over a
/// substance (finishes.plxn). GL is held to the
/// golden within 3/255 with at most 0.5 % of the samples beyond 2/255; the
/// processor within 6/255 (a linear level is up to five display levels in
/// the darks), at most 0.5 % beyond 2/255. PLEXA_UPDATE_GOLDEN=1 writes the
/// goldens from the GL previews.
TEST_F(MaterialPreviewCommandTest, EachKindsPreviewMatchesItsGoldenOnGLAndTheProcessor)
{
    struct Kind {
        const char* sample;
        // The material's index in its project, which is also the number that %d puts into the
        // preview's file name.
        int material;
        const char* golden;
    };
    const Kind kinds[] = {
        {"layers", 0, "flat"},          {"layers", 1, "diffuse"},      {"layers", 2, "emissive"},
        {"layers", 3, "fresnel"},       {"environment", 0, "specular"}, {"paints", 0, "paint"},
        {"finishes", 0, "finish"},
    };
    const std::string goldens = plexatest::sourceFile("tests/data/Talvex/material-previews");
    // Eight runs, four projects on two paths, all done before any comparison. Each run previews
    // its whole project, although for three of the projects only material 0 is compared.
    for (const char* sample : {"layers", "environment", "paints", "finishes"})
        for (const char* path : {"gl", "cpu"}) {
            // The project's name is part of the file name because the projects share a folder for
            // each path; otherwise the number 0 pictures of environment, paints and finishes would
            // collide.
            const std::string out = _folder + "/" + path + "/" + sample + "-%d.png";
            const std::string args = "material " + quoted(plexatest::sourceFile(std::string("samples/materials/") +
                                                                                sample + ".plxn")) +
                                     " --preview -o " + quoted(out) + " --size 96" +
                                     (std::string(path) == "cpu" ? " --cpu" : "");
            const plexatest::PlexaRun run = runPlexa(args);
            ASSERT_EQ(run.exitCode, 0) << args << "\n" << run.output;
        }
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.golden);
        // Must follow the output pattern above: the emissive row, material 2 of layers, gives
        // layers-2.png.
        const std::string name = std::string(k.sample) + "-" + std::to_string(k.material) + ".png";
        const std::string gl = _folder + "/gl/" + name, cpu = _folder + "/cpu/" + name;
        const std::string golden = goldens + "/" + k.golden + ".png";
        // Copied before the comparison, so in an updating run GL is compared with itself, while
        // the processor's picture is still held to the new golden and can fail.
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(gl, golden, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(std::filesystem::is_regular_file(golden)) << "make it with PLEXA_UPDATE_GOLDEN=1";
        const PreviewDifference glDiff = previewDifference(gl, golden);
        EXPECT_LE(glDiff.largest, 3) << "GL against " << golden;
        // At 96 x 96 with four bytes a pixel there are 36864 samples, so up to 184 of them may be
        // more than 2 apart.
        EXPECT_LE(glDiff.beyondTwo, 0.005) << "GL against " << golden;
        const PreviewDifference cpuDiff = previewDifference(cpu, golden);
        EXPECT_LE(cpuDiff.largest, 6) << "the processor against " << golden;
        // The same share as for GL: the wider limit of 6 is meant for a few samples, not for a
        // shift of the whole picture.
        EXPECT_LE(cpuDiff.beyondTwo, 0.005) << "the processor against " << golden;
    }
}

TEST_F(MaterialPreviewCommandTest, UsageErrorsAndOutputsThatExist)
{
    // A fixed name without %d, which is enough for one material but not for the project's four.
    const std::string one = quoted(_folder + "/one.png");
    struct Case {
        std::string arguments;
        int exitCode;
    } cases[] = {
        {" --preview", 2},                                  // no -o
        {" -o " + one, 2},                                  // -o without --preview
        {" --preview -o " + one, 2},                        // four materials, no %d
        {" --preview -o " + one + " --size 8", 2},          // too small
        {" --preview -o " + one + " --size 64.5", 2},       // not whole
        {" --preview -o " + one + " --frame -1", 2},        // before the first frame
        {" --preview -o " + one + " --layer Nobody", 2},    // no such text layer
    };
    // None of these runs may leave one.png behind: the first valid run below goes without
    // --overwrite and would then end with 4, not 0.
    for (const Case& c : cases)
        EXPECT_EQ(runPlexa("material " + layers() + c.arguments).exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(runPlexa("material --library --preview -o " + one).exitCode, 2);
    // One text layer: its material alone, the name as given; again only
    // with --overwrite.
    const plexatest::PlexaRun listed = runPlexa("material " + layers() + " --json");
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(listed.output, json, error)) << error;
    // JSON gives the ID as a double. Without the cast, to_string would write 12 as "12.000000",
    // which is not the ID as an integer.
    const std::string layer = std::to_string(static_cast<long long>(json.find("materials")->at(0).find("layerID")->asNumber()));
    const std::string args = "material " + layers() + " --layer " + layer + " --preview -o " + one + " --size 32";
    EXPECT_EQ(runPlexa(args).exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(_folder + "/one.png"));
    // The same command again, and the order matters: the run before made the file, so this one is
    // refused with 4, a code apart from the 2 of usage errors, and --overwrite then lets it
    // through.
    EXPECT_EQ(runPlexa(args).exitCode, 4);
    EXPECT_EQ(runPlexa(args + " --overwrite").exitCode, 0);
}

} // namespace materiallibrarycommandtest
