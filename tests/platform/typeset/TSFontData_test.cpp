// Font data read with FreeType: outlines, boxes and advances at 1000 units,
// the catalogue growing by added files, and faces whose file is missing or
// cut short.

#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>

#include <kernwell/KWDiagnostics.h>

#include "support/FontFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace fontdatatest {

using fontfixture::dejaVuSansFile;

// A face that is not listed fails the test and gives null, so callers assert the result before
// using it.
std::shared_ptr<TSFontData> installed(const char* postScriptName)
{
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(postScriptName);
    EXPECT_NE(face, nullptr) << postScriptName << " is not installed";
    return face ? TSFontData::forFace(*face) : nullptr;
}

// Every contour starts with a move and ends with a close; nothing but
// drawing elements in between.
void expectWellFormed(const TSGlyphOutline& outline)
{
    // The only state needed: a move while it is true means the previous contour had no close, and
    // the check after the loop catches a last contour left open. An outline without elements
    // passes.
    bool open = false;
    for (const TSPathElement& e : outline.elements) {
        if (e.kind == TSPathElementKind::kMoveTo) {
            EXPECT_FALSE(open) << "a contour was left open";
            open = true;
        } else if (e.kind == TSPathElementKind::kClose) {
            EXPECT_TRUE(open);
            open = false;
        } else {
            EXPECT_TRUE(open) << "a drawing element outside a contour";
        }
    }
    EXPECT_FALSE(open);
}

TEST(TSFontData, OutlinesOfKnownGlyphsAtThousandUnits)
{
    const auto sans = installed("DejaVuSans");
    const auto nimbus = installed("NimbusSans-Bold");
    // Must come before the table, which holds plain pointers into these two objects; the shared
    // pointers keep them alive for the whole test.
    ASSERT_TRUE(sans && nimbus);
    struct Case {
        const TSFontData* font;
        char32_t character;
        std::size_t contours;
        TSPathElementKind curve; // the face's kind of curve
    };
    // Contours count the outer edge and each hole: "O" has 1 + 1 = 2, "B" has 1 + 2 = 3, and "l"
    // is a single bar.
    const Case cases[] = {
        {sans.get(), U'O', 2, TSPathElementKind::kQuadTo},
        {sans.get(), U'l', 1, TSPathElementKind::kQuadTo}, // straight lines only
        {sans.get(), U'B', 3, TSPathElementKind::kQuadTo},
        {nimbus.get(), U'O', 2, TSPathElementKind::kCubicTo},
        {nimbus.get(), U'o', 2, TSPathElementKind::kCubicTo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.character));
        const std::uint16_t glyph = c.font->glyphForCharacter(c.character);
        // Glyph 0 is the face's missing glyph, whose outline would say nothing about the
        // character.
        ASSERT_NE(glyph, 0);
        const TSGlyphOutline outline = c.font->outline(glyph);
        EXPECT_EQ(outline.contourCount(), c.contours);
        expectWellFormed(outline);
        // The outline's extreme on-curve and control points lie within the
        // glyph's box (same units), and reach it on every side.
        const KWRect<double> box = c.font->glyphBounds(glyph);
        // Start values far outside any coordinate expected at 1000 units, so the first point
        // replaces all four.
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        bool curves = false;
        for (const TSPathElement& e : outline.elements) {
            // The number of entries of e.points that count for this kind, end point included. A
            // move or line has 1, a quadratic curve 1 control point + 1 end, a cubic 2 + 1; a
            // close has none and must not touch the box.
            const int points = e.kind == TSPathElementKind::kClose     ? 0
                               : e.kind == TSPathElementKind::kQuadTo  ? 2
                               : e.kind == TSPathElementKind::kCubicTo ? 3
                                                                       : 1;
            curves |= e.kind == c.curve;
            for (int i = 0; i < points; ++i) {
                minX = std::min(minX, e.points[i].x);
                maxX = std::max(maxX, e.points[i].x);
                minY = std::min(minY, e.points[i].y);
                maxY = std::max(maxY, e.points[i].y);
            }
        }
        // Only "l" has no curve. For the other letters this fails if the outline uses the wrong
        // kind of curve for its face, since only c.curve sets the flag.
        EXPECT_EQ(curves, c.character != U'l');
        // Control points may stand outside the curve's box, by little.
        EXPECT_NEAR(minX, box.x, 10.0);
        EXPECT_NEAR(minY, box.y, 10.0);
        EXPECT_NEAR(maxX, box.x + box.width, 10.0);
        EXPECT_NEAR(maxY, box.y + box.height, 10.0);
        // At 72 units per em every coordinate is 72 / 1000 of itself.
        const TSGlyphOutline small = c.font->outline(glyph, 72.0);
        // Asserted first because element 0 of both outlines is read next. That element is a move,
        // so its points[0] is set.
        ASSERT_EQ(small.elements.size(), outline.elements.size());
        EXPECT_NEAR(small.elements[0].points[0].x, outline.elements[0].points[0].x * 0.072, 1e-9);
        EXPECT_NEAR(small.elements[0].points[0].y, outline.elements[0].points[0].y * 0.072, 1e-9);
    }
}

