// The tessellation against an oracle that knows nothing of it: the outline
// flattened to straight pieces (at most 1/64 unit from the curves) and the
// even-odd rule with a horizontal ray. Every solid or outside triangle away
// from the outline has the kind the oracle gives at its classification
// point, and the triangles drawn with a curve-cutting test shader cover
// exactly the pixels the oracle fills, everywhere more than a pixel from the
// outline. The outlines are built by hand and taken from DejaVu Sans glyphs
// (holes, S-curves, many contours) at an em of 1000 units.

#include "ShapeTestGlyphs.h"
#include "ShapeTestOutlines.h"

#include <support/GLTestContext.h>

#include <rasterine/GL.h>
#include <rasterine/ObjectHandle.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

using namespace shapetest;

struct Edge {
    double x0, y0, x1, y1;
};

/// The outline as straight pieces: each quadratic in n equal steps, with n
/// large enough that the chord error |S − 2C + E|/(4n²) stays below 1/64.
std::vector<Edge> flatten(const QVVectorShape& shape)
{
    std::vector<Edge> edges;
    for (const QVQuadraticPath* path : shape.paths()) {
        for (const QVQuadraticSegment* s : path->segments()) {
            if (s->kind == QVQuadraticSegment::kLine) {
                edges.push_back({s->start.x, s->start.y, s->end.x, s->end.y});
                continue;
            }
            const double ax = s->start.x - 2.0 * s->control.x + s->end.x;
            const double ay = s->start.y - 2.0 * s->control.y + s->end.y;
            const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(16 * std::hypot(ax, ay)))));
            double px = s->start.x, py = s->start.y;
            for (int k = 1; k <= n; ++k) {
                const double t = double(k) / n, u = 1 - t;
                const double x = u * u * s->start.x + 2 * u * t * s->control.x + t * t * s->end.x;
                const double y = u * u * s->start.y + 2 * u * t * s->control.y + t * t * s->end.y;
                edges.push_back({px, py, x, y});
                px = x;
                py = y;
            }
        }
    }
    return edges;
}

/// Even-odd with a ray towards +x.
bool oracleInside(const std::vector<Edge>& edges, double x, double y)
{
    bool inside = false;
    for (const Edge& e : edges) {
        if ((e.y0 > y) == (e.y1 > y))
            continue;
        const double cx = e.x0 + (y - e.y0) / (e.y1 - e.y0) * (e.x1 - e.x0);
        if (cx > x)
            inside = !inside;
    }
    return inside;
}

double distanceToOutline(const std::vector<Edge>& edges, double x, double y)
{
    double best = 1e300;
    for (const Edge& e : edges) {
        const double dx = e.x1 - e.x0, dy = e.y1 - e.y0;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - e.x0) * dx + (y - e.y0) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(x - (e.x0 + t * dx), y - (e.y0 + t * dy)));
    }
    return best;
}

struct Outline {
    const char* name;
    std::function<void(QVVectorShape&)> build;
};

const Outline kOutlines[] = {
    {"O with a hole", [](QVVectorShape& s) { addO(s); }},
    {"S", [](QVVectorShape& s) { addS(s); }},
    {"self-crossing loop", [](QVVectorShape& s) { addLoop(s); }},
    // Two rings; an S-curve; three contours; a tail with a hole; five
    // contours; a spiral with a hole; two holes; crossing strokes; a
    // contour of one point beside the letter (an empty path).
    {"DejaVu Sans O", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'O'); }},
    {"DejaVu Sans S", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'S'); }},
    {"DejaVu Sans B", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'B'); }},
    {"DejaVu Sans g", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'g'); }},
    {"DejaVu Sans %", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'%'); }},
    {"DejaVu Sans @", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'@'); }},
    {"DejaVu Sans 8", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'8'); }},
    {"DejaVu Sans &", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'&'); }},
    {"DejaVu Sans u", [](QVVectorShape& s) { addDejaVuSansGlyph(s, U'u'); }},
};

