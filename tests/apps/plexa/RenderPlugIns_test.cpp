// plexa render of projects whose layer carries a filter of the test render
// bundle (samples/media/layers.plxn with the filter on its group): the
// pictures match their golden images on GL and on the processor, and each is
// checked against pixels worked out here from the picture without the
// filter. --json lists, frame by frame, the plug-ins that failed or were
// skipped.

#include "PlexaTestRun.h"

#include <support/GoldenImage.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace renderpluginstest {

constexpr const char* kInvertUUID = "2D61F3DD-555F-48BC-BE7E-A4A28837B3E0";
constexpr const char* kGrowBlurUUID = "1BC131DE-78C3-4EEB-B14B-E7F7833D5426";
constexpr const char* kFailingUUID = "B6A3968B-922D-40EC-AB05-3045D122B69C";
constexpr const char* kEchoUUID = "CFF08D13-C4F2-479F-8073-B2895C9752F7";
constexpr const char* kTextureInvertUUID = "E2702241-026A-46C7-907C-723E1AC7E9D5";
// The service render bundle's: an invert, and three that lose their process
// on frame 2 (a crash, a call that never returns, a malformed reply).
constexpr const char* kServiceInvertUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A01";
constexpr const char* kServiceCrashUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A02";
constexpr const char* kServiceHangUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A03";
constexpr const char* kServiceMalformedUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A04";

const std::string kPlugIns = std::string("--plugins '") + PLEXA_EXTENDA_TEST_PLUGINS + "' ";
// An empty data home: only the framework's and the named folders count.
const std::string kEnvironment = "XDG_DATA_HOME=/nonexistent XDG_DATA_DIRS=/nonexistent ";

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

std::string golden(const std::string& name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/Talvex/Effects/").append(name).append(".png");
}

using Pixel = std::array<int, 4>;