TEST(TSFontData, BoxesAdvancesAndMetricsOfDejaVuSans)
{
    const auto sans = installed("DejaVuSans");
    ASSERT_TRUE(sans);
    // DejaVu Sans: 2048 units per em; "l" is a bar from x 193 to 377, y 0 to
    // 1556, and advances 569 units (its hmtx and glyf records).
    const std::uint16_t l = sans->glyphForCharacter(U'l');
    // One design unit is 1000 / 2048 = 0.48828125 here, so the advance of 569 becomes about 277.83
    // and the left edge at 193 about 94.24.
    const double unit = 1000.0 / 2048.0;
    const KWRect<double> box = sans->glyphBounds(l);
    EXPECT_NEAR(box.x, 193 * unit, 1e-9);
    EXPECT_NEAR(box.y, 0, 1e-9);
    EXPECT_NEAR(box.width, (377 - 193) * unit, 1e-9);
    EXPECT_NEAR(box.height, 1556 * unit, 1e-9);
    EXPECT_NEAR(sans->advance(l), 569 * unit, 1e-9);
    EXPECT_NEAR(sans->advance(l, 24.0), 569 * 24.0 / 2048.0, 1e-9);
    // A space has an advance and no contours.
    const std::uint16_t space = sans->glyphForCharacter(U' ');
    EXPECT_TRUE(sans->outline(space).empty());
    EXPECT_EQ(sans->glyphBounds(space), KWRect<double>(0, 0, 0, 0));
    EXPECT_GT(sans->advance(space), 0);
    // Unknown glyphs and characters.
    EXPECT_EQ(sans->glyphForCharacter(U'\U0010FFFD'), 0);
    // An index past the face's glyphs gives a zero advance and an empty outline, not the values of
    // some other glyph.
    EXPECT_EQ(sans->advance(60000), 0);
    EXPECT_TRUE(sans->outline(60000).empty());

    const TSFontMetrics m = sans->metrics();
    EXPECT_EQ(m.unitsPerEm, 2048);
    EXPECT_GT(m.ascent, 0);
    EXPECT_GT(m.descent, 0);
    EXPECT_GT(m.capHeight, m.xHeight);
    EXPECT_TRUE(sans->isScalable());
    EXPECT_FALSE(sans->hasColor());
    EXPECT_EQ(sans->formatName(), "TrueType");
    // Compares pointers, not contents: a second request for the same face must return the object
    // already held.
    EXPECT_EQ(TSFontData::forFace(*TSFontCatalog::shared().findPostScriptName("DejaVuSans")), sans)
        << "one data object per file and face index";
    const auto font = TSFont::fontWithName("DejaVu Sans", 24);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->data(), sans);
    // An advance takes the size as an argument because the data object is shared by fonts of every
    // size: 569 * 24 / 2048 is about 6.67.
    EXPECT_NEAR(font->data()->advance(l, font->pointSize()), 569 * 24.0 / 2048.0, 1e-9);
}

