// plexa render to each still format and depth: the extension picks the
// format, --output-bits the depth; what is written reads back with the
// values worked out by hand, on the processor and with OpenGL.

#include "PlexaTestRun.h"

#include <imageio/KWImageReader.h>
#include <imageio/KWImageWriter.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace renderstillstest {

// Feeds one hand-made 4 x 2 still through the plexa command line and checks the files that come
// out, down to single samples or whole bytes. SetUp writes the still, imports it and takes the
// footage's ID from the info listing, so _project and _id are filled before a test body starts.
// render() draws that one node and hands back the run; read() and bytesOf() then open the result,
// decoded or raw. The frames-in-flight test calls runPlexa itself, since render() adds --node and
// would not draw whole frames.
class RenderStillsTest : public plexatest::ScratchFolderTest {
protected:
    RenderStillsTest() : ScratchFolderTest("plexa-render-stills") {}

    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // A 4 x 2 opaque 16-bit still: the top row sRGB 48192 of 65535, the
        // encoding of linear 0.5 grey; the bottom row black.
        KWBitmap still(4, 2, KWPixelFormat::kRGBA16, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const std::uint16_t grey = y == 0 ? 48192 : 0;
                const std::uint16_t p[4] = {grey, grey, grey, 65535};
                // Four channels of two bytes make 8 bytes a pixel. The row address is asked for on
                // each row, so nothing here depends on how rows are padded.
                std::memcpy(still.getRowAddress(y) + 8 * x, p, sizeof p);
            }
        KWImageWriter::Options options;
        // At 8 bits the grey would be rounded to 188, which is 48316 of 65535, far outside the one
        // step the 16-bit cases allow.
        options.bits = 16;
        KWImageWriter::write(still, _folder + "/grey.png", options);
        _project = _folder + "/grey.plxn";
        ASSERT_EQ(plexatest::runPlexa("import " + quoted(_folder + "/grey.png") + " -o " + quoted(_project)).exitCode, 0);
        // The ID is the first word of the line naming the class. The spaces around QVFootage keep
        // longer class names from matching; with several such lines the last one wins.
        std::istringstream lines(plexatest::runPlexa("info " + quoted(_project)).output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(" QVFootage ") != std::string::npos)
                std::istringstream(line) >> _id;
        // An empty ID would leave --node without its value in the command render() puts together.
        // A fatal failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(_id.empty());
    }

    // The node is named so that the picture has the still's own 4 x 2 pixels. `errors` goes
    // straight to runPlexa; the refusal test sets it, as it looks for messages in the output.
    plexatest::PlexaRun render(const std::string& out, const std::string& options, bool errors = false)
    {
        return plexatest::runPlexa("render " + quoted(_project) + " --node " + _id + " -o " + quoted(out) + " " +
                                       options + " --quiet",
                                   errors);
    }

    // The decoder is given bytes and no file name, so the extension cannot help it to the format.
    static std::shared_ptr<KWBitmap> read(const std::string& file)
    {
        const std::vector<unsigned char> bytes = KWImageReader::readFile(file, KWImageLimits());
        return KWImageReader::decode(bytes.data(), bytes.size());
    }

    // Raw bytes for comparing whole files, read in binary mode so that no newline is translated. A
    // file that does not open gives an empty vector, so callers check the exit code first.
    static std::vector<unsigned char> bytesOf(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string _project;
    std::string _id;
};

// Reads channel c of a pixel with four channels of type T; T must fit the bitmap's channel order,
// or the offset is wrong. With 16-bit samples, x 2 and c 1 lie (2 * 4 + 1) * 2 = 18 bytes into the
// row. Half floats are read as std::uint16_t, which gives their bit pattern and not their value.
template <typename T>
T sample(const KWBitmap& b, int x, int y, int c)
{
    T v;
    std::memcpy(&v, b.getRowAddress(y) + (static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)) * sizeof(T),
                sizeof(T));
    return v;
}