// The scene works in linear light; the pictures are sRGB.
double toLinear(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double v)
{
    return 255.0 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

/// The names listed under `key` of the report's first frame.
std::vector<std::string> frameList(const rt::Json& json, const char* key)
{
    std::vector<std::string> names;
    const rt::Json* frames = json.find("frames");
    if (!frames || frames->size() < 1)
        return names;
    if (const rt::Json* list = frames->at(0).find(key))
        for (std::size_t i = 0; i < list->size(); ++i)
            names.push_back(list->at(i).asString());
    return names;
}

Pixel at(const KWBitmap& b, int x, int y)
{
    const auto* p = static_cast<const unsigned char*>(b.getRowAddress(y)) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

class RenderPlugInsTest : public plexatest::ScratchFolderTest {
protected:
    RenderPlugInsTest() : ScratchFolderTest("plexa-render-plugins") {}

    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        std::filesystem::copy_file(sourceFile("samples/media/layers.psd"), _folder + "/layers.psd");
        for (int n = 1; n <= 8; ++n) {
            const std::string still = "count_000" + std::to_string(n) + ".png";
            std::filesystem::copy_file(sourceFile("samples/media/" + still), _folder + "/" + still);
        }
    }

    /// The sample (layers.plxn unless named) with a filter of `uuid` on its
    /// group, written again by plexa convert (so that the filter's channels
    /// are in the file); then each (pattern, replacement) of `edits` applied
    /// once.
    std::string project(const std::string& name, const char* uuid,
                        const std::vector<std::pair<std::string, std::string>>& edits = {},
                        const std::string& sample = "samples/media/layers.plxn")
    {
        std::string text = plexatest::contents(sourceFile(sample));
        int factory = 0;
        const std::regex id("<factory id=\"([0-9]+)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
            factory = std::max(factory, std::stoi((*it)[1]));
        ++factory;
        const std::string u(uuid);
        text.insert(text.find("\t<build>"), "\t<factory id=\"" + std::to_string(factory) +
                                                "\" uuid=\"DECA4859-B160-11D7-A12D-0003936F6F92\"/>\n");
        const std::string filter = "\t\t\t<filter name=\"" + u + "\" id=\"20001\" factoryID=\"" +
                                   std::to_string(factory) + "\" pluginName=\"" + u +
                                   "\" version=\"5\" pluginUUID=\"" + u +
                                   "\" pluginVersion=\"1\" pluginDynamicParams=\"0\">\n"
                                   "\t\t\t\t<timing offset=\"0 1 1 0\" start=\"0 1 1 0\" "
                                   "duration=\"1536000 153600 1 0\"/>\n\t\t\t</filter>\n";
        text.insert(text.find("\t\t</layer>"), filter);
        const std::string raw = _folder + "/" + name + "-raw.plxn";
        std::ofstream(raw) << text;
        const std::string path = _folder + "/" + name + ".plxn";
        const auto run = plexatest::runPlexa("convert " + kPlugIns + quoted(raw) + " " + quoted(path), false,
                                             kEnvironment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string converted = plexatest::contents(path);
        for (const auto& [pattern, replacement] : edits) {
            const std::string before = converted;
            converted = std::regex_replace(converted, std::regex(pattern), replacement,
                                           std::regex_constants::format_first_only);
            EXPECT_NE(converted, before) << pattern;
        }
        std::ofstream(path) << converted;
        return path;
    }

    /// A frame (0 unless given) of the project, on GL or the processor, as
    /// read back; the --json report in `json` when given.
    std::shared_ptr<KWBitmap> render(const std::string& path, bool cpu, bool plugIns = true,
                                     rt::Json* json = nullptr, int frame = 0, int exitCode = 0)
    {
        const std::string out = path.substr(0, path.size() - 5) + (cpu ? "-cpu" : "-gl") + "-" +
                                std::to_string(frame) + ".png";
        const auto run = plexatest::runPlexa("render " + (plugIns ? kPlugIns : std::string()) + quoted(path) +
                                                 " -o " + quoted(out) + " --frames " + std::to_string(frame) +
                                                 " --overwrite --json" + (cpu ? " --cpu" : " --gl"),
                                             false, kEnvironment);
        EXPECT_EQ(run.exitCode, exitCode) << run.output;
        if (json) {
            std::string error;
            EXPECT_TRUE(rt::Json::parse(run.output, *json, error)) << error << "\n" << run.output;
        }
        return KWImageIO::readPNG(KWURL(KWString(out)));
    }

    /// The picture without a filter.
    std::shared_ptr<KWBitmap> plain(bool cpu)
    {
        const std::string path = _folder + "/plain.plxn";
        std::filesystem::copy_file(sourceFile("samples/media/layers.plxn"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return render(path, cpu, false);
    }

    static void expectGolden(const std::shared_ptr<KWBitmap>& got, const std::string& name, bool cpu)
    {
        ASSERT_NE(got, nullptr);
        // GL makes the golden; the processor is held to the same image.
        if (!cpu || !plexa::test::updatingGoldenImages())
            plexa::test::expectGoldenImage(got, golden(name), name + (cpu ? " (processor)" : " (GL)"));
    }
};

} // namespace renderpluginstest

using namespace renderpluginstest;

TEST_F(RenderPlugInsTest, TheInvertFilterInvertsTheLayersColours)
{
    // The texture invert renders GL textures under GL and bitmaps on the
    // processor: the same picture either way.
    for (const char* uuid : {kInvertUUID, kTextureInvertUUID}) {
        const std::string path = project(std::string("invert-") + uuid, uuid);
        for (bool cpu : {false, true}) {
            SCOPED_TRACE(std::string(uuid) + (cpu ? " processor" : " GL"));
            const auto got = render(path, cpu);
            const auto base = plain(cpu);
            if (uuid == kInvertUUID || !plexa::test::updatingGoldenImages())
                expectGolden(got, "plugin-invert", cpu);
            ASSERT_TRUE(got && base);
            ASSERT_EQ(got->getWidth(), base->getWidth());
            int worst = 0;
            for (int y = 0; y < got->getHeight(); ++y)
                for (int x = 0; x < got->getWidth(); ++x) {
                    const Pixel g = at(*got, x, y), b = at(*base, x, y);
                    // Opaque pictures: each colour is one minus itself in linear light.
                    ASSERT_EQ(g[3], 255);
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, int(std::abs(g[c] - fromLinear(1.0 - toLinear(b[c]))) + 0.5));
                }
            EXPECT_LE(worst, 2);
        }
    }
}

TEST_F(RenderPlugInsTest, AtMixOneHalfTheInvertedPictureIsBlendedHalfWithTheLayer)
{
    const std::string path =
        project("invert-mix", kInvertUUID, {{"(<parameter name=\"Mix\" id=\"10001\"[^>]* value=\")1\"", "$010.5\""}});
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const auto got = render(path, cpu);
        const auto base = plain(cpu);
        expectGolden(got, "plugin-invert-mix", cpu);
        ASSERT_TRUE(got && base);
        int worst = 0;
        for (int y = 0; y < got->getHeight(); ++y)
            for (int x = 0; x < got->getWidth(); ++x) {
                const Pixel g = at(*got, x, y), b = at(*base, x, y);
                // Half the colour and half its inverse in linear light: one
                // half, whatever the colour.
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, int(std::abs(g[c] - fromLinear(0.5 * toLinear(b[c]) +
                                                                          0.5 * (1.0 - toLinear(b[c])))) + 0.5));
                ASSERT_EQ(g[3], 255);
            }
        EXPECT_LE(worst, 2);
    }
}

TEST_F(RenderPlugInsTest, TheGrowingBlurDrawsPastTheLayersBounds)
{
    // The group at half size in the middle of the frame (48 × 24 at
    // (24, 12)); the blur of radius 6 works in the group's own units, so at
    // half size it blurs over 3 pixels and grows the group by 3 pixels on
    // every side.
    const std::string scale = "(</group>[\\s\\S]*?<parameter name=\"Scale\" id=\"105\"[^>]*>\\s*"
                              "<parameter name=\"X\"[^>]* value=\")1(\"[^>]*>\\s*<parameter name=\"Y\"[^>]* value=\")1\"";
    const std::string path =
        project("grow-blur", kGrowBlurUUID,
                {{scale, "$010.5$020.5\""}, {"(<parameter name=\"Radius\" id=\"1\"[^>]* value=\")10\"", "$016\""}});
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const auto got = render(path, cpu);
        expectGolden(got, "plugin-grow-blur", cpu);
        ASSERT_TRUE(got);
        // Along the middle row: coverage rises from 0 well outside the
        // group to full inside it.
        const int y = 24;
        EXPECT_EQ(at(*got, 24 - 4, y)[3], 0) << "beyond the grown bounds";
        EXPECT_GT(at(*got, 24 - 2, y)[3], 0) << "inside the grown bounds, outside the group";
        EXPECT_LT(at(*got, 24 - 2, y)[3], 128);
        EXPECT_EQ(at(*got, 48, y)[3], 255) << "the middle";
        EXPECT_EQ(at(*got, 72 + 4, y)[3], 0);
        EXPECT_GT(at(*got, 72 + 2, y)[3], 0);
    }
}

