// plexa glyph FONT TEXT [--clipper] [--size PT] [--json] [--stream] [--triangles] [--png OUT [--overwrite]]:
// the outline loops the renderer builds of each character's glyph, their
// text serialisation, the triangles the text framework's curve shader draws
// the glyph with, or the filled outlines as a picture.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "RenderOutput.h"

#include <Vantrix/VxDataStream.h>
#include <Vantrix/VxGlyphOutline.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxOutline.h>

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Talvex/Shapes/PTTriangle.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace plexa {

namespace {

// The same bound is spelled out as 2000 in the usage text and in the --size message of
// glyphOptions, so a change here must be made there too.
constexpr double kMaxSize = 2000;
// Counted in code points after decoding, not in bytes; the usage error in glyphCommand repeats the
// number.
constexpr std::size_t kMaxCharacters = 1000;

// The code points of UTF-8 text; false for malformed text.
bool decodeUTF8(const std::string& text, std::vector<char32_t>& out)
{
    // Each pass consumes one whole sequence. The lead byte gives the number of continuation bytes
    // and the top bits of the code point. For the bytes C3 A9, extra is 1 and cp starts as 3, then
    // becomes 3 << 6 | 0x29 = 0xE9.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A stray continuation byte (80 to BF) or a lead byte from F8 up cannot start a
            // sequence.
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read:
        // a lone C3 has i + 1 equal to the size.
        if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Indexed by the number of continuation bytes, this is the smallest code point that needs
        // that length. It refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
        // Surrogates and values above 0x10FFFF are refused in the same test.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The inverse of decodeUTF8, for printing one character. It checks nothing itself and relies on
// code points that decodeUTF8 has accepted. 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9
// again.
std::string encodeUTF8(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Pads to at least four hex digits, so 0x41 gives U+0041. The longest result for decoded text,
// U+10FFFF, is eight characters and fits the buffer with its terminator.
std::string codePointName(char32_t cp)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
    return buffer;
}

/// One triangle of a glyph's tessellation, at the report's size.
struct Triangle {
    int kind = 0; // PTTriangle::Type
    KWVector2<double> v[3];
};

// One character's glyph and the outline built of it.
struct GlyphReport {
    char32_t character = 0;
    // 0 means the font has no glyph for the character; outlineGlyphs reports that but still builds
    // the outline of glyph 0.
    std::uint16_t glyph = 0;
    double advance = 0;
    // Set by outlineGlyphs before the build starts, so the picture and both printers dereference
    // it without a null test.
    std::unique_ptr<VxOutline> outline;
    std::string stream;
    std::string error; // the build's failure; the outline then holds what was built
    // In points with y up. Stays empty when triangles were not asked for, the character has no
    // glyph or the tessellation failed.
    std::vector<Triangle> triangles;
    std::string triangleError; // the tessellation's failure
};

// These names appear in both the text and the JSON report, and the --triangles help lists them, so
// they must change together.
const char* triangleKindName(int kind)
{
    switch (kind) {
    case PTTriangle::kInterior: return "inside";
    case PTTriangle::kCurveControlSide: return "curveControlSide";
    case PTTriangle::kCurveChordSide: return "curveChordSide";
    case PTTriangle::kExterior: return "outside";
    default: return "other";
    }
}

/// The triangles the text framework's glyph of `character` is drawn with:
/// its outline at the path size (1000 units an em, y up) tessellated once,
/// as the curve shader takes it, scaled to `size` points. False, with the
/// reason, when the tessellation failed.
bool tessellateGlyph(TXCoreTextFont& font, char32_t character, double size, std::vector<Triangle>& out,
                     std::string& why)
{
    const std::uint16_t id = font.getGlyphForCharacter(character);
    // The framework is handed a 16-bit code, so a character beyond U+FFFF is passed as U+FFFD. The
    // glyph id above was already looked up from the full code point.
    const auto code = static_cast<std::uint16_t>(character <= 0xFFFF ? character : 0xFFFD);
    // The glyph is owned here and freed on return, which is why its triangles are copied out below
    // instead of being pointed to.
    std::unique_ptr<TXCoreTextGlyph> glyph(static_cast<TXCoreTextGlyph*>(font.createGlyph(id, code)));
    if (!glyph) {
        why = "the text framework made no glyph";
        return false;
    }
    // pathValid is read only after init has run, since it tells whether that run succeeded.
    glyph->init(0);
    if (!glyph->pathValid.load()) {
        why = "the tessellation failed";
        return false;
    }
    // At 72 points the scale is 0.072, so a vertex 500 units up lands at 36 points.
    const double scale = size / 1000.0;
    for (const PTTriangle* t : glyph->triangles()) {
        Triangle r;
        r.kind = t->kind;
        for (int i = 0; i < 3; ++i)
            r.v[i] = KWVector2<double>(t->v[i].x * scale, t->v[i].y * scale);
        out.push_back(r);
    }
    return true;
}

/// "N (inside a, curveControlSide b, ...)": the count and the kinds present.
std::string triangleCounts(const std::vector<Triangle>& triangles)
{
    // One slot for each kind numbered 0 to 3; a kind outside that range is counted in others, so
    // it can never index past the array.
    int counts[4] = {0, 0, 0, 0};
    int others = 0;
    // The conditional yields the counter itself, not a copy, so the increment reaches either the
    // slot or others.
    for (const Triangle& t : triangles)
        ++(t.kind >= 0 && t.kind < 4 ? counts[t.kind] : others);
    std::string kinds;
    for (int kind = 0; kind < 4; ++kind)
        if (counts[kind])
            kinds += (kinds.empty() ? "" : ", ") + std::string(triangleKindName(kind)) + " " +
                     std::to_string(counts[kind]);
    if (others)
        kinds += (kinds.empty() ? "" : ", ") + std::string("other ") + std::to_string(others);
    // With no triangles the kinds text is empty and the result is a plain "0" without parentheses.
    return std::to_string(triangles.size()) + (kinds.empty() ? "" : " (" + kinds + ")");
}

// Finds a loop by pointer identity. A top-level loop's null parent matches nothing and gives -1,
// which the reports turn into null or a dash.
int loopIndex(const VxOutline& outline, const VxLoop* loop)
{
    for (int i = 0; i < outline.numLoops(); ++i)
        if (outline.loop(i) == loop)
            return i;
    return -1;
}

// The edges of a loop, walked from its first edge (an open loop to its end).
int loopEdges(const VxLoop* loop)
{
    // The wrapper takes a mutable loop, hence the cast; the walk only reads.
    const VxEdge* first = VxLoopPtr(const_cast<VxLoop*>(loop)).edge();
    int n = 0;
    for (const VxEdge* e = first; e; e = e->nextEdge()) {
        ++n;
        // The last edge of a closed loop leads back to the first, so the walk must stop here or it
        // would never end. An open loop ends on a null next edge instead, and a loop without edges
        // counts 0.
        if (e->nextEdge() == first)
            break;
    }
    return n;
}

// The box of a loop's points (control points included).
KWRect<double> loopBounds(const VxLoop* loop)
{
    KWRect<double> box;
    // The same walk as in loopEdges, with the same two ways of ending.
    const VxEdge* first = VxLoopPtr(const_cast<VxLoop*>(loop)).edge();
    for (const VxEdge* e = first; e; e = e->nextEdge()) {
        for (int p = 0; p < e->numPoints(); ++p)
            box |= e->point(p);
        if (e->nextEdge() == first)
            break;
    }
    return box;
}

std::string jsonRect(const KWRect<double>& r)
{
    return "{\"x\": " + jsonExactNumber(r.x) + ", \"y\": " + jsonExactNumber(r.y) +
           ", \"width\": " + jsonExactNumber(r.width) + ", \"height\": " + jsonExactNumber(r.height) + "}";
}

std::string textRect(const KWRect<double>& r)
{
    return shortNumber(r.x) + " " + shortNumber(r.y) + " " + shortNumber(r.width) + " x " + shortNumber(r.height);
}

// Fills the loops of every glyph, even-odd as the outline's tessellation
// does, into an 8-bit grey coverage picture, 4 × 4 samples a pixel.
class Coverage {
public:
    // One float a pixel, stored row by row from the top. The width is widened before multiplying
    // so that the product is not computed in int.
    Coverage(int width, int height) : _width(width), _height(height), _cover(std::size_t(width) * height, 0.0f) {}

    // Adds one glyph placed with its origin at (x0, y0) of the picture (y
    // down in the picture, up in the glyph).
    void fill(const VxOutline& outline, double x0, double y0)
    {
        // The fill has two stages: the loops are flattened into straight segments in picture
        // coordinates, then each sample line is crossed with those segments and filled between
        // pairs of crossings.
        std::vector<std::pair<KWVector2<double>, KWVector2<double>>> segments;
        for (const VxLoop* loop : outline.loops) {
            const VxEdge* first = VxLoopPtr(const_cast<VxLoop*>(loop)).edge();
            for (const VxEdge* e = first; e; e = e->nextEdge()) {
                // A straight edge needs a single segment; any other is approximated by 16 chords
                // at even parameter steps.
                const int steps = e->isLinear() ? 1 : 16;
                KWVector2<double> a = e->interpolate(0);
                for (int s = 1; s <= steps; ++s) {
                    const KWVector2<double> b = e->interpolate(static_cast<double>(s) / steps);
                    // Subtracting y turns the glyph's upward axis into the picture's downward one:
                    // with the baseline at 78, a point 40 above it falls at 38.
                    segments.push_back({{x0 + a.x, y0 - a.y}, {x0 + b.x, y0 - b.y}});
                    a = b;
                }
                if (e->nextEdge() == first)
                    break;
            }
        }
        // Each glyph gets its own buffer, so the even-odd rule applies within one glyph only.
        // Neighbours that overlap add up instead of cutting holes in each other.
        std::vector<float> glyph(_cover.size(), 0.0f);
        constexpr int kSub = 4;
        std::vector<double> xs;
        for (int row = 0; row < _height; ++row) {
            for (int sub = 0; sub < kSub; ++sub) {
                // Samples sit in the middle of each quarter row: row 10 is sampled at 10.125,
                // 10.375, 10.625 and 10.875. Only the vertical direction is sampled; span measures
                // the horizontal cover exactly.
                const double y = row + (sub + 0.5) / kSub;
                xs.clear();
                for (const auto& [a, b] : segments) {
                    // Only a segment with one end at or above the line and the other below it
                    // counts. A vertex shared by two segments is thus crossed once: at y = 2, the
                    // segment from 1 to 2 is skipped and the one from 2 to 3 counts. Horizontal
                    // segments always drop out, so the division below never has a zero divisor.
                    if ((a.y <= y) == (b.y <= y))
                        continue;
                    // Linear interpolation along the segment: from (0, 0) to (8, 4), the line y =
                    // 1 is crossed at x = 2.
                    xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
                }
                std::sort(xs.begin(), xs.end());
                // Sorted crossings are taken in pairs: 2, 5, 9 and 12 fill 2 to 5 and 9 to 12 and
                // leave the hole between. A crossing without a partner, which an open loop can
                // produce, is ignored. Spans are clipped to the picture's sides here, and rows
                // outside it are never visited.
                for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
                    span(glyph, row, std::max(0.0, xs[k]), std::min<double>(_width, xs[k + 1]), 1.0 / kSub);
            }
        }
        // The sum is capped at full cover, which keeps the grey value in picture within 0 to 255.
        for (std::size_t i = 0; i < _cover.size(); ++i)
            _cover[i] = std::min(1.0f, _cover[i] + glyph[i]);
    }

    // Black glyphs on white, opaque; the bitmap's first row is the bottom.
    std::unique_ptr<KWBitmap> picture() const
    {
        auto result = std::make_unique<KWBitmap>(_width, _height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        KWBitmap& bitmap = *result;
        for (int y = 0; y < _height; ++y) {
            // The cover's top row goes to the bitmap's last row: in a picture 10 high, y = 0 is
            // written to row 9.
            unsigned char* row = bitmap.getRowAddress(_height - 1 - y);
            for (int x = 0; x < _width; ++x) {
                const float c = _cover[std::size_t(y) * _width + x];
                // No cover gives 255 and full cover 0; a quarter gives 191.25, rounded to 191.
                const auto v = static_cast<unsigned char>(std::lround(255.0 * (1.0 - c)));
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
                row[4 * x + 3] = 255;
            }
        }
        return result;
    }

private:
    // Adds the run from one x to another on a single sample line to the row's pixels, each by the
    // share of its width that is covered times the line's weight. From 2.25 to 4.5 at weight 0.25,
    // pixel 2 gains 0.1875, pixel 3 gains 0.25 and pixel 4 gains 0.125.
    void span(std::vector<float>& glyph, int row, double from, double to, double weight)
    {
        // Clipping can leave a span reversed, as when it lies wholly left of the picture; the
        // negated test also turns away values that are not numbers.
        if (!(to > from))
            return;
        float* line = glyph.data() + std::size_t(row) * _width;
        const int first = static_cast<int>(std::floor(from));
        // The end may equal the width, whose floor would be one pixel past the row.
        const int last = std::min(_width - 1, static_cast<int>(std::floor(to)));
        for (int x = first; x <= last; ++x) {
            const double covered = std::min<double>(x + 1, to) - std::max<double>(x, from);
            if (covered > 0)
                line[x] += static_cast<float>(covered * weight);
        }
    }

    int _width;
    int _height;
    // Between 0 and 1 after each fill, where 1 is a fully covered pixel.
    std::vector<float> _cover;
};

} // namespace

namespace {

// The defaults stand for options that were not given; a null png means no picture is written. The
// size is already range-checked when it gets here from the command line.
struct GlyphArguments {
    bool json = false, clipper = false, stream = false, overwrite = false, triangles = false;
    const char* png = nullptr;
    const char* font = nullptr;
    const char* text = nullptr;
    double size = 72;
};

// Shared by the usage printer and the command, so both describe the same options. The size handler
// keeps a reference to the arguments, which must therefore outlive the returned object.
CommandOptions glyphOptions(GlyphArguments& a)
{
    return CommandOptions("glyph", {"FONT TEXT [--clipper] [--size PT] [--json] [--stream] [--triangles] [--png OUT [--overwrite]]"},
                          "Builds the renderer's outline of each character's glyph in FONT (an installed\n"
                          "face's PostScript or family name, or a font file) at PT points (72 unless\n"
                          "given, at most 2000) and reports its loops: depth, parent, edges and bounds.",
                          "Exit codes: 0 done; 1 a character without a glyph or a glyph that failed;\n"
                          "2 usage; 3 no such font or an unreadable font file; 4 OUT exists or cannot be written.")
        .custom("--size", "PT", "the text size in points (72 unless given)",
                [&a](const char* v) {
                    char* end = nullptr;
                    const double size = std::strtod(v, &end);
                    // Refuses text with no number, trailing characters as in "72pt", zero,
                    // negatives, NaN (through the negated comparison) and anything above the
                    // limit, infinity included.
                    if (end == v || *end != '\0' || !(size > 0) || size > kMaxSize)
                        return std::string("a number of points above 0, at most 2000");
                    a.size = size;
                    // An empty string means the value was accepted; otherwise the returned text
                    // says what was expected.
                    return std::string();
                })
        .flag("--clipper", "clean the glyph up with the polygon clipper (merges overlaps)", a.clipper)
        .flag("--stream", "also print each outline as the renderer's text object stream", a.stream)
        .flag("--triangles",
              "also print the triangles the text framework tessellates the\n"
              "glyph into for its curve shader: their count by kind (inside,\n"
              "curveControlSide, curveChordSide, outside: within the\n"
              "glyph's frame) and each one's vertices, in points, y up\n"
              "(FONT an installed face, not a font file)",
              a.triangles)
        .text("--png", "OUT", "write the filled outlines, set along a line, as a PNG file", a.png)
        .flag("--overwrite", "replace OUT when it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FONT", a.font)
        .operand("TEXT", a.text);
}

/// The face: by name from the catalogue, else a font file. -1 to go on,
/// else the exit code (reported).
int openGlyphFace(const std::string& fontName, double size, bool triangles, std::shared_ptr<TSFontData>& data,
                  std::string& postScriptName)
{
    // The catalogue is asked first, so a name it answers is never tried as a path. A substitute
    // face also counts as an answer, with a notice on standard error.
    if (const std::shared_ptr<TSFont> font = TSFont::fontWithName(KWString(fontName), size)) {
        data = font->data();
        postScriptName = font->fontName().toUTF8();
        if (font->match() == TSFontMatch::kSubstitution)
            std::fprintf(stderr, "plexa: glyph: \"%s\" is not installed; its stand-in %s is used\n",
                         fontName.c_str(), postScriptName.c_str());
    } else {
        // Passing an error code makes the file tests return false on a failed lookup instead of
        // throwing.
        std::error_code ec;
        if (triangles && std::filesystem::is_regular_file(fontName, ec)) {
            std::fprintf(stderr, "plexa: glyph: --triangles takes an installed face's name, not a font file: the "
                                 "text framework finds its faces in the font catalogue\n");
            return 2;
        }
        if (!std::filesystem::is_regular_file(fontName, ec)) {
            std::fprintf(stderr, "plexa: glyph: no installed font answers \"%s\" and no such font file\n",
                         fontName.c_str());
            return 3;
        }
        // postScriptName stays empty on this path; the text report then shows the file's path
        // instead.
        data = TSFontData::forFile(fontName);
        if (!data->isAvailable()) {
            std::fprintf(stderr, "plexa: %s: %s\n", fontName.c_str(), errorText(data->loadError(), fontName).c_str());
            return 3;
        }
    }
    // Catches an installed face whose data could not be loaded; a font file has already been
    // checked above.
    if (!data->isAvailable()) {
        std::fprintf(stderr, "plexa: %s: %s\n", data->file().c_str(), errorText(data->loadError(), data->file()).c_str());
        return 3;
    }
    return -1;
}

/// Each character's glyph, its outline (and its stream and triangles when
/// asked for); what fails is reported and counted in `problems`.
std::vector<GlyphReport> outlineGlyphs(const std::vector<char32_t>& characters, const GlyphArguments& a,
                                       const TSFontData& data, const VxFontGlyphSource& source,
                                       TXCoreTextFont* textFont, int& problems)
{
    std::vector<GlyphReport> reports;
    for (const char32_t ch : characters) {
        GlyphReport r;
        r.character = ch;
        // The glyph id, the advance and the outline all come from the same font data; the text
        // framework does its own lookup in tessellateGlyph.
        r.glyph = data.glyphForCharacter(ch);
        r.advance = data.advance(r.glyph, a.size);
        r.outline = std::make_unique<VxOutline>();
        // A missing glyph does not end the pass: the character keeps its place and the report
        // covers the whole text. One character may add more than one problem, which does no harm
        // because the caller only tests for zero.
        if (r.glyph == 0) {
            ++problems;
            std::fprintf(stderr, "plexa: glyph: %s has no glyph for %s\n", data.file().c_str(),
                         codePointName(ch).c_str());
        }
        try {
            // The constructor does the building and writes into the report's outline; the builder
            // itself is not needed afterwards. When it throws, the loops made so far remain and
            // are still reported.
            VxGlyphOutline build(r.outline.get(), source, r.glyph, false, a.clipper, 0);
        } catch (const KWException& e) {
            ++problems;
            r.error = errorText(e);
            std::fprintf(stderr, "plexa: glyph: the outline of %s failed: %s\n", codePointName(ch).c_str(),
                         errorText(e).c_str());
        }
        // Serialised even after a failed build, in which case it shows the partial outline.
        if (a.stream) {
            std::ostringstream text;
            VxOutputStream out(text);
            writeObject(out, r.outline.get());
            r.stream = text.str();
        }
        // textFont is null unless --triangles was given. Glyph 0 is left out because it has
        // already been reported as missing.
        if (textFont && r.glyph != 0 && !tessellateGlyph(*textFont, ch, a.size, r.triangles, r.triangleError)) {
            ++problems;
            std::fprintf(stderr, "plexa: glyph: the triangles of %s: %s\n", codePointName(ch).c_str(),
                         r.triangleError.c_str());
        }
        reports.push_back(std::move(r));
    }
    return reports;
}

/// The filled outlines set along a line, as a PNG file: the font's box
/// across, the glyphs' own boxes along the line. 0 when written, else the
/// exit code (reported).
int writeGlyphPicture(const char* png, const VxFontGlyphSource& source, const std::vector<GlyphReport>& reports)
{
    const KWRect<double> box = source.boundingBox();
    constexpr int kMargin = 8;
    // A dry run of the pen finds the extent of the ink. Both ends start at the origin, so left is
    // never above 0 and right never below it.
    double pen = 0, left = 0, right = 0;
    for (const GlyphReport& r : reports) {
        KWRect<double> b;
        if (r.outline->bbox(b)) {
            left = std::min(left, pen + b.x);
            right = std::max(right, pen + b.x + b.width);
        }
        pen += r.advance;
    }
    // Takes in the final pen position, so trailing spaces and text without any ink still get their
    // width.
    right = std::max(right, pen);
    // With left at -2.5 and right at 100, the width is 103 + 16 = 119 pixels.
    const double w0 = std::ceil(right - left) + 2 * kMargin, h0 = std::ceil(box.height) + 2 * kMargin;
    // Tested in floating point, before the conversion to int and before any pixel memory is taken.
    // The area limit is 67108864 pixels, and the negated comparison also refuses a size that is
    // not a number.
    if (!(w0 * h0 <= 64.0 * 1024 * 1024) || w0 > 32768 || h0 > 32768) {
        std::fprintf(stderr, "plexa: glyph: the picture would be %.0f x %.0f pixels; give a smaller --size\n", w0,
                     h0);
        return 2;
    }
    const int w = std::max(1, static_cast<int>(w0)), h = std::max(1, static_cast<int>(h0));
    Coverage coverage(w, h);
    // Moves the leftmost ink to the margin: a left of -2.5 starts the pen at 10.5.
    double x = kMargin - left;
    // The top of the font's box lies one margin below the picture's top. A box from -20 with
    // height 90 reaches 70 above the baseline, so the baseline is at 78 and the box ends at 98 in
    // a picture 106 high.
    const double baseline = kMargin + box.y + box.height;
    for (const GlyphReport& r : reports) {
        coverage.fill(*r.outline, x, baseline);
        // The pen must advance exactly as in the measuring pass, or the glyphs would run out of
        // the measured width.
        x += r.advance;
    }
    try {
        RenderOutput::writeAtomically(png, RenderOutput::encodeFrame(*coverage.picture(), RenderOutput::kOpaqueRGB));
    } catch (const KWException& e) {
        std::fprintf(stderr, "plexa: %s: cannot write: %s\n", png, errorText(e, png).c_str());
        return 4;
    }
    return 0;
}

/// One glyph's report as a JSON object.
std::string glyphJSON(const GlyphReport& r, const GlyphArguments& a)
{
    const VxOutline& o = *r.outline;
    std::string out = "{\"character\": " + jsonText(encodeUTF8(r.character)) +
                      ", \"codePoint\": " + std::to_string(static_cast<unsigned>(r.character)) +
                      ", \"glyph\": " + std::to_string(r.glyph) + ", \"advance\": " + jsonExactNumber(r.advance) +
                      ", \"points\": " + std::to_string(o.numPoints()) + ", \"edges\": " + std::to_string(o.numEdges());
    // The key is present only when the build failed; the loops that follow are then the partial
    // outline.
    if (!r.error.empty())
        out += ", \"error\": " + jsonText(r.error);
    out += ", \"loops\": [";
    for (int l = 0; l < o.numLoops(); ++l) {
        const VxLoop* loop = o.loop(l);
        // The index refers to the position in this same loops array, which is written in outline
        // order.
        const int parent = loopIndex(o, loop->parent);
        out += l ? ", " : "";
        out += "{\"depth\": " + std::to_string(loop->depth) + ", \"parent\": " +
               (parent < 0 ? std::string("null") : std::to_string(parent)) +
               ", \"closed\": " + (loop->closed ? "true" : "false") +
               ", \"edges\": " + std::to_string(loopEdges(loop)) +
               ", \"bounds\": " + jsonRect(loopBounds(loop)) + "}";
    }
    out += "]";
    if (a.stream)
        out += ", \"stream\": " + jsonText(r.stream);
    // With --triangles the count and the array are written even when empty, so a reader can tell
    // no triangles from not asked.
    if (a.triangles) {
        out += ", \"triangleCount\": " + std::to_string(r.triangles.size());
        if (!r.triangleError.empty())
            out += ", \"triangleError\": " + jsonText(r.triangleError);
        out += ", \"triangles\": [";
        for (std::size_t t = 0; t < r.triangles.size(); ++t) {
            const Triangle& tri = r.triangles[t];
            out += t ? ", " : "";
            out += "{\"kind\": " + jsonText(triangleKindName(tri.kind)) + ", \"vertices\": [";
            for (int v = 0; v < 3; ++v)
                out += std::string(v ? ", " : "") + "[" + jsonExactNumber(tri.v[v].x) + ", " +
                       jsonExactNumber(tri.v[v].y) + "]";
            out += "]}";
        }
        out += "]";
    }
    out += "}";
    return out;
}

/// The report as one JSON object on standard output.
void printGlyphsJSON(const std::string& postScriptName, const TSFontData& data, const VxFontGlyphSource& source,
                     const std::vector<GlyphReport>& reports, const GlyphArguments& a)
{
    // The whole object is put together before anything is printed and goes out in a single write.
    std::string out = "{\"font\": " + jsonText(postScriptName) + ", \"file\": " + jsonText(data.file()) +
                      ", \"size\": " + jsonExactNumber(a.size) + ", \"clipper\": " + (a.clipper ? "true" : "false") +
                      ", \"fontBox\": " + jsonRect(source.boundingBox()) + ", \"glyphs\": [";
    for (std::size_t g = 0; g < reports.size(); ++g) {
        out += g ? ", " : "";
        out += glyphJSON(reports[g], a);
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
}

/// The report as lines on standard output: a glyph's line, then its loops
/// (and its stream and triangles when asked for).
void printGlyphsText(const std::string& postScriptName, const TSFontData& data,
                     const std::vector<GlyphReport>& reports, const GlyphArguments& a)
{
    std::printf("%s at %s pt%s\n", postScriptName.empty() ? data.file().c_str() : postScriptName.c_str(),
                shortNumber(a.size).c_str(), a.clipper ? ", clipper clean-up" : "");
    for (const GlyphReport& r : reports) {
        const VxOutline& o = *r.outline;
        std::printf("%s '%s' glyph %u: advance %s, %d loop%s\n", codePointName(r.character).c_str(),
                    encodeUTF8(r.character).c_str(), static_cast<unsigned>(r.glyph), shortNumber(r.advance).c_str(),
                    o.numLoops(), o.numLoops() == 1 ? "" : "s");
        for (int l = 0; l < o.numLoops(); ++l) {
            const VxLoop* loop = o.loop(l);
            const int parent = loopIndex(o, loop->parent);
            // The temporary strings behind these c_str calls live until the end of the full
            // statement, so the pointers are valid while printf runs.
            std::printf("  loop %d: depth %d, parent %s, %d edges%s, bounds %s\n", l, loop->depth,
                        parent < 0 ? "-" : std::to_string(parent).c_str(), loopEdges(loop),
                        loop->closed ? "" : " (open)", textRect(loopBounds(loop)).c_str());
        }
        if (a.stream)
            std::fputs(r.stream.c_str(), stdout);
        if (a.triangles) {
            // A failure's reason takes the place of the counts. The loop below then prints
            // nothing, because tessellateGlyph adds triangles only once it can no longer fail.
            std::printf("  triangles: %s\n", r.triangleError.empty() ? triangleCounts(r.triangles).c_str()
                                                                     : r.triangleError.c_str());
            for (const Triangle& t : r.triangles)
                std::printf("    %s (%s, %s) (%s, %s) (%s, %s)\n", triangleKindName(t.kind),
                            shortNumber(t.v[0].x).c_str(), shortNumber(t.v[0].y).c_str(), shortNumber(t.v[1].x).c_str(),
                            shortNumber(t.v[1].y).c_str(), shortNumber(t.v[2].x).c_str(), shortNumber(t.v[2].y).c_str());
        }
    }
}

} // namespace

void glyphUsage()
{
    // Throwaway arguments: the options need something to bind to even when only the usage is
    // printed.
    GlyphArguments a;
    glyphOptions(a).printUsage();
}

int glyphCommand(int argc, char** argv)
{
    GlyphArguments given;
    const CommandOptions options = glyphOptions(given);
    // A negative status means go on; zero or more is a finished exit code. The operands are read
    // only after this point.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const std::string fontName = given.font;
    std::vector<char32_t> characters;
    if (!decodeUTF8(given.text, characters)) {
        return options.usageError("TEXT is not UTF-8");
    }
    if (characters.empty() || characters.size() > kMaxCharacters) {
        return options.usageError("TEXT takes 1 to 1000 characters");
    }
    // Decided before any font is opened, so a refused run does no work.
    if (given.png && !given.overwrite && std::filesystem::exists(given.png)) {
        std::fprintf(stderr, "plexa: %s: exists; give --overwrite to replace it\n", given.png);
        return 4;
    }

    std::shared_ptr<TSFontData> data;
    std::string postScriptName;
    if (const int failed = openGlyphFace(fontName, given.size, given.triangles, data, postScriptName); failed >= 0)
        return failed;

    const VxFontGlyphSource source(data, given.size);
    std::unique_ptr<TXCoreTextFont> textFont;
    // The face is found by its PostScript name, which is filled in here because openGlyphFace
    // turns font files away when triangles are wanted. No size is passed: tessellateGlyph scales
    // from 1000 units an em.
    if (given.triangles)
        textFont = std::make_unique<TXCoreTextFont>(1, KWString(postScriptName));
    int problems = 0;
    const std::vector<GlyphReport> reports = outlineGlyphs(characters, given, *data, source, textFont.get(), problems);

    // The picture comes before the report, so when it fails nothing reaches standard output and
    // its exit code takes precedence over that for failed glyphs.
    if (given.png)
        if (const int failed = writeGlyphPicture(given.png, source, reports))
            return failed;

    if (given.json)
        printGlyphsJSON(postScriptName, *data, source, reports, given);
    else
        printGlyphsText(postScriptName, *data, reports, given);
    // Problems do not hold back the report; they only change the exit code.
    return problems ? 1 : 0;
}

} // namespace plexa
