// A glyph's outline as the curve shader reads it: closed quadratic paths at
// the path size (1000 units, y up), built once and tessellated once, for a
// TrueType face (quadratics) and a CFF face (cubics made quadratics); the
// direct builder from the font's own path elements; and both built by
// several threads at once on shared glyphs.
//
// The paths are held against FreeType's own rendering of the glyph at 1000
// pixels an em: wherever FreeType covers a pixel fully, or not at all, the
// even-odd rule over the paths (flattened here) says the same of its centre.

#include "TextReferenceSupport.h"

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXFont.h>

#include <Talvex/Shapes/QVQuadraticPath.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace txcoretextglyphoutline_test {

using V2f = KWVector2<float>;

std::unique_ptr<TXCoreTextGlyph> glyphOf(TXCoreTextFont& font, char16_t character)
{
    const std::uint16_t id = font.getGlyphForCharacter(character);
    EXPECT_NE(id, 0u) << "no glyph for " << static_cast<char>(character);
    return std::unique_ptr<TXCoreTextGlyph>(static_cast<TXCoreTextGlyph*>(font.createGlyph(id, character)));
}

/// Every path closed and unbroken: each segment starts where the one before
/// it ended, the last ends where the first starts; no zero-length line; only
/// lines and quadratics.
::testing::AssertionResult closedAndUnbroken(const QVVectorShape& shape)
{
    for (std::size_t i = 0; i < shape.paths().size(); ++i) {
        const auto& segments = shape.paths()[i]->segments();
        if (segments.empty())
            continue;
        const QVQuadraticSegment* previous = segments.back();
        for (const QVQuadraticSegment* s : segments) {
            if (s->kind != QVQuadraticSegment::kLine && s->kind != QVQuadraticSegment::kQuadratic)
                return ::testing::AssertionFailure() << "path " << i << " has a segment of kind " << s->kind;
            if (s->kind == QVQuadraticSegment::kLine && s->start == s->end)
                return ::testing::AssertionFailure() << "path " << i << " has a zero-length line";
            if (std::fabs(s->start.x - previous->end.x) > 1e-3f || std::fabs(s->start.y - previous->end.y) > 1e-3f)
                return ::testing::AssertionFailure() << "path " << i << " breaks at (" << s->start.x << ", "
                                                     << s->start.y << ")";
            previous = s;
        }
    }
    return ::testing::AssertionSuccess();
}

/// The paths flattened (16 steps a quadratic) into closed polygons.
std::vector<std::vector<V2f>> flatten(const QVVectorShape& shape)
{
    std::vector<std::vector<V2f>> polygons;
    for (const QVQuadraticPath* path : shape.paths()) {
        std::vector<V2f> points;
        for (const QVQuadraticSegment* s : path->segments()) {
            if (s->kind == QVQuadraticSegment::kLine) {
                points.push_back(s->start);
                continue;
            }
            for (int k = 0; k < 16; ++k) {
                const float t = k / 16.0f, u = 1.0f - t;
                points.emplace_back(u * u * s->start.x + 2 * t * u * s->control.x + t * t * s->end.x,
                                    u * u * s->start.y + 2 * t * u * s->control.y + t * t * s->end.y);
            }
        }
        if (!points.empty())
            polygons.push_back(std::move(points));
    }
    return polygons;
}

bool evenOdd(const std::vector<std::vector<V2f>>& polygons, double x, double y)
{
    bool inside = false;
    for (const auto& p : polygons)
        for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            const double yi = p[i].y, yj = p[j].y;
            if ((yi > y) != (yj > y) && x < p[j].x + (y - yj) * (p[i].x - p[j].x) / (yi - yj))
                inside = !inside;
        }
    return inside;
}