TEST_F(RenderPlugInsTest, AFailedRenderIsTheRedPictureNamingThePlugInAndIsListed)
{
    // The frame is written with the failure picture, but it failed: the run
    // says so and ends with status 1.
    const std::string path = project("failing", kFailingUUID);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        rt::Json json;
        const auto got = render(path, cpu, true, &json, 0, 1);
        expectGolden(got, "plugin-failed", cpu);
        ASSERT_TRUE(got);
        int white = 0;
        for (int y = 0; y < got->getHeight(); ++y)
            for (int x = 0; x < got->getWidth(); ++x) {
                const Pixel p = at(*got, x, y);
                ASSERT_EQ(p[0], 255);
                ASSERT_EQ(p[3], 255);
                ASSERT_LE(std::abs(p[1] - p[2]), 1) << "white text over red";
                white += p[1] > 200;
            }
        EXPECT_GT(white, 30) << "the text is drawn";
        EXPECT_EQ(frameList(json, "failedPlugins"), std::vector<std::string>{"TestFailingFilter"});
        EXPECT_EQ(frameList(json, "skippedPlugins"), std::vector<std::string>{});
    }
    for (const char* output : {"failing-said.%d.png", "failing-said.mov"}) {
        const auto said = plexatest::runPlexa("render " + renderpluginstest::kPlugIns + quoted(path) + " -o " +
                                                  quoted(_folder + "/" + output) + " --frames 0-1 --cpu --quiet",
                                              true, renderpluginstest::kEnvironment);
        EXPECT_EQ(said.exitCode, 1) << output << "\n" << said.output;
        EXPECT_NE(said.output.find("plexa: " + path +
                                   ": effect \"TestFailingFilter\" failed to render in frames 0, 1: its plug-in's "
                                   "failure picture is in the frames\n"),
                  std::string::npos)
            << output << "\n" << said.output;
    }
}

