// GL side of the drawing node: its recorded primitives drawn into the page
// with one program, the same coverage, colours and blending as its tile
// path (NBGLNode::RenderTile).
//
// Every primitive is drawn under the stencil buffer. A polygon is filled by
// non-zero winding: its fan from the first vertex counts up on front faces
// and down on back faces, then one quad over the polygon's bounds colours
// the pixels whose count is not zero and clears them. The triangles of any
// other primitive each cover a pixel at most once: the first triangle that
// covers it marks it with the primitive's number and later ones skip it.

#include "NBGLInternal.h"

#include <nimbrel/nodes/NBGLNode.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kMaxUnits = 16;
constexpr int kFragmentParams = 8;

const char* const kReplayVertexHead = R"(
uniform vec4 nb_PageSize;
varying vec4 nb_Colour;
varying vec4 nb_Coord;
)";
const char* const kReplayVertexMain = R"(
void main()
{
    // gl_Vertex.w weighs the vertex in the interpolation (the clip w's
    // magnitude); the position itself is already divided.
    gl_Position = vec4((gl_Vertex.xy / nb_PageSize.xy * 2.0 - 1.0) * gl_Vertex.w, 0.0, gl_Vertex.w);
    nb_Colour = gl_Color;
    nb_Coord = gl_MultiTexCoord0;
)";

// The replay's vertex stage; `sets` coordinate sets, those beyond set 0
// passed on as nb_TexCoord1 … as they stand.
const char* replayVertex(int sets)
{
    static std::mutex& mutex = *new std::mutex;
    static auto& texts = *new std::map<int, std::string>;
    std::lock_guard lock(mutex);
    if (auto it = texts.find(sets); it != texts.end())
        return it->second.c_str();
    std::string text = kReplayVertexHead;
    for (int k = 1; k < sets; ++k)
        text += "varying vec4 nb_TexCoord" + std::to_string(k) + ";\n";
    text += kReplayVertexMain;
    for (int k = 1; k < sets; ++k)
        text += "    nb_TexCoord" + std::to_string(k) + " = gl_MultiTexCoord" + std::to_string(k) + ";\n";
    text += "}\n";
    return texts.emplace(sets, std::move(text)).first->second.c_str();
}

// The replay's fragment stage for `units` inputs; the fragment node is input
// `image` read at the pixel, or the GLSL `shade` (nb_shade) when not null.
const char* replayProgram(int units, int image, const char* shade, int sets)
{
    static std::mutex& mutex = *new std::mutex;
    static auto& texts = *new std::map<std::string, std::string>;
    const std::string key = std::to_string(units) + ':' + std::to_string(image) + ':' + std::to_string(sets) + ':' +
                            (shade ? shade : "");
    std::lock_guard lock(mutex);
    if (auto it = texts.find(key); it != texts.end())
        return it->second.c_str();
    std::string decl;
    for (int i = 0; i < units; ++i) {
        const std::string n = std::to_string(i);
        decl += "uniform defaultp sampler2D nb_Texture" + n + ";\n";
        decl += "uniform highp vec4 nb_Slot" + n + ";\n";
        decl += "uniform highp vec4 nb_Rect" + n + ";\n";
    }
    for (int k = 0; k < kFragmentParams; ++k)
        decl += "uniform highp vec4 nb_Param" + std::to_string(k) + ";\n";
    // Local 0: (textured, coordinates in pixels, linear); local 1: the
    // domain of input 0; local 2: the target's origin.
    decl += R"(uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
varying highp vec4 nb_Colour;
varying highp vec4 nb_Coord;
)";
    for (int k = 1; k < sets; ++k)
        decl += "varying highp vec4 nb_TexCoord" + std::to_string(k) + ";\n";
    if (shade)
        decl += shade, decl += '\n';
    std::string main = R"(void main()
{
    vec2 pixel = floor(gl_FragCoord.xy) + nb_ProgramLocal2.xy;
    vec4 colour = nb_Colour;
    vec2 coord = nb_Coord.w != 0.0 ? nb_Coord.xy / nb_Coord.w : nb_Coord.xy;
)";
    if (units > 0)
        main += R"(    if (nb_ProgramLocal0.x > 0.5) {
        vec2 st = coord;
        if (nb_ProgramLocal0.y < 0.5)
            st = nb_ProgramLocal1.xy + st * (nb_ProgramLocal1.zw - nb_ProgramLocal1.xy);
        colour *= nb_sample(nb_Texture0, nb_Slot0, st, nb_ProgramLocal0.z);
    }
)";
    if (shade)
        main += "    colour = nb_shade(pixel, coord, colour);\n";
    else if (image >= 0)
        main += "    colour *= nb_texel(nb_Texture" + std::to_string(image) + ", nb_Slot" + std::to_string(image) +
                ", pixel);\n";
    main += "    gl_FragColor = colour;\n}\n";
    return texts.emplace(key, nbgl::StockProgram(decl + main)).first->second.c_str();
}