/// FreeType's coverage of the glyph at 1000 pixels an em over [x0, x0 + w)
/// × [y0, y0 + h), y up, row 0 at y0.
std::vector<int> freeTypeCoverage(const std::string& postScriptName, std::uint16_t glyph, int x0, int y0, int w,
                                  int h)
{
    std::vector<int> coverage(static_cast<std::size_t>(w) * h, 0);
    const auto [file, index] = textreference::fontFile(postScriptName);
    EXPECT_FALSE(file.empty()) << "no font file for " << postScriptName;
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    if (file.empty() || FT_New_Face(library, file.c_str(), index, &face) != 0) {
        ADD_FAILURE() << "FreeType cannot read " << file;
        FT_Done_FreeType(library);
        return coverage;
    }
    EXPECT_EQ(FT_Set_Char_Size(face, 0, 1000 * 64, 72, 72), 0);
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_Outline_Translate(&face->glyph->outline, -x0 * 64, -y0 * 64);
    struct Target {
        std::vector<int>* coverage;
        int w, h;
    } target{&coverage, w, h};
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.clip_box = {0, 0, w, h};
    params.user = &target;
    params.gray_spans = [](int y, int count, const FT_Span* spans, void* user) {
        auto* t = static_cast<Target*>(user);
        for (int i = 0; i < count; ++i)
            for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x)
                if (x >= 0 && x < t->w && y >= 0 && y < t->h)
                    (*t->coverage)[static_cast<std::size_t>(y) * t->w + x] = spans[i].coverage;
    };
    EXPECT_EQ(FT_Outline_Render(library, &face->glyph->outline, &params), 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

/// How many pixel centres FreeType and the paths disagree on, among those
/// FreeType covers fully or not at all; the number of such centres inside.
struct Agreement {
    int checked = 0;
    int inside = 0;
    int wrong = 0;
};

Agreement againstFreeType(const QVVectorShape& shape, const TXCoreTextFont& font, const std::string& name,
                          std::uint16_t glyph)
{
    const KWRect<double> box = font.getBoundingRectForGlyph(glyph, TXFontGetPathFontSize());
    const int x0 = static_cast<int>(std::floor(box.x)) - 4, y0 = static_cast<int>(std::floor(box.y)) - 4;
    const int w = static_cast<int>(std::ceil(box.width)) + 8, h = static_cast<int>(std::ceil(box.height)) + 8;
    const std::vector<int> coverage = freeTypeCoverage(name, glyph, x0, y0, w, h);
    const auto polygons = flatten(shape);
    Agreement a;
    // Every third pixel each way keeps the test quick; the glyphs span
    // hundreds of them.
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            // FreeType's rows count up from the bottom of its clip box.
            const int c = coverage[static_cast<std::size_t>(y) * w + x];
            if (c != 0 && c != 255)
                continue;
            ++a.checked;
            a.inside += c == 255;
            a.wrong += evenOdd(polygons, x0 + x + 0.5, y0 + y + 0.5) != (c == 255);
        }
    return a;
}

struct Face {
    const char* postScriptName;
    const char* what;
};

inline void PrintTo(const Face& face, std::ostream* out)
{
    *out << face.postScriptName;
}

class TXCoreTextGlyphOutlineTest : public ::testing::TestWithParam<Face> {};