// Type 1 faces have no OS/2 table: cap and x-height come from "H" and "x".
TEST(TSFontData, HeightsOfFacesWithoutTheFiguresAreMeasured)
{
    for (const TSFontFace& face : TSFontCatalog::shared().faces()) {
        // The name alone is not enough, as the same face may be installed in another format; the
        // file name must show Type 1 as well. If no face passes, the loop runs out and the test
        // fails below.
        if (face.postScriptName != KWString("NimbusSans-Regular") || face.file.find(".t1") == std::string::npos)
            continue;
        const auto data = TSFontData::forFace(face);
        const TSFontMetrics m = data->metrics();
        const double h = data->glyphBounds(data->glyphForCharacter(U'H')).height;
        const double x = data->glyphBounds(data->glyphForCharacter(U'x')).height;
        // The glyph boxes are asked for at the default 1000 units, the same units as the metrics,
        // so the heights compare directly.
        EXPECT_NEAR(m.capHeight, h, 1e-6);
        EXPECT_NEAR(m.xHeight, x, 1e-6);
        EXPECT_EQ(data->formatName(), "Type 1");
        return;
    }
    FAIL() << "the Type 1 NimbusSans-Regular of fonts-urw-base35 is not installed";
}

TEST(TSFontData, AFileThatIsMissingOrCutShortGivesNothing)
{
    const std::string folder = fontfixture::makeTempFolder("tsfontdata");
    ASSERT_FALSE(folder.empty());
    const std::string cut = folder + "/cut.ttf";
    fontfixture::writeFile(cut, fontfixture::readFile(dejaVuSansFile()));
    // 64 bytes hold the 12-byte header and three whole table records, (64 - 12) / 16 = 3.25, so
    // the file begins like a font but has none of its tables' contents.
    fontfixture::truncateFile(cut, 64);
    const std::string empty = folder + "/empty.ttf";
    fontfixture::writeFile(empty, "");
    for (const std::string& path : {cut, empty, folder + "/vanished.ttf"}) {
        SCOPED_TRACE(path);
        // A failed load still gives an object, not null. Callers learn of it from isAvailable()
        // and loadError(), and the queries below answer with zeros and empty values.
        const auto data = TSFontData::forFile(path);
        EXPECT_FALSE(data->isAvailable());
        EXPECT_FALSE(data->loadError().empty());
        const TSFontMetrics m = data->metrics();
        EXPECT_EQ(m.unitsPerEm, 0);
        EXPECT_EQ(m.ascent, 0);
        EXPECT_EQ(m.descent, 0);
        EXPECT_EQ(m.capHeight, 0);
        EXPECT_EQ(m.boundingBox, KWRect<double>(0, 0, 0, 0));
        EXPECT_EQ(data->glyphForCharacter(U'O'), 0);
        EXPECT_TRUE(data->outline(1).empty());
        EXPECT_EQ(data->glyphCount(), 0u);
        EXPECT_EQ(data->formatName(), "") << "no format for a face that cannot be read";
    }
    std::filesystem::remove_all(folder);
}

/// What the engine said while a test listened (KWDiagnostics).
std::vector<std::string> gSaid;
// A plain function, since its address is what setHandler is given; it can capture nothing and so
// collects into gSaid.
void listen(const std::string& message) { gSaid.push_back(message); }