struct GLVertex {
    float x, y, z, w;
    float s, t, r, q;
    float cr, cg, cb, ca;
};

void drawArrays(GLenum mode, const std::vector<GLVertex>& v)
{
    if (v.empty())
        return;
    glVertexPointer(4, GL_FLOAT, sizeof(GLVertex), &v[0].x);
    glTexCoordPointer(4, GL_FLOAT, sizeof(GLVertex), &v[0].s);
    glColorPointer(4, GL_FLOAT, sizeof(GLVertex), &v[0].cr);
    glDrawArrays(mode, 0, static_cast<GLsizei>(v.size()));
}

void setUniform(unsigned program, const std::string& name, const NBVec4f& v)
{
    if (const int loc = glGetUniformLocation(program, name.c_str()); loc >= 0)
        glUniform4f(loc, v.x, v.y, v.z, v.w);
}

// The viewport takes in every vertex when it can (up to the largest
// viewport), so that no primitive is clipped: clipping would move the
// vertices and with them which pixel centres on an edge are drawn. Its
// side is a power of two, which keeps the positions exact on their way
// to the window. The scissor keeps the drawing on the page.
struct ReplayViewport {
    int x;
    int y;
    int side;
};

ReplayViewport replayViewport(const std::vector<NBGLNode::Primitive>& primitives, const NBGLTexture* target)
{
    double bx0 = 0, by0 = 0, bx1 = target->rect.Width(), by1 = target->rect.Height();
    for (const NBGLNode::Primitive& p : primitives)
        for (const NBGLNode::Vertex& v : p.vertices) {
            const double x = static_cast<double>(v.x) - target->rect.x0, y = static_cast<double>(v.y) - target->rect.y0;
            if (std::isfinite(x) && std::isfinite(y)) {
                bx0 = std::min(bx0, x);
                by0 = std::min(by0, y);
                bx1 = std::max(bx1, x);
                by1 = std::max(by1, y);
            }
        }
    GLint dims[2] = {4096, 4096};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    GLfloat range[2] = {-32768.0f, 32767.0f};
    glGetFloatv(GL_VIEWPORT_BOUNDS_RANGE, range);
    const int largest = std::max(1, std::min(dims[0], dims[1]));
    const double extent = std::max(bx1 - bx0, by1 - by0) + 4.0;
    int side = 1;
    while (side < extent && side < largest)
        side *= 2;
    side = std::min(side, largest);
    // Beyond the largest viewport the primitives are clipped; the viewport
    // is then centred on the target (llvmpipe loses clipped primitives over
    // a target near the viewport's far edges).
    const bool clipped = extent > side;
    auto origin = [&](double low, int size) {
        const double o = clipped ? -std::floor((side - size) / 2.0) : std::floor(low) - 2.0;
        return static_cast<int>(std::clamp(o, static_cast<double>(range[0]), 0.0));
    };
    return ReplayViewport{origin(bx0, target->rect.Width()), origin(by0, target->rect.Height()), side};
}

