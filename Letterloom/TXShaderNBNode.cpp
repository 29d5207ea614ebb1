// The curve shader's diagnostic node: the triangulation, the outline and the
// glyph drawn in immediate mode on the compatibility profile.

#include <Letterloom/TXShaderNBNode.h>

#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXShaderRender.h>
#include <Letterloom/detail/TXPageTarget.h>

#include <Talvex/Shapes/QVQuadraticPath.h>

#include <kernwell/KWVector2.h>

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBRenderer.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/TextureHandle.h>

#include <cstdio>
#include <mutex>
#include <rasterine/GLConstants.h>

namespace {

using DiagnosticMatrix = KWMatrix44Tmpl<double>;

constexpr unsigned kGLBlend = Rasterine::GLenums::kBlend;
constexpr unsigned kGLLineSmooth = Rasterine::GLenums::kLineSmooth;
constexpr unsigned kGLLines = Rasterine::GLenums::kLines;
constexpr unsigned kGLLineLoop = Rasterine::GLenums::kLineLoop;
constexpr unsigned kGLTriangles = Rasterine::GLenums::kTriangles;
constexpr unsigned kGLProjection = Rasterine::GLenums::kProjection;
constexpr unsigned kGLModelView = Rasterine::GLenums::kModelview;
constexpr unsigned kGLTexture = Rasterine::GLenums::kTexture;
constexpr unsigned kGLTexture0 = Rasterine::GLenums::kTexture0;
constexpr unsigned kGLSrcAlpha = Rasterine::GLenums::kSrcAlpha;
constexpr unsigned kGLOneMinusSrcAlpha = Rasterine::GLenums::kOneMinusSrcAlpha;

// The matrix in GL's column order.
void glColumns(const DiagnosticMatrix& m, double out[16])
{
    // GL reads a flat array column by column, so element (r, c) goes to 4c + r. For example m(0,
    // 3), the x translation, lands in out[12].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = m(r, c);
}

// m · (x, y, 0, 1).
void diagnosticProject(const DiagnosticMatrix& m, double x, double y, double out[4])
{
    // Column 2 is left out because z is 0. out[3] holds w, and the result is not divided here:
    // callers divide by it themselves to get a position.
    for (int r = 0; r < 4; ++r)
        out[r] = m(r, 0) * x + m(r, 1) * y + m(r, 3);
}

// The heap object is never deleted, so its destructor cannot run during static teardown, when a GL
// context may no longer exist. Callers must not delete it either.
const Rasterine::ProgramHandle& curveProgram()
{
    // Made on first use; kept to the end of the process.
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<CurveProgram>());
    return handle;
}

} // namespace

// --- The program ----------------------------------------------------------------------------------

std::string CurveProgram::varyingSource() const
{
    // Both shader bodies use these names without declaring them, so a change here has to be
    // matched in vertexSource and fragmentSource.
    return "varying vec4 curveCoordinates;\nvarying vec4 pixelPosition;\n";
}

std::string CurveProgram::vertexSource() const
{
    // ftransform takes the fixed-function projection and modelview matrices, so the stacks
    // RenderPage sets up place the shaded triangles too. Texture matrix 0 must hold the triangle's
    // curveMatrix, and texture coordinate 1 its position in pixels; drawGlyph supplies both for
    // each triangle.
    return R"(void main()
{
    curveCoordinates = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    pixelPosition = gl_MultiTexCoord1;
    gl_Position = ftransform();
}
)";
}