TEST(TSFontData, AFontWhoseGlyphTableCannotBeReadIsNamedOnce)
{
    // DejaVu Sans with its glyph table overwritten: the face opens, its
    // character map answers, but no glyph's outline can be read.
    const std::string folder = fontfixture::makeTempFolder("tsfontdata");
    ASSERT_FALSE(folder.empty());
    std::string bytes = fontfixture::readFile(dejaVuSansFile());
    ASSERT_GT(bytes.size(), 12u);
    // Numbers in the file are big-endian: bytes 08 00 read as 2048. The cast to an unsigned byte
    // comes first because a signed char of 0x80 or more would turn negative and spoil the upper
    // bits.
    auto be16 = [&](std::size_t at) { return unsigned(std::uint8_t(bytes[at])) << 8 | std::uint8_t(bytes[at + 1]); };
    auto be32 = [&](std::size_t at) { return be16(at) << 16 | be16(at + 2); };
    bool damaged = false;
    // The table count is at byte 4 and the 16-byte records start at byte 12, so record 2 is at 44.
    // Within a record the tag comes first, the table's offset at +8 and its length at +12.
    for (unsigned t = 0; t < be16(4); ++t) {
        const std::size_t record = 12 + 16 * std::size_t(t);
        if (bytes.compare(record, 4, "glyf") == 0) {
            // The range comes from the file, so it is checked before the fill, which would
            // otherwise write past the end of the string.
            ASSERT_LE(std::size_t(be32(record + 8)) + be32(record + 12), bytes.size());
            // Only the contents change. Offset and length stay as they were, which leaves the
            // other tables readable and lets the face open.
            std::fill_n(bytes.begin() + be32(record + 8), be32(record + 12), '\x7f');
            damaged = true;
        }
    }
    ASSERT_TRUE(damaged) << "DejaVu Sans has a glyph table";
    const std::string path = folder + "/damaged.ttf";
    fontfixture::writeFile(path, bytes);

    gSaid.clear();
    const KWDiagnostics::Handler previous = KWDiagnostics::setHandler(&listen);
    const auto data = TSFontData::forFile(path);
    const bool available = data->isAvailable();
    std::vector<bool> empty;
    // "O" is asked for twice and "A" once, so three requests fail over two glyphs. A single
    // message then shows that the report is kept per font, neither per glyph nor per request.
    for (const char32_t c : {U'O', U'A', U'O'})
        empty.push_back(data->outline(data->glyphForCharacter(c)).empty());
    // Put back before the checks below: an ASSERT that fails leaves the test at once and would
    // keep listen installed for later tests.
    KWDiagnostics::setHandler(previous);
    EXPECT_TRUE(available);
    EXPECT_EQ(empty, (std::vector<bool>{true, true, true}));
    ASSERT_EQ(gSaid.size(), 1u) << "once a font";
    EXPECT_NE(gSaid[0].find("the font file \"" + path + "\": glyph "), std::string::npos) << gSaid[0];
    EXPECT_NE(gSaid[0].find(" cannot be read"), std::string::npos) << gSaid[0];
    std::filesystem::remove_all(folder);
}

TEST(TSFontData, TheCatalogueTakesAddedFiles)
{
    const std::string folder = fontfixture::makeTempFolder("tscatalog");
    ASSERT_FALSE(folder.empty());
    // A catalogue of its own that starts empty, so the counts are exact whatever is installed and
    // the shared one is not changed.
    TSFontCatalog catalog({});
    EXPECT_EQ(catalog.size(), 0u);
    const std::string added = fontfixture::writeRenamedDejaVuSans(folder, "AddVuA");
    // The result is the number of faces newly listed: 1 for the first call, 0 for a repeat or for
    // a file that gives no face.
    EXPECT_EQ(catalog.addFontFile(added), 1u);
    EXPECT_EQ(catalog.addFontFile(added), 0u) << "a PostScript name is listed once";
    const std::string notAFont = folder + "/notes.txt";
    fontfixture::writeFile(notAFont, "not a font");
    EXPECT_EQ(catalog.addFontFile(notAFont), 0u);
    EXPECT_EQ(catalog.addFontFile(folder + "/vanished.ttf"), 0u);
    ASSERT_EQ(catalog.size(), 1u);

    const TSFontFace* face = catalog.findPostScriptName("AddVuASans");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->family, KWString("AddVuA Sans"));
    EXPECT_EQ(face->file, added);
    // A family name without a style is enough for this kind of match.
    EXPECT_EQ(catalog.find("AddVuA Sans").match, TSFontMatch::kFamilyAndStyle);
    ASSERT_EQ(catalog.familyNames().size(), 1u);
    const std::vector<TSFontMember> members = catalog.familyMembers("AddVuA Sans");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].postScriptName, KWString("AddVuASans"));
    EXPECT_TRUE(TSFontCatalog::isCurveShaderSafe(*face));
    // The renamed copy must still map characters as its source does; equal glyph numbers show that
    // the added file is really read.
    EXPECT_EQ(TSFontData::forFace(*face)->glyphForCharacter(U'O'),
              TSFontData::forFile(dejaVuSansFile())->glyphForCharacter(U'O'));
    std::filesystem::remove_all(folder);
}