TEST_F(RenderStillsTest, EachFormatAndDepthHoldsTheHandComputedGrey)
{
    // Linear 0.5 in sRGB is 0.7353570 (48191.6 of 65535, 187.5 of 255);
    // in OpenEXR it is 0.5 itself, half 0x3800. The render goes through
    // linear light and back, so integers may be one step off.
    struct Case {
        const char* name;
        const char* bits; // --output-bits, or "" for the default
        KWPixelFormat::ChannelOrder order;
        double grey;      // the top row, in the file's units
        // Zero for the half file, whose bit pattern must match exactly. The float cases need some
        // room because the still's 48192 is itself rounded: it stands for 0.7353628, about 6e-6
        // above the exact value.
        double tolerance;
        const char* format;
        // What the report must say, also where `bits` is empty and the depth is plexa's own
        // choice: 8 for PNG and TIFF, 16 for OpenEXR.
        int fileBits;
    };
    const Case cases[] = {
        {"a.png", "", KWPixelFormat::kRGBA8, 188, 1, "png", 8},
        {"b.png", "16", KWPixelFormat::kRGBA16, 48192, 1, "png", 16},
        {"c.tif", "", KWPixelFormat::kRGBA8, 188, 1, "tiff", 8},
        {"d.tiff", "16", KWPixelFormat::kRGBA16, 48192, 1, "tiff", 16},
        {"e.tif", "32", KWPixelFormat::kRGBAFloat, 0.7353570, 2e-5, "tiff", 32},
        {"f.exr", "", KWPixelFormat::kRGBAHalf, 0x3800, 0, "exr", 16},
        {"g.exr", "32", KWPixelFormat::kRGBAFloat, 0.5, 2e-5, "exr", 32},
    };
    for (const bool cpu : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(cpu ? "CPU " : "GL ") + c.name + " " + c.bits);
            // The prefix keeps the two renderers' files apart, and c-a.png is needed again after
            // the loops.
            const std::string out = _folder + "/" + (cpu ? "c-" : "g-") + c.name;
            // An empty `bits` leaves the option out altogether, so the default depth is what gets
            // tested.
            const std::string options =
                std::string(cpu ? "--cpu" : "--gl") + (*c.bits ? std::string(" --output-bits ") + c.bits : "") + " --json";
            const plexatest::PlexaRun run = render(out, options);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find(std::string("\"format\": \"") + c.format + "\""), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("\"bits\": " + std::to_string(c.fileBits) + ","), std::string::npos) << run.output;
            const std::shared_ptr<KWBitmap> picture = read(out);
            // Must hold before any sample is read, since the order decides which type sample() is
            // called with.
            ASSERT_EQ(picture->getChannelOrder(), c.order);
            ASSERT_EQ(picture->getWidth(), 4);
            ASSERT_EQ(picture->getHeight(), 2);
            for (int x = 0; x < 4; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    double top = 0, bottom = 0;
                    if (c.order == KWPixelFormat::kRGBA8)
                        top = sample<std::uint8_t>(*picture, x, 0, ch), bottom = sample<std::uint8_t>(*picture, x, 1, ch);
                    else if (c.order == KWPixelFormat::kRGBAFloat)
                        top = sample<float>(*picture, x, 0, ch), bottom = sample<float>(*picture, x, 1, ch);
                    else
                        top = sample<std::uint16_t>(*picture, x, 0, ch),
                        bottom = sample<std::uint16_t>(*picture, x, 1, ch);
                    EXPECT_NEAR(top, c.grey, c.tolerance) << "x " << x << " channel " << ch;
                    // Black gets no tolerance: zero is zero in each of these encodings, the half
                    // pattern included. A picture written upside down would show the grey here.
                    EXPECT_EQ(bottom, 0.0) << "the black row stays at the bottom";
                }
            const KWColorSpaceHandle space = picture->getAttributes().colorSpace;
            if (std::string(c.format) == "exr") {
                EXPECT_TRUE(picture->isPremultiplied());
            } else {
                EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, KWColorSpaceCache::sRGB()));
            }
        }
    }
    // The default PNG is the 8-bit file it always was.
    ASSERT_EQ(render(_folder + "/h.png", "--cpu --output-bits 8").exitCode, 0);
    // Asking for 8 bits must give the same bytes as asking for nothing; c-a.png is the processor's
    // default PNG from the loop above.
    EXPECT_EQ(bytesOf(_folder + "/h.png"), bytesOf(_folder + "/c-a.png"));
}