TEST_F(RenderPlugInsTest, WithoutItsPlugInTheFilterIsSkippedAndListed)
{
    // The effect the frame is drawn without is a problem: exit status 1.
    const std::string path = project("invert-skipped", kInvertUUID);
    rt::Json json;
    const auto got = render(path, true, false, &json, 0, 1);
    const auto base = plain(true);
    ASSERT_TRUE(got && base);
    for (int y = 0; y < got->getHeight(); ++y)
        for (int x = 0; x < got->getWidth(); ++x)
            ASSERT_EQ(at(*got, x, y), at(*base, x, y)) << "the layer as it is";
    EXPECT_EQ(frameList(json, "skippedPlugins"), std::vector<std::string>{kInvertUUID});
    EXPECT_EQ(frameList(json, "failedPlugins"), std::vector<std::string>{});
}

TEST_F(RenderPlugInsTest, ABundleOthersMayWriteToIsRefusedByNameAndItsEffectIsAProblem)
{
    // A copy of the service render bundle whose library (directly, or the
    // file a link in the bundle leads to) others may write to.
    const std::string path = project("writable", renderpluginstest::kServiceInvertUUID);
    const std::string bundle = "ExtendaTestServiceRender.qvb";
    const std::string library = "ExtendaTestServiceRender.so";
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "the library itself");
        const std::string folder = _folder + (throughLink ? "/linked" : "/direct");
        std::filesystem::create_directories(folder);
        std::filesystem::copy(std::string(PLEXA_EXTENDA_TEST_PLUGINS) + "/" + bundle, folder + "/" + bundle,
                              std::filesystem::copy_options::recursive);
        std::string writable = folder + "/" + bundle + "/" + library;
        if (throughLink) {
            std::filesystem::rename(writable, writable + ".real");
            std::filesystem::create_symlink(library + ".real", writable);
            writable += ".real";
        }
        std::filesystem::permissions(writable, std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::add);
        const std::string options = "--plugins " + quoted(folder) + " ";

        const auto listed = plexatest::runPlexa("plugins " + options + "--json", false, renderpluginstest::kEnvironment);
        ASSERT_EQ(listed.exitCode, 0) << listed.output;
        rt::Json json;
        std::string error;
        ASSERT_TRUE(rt::Json::parse(listed.output, json, error)) << error << "\n" << listed.output;
        for (std::size_t i = 0; i < json.find("plugins")->size(); ++i)
            EXPECT_EQ(json.find("plugins")->at(i).find("bundle")->asString().find(folder), std::string::npos)
                << listed.output;
        const rt::Json* refused = json.find("refused");
        ASSERT_TRUE(refused && refused->size() == 1u) << listed.output;
        EXPECT_EQ(refused->at(0).find("reason")->asString(),
                  std::filesystem::canonical(writable).string() + " is writable by group or others");

        // Into still files and into a movie.
        for (const char* out : {"/out.%d.png", "/out.mov"}) {
            const auto run = plexatest::runPlexa("render " + options + quoted(path) + " -o " + quoted(folder + out) +
                                                     " --frames 0-1 --cpu",
                                                 true, renderpluginstest::kEnvironment);
            EXPECT_EQ(run.exitCode, 1) << out << "\n" << run.output;
            // The effect, the bundle that offers it and why it was refused.
            EXPECT_NE(run.output.find("plexa: " + path + ": effect \"" +
                                      std::string(renderpluginstest::kServiceInvertUUID) +
                                      "\" left out of frames 0, 1: its plug-in's bundle " + folder + "/" + bundle +
                                      " was refused: " + std::filesystem::canonical(writable).string() +
                                      " is writable by group or others"),
                      std::string::npos)
                << out << "\n" << run.output;
        }
    }
}