INSTANTIATE_TEST_SUITE_P(Faces, TXCoreTextGlyphOutlineTest,
                         ::testing::Values(Face{"DejaVuSans", "quadratic"}, Face{"NimbusSans-Bold", "cubic"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_P(TXCoreTextGlyphOutlineTest, InitBuildsTheGlyphsClosedPathsOnceAndTessellatesThem)
{
    TXCoreTextFont font(21, GetParam().postScriptName);
    ASSERT_FALSE(font.isMissing()) << GetParam().postScriptName << " is not installed";
    for (char16_t character : {u'o', u'e', u'S', u'&', u'B'}) {
        SCOPED_TRACE(static_cast<char>(character));
        std::unique_ptr<TXCoreTextGlyph> glyph = glyphOf(font, character);
        EXPECT_TRUE(glyph->paths().empty()) << "nothing is built before init";
        glyph->init(0);
        EXPECT_TRUE(glyph->pathValid.load());
        EXPECT_TRUE(glyph->isInitialized());
        EXPECT_TRUE(glyph->isTessellated());
        EXPECT_FALSE(glyph->paths().empty());
        EXPECT_FALSE(glyph->triangles().empty());
        EXPECT_TRUE(closedAndUnbroken(*glyph));
        EXPECT_EQ(&*glyph->begin(), &glyph->paths().front());
        const Agreement a = againstFreeType(*glyph, font, GetParam().postScriptName, glyph->getGlyphID());
        EXPECT_GT(a.inside, 500) << "the glyph fills hundreds of pixels at 1000 an em";
        EXPECT_LE(a.wrong, a.checked / 500) << a.wrong << " of " << a.checked << " centres disagree";

        // Again: the same paths, the same triangles.
        const std::size_t paths = glyph->paths().size(), triangles = glyph->triangles().size();
        const PTTriangle* first = glyph->triangles().front();
        glyph->init(0);
        EXPECT_EQ(glyph->paths().size(), paths);
        EXPECT_EQ(glyph->triangles().size(), triangles);
        EXPECT_EQ(glyph->triangles().front(), first);
    }
}

TEST_P(TXCoreTextGlyphOutlineTest, TheDirectBuilderWalksTheFontsOwnPath)
{
    // The CFF face draws some straight edges of 'a' as straight cubics: they
    // become lines, or the path would break where they were.
    TXCoreTextFont font(22, GetParam().postScriptName);
    ASSERT_FALSE(font.isMissing());
    for (char16_t character : {u'o', u'a', u'S', u'g'}) {
        SCOPED_TRACE(static_cast<char>(character));
        std::unique_ptr<TXCoreTextGlyph> glyph = glyphOf(font, character);
        glyph->getGlyphPaths(0);
        const std::size_t contours = font.getGlyphOutline(glyph->getGlyphID()).contourCount();
        EXPECT_EQ(glyph->paths().size(), contours) << "one path a contour";
        EXPECT_TRUE(closedAndUnbroken(*glyph));
        EXPECT_FALSE(glyph->isTessellated()) << "the direct builder only builds";
        const Agreement a = againstFreeType(*glyph, font, GetParam().postScriptName, glyph->getGlyphID());
        EXPECT_GT(a.inside, 500);
        EXPECT_LE(a.wrong, a.checked / 500) << a.wrong << " of " << a.checked << " centres disagree";
        // A second walk adds nothing; init keeps the paths and tessellates.
        glyph->getGlyphPaths(0);
        EXPECT_EQ(glyph->paths().size(), contours);
        glyph->init(0);
        EXPECT_EQ(glyph->paths().size(), contours);
        EXPECT_TRUE(glyph->pathValid.load());
        EXPECT_FALSE(glyph->triangles().empty());
    }
}

TEST(TXCoreTextGlyphOutline, ASpaceHasNoPathsAndNoTriangles)
{
    TXCoreTextFont font(23, "DejaVuSans");
    std::unique_ptr<TXCoreTextGlyph> glyph = glyphOf(font, u' ');
    glyph->init(0);
    EXPECT_TRUE(glyph->pathValid.load());
    EXPECT_TRUE(glyph->paths().empty());
    EXPECT_TRUE(glyph->triangles().empty());
    glyph->getGlyphPaths(0);
    EXPECT_TRUE(glyph->paths().empty());
}

TEST(TXCoreTextGlyphOutline, AFailedTessellationIsReportedOnceAndLeavesTheGlyphInvalid)
{
    // Paths already there are kept by init, which only tessellates them:
    // these two defeat the fringe construction in float (the tessellator's
    // own case), as rounding may in a glyph.
    TXCoreTextFont font(26, "DejaVuSans");
    std::unique_ptr<TXCoreTextGlyph> glyph = glyphOf(font, u'x');
    auto path = [](std::initializer_list<QVQuadraticSegment> segments) {
        auto* p = new QVQuadraticPath();
        for (const QVQuadraticSegment& s : segments)
            p->append(s);
        return p;
    };
    const V2f A(0, 0), B(8.25f, 8), C(-23.9999981f, 24.75f);
    glyph->addPath(path({QVQuadraticSegment::line(A, B), QVQuadraticSegment::line(B, C), QVQuadraticSegment::line(C, A)}));
    glyph->addPath(path({QVQuadraticSegment::quadratic({40, 40}, {45, 35}, {50, 40}),
                         QVQuadraticSegment::line({50, 40}, {45, 45}), QVQuadraticSegment::line({45, 45}, {40, 40})}));
    ::testing::internal::CaptureStderr();
    glyph->init(0);
    glyph->init(0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "tesselation an exception; glyph path invalid: x (DejaVuSans)\n");
    EXPECT_FALSE(glyph->pathValid.load());
    EXPECT_TRUE(glyph->triangles().empty()) << "nothing partial to draw";
    EXPECT_EQ(glyph->paths().size(), 2u);
}

TEST(TXCoreTextGlyphOutline, TheContainmentToleranceOfKOfTheFirstFont)
{
    // The font whose ID is 0 tessellates its 'K' with a looser tolerance.
    struct Case {
        std::uint32_t fontID;
        char16_t character;
        double epsilon;
    };
    for (const Case& c : {Case{0, u'K', 0.005}, Case{0, u'k', 1e-4}, Case{24, u'K', 1e-4}}) {
        TXCoreTextFont font(c.fontID, "DejaVuSans");
        std::unique_ptr<TXCoreTextGlyph> glyph = glyphOf(font, c.character);
        glyph->init(0);
        EXPECT_EQ(glyph->epsilon, c.epsilon) << "font " << c.fontID << " " << static_cast<char>(c.character);
        EXPECT_TRUE(glyph->pathValid.load());
    }
}

TEST(TXCoreTextGlyphOutline, ThreadsBuildSharedGlyphsOnceEach)
{
    // Eight threads start together on the same glyphs, half through init,
    // half through the direct builder then init: every glyph ends with one
    // outline and one tessellation, whichever builder came first, and every
    // thread sees it whole.
    TXCoreTextFont font(25, "NimbusSans-Bold");
    ASSERT_FALSE(font.isMissing());
    std::vector<std::unique_ptr<TXCoreTextGlyph>> glyphs;
    for (char16_t character : {u'a', u'g', u'&', u'8', u'Q', u'W'})
        glyphs.push_back(glyphOf(font, character));
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<std::vector<std::size_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (std::size_t k = 0; k < glyphs.size(); ++k) {
                TXCoreTextGlyph& g = *glyphs[(k + i) % glyphs.size()];
                if (i % 2)
                    g.getGlyphPaths(0);
                g.init(0);
                seen[i].push_back(g.triangles().size() * 1000 + g.paths().size());
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        EXPECT_TRUE(glyphs[k]->pathValid.load());
        EXPECT_TRUE(closedAndUnbroken(*glyphs[k]));
        const std::size_t whole = glyphs[k]->triangles().size() * 1000 + glyphs[k]->paths().size();
        for (int i = 0; i < kThreads; ++i)
            EXPECT_EQ(seen[i][(k + glyphs.size() - i % glyphs.size()) % glyphs.size()], whole)
                << "thread " << i << " glyph " << k;
    }
}

} // namespace txcoretextglyphoutline_test

TEST(TXCoreTextGlyphOutline, TheStratifiedTextureScaleIsTheRequestsDiagonal)
{
    struct Case {
        const char* what;
        bool transform;
        double m00, m01, m10, m11;
        double sx, sy;
    };
    const Case cases[] = {
        {"no transform", false, 0, 0, 0, 0, 1, 1},
        {"a scale", true, 2, 0, 0, 3, 2, 3},
        {"a mirror", true, -1, 0, 0, 0.5, -1, 0.5},
        {"a turn: only the diagonal", true, 0, -1, 1, 0, 0, 0},
        {"a shear", true, 1.5, 0.25, 0, 2, 1.5, 2},
    };
    for (const Case& c : cases) {
        TXGlyphRequest request;
        KWMatrix33Tmpl<double> m;
        m(0, 0) = c.m00;
        m(0, 1) = c.m01;
        m(1, 0) = c.m10;
        m(1, 1) = c.m11;
        if (c.transform)
            request.setBorrowedTransform(&m);
        const std::pair<double, double> scale = TXCoreTextGlyph::getStratifiedTextureScale(request);
        EXPECT_EQ(scale.first, c.sx) << c.what;
        EXPECT_EQ(scale.second, c.sy) << c.what;
    }
}