TEST_F(RenderStillsTest, WholeFramesInFlightTogetherWriteEveryFormat)
{
    // Whole frames go through the frames-in-flight road; any number of jobs
    // writes the same bytes, and frames render as deep as their files need.
    struct Case {
        // A printf pattern used twice: plexa numbers its files with it, and the test expands it
        // again to find them, so t%02d.tif gives t01.tif for frame 1.
        const char* pattern;
        const char* bits;
        KWPixelFormat::ChannelOrder order;
        // Only the half file is rendered at 16. A half float has 11 significant bits, too few to
        // tell all the steps of a 16-bit integer apart, so those files are rendered at 32.
        const char* depth; // of the render, in the JSON report
    };
    const Case cases[] = {
        {"h%d.exr", "16", KWPixelFormat::kRGBAHalf, "\"depth\": 16,"},
        {"t%02d.tif", "16", KWPixelFormat::kRGBA16, "\"depth\": 32,"},
        {"p%d.png", "16", KWPixelFormat::kRGBA16, "\"depth\": 32,"},
        {"f%d.tiff", "32", KWPixelFormat::kRGBAFloat, "\"depth\": 32,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string files[2][2];
        for (const int jobs : {1, 2}) {
            // One folder for each job count, so the second run cannot replace the files it is
            // compared with. The test does not create it; the run has to.
            const std::string folder = _folder + "/jobs" + std::to_string(jobs);
            const plexatest::PlexaRun run = plexatest::runPlexa(
                "render " + quoted(_project) + " -o " + quoted(folder + "/" + c.pattern) + " --frames 0-1 --cpu --jobs " +
                std::to_string(jobs) + " --output-bits " + c.bits + " --json --quiet");
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find(c.depth), std::string::npos) << run.output;
            for (int frame = 0; frame < 2; ++frame) {
                char name[64];
                std::snprintf(name, sizeof name, c.pattern, frame);
                files[jobs - 1][frame] = folder + "/" + name;
                const std::shared_ptr<KWBitmap> picture = read(files[jobs - 1][frame]);
                EXPECT_EQ(picture->getChannelOrder(), c.order);
            }
        }
        // Compares encoded bytes rather than pixels, so a difference in headers or compression
        // between one job and two fails as well.
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(bytesOf(files[0][frame]), bytesOf(files[1][frame])) << "frame " << frame;
    }
}

TEST_F(RenderStillsTest, DepthsAFormatDoesNotTakeAreRefused)
{
    struct Case {
        const char* name;
        const char* options;
        const char* message;
    };
    // The first two depths are valid for another format but not for this one, 12 is valid for
    // none, and .jpg fails on the extension alone. The thumbnail case gets as far as the format
    // check because render() names a node, which --thumbnail requires.
    const Case cases[] = {
        {"a.png", "--output-bits 32", "PNG is written at 8 or 16 bits, not 32"},
        {"a.exr", "--output-bits 8", "OpenEXR is written at 16 (half) or 32 (float) bits, not 8"},
        {"a.tif", "--output-bits 12", "--output-bits wants 8, 16 or 32"},
        {"a.jpg", "", "must end in"},
        {"a.exr", "--thumbnail 56", "--thumbnail writes 8-bit PNG only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.options);
        const plexatest::PlexaRun run = render(_folder + "/" + c.name, c.options, true);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // A refused command must not leave even an empty file behind.
        EXPECT_FALSE(std::filesystem::exists(_folder + "/" + c.name));
    }
}

} // namespace renderstillstest
