/*
 * Builds movies, numbered stills, a layered PSD and a PDF in a scratch folder, imports them with
 * plexa and checks the projects that result. The structure is read from the node list of plexa
 * info, the format from its document settings, and some projects are also rendered so that their
 * pixels can be compared with the source. Fixtures have to be written before the import that names
 * them, and each later step reads the project file the import left behind.
 */
#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <support/ImageFixtures.h>
#include <support/MediaFixtures.h>
#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace importmediatest {

// Wraps the text for the shell; it must hold no single quote itself, as that would end the
// quoting.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

class ImportMediaTest : public plexatest::ScratchFolderTest {
protected:
    ImportMediaTest() : ScratchFolderTest("plexa-import-media") {}
    std::string at(const std::string& name) const { return _folder + "/" + name; }
    /// The node lines of `plexa info` for the project.
    std::string nodes(const std::string& project) const
    {
        // A report without "Nodes:" is returned whole, so a failed check prints something useful.
        // If "Objects:" is absent, the length is huge and substr stops at the end of the report.
        const std::string report = plexatest::runPlexa("info " + quoted(project)).output;
        const std::size_t from = report.find("Nodes:");
        const std::size_t to = report.find("Objects:");
        return from == std::string::npos ? report : report.substr(from, to - from);
    }
    // Writes an 8 x 6 PSD of four layer records from the bottom up: Back, the divider that ends
    // the group, Member, and the Folder record that opens it. A PSD stores a group in this order,
    // so the divider must come before the member and the folder after it.
    void writeLayered() const
    {
        imagefixtures::PSDBuilder psd(8, 6, true, 8);
        imagefixtures::PSDBuilder::Layer back;
        back.bottom = 6;
        back.right = 8;
        back.name = "Back";
        // A negative channel index asks for the layer's opacity, answered with full 255; the
        // colour channels are all 100.
        back.value = [](int, int, int c) { return static_cast<std::uint16_t>(c < 0 ? 255 : 100); };
        psd.add(back);
        imagefixtures::PSDBuilder::Layer divider;
        divider.name = "</Layer group>";
        divider.divider = 3;
        psd.add(divider);
        // Copied from Back to keep its pixel function, then given its own box of 3 columns by 2
        // rows.
        imagefixtures::PSDBuilder::Layer member = back;
        member.top = 1;
        member.left = 2;
        member.bottom = 3;
        member.right = 5;
        member.name = "Member";
        psd.add(member);
        imagefixtures::PSDBuilder::Layer folder;
        folder.name = "Folder";
        folder.divider = 1;
        psd.add(folder);
        imagefixtures::writeAll(at("layers.psd"), psd.build());
    }
};

/// Whether `text` holds the lines in this order (other lines between).
bool inOrder(const std::string& text, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos)
            return false;
        // The search goes on behind the match, so a line that is listed twice must occur twice.
        // Lines match as substrings, which lets "QVGroup" stand for a group of any name.
        at += line.size();
    }
    return true;
}

} // namespace importmediatest

using importmediatest::ImportMediaTest;
using importmediatest::inOrder;
using importmediatest::quoted;

TEST_F(ImportMediaTest, AMovieWithSoundGivesAnElementAnAudioTrackAndItsFootage)
{
    mediafixtures::MovieSpec movie;
    movie.audio = {{"stereo", 48000, "pcm_s16le", 9600}};
    mediafixtures::writeMovie(at("movie.mov"), movie);
    const std::string out = at("movie.plexa");
    ASSERT_EQ(plexatest::runPlexa("import " + quoted(at("movie.mov")) + " -o " + quoted(out)).exitCode, 0);
    const std::string tree = nodes(out);
    EXPECT_TRUE(inOrder(tree, {"QVLayer \"Group\"", "QVImageElement \"movie.mov\"", "QVAudioLayer \"Audio\"",
                                  "QVAudioTrack \"movie.mov\"", "QVFootageLayer \"Media\"", "QVFootage \"movie.mov\""}))
        << tree;

    // The element rendered alone shows frame 0: its block row is all black.
    const std::size_t id = tree.find(" QVImageElement");
    ASSERT_NE(id, std::string::npos);
    // Takes the text between the start of the line and the space before the type. With the newline
    // at 39 and that space at 42 it is the two characters from 40 on.
    const std::string elementID = tree.substr(tree.rfind('\n', id) + 1, id - tree.rfind('\n', id) - 1);
    // The render puts the frame number in place of %d, so frame 0 is read back from frame_0.png.
    const std::string pattern = at("frame_%d.png");
    const plexatest::PlexaRun render = plexatest::runPlexa("render " + quoted(out) + " --node " + elementID +
                                                           " --frames 0-0 -o " + quoted(pattern));
    ASSERT_EQ(render.exitCode, 0) << render.output;
    const std::shared_ptr<KWBitmap> frame = KWImageIO::readPNG(KWURL(KWString::fromUTF8(at("frame_0.png"))));
    ASSERT_EQ(frame->getWidth(), 256);
    ASSERT_EQ(frame->getHeight(), 64);
    // The movie fixture writes each frame's number into its top row of blocks, so decoding 0 shows
    // that the right frame was rendered and not merely some picture.
    EXPECT_EQ(mediafixtures::frameNumber(static_cast<const std::uint8_t*>(frame->getData()), frame->getBytesPerRow(), 1), 0);
    // Below the row, the gradient: red grows to the right.
    EXPECT_LT(frame->getRowAddress(40)[4 * 10], frame->getRowAddress(40)[4 * 250]);
}