// The glyph conversion itself: one closed path per contour, the closing line
// only where the contour does not return, no zero-length line, so a contour
// of one point is an empty path.
TEST(QVVectorShapeOracle, GlyphContoursBecomeClosedPaths)
{
    using K = TSPathElementKind;
    auto element = [](K kind, TSPoint a = {}, TSPoint b = {}) { return TSPathElement{kind, {a, b, TSPoint{}}}; };
    TSGlyphOutline outline;
    outline.elements = {
        // Returns by a curve: no closing line.
        element(K::kMoveTo, {0, 0}), element(K::kLineTo, {10, 0}), element(K::kLineTo, {10, 0}),
        element(K::kQuadTo, {10, 10}, {0, 0}), element(K::kClose),
        // Stops short: a closing line.
        element(K::kMoveTo, {20, 0}), element(K::kQuadTo, {25, 5}, {30, 0}), element(K::kLineTo, {30, 8}),
        element(K::kClose),
        // One point.
        element(K::kMoveTo, {40, 40}), element(K::kLineTo, {40, 40}), element(K::kClose)};
    QVVectorShape shape;
    ASSERT_EQ(addOutline(shape, outline), 3);
    auto kinds = [](const QVQuadraticPath* path) {
        std::string k;
        for (const QVQuadraticSegment* s : path->segments())
            k += s->kind == QVQuadraticSegment::kQuadratic ? (s->active ? 'Q' : 'q') : 'L';
        return k;
    };
    EXPECT_EQ(kinds(shape.paths()[0]), "LQ");
    EXPECT_EQ(kinds(shape.paths()[1]), "QLL");
    EXPECT_EQ(shape.paths()[1]->segments().back()->end, V2(20, 0));
    EXPECT_TRUE(shape.paths()[2]->empty());

    // Every glyph's paths are closed chains.
    for (char32_t c : {U'O', U'S', U'B', U'g', U'%', U'@', U'8', U'&', U'u'}) {
        SCOPED_TRACE(static_cast<char>(c));
        QVVectorShape glyph;
        EXPECT_GT(addDejaVuSansGlyph(glyph, c), 0);
        for (const QVQuadraticPath* path : glyph.paths()) {
            if (path->empty())
                continue;
            V2 at = path->segments().back()->end;
            for (const QVQuadraticSegment* s : path->segments()) {
                EXPECT_EQ(s->start, at);
                EXPECT_NE(s->start, s->end);
                at = s->end;
            }
        }
    }
}

TEST(QVVectorShapeOracle, SolidAndOutsideKindsMatchTheEvenOddRule)
{
    for (const Outline& o : kOutlines) {
        SCOPED_TRACE(o.name);
        QVVectorShape shape;
        o.build(shape);
        shape.tesselate();
        const std::vector<Edge> edges = flatten(shape);
        int checked = 0;
        for (const PTTriangle* t : shape.triangles()) {
            if (t->kind != 0 && t->kind != 3)
                continue;
            const double x = ((t->v[0].x + t->v[1].x) / 2 + t->v[2].x) / 2;
            const double y = ((t->v[0].y + t->v[1].y) / 2 + t->v[2].y) / 2;
            // 1/64 from the outline, and the flattening's own 1/64.
            if (distanceToOutline(edges, x, y) <= 2.0 / 64)
                continue;
            ++checked;
            EXPECT_EQ(t->kind == 0, oracleInside(edges, x, y)) << *t;
        }
        EXPECT_GT(checked, 10);
    }
}

constexpr int kSize = 160;

const char* const kVertexShader = R"(#version 120
varying vec4 curve;
void main() { curve = gl_MultiTexCoord0; gl_Position = gl_Vertex; }
)";

// z carries the kind: 0 fill, 1 keep u² − v ≥ 0, 2 keep u² − v ≤ 0.
const char* const kFragmentShader = R"(#version 120
varying vec4 curve;
void main() {
    float f = curve.x * curve.x - curve.y;
    if (curve.z > 0.5 && curve.z < 1.5 && f < 0.0) discard;
    if (curve.z > 1.5 && f > 0.0) discard;
    gl_FragColor = vec4(1.0);
}
)";