std::string CurveProgram::fragmentSource() const
{
    // The rows invx, invy and invw take a pixel back to homogeneous curve coordinates, and
    // dividing by posw gives u and v. f is zero on the edge: with curve 1 it is u² - v, so (0.5,
    // 0.25) lies on it, and with curve 0 it is the straight line u - v. du and dv are the quotient
    // rule applied to that division, so f / length(df) is a first-order distance in pixels.
    // Negative distances are the opaque side; with sign 1 that is v above the curve.
    return R"(uniform float sign;
uniform float curve;
uniform vec4 invx;
uniform vec4 invy;
uniform vec4 invw;
void main()
{
    vec4 p = vec4(pixelPosition.xy, 0.0, 1.0);
    float posx = dot(invx, p);
    float posy = dot(invy, p);
    float posw = dot(invw, p);
    float u = posx / posw;
    float v = posy / posw;
    float f = sign * (curve * u * u - v + u * (1.0 - curve));
    vec2 du = (posw * invx.xy - posx * invw.xy) / (posw * posw);
    vec2 dv = (posw * invy.xy - posy * invw.xy) / (posw * posw);
    vec2 df = (2.0 * u * curve + (1.0 - curve)) * du - dv;
    float distance = f / length(df);
    float opacity = distance < -1.5 ? 1.0 : (distance > 1.5 ? 0.0 : 0.5 - distance);
    gl_FragColor = vec4(u, v, 0.0, opacity);
}
)";
}

// --- The node -------------------------------------------------------------------------------------

TXShaderNBNode::TXShaderNBNode(TXCoreTextGlyph* g) : NBNode(0, 0), glyph(g), _dod(NBRectNull()) {}

TXShaderNBNode::~TXShaderNBNode() = default;

// Ignores its arguments and answers with the rectangle last given to SetDOD, or the null rectangle
// before the first call.
NBRect TXShaderNBNode::GetDOD(NBRenderer*, int, NBRect)
{
    return _dod;
}

// Asks for the input's whole domain, whatever rectangle is requested. Without an input or a
// renderer the answer is the null rectangle.
NBRect TXShaderNBNode::GetROI(NBRenderer* renderer, int input, NBRect)
{
    NBNode* in = GetInput(input);
    return in && renderer ? renderer->GetDOD(in) : NBRectNull();
}

void TXShaderNBNode::SetDOD(const NBRect& rect)
{
    _dod = rect;
    // Runs on every call, even when the rectangle has not changed.
    ClearBits();
}

// Ignores all its arguments, so nothing passed here alters what RenderPage draws.
int TXShaderNBNode::SetParameter(int, float, float, float, float)
{
    return 0;
}

void TXShaderNBNode::drawTriangulation()
{
    if (!glyph)
        return;
    Rasterine::GL gl;
    DiagnosticMatrix shown = pixelTransform;
    // Repeats the scale that RenderPage puts on the modelview matrix. The two must stay in step,
    // or the probe test would look at a different place from the one drawn.
    shown.rightScale(glyphScale, glyphScale, 1.0);
    // With blending on, an edge shared by two triangles is drawn twice and shows brighter: over
    // black, 0.2 and then 0.2 + 0.8 · 0.2 = 0.36.
    gl.color4f(1.0f, 1.0f, 1.0f, 0.2f);
    for (const PTTriangle* t : glyph->triangles()) {
        gl.begin(kGLLineLoop);
        for (const KWVector2<float>& v : t->v)
            gl.vertex2f(v.x, v.y);
        gl.end();
        // The triangles under the probe pixel, for a look at one spot.
        PTTriangle projected = *t;
        for (int k = 0; k < 3; ++k) {
            double p[4];
            diagnosticProject(shown, t->v[k].x, t->v[k].y, p);
            projected.v[k] = KWVector2<float>(static_cast<float>(p[0] / p[3]), static_cast<float>(p[1] / p[3]));
        }
        // The test is made in pixels on the projected copy, while the line printed gives the
        // vertices in path units.
        if (projected.containsPoint(KWVector2<double>(kProbeX, kProbeY), 1e-4)) {
            std::fprintf(stderr, "%u: [[%g,%g],[%g,%g],[%g,%g]]\n", t->identifier, t->v[0].x, t->v[0].y,
                         t->v[1].x, t->v[1].y, t->v[2].x, t->v[2].y);
        }
    }
}