TEST_F(ImportMediaTest, SequencesLayeredStillsAndDocuments)
{
    // Three files, s_01.png to s_03.png. The import below names the middle one, and the whole run
    // from 01 to 03 must still be found.
    for (int n = 1; n <= 3; ++n)
        imagefixtures::writePNG16(at("s_0" + std::to_string(n) + ".png"), 5, 4, 3);
    writeLayered();
    // The same page three times makes a document of three pages, yet the import must give a single
    // image element.
    pdffixture::Page page;
    std::ofstream(at("doc.pdf")) << pdffixture::document({page, page, page});

    const std::string sequence = at("sequence.plexa");
    ASSERT_EQ(plexatest::runPlexa("import --sequence " + quoted(at("s_02.png")) + " -o " + quoted(sequence)).exitCode, 0);
    EXPECT_TRUE(inOrder(nodes(sequence), {"QVImageElement \"s_[01-03].png\"", "QVFootage \"s_[01-03].png\""}))
        << nodes(sequence);

    const std::string all = at("all.plexa");
    ASSERT_EQ(plexatest::runPlexa("import --layer all " + quoted(at("layers.psd")) + " -o " + quoted(all)).exitCode, 0);
    // The tree lists the topmost layer first, the reverse of the file's order: the folder's group
    // and its Member come before Back.
    EXPECT_TRUE(inOrder(nodes(all), {"QVGroup \"layers.psd\"", "QVGroup", "QVImageElement \"Member\"",
                                        "QVImageElement \"Back\"", "QVFootage \"layers.psd\""}))
        << nodes(all);
    const std::string one = at("one.plexa");
    // Counted from one and with the divider included, the third record is Member. Of the folder
    // around it nothing is asked here.
    ASSERT_EQ(plexatest::runPlexa("import --layer 3 " + quoted(at("layers.psd")) + " -o " + quoted(one)).exitCode, 0);
    EXPECT_TRUE(inOrder(nodes(one), {"QVImageElement \"Member\"", "QVFootage \"layers.psd\""})) << nodes(one);
    const std::string merged = at("merged.plexa");
    ASSERT_EQ(plexatest::runPlexa("import " + quoted(at("layers.psd")) + " -o " + quoted(merged)).exitCode, 0);
    EXPECT_TRUE(inOrder(nodes(merged), {"QVImageElement \"layers.psd\"", "QVFootage \"layers.psd\""}));
    // The PSD has four records, so layer 9 is well formed but not there and gives 3. A word that
    // is no layer, or two track options that exclude each other, is refused as an argument with 2.
    EXPECT_EQ(plexatest::runPlexa("import --layer 9 " + quoted(at("layers.psd")) + " -o " + quoted(at("x.plexa"))).exitCode, 3);
    EXPECT_EQ(plexatest::runPlexa("import --layer bogus " + quoted(at("layers.psd")) + " -o " + quoted(at("x.plexa"))).exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("import --all-tracks --first-track " + quoted(at("doc.pdf")) + " -o " + quoted(at("x.plexa"))).exitCode, 2);

    const std::string document = at("doc.plexa");
    ASSERT_EQ(plexatest::runPlexa("import " + quoted(at("doc.pdf")) + " -o " + quoted(document)).exitCode, 0);
    EXPECT_TRUE(inOrder(nodes(document), {"QVImageElement \"doc.pdf\"", "QVFootage \"doc.pdf\""})) << nodes(document);
}