// The replay program's uniforms (page size, target origin, the first
// input's domain, the fragment's parameters) and each input on its texture
// unit, a missing one as the transparent texture none.
void bindReplayInputs(unsigned id, NBGLNode& node, NBPage* page, NBGLTexture* target, NBGLTexture* in0,
                      NBGLTexture* none, NBNode* fragment, int units, int side)
{
    setUniform(id, "nb_PageSize", NBVec4f{static_cast<float>(side), static_cast<float>(side), 0, 0});
    setUniform(id, "nb_ProgramLocal2",
               NBVec4f{static_cast<float>(target->rect.x0), static_cast<float>(target->rect.y0), 0, 0});
    const NBRect domain = in0 && node.GetInput(0) && page->renderer ? page->renderer->GetDOD(node.GetInput(0))
                                                                    : NBRectNull();
    setUniform(id, "nb_ProgramLocal1",
               NBRectIsNull(domain) ? NBVec4f{}
                                    : NBVec4f{static_cast<float>(domain.x0), static_cast<float>(domain.y0),
                                              static_cast<float>(domain.x1), static_cast<float>(domain.y1)});
    for (int k = 0; k < kFragmentParams; ++k)
        setUniform(id, "nb_Param" + std::to_string(k), fragment ? nbgl::Param(*fragment, k) : NBVec4f{});
    for (int i = 0; i < units; ++i) {
        NBGLTexture* t = page->inputs[static_cast<std::size_t>(i)].get();
        const bool missing = !t;
        if (missing)
            t = none;
        const std::string num = std::to_string(i);
        glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(i));
        glBindTexture(GL_TEXTURE_2D, t ? t->name : 0);
        if (!t)
            continue;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (const int loc = glGetUniformLocation(id, ("nb_Texture" + num).c_str()); loc >= 0)
            glUniform1i(loc, i);
        const NBRect r = missing ? NBRect{0, 0, 0, 0} : t->rect;
        setUniform(id, "nb_Slot" + num,
                   NBVec4f{static_cast<float>(t->offsetX), static_cast<float>(t->offsetY),
                           1.0f / static_cast<float>(t->rect.Width()), 1.0f / static_cast<float>(t->rect.Height())});
        setUniform(id, "nb_Rect" + num,
                   NBVec4f{static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                           static_cast<float>(r.y1)});
    }
    glActiveTexture(GL_TEXTURE0);
}

// A polygon drawn by its winding count in the stencil: every pixel centre
// the count covers is coloured by one quad over the polygon's bounds with
// the first vertex's values, and the stencil is left clear (mark 0).
void drawReplayPolygon(const std::vector<GLVertex>& vs, int& mark)
{
    if (mark != 0)
        glClear(GL_STENCIL_BUFFER_BIT);
    mark = 0;
    // The winding count of every pixel centre.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    drawArrays(GL_TRIANGLE_FAN, vs);
    // One quad over the bounds colours what the count covers (the
    // polygon's colour and coordinates are its first vertex's) and
    // leaves the stencil clear.
    float x0 = vs[0].x, y0 = vs[0].y, x1 = vs[0].x, y1 = vs[0].y;
    for (const GLVertex& v : vs) {
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
    }
    GLVertex c = vs[0];
    std::vector<GLVertex> quad(4, c);
    quad[0].x = quad[3].x = x0 - 1.0f;
    quad[1].x = quad[2].x = x1 + 1.0f;
    quad[0].y = quad[1].y = y0 - 1.0f;
    quad[2].y = quad[3].y = y1 + 1.0f;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    drawArrays(GL_TRIANGLE_FAN, quad);
}