TEST(TSFontData, CurveShaderPolicy)
{
    TSFontFace face;
    face.postScriptName = "AnyFace";
    EXPECT_TRUE(TSFontCatalog::isCurveShaderSafe(face));
    // Each variant below copies the accepted face and changes one field, so a refusal can only
    // come from that field.
    TSFontFace bitmap = face;
    bitmap.outline = false;
    EXPECT_FALSE(TSFontCatalog::isCurveShaderSafe(bitmap));
    TSFontFace fixedSizes = face;
    fixedSizes.scalable = false;
    EXPECT_FALSE(TSFontCatalog::isCurveShaderSafe(fixedSizes));
    TSFontFace colour = face;
    colour.color = true;
    EXPECT_FALSE(TSFontCatalog::isCurveShaderSafe(colour));
    TSFontFace excluded = face;
    // Outline, scalable and color are as in the accepted face; here the name alone decides.
    excluded.postScriptName = "NotoColorEmoji";
    EXPECT_FALSE(TSFontCatalog::isCurveShaderSafe(excluded));
    EXPECT_TRUE(TSFontCatalog::isExcludedFromCurveShader("OrvaneColorEmoji"));
    EXPECT_FALSE(TSFontCatalog::isExcludedFromCurveShader("notocoloremoji")) << "exact names";
}

// One face asked for outlines, boxes and advances on eight threads at once
// gives what one thread alone gets.
TEST(TSFontData, OneFaceFromEightThreads)
{
    const auto nimbus = installed("NimbusSans-Regular");
    ASSERT_TRUE(nimbus);
    const std::u32string text = U"Glyph outlines 0123456789 OQ&@";
    std::vector<std::uint16_t> glyphs;
    std::vector<std::size_t> elements;
    // The expected element counts are taken on one thread before the others start. From then on
    // glyphs, elements and text are only read, so the threads share them without a lock.
    for (char32_t c : text) {
        glyphs.push_back(nimbus->glyphForCharacter(c));
        elements.push_back(nimbus->outline(glyphs.back(), 72.0).elements.size());
    }
    constexpr int kThreads = 8;
    // Holds each thread until all eight have arrived. Without it the first could finish its rounds
    // before the last is created, and the calls would hardly overlap.
    std::latch start(kThreads);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < glyphs.size(); ++i) {
                    // Each thread starts at its own place and wraps round: with 30 glyphs, thread
                    // 3 asks for 3 to 29 and then 0 to 2. Threads thus tend to ask for different
                    // glyphs at the same moment.
                    const std::size_t k = (i + static_cast<std::size_t>(t)) % glyphs.size();
                    if (nimbus->outline(glyphs[k], 72.0).elements.size() != elements[k])
                        ++mismatches;
                    // glyphs and text share an index, so text[k] tells whether this glyph came
                    // from a space, which is left out of the check.
                    if (nimbus->advance(glyphs[k]) <= 0 && text[k] != U' ')
                        ++mismatches;
                    // Called only to add box requests to the mix; its result is not compared.
                    nimbus->glyphBounds(glyphs[k]);
                }
        });
    // The threads use this function's locals by reference, so they must end before the count is
    // read and the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace fontdatatest