TEST_F(RenderPlugInsTest, TheEchoFilterShowsTheSequenceOneFrameEarlier)
{
    // The stills at 25 a second, one a frame; frame n shows n + 1 in binary.
    const std::string path = project("echo", kEchoUUID, {}, "samples/media/sequence.plxn");
    const std::string plainPath = _folder + "/sequence.plxn";
    std::filesystem::copy_file(sourceFile("samples/media/sequence.plxn"), plainPath);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        rt::Json json;
        const auto got = render(path, cpu, true, &json, 3);
        expectGolden(got, "plugin-echo", cpu);
        const auto earlier = render(plainPath, cpu, false, nullptr, 2);
        const auto same = render(plainPath, cpu, false, nullptr, 3);
        ASSERT_TRUE(got && earlier && same);
        int worst = 0;
        int differs = 0;
        for (int y = 0; y < got->getHeight(); ++y)
            for (int x = 0; x < got->getWidth(); ++x) {
                const Pixel g = at(*got, x, y), e = at(*earlier, x, y), s = at(*same, x, y);
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(g[c] - e[c]));
                differs += g != s;
            }
        EXPECT_LE(worst, 2) << "frame 3 with the echo is frame 2 without it";
        EXPECT_GT(differs, 0) << "and not frame 3";
        EXPECT_EQ(frameList(json, "failedPlugins"), std::vector<std::string>{});
    }
}

TEST_F(RenderPlugInsTest, TheImageTintFilterTintsTheGroupByTheMiddleOfTheLayerItsImageParameterNames)
{
    // The image parameter names "Right" (10009), the blue square: its own
    // picture's middle pixel is the square's blue, by which every
    // component of the group is multiplied.
    constexpr const char* kImageTintUUID = "5C2E8A41-7B3D-4F19-9E62-1D0A8C4B7F35";
    const std::string path =
        project("image-tint", kImageTintUUID, {{"(<parameter name=\"Image\" id=\"1\"[^>]* value=\")0\"", "$0110009\""}});
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        rt::Json json;
        const auto got = render(path, cpu, true, &json);
        const auto base = plain(cpu);
        expectGolden(got, "plugin-image-tint", cpu);
        ASSERT_TRUE(got && base);
        // The blue of the square on the right, as the plain picture shows it.
        const Pixel blue = at(*base, 72, 24);
        int worst = 0;
        for (int y = 0; y < got->getHeight(); ++y)
            for (int x = 0; x < got->getWidth(); ++x) {
                const Pixel g = at(*got, x, y), b = at(*base, x, y);
                ASSERT_EQ(g[3], 255);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst,
                                     int(std::abs(g[c] - fromLinear(toLinear(b[c]) * toLinear(blue[c]))) + 0.5));
            }
        EXPECT_LE(worst, 2);
        EXPECT_EQ(frameList(json, "failedPlugins"), std::vector<std::string>{});
    }
}