Rasterine::ObjectHandle compile(Rasterine::GL& gl, unsigned type, const char* text)
{
    Rasterine::ObjectHandle handle = Rasterine::createShaderObject(gl, type);
    const unsigned s = handle.name();
    gl.shaderSource(s, 1, &text, nullptr);
    gl.compileShader(s);
    int ok = 0;
    gl.getShaderiv(s, GLe::kCompileStatus, &ok);
    char log[1024] = {};
    gl.getShaderInfoLog(s, sizeof log, nullptr, log);
    EXPECT_TRUE(ok) << log;
    return handle;
}

using ShapeCoverage = plexa::test::GLContextTest;

TEST_F(ShapeCoverage, DrawnTrianglesCoverWhatTheEvenOddRuleFills)
{
    Rasterine::GL gl;
    const Rasterine::ObjectHandle programObject = Rasterine::createProgramObject(gl);
    const unsigned program = programObject.name();
    const Rasterine::ObjectHandle vs = compile(gl, GLe::kVertexShader, kVertexShader);
    const Rasterine::ObjectHandle fs = compile(gl, GLe::kFragmentShader, kFragmentShader);
    gl.attachShader(program, vs.name());
    gl.attachShader(program, fs.name());
    gl.linkProgram(program);
    int linked = 0;
    gl.getProgramiv(program, GLe::kLinkStatus, &linked);
    ASSERT_TRUE(linked);

    for (const Outline& o : kOutlines) {
        SCOPED_TRACE(o.name);
        QVVectorShape shape;
        o.build(shape);
        shape.tesselate();
        const std::vector<Edge> edges = flatten(shape);

        // The frame fills the target; one pixel is `pixel` units.
        const double x0 = shape.boundsX(), y0 = shape.boundsY();
        const double extent = std::max(shape.boundsWidth(), shape.boundsHeight());
        const double pixel = extent / kSize;
        plexa::test::OffscreenTarget target(gl, kSize, kSize);
        target.bind(gl);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLe::kColorBufferBit);
        gl.useProgram(program);
        gl.begin(GLe::kTriangles);
        int drawn = 0;
        for (const PTTriangle* t : shape.triangles()) {
            if (t->kind == 3)
                continue;
            ++drawn;
            const KWMatrix44Tmpl<double>& m = t->curveMatrix;
            for (const V2& v : t->v) {
                const bool curve = t->kind == 1 || t->kind == 2;
                const double u = curve ? m(0, 0) * v.x + m(0, 1) * v.y + m(0, 3) : 0;
                const double w = curve ? m(1, 0) * v.x + m(1, 1) * v.y + m(1, 3) : 0;
                gl.texCoord4f(static_cast<float>(u), static_cast<float>(w), static_cast<float>(curve ? t->kind : 0), 1);
                gl.vertex2f(static_cast<float>((v.x - x0) / extent * 2 - 1), static_cast<float>((v.y - y0) / extent * 2 - 1));
            }
        }
        gl.end();
        gl.useProgram(0);
        ASSERT_EQ(gl.getError(), 0u);
        ASSERT_GT(drawn, 0);
        const std::vector<float> pixels = target.readRGBA(gl);
        Rasterine::Framebuffer::unbind(gl);

        int compared = 0, wrong = 0;
        std::string firstWrong;
        for (int j = 0; j < kSize; ++j) {
            for (int i = 0; i < kSize; ++i) {
                const double x = x0 + (i + 0.5) * pixel, y = y0 + (j + 0.5) * pixel;
                if (distanceToOutline(edges, x, y) <= pixel + 1.0 / 64)
                    continue;
                ++compared;
                const bool covered = pixels[(std::size_t(j) * kSize + i) * 4 + 3] > 0.5f;
                if (covered != oracleInside(edges, x, y)) {
                    if (!wrong++)
                        firstWrong = std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
        EXPECT_GT(compared, kSize * kSize / 2);
    }
}

} // namespace