TEST_F(ImportMediaTest, AsProjectTakesTheFirstFilesFormat)
{
    mediafixtures::MovieSpec movie;
    // 30000/1001 is about 29.97 frames a second. The project is expected to hold it as a rate of
    // 30 with NTSC set, not as a fraction.
    movie.rate = {30000, 1001};
    movie.frames = 3;
    mediafixtures::writeMovie(at("ntsc.mov"), movie);
    writeLayered();
    // Cuts away the node list, so a setting's name cannot be matched in an earlier part of the
    // report. Without the heading the whole report is kept for the failure message.
    auto settings = [&](const std::string& project) {
        const std::string report = plexatest::runPlexa("info " + quoted(project)).output;
        const std::size_t from = report.find("Document settings");
        return report.substr(from == std::string::npos ? 0 : from);
    };
    auto has = [](const std::string& text, const std::string& name, const std::string& value) {
        // The two spaces before the name and the one after it keep a longer name that merely
        // contains this one from matching.
        const std::size_t at = text.find("  " + name + " ");
        if (at == std::string::npos)
            return false;
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // Compares the last word of the line as text, so "30" does not match "30.0" and a value
        // with a space in it would be seen only in part.
        return line.substr(line.find_last_of(' ') + 1) == value;
    };
    const std::string fromMovie = at("movie-format.plexa");
    ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("ntsc.mov")) + " -o " + quoted(fromMovie)).exitCode, 0);
    const std::string m = settings(fromMovie);
    EXPECT_TRUE(has(m, "width", "256") && has(m, "height", "64")) << m;
    EXPECT_TRUE(has(m, "frameRate", "30") && has(m, "NTSC", "true")) << m;
    EXPECT_TRUE(has(m, "fieldRenderingMode", "0")) << m;

    const std::string fromStill = at("still-format.plexa");
    // 59.94 is 60 x 1000/1001, so it is expected back as 60 with NTSC set. A still has no rate,
    // pixel aspect or field order of its own to contradict the options.
    ASSERT_EQ(plexatest::runPlexa("import --as-project --rate 59.94 --pixel-aspect 0.9 --fields lower " +
                                  quoted(at("layers.psd")) + " -o " + quoted(fromStill))
                  .exitCode,
        0);
    const std::string s = settings(fromStill);
    EXPECT_TRUE(has(s, "width", "8") && has(s, "height", "6")) << s;
    EXPECT_TRUE(has(s, "frameRate", "60") && has(s, "NTSC", "true")) << s;
    EXPECT_TRUE(has(s, "pixelAspectRatio", "0.9") && has(s, "fieldRenderingMode", "2")) << s;

    // Without options the same still gives 30 frames a second, no NTSC and square pixels, which
    // shows that the values above came from the options.
    const std::string defaults = at("still-defaults.plexa");
    ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("layers.psd")) + " -o " + quoted(defaults)).exitCode, 0);
    const std::string d = settings(defaults);
    EXPECT_TRUE(has(d, "frameRate", "30") && has(d, "NTSC", "false") && has(d, "pixelAspectRatio", "1")) << d;

    // The still imports well without these options, as just seen, so exit code 2 can be put down
    // to the option value alone.
    for (const char* bad : {"--rate 31", "--pixel-aspect -1", "--pixel-aspect x", "--fields both"})
        EXPECT_EQ(plexatest::runPlexa(std::string("import --as-project ") + bad + " " + quoted(at("layers.psd")) +
                                      " -o " + quoted(at("bad.plexa")))
                      .exitCode,
            2)
            << bad;
}