int glNodePage(NBNode& n, NBPage* page)
{
    auto& node = static_cast<NBGLNode&>(n);
    NBGLTexture* target = page->target.get();
    const NBRect part = NBRectIntersection(page->rect, target ? target->rect : NBRectNull());
    if (!target || NBRectIsNull(part))
        return target ? 0 : -1;
    const int units = static_cast<int>(page->inputs.size());
    NBNode* fragment = node.GetFragment();
    const auto* program = dynamic_cast<const NBGLFragmentProgram*>(fragment);
    const char* shade = program ? program->ShadeGLSL() : nullptr;
    // What has no GL form takes the tile path.
    if ((program && !shade) || units > kMaxUnits)
        return -1;
    int image = -1;
    if (fragment && !program)
        for (int i = node.GetNumInputs() - 1; i >= 1 && image < 0; --i)
            if (node.GetInput(i) == fragment)
                image = i;

    NBGLTexture* in0 = units > 0 ? page->inputs[0].get() : nullptr;
    if (node.IsInplaceBlending() && !node.ClearsFirst() && in0 &&
        nbgl::Mix(page, target, part, in0, in0, 0.0f) != 0)
        return -1;
    const auto& primitives = node.GetPrimitives();
    if (primitives.empty())
        return 0;

    // A missing input reads as transparent everywhere (made first: making
    // a texture clears it through the framebuffer).
    NBGLTexture* none = nullptr;
    for (const auto& t : page->inputs)
        if (!t && !none)
            none = nbgl::EmptyTexture(page);
    int sets = 1;
    for (const NBGLNode::Primitive& p : primitives)
        sets = std::max(sets, std::min(p.coordSets, NBGLNode::kMaxCoordSets));
    const char* text = replayProgram(units, image, shade, sets);
    if (!nbgl::AttachStencil(page, target, true))
        return -1;
    const unsigned id = nbgl::UseProgram(page, replayVertex(sets), text, target);
    if (!id) {
        nbgl::AttachStencil(page, target, false);
        return -1;
    }
    const ReplayViewport viewport = replayViewport(primitives, target);
    const int vx = viewport.x, vy = viewport.y, side = viewport.side;
    glViewport(vx, vy, side, side);
    const double ox = static_cast<double>(target->rect.x0) + vx, oy = static_cast<double>(target->rect.y0) + vy;
    bindReplayInputs(id, node, page, target, in0, none, fragment, units, side);

    glEnable(GL_SCISSOR_TEST);
    glScissor(part.x0 - target->rect.x0, part.y0 - target->rect.y0, part.Width(), part.Height());
    glEnable(GL_BLEND);
    glBlendEquation(node.GetBlendMode() == 3 ? GL_MAX : GL_FUNC_ADD);
    glBlendFunc(GL_ONE, node.GetBlendMode() == 3 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);

    auto vertexOf = [&](const NBGLNode::Vertex& v) {
        const float weight = v.w != 0.0f && std::isfinite(v.w) ? std::fabs(v.w) : 1.0f;
        return GLVertex{static_cast<float>(v.x - ox), static_cast<float>(v.y - oy), 0.0f, weight,
                        v.s, v.t, 0.0f, v.q, v.color.x, v.color.y, v.color.z, v.color.w};
    };
    int mark = 0; // the last number a primitive marked its pixels with
    std::vector<GLVertex> vs;
    for (const NBGLNode::Primitive& p : primitives) {
        if (p.mode != NBGLNode::kPolygon && p.mode != NBGLNode::kTriangles && p.mode != NBGLNode::kTriangleStrip &&
            p.mode != NBGLNode::kTriangleFan)
            continue;
        setUniform(id, "nb_ProgramLocal0",
                   NBVec4f{p.textured ? 1.0f : 0.0f, p.rectangleTexture ? 1.0f : 0.0f, p.linear ? 1.0f : 0.0f, 0});
        vs.clear();
        for (const NBGLNode::Vertex& v : p.vertices)
            vs.push_back(vertexOf(v));
        // The further coordinate sets: arrays for a triangle primitive, the
        // first vertex's as current values for a polygon (its colour quad
        // takes the first vertex's values) and for sets it does not carry.
        const int carried = p.coordSets > 1 && p.sets.size() == p.vertices.size() * (p.coordSets - 1) ? p.coordSets : 1;
        for (int k = 1; k < sets; ++k) {
            glClientActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(k));
            if (k < carried && p.mode != NBGLNode::kPolygon && !p.vertices.empty()) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(4, GL_FLOAT, static_cast<GLsizei>(sizeof(NBVec4f) * (carried - 1)),
                                  &p.sets[static_cast<std::size_t>(k - 1)].x);
            } else {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                const NBVec4f v = k < carried && !p.sets.empty() ? p.sets[static_cast<std::size_t>(k - 1)]
                                                                  : NBVec4f{0, 0, 0, 1};
                glMultiTexCoord4f(GL_TEXTURE0 + static_cast<unsigned>(k), v.x, v.y, v.z, v.w);
            }
        }
        glClientActiveTexture(GL_TEXTURE0);
        if (p.mode == NBGLNode::kPolygon) {
            drawReplayPolygon(vs, mark);
        } else {
            if (mark == 255) {
                glClear(GL_STENCIL_BUFFER_BIT);
                mark = 0;
            }
            ++mark;
            glStencilFunc(GL_NOTEQUAL, mark, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            drawArrays(static_cast<GLenum>(p.mode), vs);
        }
    }

    for (int k = 1; k < sets; ++k) {
        glClientActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(k));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    for (int i = units; i-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    nbgl::AttachStencil(page, target, false);
    return 0;
}

const NBGLPathRegistrar nbGLNodeGL("NBGLNode", {.renderPage = &glNodePage});

} // namespace