void TXShaderNBNode::drawGlyphOutline()
{
    if (!glyph || !(showCurves || showControlPolygons))
        return;
    Rasterine::GL gl;
    // One begin/end pair spans all paths, so only vertex and colour calls may be made inside the
    // loops, and each branch must emit vertices in pairs.
    gl.begin(kGLLines);
    for (const QVQuadraticPath* path : glyph->paths())
        for (const QVQuadraticSegment* s : path->segments()) {
            if (s->kind == QVQuadraticSegment::kQuadratic) {
                if (showControlPolygons) {
                    gl.color4f(1.0f, 0.0f, 0.0f, 0.4f);
                    for (auto [a, b] : {std::pair{s->start, s->control}, {s->control, s->end}, {s->start, s->end}}) {
                        gl.vertex2f(a.x, a.y);
                        gl.vertex2f(b.x, b.y);
                    }
                }
                if (showCurves) {
                    gl.color4f(0.0f, 1.0f, 0.0f, 0.4f);
                    // Lines joining the curve's points at t = 0, 0.05, … 1; the
                    // first has no length.
                    KWVector2<float> last = s->start;
                    // 0.05 has no exact binary form, so twenty additions may end slightly above 1;
                    // the slack keeps the last step, which reaches the end point. At t = 0.5 the
                    // weights are 0.25, 0.5 and 0.25.
                    for (double t = 0.0; t <= 1.0 + 1e-9; t += 0.05) {
                        const double u = 1.0 - t;
                        const KWVector2<float> p(
                            static_cast<float>(u * u * s->start.x + 2 * t * u * s->control.x + t * t * s->end.x),
                            static_cast<float>(u * u * s->start.y + 2 * t * u * s->control.y + t * t * s->end.y));
                        gl.vertex2f(last.x, last.y);
                        gl.vertex2f(p.x, p.y);
                        last = p;
                    }
                }
            } else if (s->kind == QVQuadraticSegment::kLine) {
                // A straight segment is its own control polygon, so it is drawn once, and red wins
                // when both flags are set.
                if (showControlPolygons)
                    gl.color4f(1.0f, 0.0f, 0.0f, 0.4f);
                else
                    gl.color4f(0.0f, 1.0f, 0.0f, 0.4f);
                gl.vertex2f(s->start.x, s->start.y);
                gl.vertex2f(s->end.x, s->end.y);
            }
        }
    gl.end();
}