TEST_F(ImportMediaTest, AStillMadeAProjectWithAPixelAspectIsInterpretedWithIt)
{
    // A 64 x 32 still (or a sequence of two), red left of x = 16, green from
    // 16 to 48, blue from 48, made a project of its own with --pixel-aspect:
    // the footage takes the project's ratio as a movie that states it does,
    // so the layer is not refitted and its pixels, of the project's shape,
    // fill the frame, the green band 32 columns wide and every row drawn.
    // Interpreted as square, the 0.9 still would be fitted into the frame
    // at 0.9 (58 x 29), the 1.5 one drawn 43 columns wide and a 0.9
    // sequence widened, its green band 36 columns.
    KWBitmap bands(64, 32, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // Pixels are written straight into the row, four bytes each in the order red, green,
            // blue, alpha.
            unsigned char* p = bands.getRowAddress(y) + 4 * x;
            p[0] = x < 16 ? 255 : 0;
            p[1] = x >= 16 && x < 48 ? 255 : 0;
            p[2] = x >= 48 ? 255 : 0;
            p[3] = 255;
        }
    // The same picture serves as a lone still and as a sequence of two, so both kinds can be held
    // to the same pixel checks.
    for (const char* name : {"bands.png", "seq_0001.png", "seq_0002.png"})
        KWImageIO::writePNG(bands, KWURL(KWString(at(name))));
    struct Row {
        const char* aspect;
        bool sequence;
    };
    const Row rows[] = {{"0.9", false}, {"1.5", false}, {"0.9", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.sequence ? "sequence at " : "still at ") + row.aspect);
        const std::string project = at("still.plxn");
        const plexatest::PlexaRun made = plexatest::runPlexa(
            std::string("import --as-project --overwrite ") + (row.sequence ? "--sequence " : "") + "--pixel-aspect " +
            row.aspect + " " + quoted(at(row.sequence ? "seq_0001.png" : "bands.png")) + " -o " + quoted(project));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::stringstream text;
        text << std::ifstream(project).rdbuf();
        // A named string and not a temporary, since the matches in found point into it and are
        // read after the search.
        const std::string saved = text.str();
        std::smatch found;
        ASSERT_TRUE(std::regex_search(saved, found, std::regex("<pixelAspectRatio>([^<]*)</pixelAspectRatio>")));
        EXPECT_NEAR(std::stod(found.str(1)), std::stod(row.aspect), 1e-6) << "the project's ratio";
        ASSERT_TRUE(std::regex_search(saved, found,
                                      std::regex("name=\"Pixel Aspect Ratio\" id=\"104\"[^>]*value=\"([^\"]*)\"")));
        // The project's ratio alone would not do: the footage has its own parameter, and the layer
        // is refitted when the two differ.
        EXPECT_NEAR(std::stod(found.str(1)), std::stod(row.aspect), 1e-6) << "the footage's ratio";
        // Both renderers draw the same saved project and must pass the same checks; --overwrite
        // lets them share still.png.
        for (const char* options : {"--cpu", "--gl"}) {
            SCOPED_TRACE(options);
            const plexatest::PlexaRun run = plexatest::runPlexa("render " + quoted(project) + " -o " +
                                                                quoted(at("still.png")) + " --frames 0 --overwrite " +
                                                                options);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(at("still.png"))));
            ASSERT_TRUE(got);
            ASSERT_EQ(got->getWidth(), 64);
            ASSERT_EQ(got->getHeight(), 32);
            ASSERT_EQ(got->getBytesPerRow(), 64u * 4u);
            // Column 32 lies in the middle of the green band. A picture fitted at 29 rows would
            // leave rows at the top or bottom transparent and the count below 32.
            int rowsDrawn = 0;
            for (int y = 0; y < 32; ++y)
                rowsDrawn += got->getRowAddress(y)[4 * 32 + 3] > 128 ? 1 : 0;
            EXPECT_EQ(rowsDrawn, 32) << "every row of the middle column";
            const unsigned char* line = got->getRowAddress(16);
            int drawn = 0, green = 0;
            for (int x = 0; x < 64; ++x) {
                const unsigned char* p = line + 4 * x;
                drawn += p[3] > 128 ? 1 : 0;
                // Alpha is part of the test, so a transparent pixel with leftover green is not
                // counted.
                green += p[3] > 128 && p[1] > 128 ? 1 : 0;
            }
            // A picture drawn 43 or 58 columns wide leaves transparent pixels at the sides and
            // fails here, before the width of the band matters.
            EXPECT_EQ(drawn, 64) << "the middle row filled";
            // Two filtered edges: up to a column more than the band covers.
            EXPECT_NEAR(green, 32, 1.5) << "the green band";
            EXPECT_GT(line[0], 200) << "red at the left edge";
            // Byte 4 * 63 + 2 is the blue of the last pixel. Red on the left and blue on the right
            // also show that the picture is neither mirrored nor cropped to its green middle.
            EXPECT_GT(line[4 * 63 + 2], 200) << "blue at the right edge";
        }
    }
}