TEST_F(RenderPlugInsTest, TheInvertAsAServiceGivesTheSameFramesAsInProcess)
{
    const std::string local = project("invert-local", kInvertUUID);
    const std::string remote = project("invert-service", kServiceInvertUUID);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        rt::Json json;
        const auto got = render(remote, cpu, true, &json);
        const auto want = render(local, cpu);
        if (!plexa::test::updatingGoldenImages())
            expectGolden(got, "plugin-invert", cpu);
        ASSERT_TRUE(got && want);
        ASSERT_EQ(got->getWidth(), want->getWidth());
        ASSERT_EQ(got->getHeight(), want->getHeight());
        for (int y = 0; y < got->getHeight(); ++y)
            for (int x = 0; x < got->getWidth(); ++x)
                ASSERT_EQ(at(*got, x, y), at(*want, x, y)) << x << ", " << y;
        EXPECT_EQ(frameList(json, "failedPlugins"), std::vector<std::string>{});
    }
}

TEST_F(RenderPlugInsTest, AServicePlugInLostOnOneFrameFailsThatFrameAloneAndTheRunGoesOn)
{
    const struct {
        const char* uuid;
        const char* name;
        const char* className;
    } cases[] = {
        {kServiceCrashUUID, "crash", "TestServiceCrash"},
        {kServiceHangUUID, "hang", "TestServiceHang"},
        {kServiceMalformedUUID, "malformed", "TestServiceMalformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = project(std::string("service-") + c.name, c.uuid);
        const std::string out = _folder + "/" + c.name + ".%d.png";
        // The hanging plug-in never answers: a short limit ends its call.
        // One frame at a time: only the frame that loses the process is in
        // flight when it goes.
        const auto run = plexatest::runPlexa("render " + renderpluginstest::kPlugIns + quoted(path) + " -o " +
                                                 quoted(out) +
                                                 " --frames 0-3 --cpu --json --jobs 1 --plugin-timeout 1",
                                             false, renderpluginstest::kEnvironment);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_EQ(std::filesystem::exists(_folder + "/" + c.name + "." + std::to_string(frame) + ".png"),
                      frame != 2)
                << "frame " << frame;
        rt::Json json;
        std::string error;
        ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
        const rt::Json* failed = json.find("failed");
        ASSERT_TRUE(failed && failed->size() == 1) << run.output;
        EXPECT_EQ(failed->at(0).find("frame")->asNumber(), 2.0);
        const rt::Json* plugIns = failed->at(0).find("failedPlugins");
        ASSERT_TRUE(plugIns) << run.output;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < plugIns->size(); ++i)
            names.push_back(plugIns->at(i).asString());
        // Once, by its class name.
        EXPECT_EQ(names, std::vector<std::string>{c.className}) << run.output;
        const rt::Json* frames = json.find("frames");
        ASSERT_TRUE(frames);
        EXPECT_EQ(frames->size(), 3u);
    }
}

TEST_F(RenderPlugInsTest, VerboseOrTheDebugVariableShowsWhatTheServiceProcessIsConfinedTo)
{
    const std::string path = project("confined-service", kServiceInvertUUID);
    struct Case {
        const char* what;
        std::string option, environment;
        bool shown;
    } cases[] = {
        {"quiet by default", "", "", false},
        {"--verbose", "--verbose ", "", true},
        {"PLEXA_LOG_DEBUG=1", "", "PLEXA_LOG_DEBUG=1 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = plexatest::runPlexa("render " + c.option + renderpluginstest::kPlugIns + quoted(path) + " -o " +
                                                 quoted(_folder + "/confined.png") + " --frames 0 --overwrite --cpu",
                                             true, c.environment + renderpluginstest::kEnvironment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const bool shown = run.output.find("plexa-fxhost: confined: no new privileges, no capabilities") !=
                           std::string::npos;
        EXPECT_EQ(shown, c.shown) << run.output;
    }
}