void TXShaderNBNode::drawGlyph(const DiagnosticMatrix& pixel, const DiagnosticMatrix& inversePixel, float scale)
{
    if (!glyph || !showGlyph)
        return;
    glyph->init(0);
    Rasterine::GL gl;
    // R′: pixels back to path units; P′: path units to pixels.
    DiagnosticMatrix R = inversePixel;
    // A zero scale falls back to 1 to avoid the division. Scaling rows 0 and 1 of R undoes the
    // right scale on P: with an identity pixel matrix and scale 2, P takes 3 to 6 and R takes 6
    // back to 3.
    const double e = scale != 0.0f ? 1.0 / scale : 1.0;
    if (e != 1.0)
        for (int k = 0; k < 4; ++k) {
            R(0, k) *= e;
            R(1, k) *= e;
        }
    DiagnosticMatrix P = pixel;
    P.rightScale(scale, scale, 1.0);
    const Rasterine::ProgramHandle& program = curveProgram();
    for (const PTTriangle* t : glyph->triangles()) {
        const TXShaderRender::Shading s = TXShaderRender::shadingOf(t->kind, t->shadingKind, curveNeighbourAA);
        if (!s.drawn)
            continue;
        // Marked triangles skip the shader and get a flat colour, as do those with no
        // antialiasing; aa itself is only compared with zero here.
        const bool shaded = s.aa > 0.0f && t->marker != 1 && t->marker != 2;
        if (shaded) {
            // Applied right to left: pixel to path units, then path units to curve space.
            const DiagnosticMatrix C = t->curveMatrix * R;
            // Must come before the uniform calls, which act on the program in use.
            program.use(gl);
            gl.uniform1f(program.uniformLocation(gl, "curve"), s.curve);
            gl.uniform1f(program.uniformLocation(gl, "sign"), s.sign);
            const char* rows[3] = {"invx", "invy", "invw"};
            // Row 2 is skipped: the shader needs only x, y and w.
            const int index[3] = {0, 1, 3};
            for (int k = 0; k < 3; ++k)
                gl.uniform4f(program.uniformLocation(gl, rows[k]), static_cast<float>(C(index[k], 0)),
                             static_cast<float>(C(index[k], 1)), static_cast<float>(C(index[k], 2)),
                             static_cast<float>(C(index[k], 3)));
            double m[16];
            glColumns(t->curveMatrix, m);
            gl.activeTexture(kGLTexture0);
            gl.matrixMode(kGLTexture);
            gl.loadMatrixd(m);
            gl.matrixMode(kGLModelView);
        } else {
            gl.useProgram(0);
            if (t->marker == 2)
                gl.color4f(0.0f, 1.0f, 0.0f, 1.0f);
            else if (t->marker == 1)
                gl.color4f(0.0f, 0.0f, 1.0f, 1.0f);
            else
                gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
        // Each triangle has its own begin/end pair because uniforms, programs and matrices cannot
        // be changed between the two calls.
        gl.begin(kGLTriangles);
        for (const KWVector2<float>& v : t->v) {
            double q[4];
            diagnosticProject(P, v.x, v.y, q);
            gl.multiTexCoord4f(kGLTexture0, v.x, v.y, 0.0f, 1.0f);
            // Divided by w beforehand, since the shader rebuilds the pixel position with w = 1.
            gl.multiTexCoord4f(kGLTexture0 + 1, static_cast<float>(q[0] / q[3]), static_cast<float>(q[1] / q[3]),
                               static_cast<float>(q[2] / q[3]), 1.0f);
            gl.vertex2f(v.x, v.y);
        }
        gl.end();
    }
    // Puts back fixed-function drawing and clears the last triangle's curveMatrix from the texture
    // stack.
    gl.useProgram(0);
    gl.matrixMode(kGLTexture);
    gl.loadIdentity();
    gl.matrixMode(kGLModelView);
}

// Returns -1 without a page or target, otherwise 0, even when there is no glyph to draw.
int TXShaderNBNode::RenderPage(NBPage* page)
{
    if (!page || !page->target)
        return -1;
    Rasterine::GL gl;
    // Declared outside the block so that it outlives the framebuffer object, which is destroyed
    // first.
    const tx::detail::SavedDrawingState saved(gl);
    {
        const NBGLTexture& target = *page->target;
        Rasterine::Framebuffer framebuffer(gl);
        tx::detail::beginDrawingIntoPage(gl, framebuffer, *page);
        gl.matrixMode(kGLProjection);
        gl.pushMatrix();
        gl.loadIdentity();
        // Makes the target's own rectangle the visible range: with x0 = 100, a transformed vertex
        // at x = 100 falls on the left edge.
        gl.ortho(target.rect.x0, target.rect.x1, target.rect.y0, target.rect.y1, -1.0, 1.0);
        gl.matrixMode(kGLModelView);
        gl.pushMatrix();
        gl.loadIdentity();
        gl.enable(kGLLineSmooth);
        gl.lineWidth(1.0f);
        gl.enable(kGLBlend);
        gl.blendFunc(kGLSrcAlpha, kGLOneMinusSrcAlpha);
        double m[16];
        glColumns(pixelTransform, m);
        gl.multMatrixd(m);
        // Multiplied in last, so it acts on vertices first: path units are scaled, then taken to
        // pixels by pixelTransform.
        gl.scaled(glyphScale, glyphScale, 1.0);
        // The two views exclude each other; showGlyph has no effect while the triangulation is
        // shown.
        if (showTriangulation) {
            drawTriangulation();
            drawGlyphOutline();
        } else {
            drawGlyph(pixelTransform, inversePixelTransform, glyphScale);
        }
        // popMatrix acts on the stack of the current mode, so each pop selects its mode first.
        gl.matrixMode(kGLModelView);
        gl.popMatrix();
        gl.matrixMode(kGLProjection);
        gl.popMatrix();
        gl.matrixMode(kGLModelView);
        gl.disable(kGLBlend);
        gl.disable(kGLLineSmooth);
    }
    return 0;
}
