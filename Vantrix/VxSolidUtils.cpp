/*
 * Supplies the solid renderer with its GL building blocks: pooled textures, full-screen passes,
 * transparency tests, blurs, summed-area tables and depth of field, besides geometry bounds and
 * bump-map graphs. A typical pass binds a texture as target with targetOf, flattens the GL state
 * with fullScreenState, sets a program's uniforms and draws the unit square through drawRect,
 * which ends in drawQuad. Passes that rework a texture in place alternate between it and a
 * temporary one, because a texture cannot be read while it is drawn into. depthBlur joins several
 * of these: circle radii from the depth, a blur of the radii, then a gather of the colour. The GL
 * functions work on the current context and overwrite parts of its state, so callers must set
 * again what they rely on. Programs and jitter textures are made on first use and kept for the
 * life of the process.
 */
#include <Vantrix/VxSolidUtils.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSolid.h>
#include <Vantrix/VxSolidRenderer.h>
#include <Vantrix/NbSolidRendererBumpMap.h>
#include <Vantrix/NbcLean1.h>
#include <Vantrix/NbcLean2.h>
#include <Vantrix/NbcNormalMapToBumpMap.h>

#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <kernwell/KWRandom.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TexturePool.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

/// The TEA hash of the three words (channel, 13·column, 137·row) in [0, 1].
double jitterHash(std::uint32_t channel, std::uint32_t x, std::uint32_t y)
{
    // The products may exceed 32 bits; unsigned arithmetic wraps, so the result stays the same on
    // every run.
    const std::array<std::uint32_t, 2> h = KWRandom::tea32(channel, 13u * x, 137u * y);
    // The two hash words are folded into one, and dividing by 2^32 − 1 rather than 2^32 lets the
    // largest word give exactly 1.
    return static_cast<double>(h[0] ^ h[1]) / 4294967295.0;
}

// Guards jitterTextures. The mutex is allocated once and not deleted, so a thread still running
// while the process shuts down can lock it.
std::mutex& jitterLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

// One jitter texture with the key it is found by. A name means something only within its share
// group, so a match on the screen alone is not enough.
struct JitterTexture {
    int screen;
    std::uint64_t shareGroup;
    unsigned name;
};

/// The textures made so far, never torn down.
std::vector<JitterTexture>& jitterTextures()
{
    // Read and extended with jitterLock held: push_back may move the elements while another thread
    // walks them.
    static auto* list = new std::vector<JitterTexture>();
    return *list;
}

} // namespace

// Builds the table on the first call and returns the same vector afterwards; initialisation of a
// function's static is thread-safe, so two first callers get one table. A texel is four floats: a
// direction of length 1 and an independent number in [0, 1].
const std::vector<float>& VxSolidUtils::jitterTexels()
{
    static const std::vector<float> texels = [] {
        std::vector<float> t;
        t.reserve(static_cast<std::size_t>(kJitterSize * kJitterSize * 4));
        for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(kJitterSize); ++y)
            for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(kJitterSize); ++x) {
                // The channel number is the first word of the hash, so the four values of one
                // texel differ although they share column and row.
                const double r1 = jitterHash(1, x, y), r2 = jitterHash(2, x, y), r3 = jitterHash(3, x, y),
                             r4 = jitterHash(4, x, y);
                // Stretches [0, 1] to [−1, 1]: the hashes (1, 0.5, 0.5) become (1, 0, 0), and
                // (0.75, 0.5, 0.5) becomes (0.5, 0, 0), which the division by its length then
                // turns into (1, 0, 0).
                double v[3] = {2 * r1 - 1, 2 * r2 - 1, 2 * r3 - 1};
                const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // (A zero vector has no direction: it stays zero.)
                for (double& c : v)
                    t.push_back(static_cast<float>(len > 0 ? c / len : 0.0));
                // The fourth value is stored as it comes, in [0, 1], not stretched to negative
                // numbers like the direction.
                t.push_back(static_cast<float>(r4));
            }
        return t;
    }();
    return texels;
}

// Looks for a texture made earlier for the current screen and share group, and makes one if there
// is none. The name belongs to the list and is handed to later callers too, so a caller must not
// delete it. A context has to be current for the GL calls; without one the key falls back to
// screen 0 and group 0.
unsigned VxSolidUtils::getJitterTexture(Rasterine::GL& gl)
{
    namespace gle = Rasterine::GLenums;
    const Rasterine::Context* context = Rasterine::currentContext();
    const int screen = context ? context->getVirtualScreen() : 0;
    // A context that shares nothing with the one a texture was made in
    // cannot use its name: the share group is part of the key.
    const std::uint64_t group = context ? context->shareGroup() : 0;
    // Held through both the search and the upload. Were it released in between, two threads with
    // the same key could each miss and make a texture of their own.
    std::lock_guard<std::mutex> hold(jitterLock());
    for (const JitterTexture& t : jitterTextures())
        if (t.screen == screen && t.shareGroup == group)
            return t.name;
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, kJitterSize, kJitterSize, 0, gle::kRGBA, gle::kFloat,
                  jitterTexels().data());
    // One level is uploaded, and GL's default minifying filter expects a mipmap chain, so the
    // texture would be incomplete without this. The wrap mode stays at GL's default, repeat, which
    // lets the pattern tile.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kLinear));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kLinear));
    gl.bindTexture(gle::kTexture2D, 0);
    jitterTextures().push_back({screen, group, name});
    return name;
}

// Joins the boxes of the solids under the scene, in the space m leads to. A solid's local box is
// transformed and then merged, so under a rotation the result can be larger than the geometry
// itself. It is empty for a null scene and for one whose solids have no extent; callers must test
// isEmpty before using the bounds.
KWBox<double> VxSolidUtils::getBoundsOfGeometry(VxSceneObject* scene, const KWMatrix44Tmpl<double>& m)
{
    KWBox<double> out;
    if (!scene)
        return out;
    // The root's own transform is put in here once; the iterator's transform for a solid is
    // multiplied on its right below, so a point goes through the solid's transform first and m
    // last.
    const KWMatrix44Tmpl<double> base = m * scene->transform;
    for (VxSceneIterator<VxSolid, VxSceneIteratorAlways> it(scene); it; ++it) {
        KWBox<double> local;
        it->localBoundingBox(local);
        // Skipped before the transform: the bounds of an empty box are no real extent and would
        // spoil the union.
        if (local.isEmpty())
            continue;
        const KWBox<double> box = local.transformedBox(base * it.transform());
        // The first box is copied, not merged, so the bounds of the still empty result do not
        // enter the minima and maxima.
        if (out.isEmpty()) {
            out = box;
            continue;
        }
        out.minX = std::min(out.minX, box.minX);
        out.maxX = std::max(out.maxX, box.maxX);
        out.minY = std::min(out.minY, box.minY);
        out.maxY = std::max(out.maxY, box.maxY);
        out.minZ = std::min(out.minZ, box.minZ);
        out.maxZ = std::max(out.maxZ, box.maxZ);
    }
    return out;
}

namespace vxsolidutils_gl {

// Short names for GL enumerants used by the passes below. Those written as numbers are values
// fixed by the GL standard and cannot be chosen freely.
constexpr unsigned kSuLighting = Rasterine::GLenums::kLighting;
constexpr unsigned kSuCullFace = Rasterine::GLenums::kCullFace;
constexpr unsigned kSuOne = Rasterine::GLenums::kOne;
constexpr unsigned kSuSrcAlpha = Rasterine::GLenums::kSrcAlpha;
constexpr int kSuR32F = Rasterine::GLenums::kR32F;
constexpr unsigned kSuRed = Rasterine::GLenums::kRed;
constexpr unsigned kSuArrayBufferTarget = 0x8892;
constexpr unsigned kSuStaticDraw = Rasterine::GLenums::kStaticDraw;
constexpr unsigned kSuTextureMagFilterName = 0x2800;
constexpr unsigned kSuTextureMaxLevelName = 0x813D;
constexpr unsigned kSuTextureBaseLevelName = 0x813C;

/// A 2-D texture of the renderer's kind: linear, clamped to its edge, one level.
Rasterine::TextureHandle makeTexture(Rasterine::GL& gl, int width, int height, int internalFormat)
{
    // One-channel textures take a separate route because their pixel format is red, not RGBA.
    // Either way no texels are uploaded, so the contents are undefined until a pass has covered
    // the texture.
    return internalFormat == kSuR32F ? VxSolidUtils::createRedTexture(gl, width, height)
                                     : VxSolidUtils::createColorTexture(gl, width, height, internalFormat);
}

/// A framebuffer drawing into the 2-D texture `name` of the given size.
Rasterine::Framebuffer targetOf(Rasterine::GL& gl, unsigned name, int width, int height)
{
    // Leaves the framebuffer bound, its draw buffer selected and the viewport spanning the
    // texture, so the caller can draw at once. Unbinding is left to the caller, and the earlier
    // viewport is not kept.
    Rasterine::Framebuffer fb(gl);
    fb.attachTexture(gl, Rasterine::GLenums::kColorAttachment0,
                     Rasterine::TextureHandle::wrap(name, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, width, height,
                                                                                       Rasterine::GLenums::kRGBA16F)));
    fb.bind(gl);
    gl.drawBuffer(Rasterine::GLenums::kColorAttachment0);
    gl.viewport(0, 0, width, height);
    return fb;
}

/// Flat full-screen state: no depth test, blending, lighting or culling;
/// texture and projection identity with the unit square as the screen.
void fullScreenState(Rasterine::GL& gl)
{
    // Nothing here is pushed or remembered: the caller's matrices and enables are overwritten, and
    // the depth test stays off after the pass.
    gl.disable(Rasterine::GLenums::kDepthTest);
    gl.disable(Rasterine::GLenums::kBlend);
    gl.disable(kSuLighting);
    gl.disable(kSuCullFace);
    // GL keeps a texture matrix for each unit, so this resets the one of the active unit alone.
    gl.matrixMode(Rasterine::GLenums::kTexture);
    gl.loadIdentity();
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadIdentity();
    // Maps 0 to −1 and 1 to +1 on both axes, so a quad from (0, 0) to (1, 1) fills the viewport
    // whatever its size in pixels.
    gl.ortho(0, 1, 0, 1, -1, 1);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadIdentity();
}

// Sets a uniform of the program in use, which must be p. A location of −1 means the linked program
// has no active uniform of that name, for example because its source does not use it; the value is
// then dropped.
void uniform2f(Rasterine::GL& gl, const Rasterine::ProgramHandle& p, const char* name, float x, float y)
{
    const int l = p.uniformLocation(gl, name);
    if (l >= 0)
        gl.uniform2f(l, x, y);
}

} // namespace vxsolidutils_gl

// The fragment text reads "texture" without declaring it; the sampler added here stands behind
// that name.
VxSolidUtils::TransparencyCountProgram::TransparencyCountProgram() { addSampler("texture", kSampler2D); }
VxSolidUtils::TransparencyCountProgram::~TransparencyCountProgram() = default;
std::string VxSolidUtils::TransparencyCountProgram::fragmentSource() const
{
    // Inverts the usual alpha test: fragments at or above the cutoff are discarded and the others
    // survive. With a cutoff of 1 a texel of alpha 0.5 passes and one of alpha 1 does not, so the
    // number of surviving fragments is the number of texels that are not opaque.
    return "uniform float alphaCutoff;\n"
           "void main()\n"
           "{\n"
           "   vec4 c = texture2D(texture, gl_TexCoord[0].st);\n"
           "   if (c.a >= alphaCutoff)\n"
           "      discard;\n"
           "   gl_FragColor = vec4(1.0);\n"
           "}\n";
}
Rasterine::ProgramHandle VxSolidUtils::TransparencyCountProgram::instance()
{
    // Statics in a function are initialised in the order they are reached, so this object exists
    // before the program is made. The handle itself is allocated and not freed, so no destructor
    // runs for it at process exit, when a GL context may be gone. The other instance() methods
    // follow the same pattern.
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<TransparencyCountProgram>());
    return handle;
}

VxSolidUtils::BlurProgram::BlurProgram() = default;
VxSolidUtils::BlurProgram::~BlurProgram() = default;
std::string VxSolidUtils::BlurProgram::fragmentSource() const
{
    // The shader text is fetched from the bundle on the first call and kept, so later calls do no
    // loading; the static makes concurrent first calls load it once.
    static const std::string& text =
        *new const std::string(Tintwork::Snippet::loadFromBundle("ShadowBlurFragShader")->code().toUTF8());
    return text;
}
Rasterine::ProgramHandle VxSolidUtils::BlurProgram::instance()
{
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<BlurProgram>());
    return handle;
}

VxSolidUtils::SATprogram::SATprogram() { addSampler("texture", kSampler2D); }
VxSolidUtils::SATprogram::~SATprogram() = default;
std::string VxSolidUtils::SATprogram::fragmentSource() const
{
    // Adds to a texel the one texStep before it. Repeated with steps of 1, 2, 4 and so on, this
    // builds running sums in few passes: the row 1, 1, 1, 1 becomes 1, 2, 2, 2 after step 1 and 1,
    // 2, 3, 4 after step 2.
    return "uniform vec2 texStep;\n"
           "void main()\n"
           "{\n"
           "   vec2 s = gl_TexCoord[0].st;\n"
           "   gl_FragColor = texture2D(texture, s) + texture2D(texture, s - texStep);\n"
           "}\n";
}
Rasterine::ProgramHandle VxSolidUtils::SATprogram::instance()
{
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<SATprogram>());
    return handle;
}

// Walks the tree depth first and answers 2 at the first transparent thing it meets, otherwise 0;
// no other value is returned, and a null object counts as opaque.
int VxSolidUtils::anyTransparencyInScene(VxSceneObject* object)
{
    if (!object)
        return 0;
    // Tested before the group case and final for a material: its three alpha factors are
    // multiplied and nothing below it is visited.
    if (auto* material = dynamic_cast<VxLayeredMaterial*>(object)) {
        const VxMaterialAlpha f = material->getAlpha();
        const double a = f.first * f.second * f.third;
        // A product within 1e-7 of 1 counts as opaque, so rounding in the multiplication does not
        // make a material transparent: 0.5 · 1 · 1 gives 2, while 1 − 1e-8 gives 0.
        return a < 1 && !(std::fabs(a - 1) < 1e-7) ? 2 : 0;
    }
    if (auto* group = dynamic_cast<VxGroup*>(object)) {
        for (int i = 0; i < group->numChildren(); ++i)
            if (const int t = anyTransparencyInScene(group->child(i).get()))
                return t;
        // The group's own opacity matters after all its children turned out opaque, and then only
        // with flag0 set. The tolerance is wider than for materials, 1e-5: a value of 0.999995 is
        // still opaque, 0.99 is not.
        const VxAttributesPerRenderInstance& a = group->getAttributesPerRenderInstance();
        const double o = a.value;
        if (a.flag0 && o < 1 && !(std::fabs(o - 1) < 1e-5))
            return 2;
    }
    // Reached by an opaque group and by an object that is neither a layered material nor a group.
    return 0;
}

namespace vxsolidutils_gl {

/// The quad of the four corners from a buffer object, its texture
/// coordinates on each of the units (one or two); without a buffer object
/// the message names the place.
void drawQuad(Rasterine::GL& gl, const KWVector2<double>* p, const int* units, int unitCount, double du, double dv,
              int line)
{
    // Stays 0 when no buffer name could be made; the function then reports the place and draws
    // nothing, so the target keeps what it had.
    unsigned buffer = 0;
    gl.genBuffers(1, &buffer);
    if (!buffer) {
        std::fprintf(stderr, "Unable to generate VBO in VxSolidRendererUtils:%d\n", line);
        return;
    }
    // Four floats a corner: x, y, u, v. du and dv cut a margin off the texture on both sides, so
    // du = 0.25 runs u from 0.25 to 0.75 and du = 0 uses the full width. The corners take the
    // texture's corners in order, beginning at (du, dv).
    const float v[16] = {float(p[0].x), float(p[0].y), float(du),     float(dv),
                         float(p[1].x), float(p[1].y), float(1 - du), float(dv),
                         float(p[2].x), float(p[2].y), float(1 - du), float(1 - dv),
                         float(p[3].x), float(p[3].y), float(du),     float(1 - dv)};
    static const unsigned indices[4] = {0, 1, 2, 3};
    gl.bindBuffer(kSuArrayBufferTarget, buffer);
    gl.bufferData(kSuArrayBufferTarget, sizeof v, v, kSuStaticDraw);
    gl.enableClientState(Rasterine::GLenums::kVertexArray);
    // With a buffer bound, the pointer arguments are byte offsets into it: positions start at 0,
    // texture coordinates at 8 (after two floats), and both advance 16 bytes a corner.
    gl.vertexPointer(2, Rasterine::GLenums::kFloat, 16, nullptr);
    for (int i = 0; i < unitCount; ++i) {
        // Coordinate arrays belong to the client-active unit, so the unit is selected before its
        // array is enabled. Two units get the same coordinates, which makes both textures sampled
        // at the same place.
        gl.clientActiveTexture(Rasterine::GLenums::kTexture0 + unsigned(units[i]));
        gl.enableClientState(Rasterine::GLenums::kTextureCoordArray);
        gl.texCoordPointer(2, Rasterine::GLenums::kFloat, 16, reinterpret_cast<const void*>(std::uintptr_t(8)));
    }
    // The indices come from ordinary memory, which holds as long as no element array buffer is
    // bound by the caller.
    gl.drawElements(Rasterine::GLenums::kQuads, 4, Rasterine::GLenums::kUnsignedInt, indices);
    // The arrays must be switched off again: left enabled, they would have later draws fetch
    // coordinates through pointers into the buffer deleted below.
    for (int i = 0; i < unitCount; ++i) {
        gl.clientActiveTexture(Rasterine::GLenums::kTexture0 + unsigned(units[i]));
        gl.disableClientState(Rasterine::GLenums::kTextureCoordArray);
    }
    // Puts the client-active unit back to 0. The active unit for texture binding is a separate GL
    // state and is not changed by this function.
    gl.clientActiveTexture(Rasterine::GLenums::kTexture0);
    gl.disableClientState(Rasterine::GLenums::kVertexArray);
    gl.bindBuffer(kSuArrayBufferTarget, 0);
    gl.deleteBuffers(1, &buffer);
}

/// The corners of the rectangle (x, y, width, height), counter-clockwise
/// from (x, y).
std::array<KWVector2<double>, 4> cornersOf(double x, double y, double width, double height)
{
    return {KWVector2<double>(x, y), KWVector2<double>(x + width, y), KWVector2<double>(x + width, y + height),
            KWVector2<double>(x, y + height)};
}

// Where the two forms say they failed.
constexpr int kDrawRectLine = 528;
constexpr int kDrawRectWithDepthLine = 607;

} // namespace vxsolidutils_gl

void VxSolidUtils::drawRect(Rasterine::GL& gl, double x, double y, double width, double height, int unit, double du,
                            double dv)
{
    using namespace vxsolidutils_gl;
    const std::array<KWVector2<double>, 4> p = cornersOf(x, y, width, height);
    drawQuad(gl, p.data(), &unit, 1, du, dv, kDrawRectLine);
}

// The corners may form any quadrilateral, but they must go round it in order, since p0 to p3
// receive neighbouring corners of the texture.
void VxSolidUtils::drawRect(Rasterine::GL& gl, const KWVector2<double>& p0, const KWVector2<double>& p1,
                            const KWVector2<double>& p2, const KWVector2<double>& p3, int unit, double du, double dv)
{
    using namespace vxsolidutils_gl;
    const KWVector2<double> p[4] = {p0, p1, p2, p3};
    drawQuad(gl, p, &unit, 1, du, dv, kDrawRectLine);
}

// Draws like drawRect but feeds the same texture coordinates to two units, so a program can read a
// second texture, such as a depth, at the very place where it reads the first. The textures and
// the program must be bound beforehand.
void VxSolidUtils::drawRectWithDepthTexture(Rasterine::GL& gl, double x, double y, double width, double height,
                                            int unit, int secondUnit, double du, double dv)
{
    using namespace vxsolidutils_gl;
    const std::array<KWVector2<double>, 4> p = cornersOf(x, y, width, height);
    const int units[2] = {unit, secondUnit};
    drawQuad(gl, p.data(), units, 2, du, dv, kDrawRectWithDepthLine);
}

void VxSolidUtils::drawRectWithDepthTexture(Rasterine::GL& gl, const KWVector2<double>& p0,
                                            const KWVector2<double>& p1, const KWVector2<double>& p2,
                                            const KWVector2<double>& p3, int unit, int secondUnit, double du,
                                            double dv)
{
    using namespace vxsolidutils_gl;
    const KWVector2<double> p[4] = {p0, p1, p2, p3};
    const int units[2] = {unit, secondUnit};
    drawQuad(gl, p, units, 2, du, dv, kDrawRectWithDepthLine);
}

// Returns a fraction from 0 to 1 despite its name: a 100 × 100 texture with 250 texels below alpha
// 1 gives 0.025. The texture is drawn at its own size, one fragment a texel, and an occlusion
// query counts the fragments the program lets through.
double VxSolidUtils::getTransparencyPercent(Rasterine::GL& gl, const Rasterine::TextureHandle& texture)
{
    using namespace vxsolidutils_gl;
    const int w = texture.getWidth(), h = texture.getHeight();
    // Covers an empty texture, which could neither serve as a target size nor divide the count
    // below.
    if (w <= 0 || h <= 0)
        return 0;
    const Rasterine::ProgramHandle program = TransparencyCountProgram::instance();
    // The picture drawn here is not looked at; the pass needs a target of exactly w × h so that
    // the count equals a number of texels.
    Rasterine::TextureHandle red = makeTexture(gl, w, h, kSuR32F);
    double passed = 0;
    {
        Rasterine::Framebuffer fb = targetOf(gl, red.getName(), w, h);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(Rasterine::GLenums::kColorBufferBit);
        fullScreenState(gl);
        // Has to come before the cutoff is set, because uniform1f writes to whichever program is
        // in use.
        Rasterine::Program::useSampler(gl, program, "texture", 0);
        const int cutoff = program.uniformLocation(gl, "alphaCutoff");
        // With a cutoff of exactly 1 the slightest transparency counts a texel, 0.999 as much as
        // 0.
        gl.uniform1f(cutoff, 1.0f);
        gl.activeTexture(Rasterine::GLenums::kTexture0);
        gl.bindTexture(Rasterine::GLenums::kTexture2D, texture.getName());
        // The GPU counts the texels that pass (one fragment each): nothing
        // is read back but the count.
        unsigned query = 0;
        gl.genQueries(1, &query);
        gl.beginQuery(Rasterine::GLenums::kSamplesPassed, query);
        drawRect(gl, 0, 0, 1, 1);
        gl.endQuery(Rasterine::GLenums::kSamplesPassed);
        unsigned available = 0;
        // Spins until the GPU has the count ready, so the call blocks the thread for the length of
        // the draw.
        while (available == 0)
            gl.getQueryObjectuiv(query, Rasterine::GLenums::kQueryResultAvailable, &available);
        unsigned samples = 0;
        gl.getQueryObjectuiv(query, Rasterine::GLenums::kQueryResult, &samples);
        gl.deleteQueries(1, &query);
        passed = samples;
        // The program, framebuffer and texture bindings are released, but the viewport, the
        // matrices and the disabled depth test and blending stay as the pass left them.
        gl.useProgram(0);
        Rasterine::Framebuffer::unbind(gl);
        gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    }
    // Multiplied as doubles, because the product of two large int sizes could overflow.
    return passed / (double(w) * double(h));
}

bool VxSolidUtils::hasTransparency(Rasterine::GL& gl, const Rasterine::TextureHandle& texture)
{
    // At least one texel in a hundred must be below alpha 1, so a few stray ones do not make a
    // texture transparent: a 256 × 256 texture has 65536 texels and needs 656 of them.
    return getTransparencyPercent(gl, texture) >= 0.01;
}

// Blends the layers over one another into the target, layers[0] in front. The target is cleared
// first, so a count of 0 leaves it transparent black. The target must not be among the layers,
// since it would then be read while drawn into.
void VxSolidUtils::compositeColorPasses(Rasterine::GL& gl, int count, const unsigned* layers, int width, int height,
                                        unsigned target)
{
    using namespace vxsolidutils_gl;
    // Turns programs off: the layers are drawn by the fixed-function pipeline with one enabled
    // texture.
    gl.useProgram(0);
    Rasterine::Framebuffer fb = targetOf(gl, target, width, height);
    // Unlike fullScreenState, this saves the projection and modelview matrices; the two pops near
    // the end must match these pushes.
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(0, 1, 0, 1, 0, 1);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.clearColor(0, 0, 0, 0);
    gl.clear(Rasterine::GLenums::kColorBufferBit);
    gl.disable(Rasterine::GLenums::kDepthTest);
    gl.disable(kSuLighting);
    gl.disable(kSuCullFace);
    gl.enable(Rasterine::GLenums::kBlend);
    // The "over" operator for premultiplied colour. A front texel (0.5, 0, 0, 0.5) over an opaque
    // (0, 0, 1, 1) gives (0.5, 0, 0.5, 1); source alpha as the first factor would darken the front
    // colour a second time.
    gl.blendFunc(kSuOne, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.activeTexture(Rasterine::GLenums::kTexture0);
    gl.enable(Rasterine::GLenums::kTexture2D);
    // (White vertices: the default modulation then replaces with the texel.)
    gl.color4f(1, 1, 1, 1);
    // Runs from the last layer to the first, because "over" needs the back drawn before what
    // covers it.
    for (int i = count - 1; i >= 0; --i) {
        gl.bindTexture(Rasterine::GLenums::kTexture2D, layers[i]);
        gl.begin(Rasterine::GLenums::kQuads);
        gl.texCoord2f(0, 0);
        gl.vertex2f(0, 0);
        gl.texCoord2f(1, 0);
        gl.vertex2f(1, 0);
        gl.texCoord2f(1, 1);
        gl.vertex2f(1, 1);
        gl.texCoord2f(0, 1);
        gl.vertex2f(0, 1);
        gl.end();
    }
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    gl.disable(Rasterine::GLenums::kTexture2D);
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
    // Blending ends up off with the factors for straight alpha, whatever they were on entry; the
    // depth test, lighting and culling remain disabled.
    gl.disable(Rasterine::GLenums::kBlend);
    gl.blendFunc(kSuSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    Rasterine::Framebuffer::unbind(gl);
}

// Copies by drawing the source over the whole destination. Both need the given size for a
// texel-for-texel copy, and they must be two different textures. Depth test, lighting, culling and
// the texture matrix are not set here, so the caller must have them neutral; depthBlur calls this
// after fullScreenState.
void VxSolidUtils::copyTexture(Rasterine::GL& gl, unsigned source, int width, int height, unsigned destination)
{
    using namespace vxsolidutils_gl;
    gl.useProgram(0);
    Rasterine::Framebuffer fb = targetOf(gl, destination, width, height);
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadIdentity();
    gl.ortho(0, 1, 0, 1, 0, 1);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadIdentity();
    // With blending on, the source would be mixed with the old contents; off, all four channels
    // are replaced, alpha included.
    gl.disable(Rasterine::GLenums::kBlend);
    gl.activeTexture(Rasterine::GLenums::kTexture0);
    gl.enable(Rasterine::GLenums::kTexture2D);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, source);
    gl.color4f(1, 1, 1, 1);
    drawRect(gl, 0, 0, 1, 1);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    gl.disable(Rasterine::GLenums::kTexture2D);
    Rasterine::Framebuffer::unbind(gl);
}

namespace {

/// Reads the texels of (x, y, width, height) of the source as floats, row 0
/// first, and makes a new RGBA16F 2-D texture of them: nearest and one
/// level, or with automatic mipmaps when asked.
Rasterine::TextureHandle copyRectInto2D(Rasterine::GL& gl, unsigned source, unsigned target, int x, int y, int width,
                                        int height, bool mipmaps)
{
    namespace gle = Rasterine::GLenums;
    constexpr unsigned kGenerateMipmap = Rasterine::GLenums::kGenerateMipmap;
    constexpr unsigned kMaxAnisotropy = 0x84FE;
    constexpr unsigned kLinearMipmapLinear = Rasterine::GLenums::kLinearMipmapLinear;
    constexpr unsigned kMaxLevel = 0x813D, kMagFilter = Rasterine::GLenums::kTextureMagFilter;
    // A size of 0 or less is raised to 1, so the texture has at least one texel, read at (x, y).
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Widened to size_t before multiplying, so a large rectangle does not overflow an int; four
    // floats are kept for a texel.
    std::vector<float> texels(std::size_t(width) * std::size_t(height) * 4);
    {
        Rasterine::Framebuffer fb(gl);
        // The size of the source is not passed in, so the description reaches just to the far
        // corner of the rectangle: x = 10 and width = 20 give 30. The target argument allows
        // sources other than plain 2-D textures.
        fb.attachTexture(gl, gle::kColorAttachment0,
                         Rasterine::TextureHandle::wrap(
                             source, Rasterine::TextureDescription(target, x + width, y + height, gle::kRGBA16F)));
        fb.bind(gl);
        gl.readBuffer(gle::kColorAttachment0);
        gl.pixelStorei(Rasterine::GLenums::kPackAlignment, 4);
        // The texels travel through main memory, so this waits for the GPU to finish drawing the
        // source.
        gl.readPixels(x, y, width, height, gle::kRGBA, gle::kFloat, texels.data());
        Rasterine::Framebuffer::unbind(gl);
    }
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(gle::kTexture2D, width, height, gle::kRGBA16F, Rasterine::currentContext()));
    gl.activeTexture(gle::kTexture0);
    gl.bindTexture(gle::kTexture2D, t.getName());
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapS, int(gle::kClampToEdge));
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapT, int(gle::kClampToEdge));
    if (mipmaps) {
        // Levels 0 to 7 at most, so a 1024-texel edge shrinks no further than 8.
        gl.texParameteri(gle::kTexture2D, kMaxLevel, 7);
        // Must be set before the upload below: it is the arrival of level 0 that makes GL build
        // the smaller levels.
        gl.texParameteri(gle::kTexture2D, kGenerateMipmap, 1);
        gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(kLinearMipmapLinear));
        gl.texParameteri(gle::kTexture2D, kMagFilter, int(gle::kLinear));
        gl.texParameterf(gle::kTexture2D, kMaxAnisotropy, 8.0f);
    } else {
        gl.texParameteri(gle::kTexture2D, kMaxLevel, 0);
        gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
        gl.texParameteri(gle::kTexture2D, kMagFilter, int(gle::kNearest));
    }
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA16F, width, height, 0, gle::kRGBA, gle::kFloat, texels.data());
    // Switched off after the chain exists, so a later write to level 0 does not rebuild it.
    if (mipmaps)
        gl.texParameteri(gle::kTexture2D, kGenerateMipmap, 0);
    gl.bindTexture(gle::kTexture2D, 0);
    return t;
}

} // namespace

// Gives a single-level copy read with nearest filtering, so sampling returns stored texels without
// mixing neighbours.
Rasterine::TextureHandle VxSolidUtils::copyTextureRectToTexture2D(Rasterine::GL& gl, unsigned source, unsigned target,
                                                                  int x, int y, int width, int height)
{
    return copyRectInto2D(gl, source, target, x, y, width, height, false);
}

// The same copy with a mipmap chain and linear, anisotropic filtering, for a texture that is drawn
// smaller or at a slant.
Rasterine::TextureHandle VxSolidUtils::copyTextureRectToTexture2DMipmap(Rasterine::GL& gl, unsigned source,
                                                                        unsigned target, int x, int y, int width,
                                                                        int height)
{
    return copyRectInto2D(gl, source, target, x, y, width, height, true);
}

// Chains three nodes, height map to wrap to bump map to crop, and returns the last; no pixels are
// computed until the graph is rendered. The weights must point to three floats.
NBRef<NBNode> VxSolidUtils::createBumpMapFromHeightMap(const NBRef<NBNode>& heightMap, int width, int height,
                                                       float strength, bool invert, const float weights[3])
{
    // Mirroring continues the heights beyond the picture, so the border has neighbours without a
    // sudden step that would show up as a false slope.
    NBRef<NBNode> wrap(new NBTextureWrap(NBTextureWrap::kMirror));
    wrap->SetInput(0, heightMap);
    NBRef<NBNode> bump(new NbSolidRendererBumpMap());
    bump->SetInput(0, wrap);
    bump->SetParameter(0, strength, 0, 0, 0);
    bump->SetParameter(1, invert ? 1.0f : 0.0f, 0, 0, 0);
    bump->SetParameter(2, weights[0], weights[1], weights[2], 0);
    // Wrapping extends the picture past its edges; the crop brings the result back to width ×
    // height from the origin.
    NBRef<NBNode> crop(new NBCrop(0, 0, width, height));
    crop->SetInput(0, bump);
    return crop;
}

NBRef<NBNode> VxSolidUtils::createBumpMapFromNormalMap(const NBRef<NBNode>& normalMap, bool invert)
{
    NBRef<NBNode> n(new NbcNormalMapToBumpMap());
    n->SetInput(0, normalMap);
    // Node parameters are floats, so the flag travels as 1 or 0 in the first component.
    n->SetParameter(0, invert ? 1.0f : 0.0f, 0, 0, 0);
    return n;
}

NBRef<NBNode> VxSolidUtils::createLean1MapFromBumpMap(const NBRef<NBNode>& bumpMap)
{
    NBRef<NBNode> n(new NbcLean1());
    n->SetInput(0, bumpMap);
    return n;
}

NBRef<NBNode> VxSolidUtils::createLean2MapFromBumpMap(const NBRef<NBNode>& bumpMap)
{
    NBRef<NBNode> n(new NbcLean2());
    n->SetInput(0, bumpMap);
    return n;
}

// Blurs the texture in place by a horizontal pass into a temporary and a vertical pass back. A
// whole iteration ends in the given texture, so the result is there for any count, and 0
// iterations leave the texels unchanged. step is a distance in texels.
void VxSolidUtils::blur(Rasterine::GL& gl, unsigned texture, int width, int height, int iterations, float step,
                        bool colour, bool preserveEnergy)
{
    using namespace vxsolidutils_gl;
    const Rasterine::ProgramHandle program = BlurProgram::instance();
    // The temporary has to keep what the texture holds: four half-float channels for a colour, one
    // full float for single values such as circle radii.
    Rasterine::TextureHandle temporary = makeTexture(gl, width, height, colour ? Rasterine::GLenums::kRGBA16F : kSuR32F);
    program.use(gl);
    const int preserve = program.uniformLocation(gl, "preserveEnergy");
    if (preserve >= 0)
        gl.uniform1i(preserve, preserveEnergy ? 1 : 0);
    const int sampler = program.uniformLocation(gl, "texture");
    if (sampler >= 0)
        gl.uniform1i(sampler, 0);
    for (int i = 0; i < iterations; ++i) {
        for (int pass = 0; pass < 2; ++pass) {
            // Source and target swap with the pass, so neither pass reads the texture it draws
            // into.
            const unsigned from = pass == 0 ? texture : temporary.getName();
            const unsigned to = pass == 0 ? temporary.getName() : texture;
            Rasterine::Framebuffer fb = targetOf(gl, to, width, height);
            fullScreenState(gl);
            program.use(gl);
            // Texels become texture coordinates by dividing by the size along the pass: a step of
            // 0.5 on a width of 256 gives about 0.00195. Width and height are treated apart, so
            // the blur is equally wide in texels on a picture that is not square.
            if (pass == 0)
                uniform2f(gl, program, "directionUV", step / float(width), 0);
            else
                uniform2f(gl, program, "directionUV", 0, step / float(height));
            gl.activeTexture(Rasterine::GLenums::kTexture0);
            gl.bindTexture(Rasterine::GLenums::kTexture2D, from);
            drawRect(gl, 0, 0, 1, 1);
        }
    }
    gl.useProgram(0);
    Rasterine::Framebuffer::unbind(gl);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
}

// Turns a square texture into one where a texel holds the sum of all texels up to and including it
// on both axes, and returns the number of passes. It runs k passes an axis with 2^k the first
// power of two not below size: 512 takes 18 passes, and so does 300. The total 2k is even, so the
// last pass writes into the given texture.
int VxSolidUtils::summedAreaTable(Rasterine::GL& gl, unsigned texture, int size)
{
    using namespace vxsolidutils_gl;
    int k = 0;
    while (size > 0 && (1 << k) < size)
        ++k;
    // A size of 1 or less is its own sum; the texture, its filters included, is left untouched.
    if (k == 0)
        return 0;
    const Rasterine::ProgramHandle program = SATprogram::instance();
    // Sums grow to size × size: an all-white 512 texture ends at 262144, past the 65504 a half
    // float can hold.
    Rasterine::TextureHandle temporary = makeTexture(gl, size, size, Rasterine::GLenums::kRGBA32F);
    // Samples beyond the lower edges read the transparent-black border and
    // add nothing; texels are read as they are.
    for (unsigned name : {texture, temporary.getName()}) {
        gl.bindTexture(Rasterine::GLenums::kTexture2D, name);
        gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureMinFilter, int(Rasterine::GLenums::kNearest));
        gl.texParameteri(Rasterine::GLenums::kTexture2D, kSuTextureMagFilterName, int(Rasterine::GLenums::kNearest));
        gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureWrapS, int(Rasterine::GLenums::kClampToBorder));
        gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureWrapT, int(Rasterine::GLenums::kClampToBorder));
    }
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    int passes = 0;
    // Sums along the rows first, then the columns of those row sums, which gives the totals over
    // rectangles.
    for (int axis = 0; axis < 2; ++axis)
        for (int i = 0; i < k; ++i) {
            // Even passes read the given texture and odd ones the temporary, counted across both
            // axes, so the second axis starts on the result of the first.
            const bool fromGiven = passes % 2 == 0;
            const unsigned from = fromGiven ? texture : temporary.getName();
            const unsigned to = fromGiven ? temporary.getName() : texture;
            Rasterine::Framebuffer fb = targetOf(gl, to, size, size);
            fullScreenState(gl);
            Rasterine::Program::useSampler(gl, program, "texture", 0);
            // The distance doubles with i: for a size of 8 the passes step 1/8, 2/8 and 4/8 of the
            // texture, which is 1, 2 and 4 texels. Nearest filtering makes these steps land on
            // single texels.
            const float m = float(1 << i) / float(size);
            uniform2f(gl, program, "texStep", axis == 0 ? m : 0, axis == 0 ? 0 : m);
            gl.activeTexture(Rasterine::GLenums::kTexture0);
            gl.bindTexture(Rasterine::GLenums::kTexture2D, from);
            drawRect(gl, 0, 0, 1, 1);
            ++passes;
        }
    gl.useProgram(0);
    Rasterine::Framebuffer::unbind(gl);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, texture);
    // Readers of the finished table get linear filtering and clamped edges. These are set
    // outright; whatever the texture had before the call is not brought back.
    gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureMinFilter, int(Rasterine::GLenums::kLinear));
    gl.texParameteri(Rasterine::GLenums::kTexture2D, kSuTextureMagFilterName, int(Rasterine::GLenums::kLinear));
    gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureWrapS, int(Rasterine::GLenums::kClampToEdge));
    gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureWrapT, int(Rasterine::GLenums::kClampToEdge));
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    return passes;
}

VxSolidUtils::CirclesOfConfusionProgram::CirclesOfConfusionProgram() { addSampler("zBuffer", kSampler2D); }
VxSolidUtils::CirclesOfConfusionProgram::~CirclesOfConfusionProgram() = default;
std::string VxSolidUtils::CirclesOfConfusionProgram::fragmentSource() const
{
    // Turns a stored depth into a distance in front of the eye and from it a blur radius, 0
    // between dofNear and dofFar. With dofFar 10, aperture 8 and z 20 the radius is 10 · 8 / 20 =
    // 4, then capped at maxRadius. Depths above 0.9999 beyond dofFar count as background and get
    // 0. The unprojection uses the centre of the view for every pixel, which is right while depth
    // does not depend on x and y.
    return "uniform float dofNear;\n"
           "uniform float dofFar;\n"
           "uniform float farPlane;\n"
           "uniform float aperture;\n"
           "uniform float maxRadius;\n"
           "uniform mat4 invProj;\n"
           "void main()\n"
           "{\n"
           "   float clipZ = texture2D(zBuffer, gl_TexCoord[0].st).x;\n"
           "   vec4 e = invProj * vec4(0.0, 0.0, 2.0 * clipZ - 1.0, 1.0);\n"
           "   float z = -e.z / e.w;\n"
           "   if (z < dofNear || z > dofFar) {\n"
           "      float diff;\n"
           "      if (z < dofNear)\n"
           "         diff = dofNear - z;\n"
           "      else if (abs(clipZ) > 0.9999)\n"
           "         diff = 0.0;\n"
           "      else\n"
           "         diff = min(z - dofFar, farPlane - dofFar);\n"
           "      float r = min(diff * aperture / z, maxRadius);\n"
           "      gl_FragColor = vec4(r, r, r, 1.0);\n"
           "   } else {\n"
           "      gl_FragColor = vec4(0.0);\n"
           "   }\n"
           "}\n";
}
Rasterine::ProgramHandle VxSolidUtils::CirclesOfConfusionProgram::instance()
{
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<CirclesOfConfusionProgram>());
    return handle;
}

VxSolidUtils::ScatterProgram::ScatterProgram()
{
    addSampler("circles", kSampler2D);
    addSampler("texture", kSampler2D);
}
VxSolidUtils::ScatterProgram::~ScatterProgram() = default;
std::string VxSolidUtils::ScatterProgram::fragmentSource() const
{
    // Averages eight taps along one direction, spread in proportion to the pixel's own radius. A
    // radius of at most 1/24 takes the texel unchanged, so parts in focus stay sharp and cost one
    // read.
    return "uniform vec2 scaledDir;\n"
           "const int N = 8;\n"
           "uniform float offsets[8];\n"
           "void main()\n"
           "{\n"
           "   vec2 uv = gl_TexCoord[0].st;\n"
           "   float radius = texture2D(circles, uv).x;\n"
           "   if (radius > 1.0 / 24.0) {\n"
           "      vec4 sum = vec4(0.0);\n"
           "      for (int i = 0; i < N; i++)\n"
           "         sum += texture2D(texture, uv + offsets[i] * radius * scaledDir);\n"
           "      gl_FragColor = 0.125 * sum;\n"
           "   } else {\n"
           "      gl_FragColor = texture2D(texture, uv);\n"
           "   }\n"
           "}\n";
}
Rasterine::ProgramHandle VxSolidUtils::ScatterProgram::instance()
{
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<ScatterProgram>());
    return handle;
}

VxSolidUtils::ScatterShapeProgram::ScatterShapeProgram()
{
    addSampler("circles", kSampler2D);
    addSampler("texture", kSampler2D);
}
VxSolidUtils::ScatterShapeProgram::~ScatterShapeProgram() = default;
std::string VxSolidUtils::ScatterShapeProgram::fragmentSource() const
{
    // Averages the texels under an iris polygon scaled to the pixel's radius. It scans a square of
    // half-width R2 = min(int(2R), 50), so R = 10 scans −20 to 19, and drops points outside the
    // unit circle or behind an edge. Points within the polygon's inner circle skip the edge tests,
    // as they cannot lie outside. A radius below 0.5 makes R2 0: the loops do not run and the
    // texel is taken as it is.
    return "uniform vec2 scaledDir;\n"
           "uniform int numSides;\n"
           "uniform float incircleRadiusSq;\n"
           "const int MaxSides = 10;\n"
           "uniform vec2 implicitLine[10];\n"
           "void main()\n"
           "{\n"
           "   vec2 uv = gl_TexCoord[0].st;\n"
           "   float R = texture2D(circles, uv).x;\n"
           "   if (R <= 0.0) {\n"
           "      gl_FragColor = texture2D(texture, uv);\n"
           "      return;\n"
           "   }\n"
           "   int R2 = min(int(2.0 * R), 50);\n"
           "   vec4 sum = vec4(0.0);\n"
           "   float count = 0.0;\n"
           "   for (int y = -R2; y < R2; y++) {\n"
           "      for (int x = -R2; x < R2; x++) {\n"
           "         vec2 p = vec2(float(x), float(y)) / float(R2);\n"
           "         float d = dot(p, p);\n"
           "         if (d >= 1.0)\n"
           "            continue;\n"
           "         bool inside = true;\n"
           "         if (d > incircleRadiusSq) {\n"
           "            for (int s = 0; s < MaxSides; s++)\n"
           "               if (s < numSides && dot(implicitLine[s], p) + 1.0 < 0.0)\n"
           "                  inside = false;\n"
           "         }\n"
           "         if (!inside)\n"
           "            continue;\n"
           "         sum += texture2D(texture, vec2(uv.x + float(x) * scaledDir.x, uv.y + float(y) * scaledDir.y));\n"
           "         count += 1.0;\n"
           "      }\n"
           "   }\n"
           "   gl_FragColor = count > 0.0 ? sum / count : texture2D(texture, uv);\n"
           "}\n";
}
Rasterine::ProgramHandle VxSolidUtils::ScatterShapeProgram::instance()
{
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<ScatterShapeProgram>());
    return handle;
}

// Chooses between the two gathers of depthBlur: 0 selects the separable one, 3 to 9 a polygon with
// that many sides.
int VxSolidUtils::irisSides(const VxSolidDofInfo& dof)
{
    if (dof.filter != 1 || dof.filterShape != 1)
        return 0;
    // (NaN and sides below 3 make no polygon: the separable scatter.)
    if (!(dof.filterSides >= 3))
        return 0;
    // Capped before the cast, so a huge value cannot overflow the int, and within the ten lines
    // the program has room for. The fraction is cut off: 6.7 gives 6 and 12 gives 9.
    return static_cast<int>(std::min(dof.filterSides, 9.0f));
}

// Describes the edges of a regular polygon with corners on the unit circle, two floats (lx, ly) an
// edge, such that lx·x + ly·y + 1 is 0 on the edge, 1 at the centre and negative outside. For four
// sides the first edge, from (1, 0) to (0, 1), gives (−1, −1): the point (1, 1) yields −1 and is
// outside.
std::vector<float> VxSolidUtils::irisEdgeLines(int sides)
{
    std::vector<float> lines;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * pi * i / sides, b = 2 * pi * (i + 1) / sides;
        // The sine of the angle between two corners. It is positive from 3 sides on, but vanishes
        // for 1 or 2, so the function must not be asked for those; 0 sides give an empty list.
        const double d = std::cos(a) * std::sin(b) - std::sin(a) * std::cos(b);
        lines.push_back(float((std::sin(a) - std::sin(b)) / d));
        lines.push_back(float(-(std::cos(a) - std::cos(b)) / d));
    }
    return lines;
}

namespace vxsolidutils_gl {

void uniform1f(Rasterine::GL& gl, const Rasterine::ProgramHandle& p, const char* name, float v)
{
    const int l = p.uniformLocation(gl, name);
    if (l >= 0)
        gl.uniform1f(l, v);
}

// Tells the program which texture unit to read, so the value is the unit's index, not a texture
// name. The program must already be in use.
void sampler(Rasterine::GL& gl, const Rasterine::ProgramHandle& p, const char* name, int unit)
{
    const int l = p.uniformLocation(gl, name);
    if (l >= 0)
        gl.uniform1i(l, unit);
}

// Leaves the given unit active, which matters to a following texture call. The filter is stored in
// the texture itself and stays linear after the pass.
void bindLinear(Rasterine::GL& gl, int unit, unsigned name)
{
    gl.activeTexture(Rasterine::GLenums::kTexture0 + unsigned(unit));
    gl.bindTexture(Rasterine::GLenums::kTexture2D, name);
    gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureMinFilter,
                     int(Rasterine::GLenums::kLinear));
}

} // namespace vxsolidutils_gl

// Draws the blur radius of every pixel into a new one-channel texture, which the caller receives;
// 0 means in focus. The depth texture is read as plain numbers in [0, 1] and should match width
// and height, so that radii and pixels line up.
Rasterine::TextureHandle VxSolidUtils::circlesOfConfusion(Rasterine::GL& gl, const VxSolidDofInfo& dof,
                                                          unsigned depth, int width, int height)
{
    using namespace vxsolidutils_gl;
    Rasterine::TextureHandle circles = makeTexture(gl, width, height, kSuR32F);
    const Rasterine::ProgramHandle program = CirclesOfConfusionProgram::instance();
    Rasterine::Framebuffer fb = targetOf(gl, circles.getName(), width, height);
    fullScreenState(gl);
    program.use(gl);
    KWMatrix44Tmpl<double> inverse;
    // The inverse leads from depths back to distances, so dof.projection has to be the projection
    // the depth was drawn with.
    inverse.invert(dof.projection, 0.0);
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(inverse.data()[i]);
    gl.uniformMatrix4fv(program.uniformLocation(gl, "invProj"), 1, 1 /* row by row */, m);
    uniform1f(gl, program, "dofNear", dof.focalDistanceNear);
    uniform1f(gl, program, "dofFar", dof.focalDistanceFar);
    uniform1f(gl, program, "aperture", dof.aperture);
    uniform1f(gl, program, "farPlane", dof.farPlane);
    uniform1f(gl, program, "maxRadius", dof.extent.maxRadius);
    sampler(gl, program, "zBuffer", 0);
    gl.activeTexture(Rasterine::GLenums::kTexture0);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, depth);
    drawRect(gl, 0, 0, 1, 1);
    gl.useProgram(0);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    Rasterine::Framebuffer::unbind(gl);
    return circles;
}

int VxSolidUtils::irisGatherBandRows(int width, int height, float maxRadius)
{
    // The gather reads up to (2 R2)^2 texels a pixel, R2 = min(2 R, 50) as
    // the program has it; a band reads about 2^26 of them (a fraction of a
    // second on the processor's GL).
    constexpr double kReadsPerBand = 67108864.0;
    // Repeats the program's own limit on R2, with at least 1 so that a radius of 0 still gives a
    // usable divisor below. The two must change together, or the bands no longer match the real
    // work.
    const double r2 = std::min(std::max(2.0 * double(maxRadius), 1.0), 50.0);
    const double perRow = std::max(1.0, double(width)) * 4.0 * r2 * r2;
    const double rows = std::floor(kReadsPerBand / perRow);
    // For a width of 1920 and a radius of 25, R2 is 50, a row costs 19.2 million reads and a band
    // gets 3 rows. With a radius of 1 the quotient exceeds 2000, and a height of 1080 caps it to a
    // single band. The lower bound of 1 keeps the caller's loop moving.
    return int(std::clamp(rows, 1.0, double(std::max(height, 1))));
}

// Applies depth of field to the colour texture in place: radii from the depth, a blur of those
// radii, then a gather by polygon or by separable taps. Returns false if stopRequested answered
// true on the way. The polygon gather then leaves the colour as it was, while the separable one
// may leave it partly blurred, so a stopped picture is not to be used.
bool VxSolidUtils::depthBlur(Rasterine::GL& gl, const VxSolidDofInfo& dof, unsigned colour, unsigned depth,
                             int width, int height, const std::function<bool()>& stopRequested)
{
    using namespace vxsolidutils_gl;
    namespace gle = Rasterine::GLenums;
    bool stopped = false;
    gl.viewport(0, 0, width, height);
    Rasterine::TextureHandle circles = circlesOfConfusion(gl, dof, depth, width, height);
    // Softens the steps between neighbouring radii; both strength and reach follow the aperture.
    // An aperture of 8 gives 2 iterations with a step of 0.5 texel, and one of 0 gives none.
    blur(gl, circles.getName(), width, height, int(std::ceil(dof.aperture * 0.25f)), dof.aperture * 0.0625f, false,
         false);
    Rasterine::TextureHandle temporary = makeTexture(gl, width, height, gle::kRGBA32F);
    const int sides = irisSides(dof);
    if (sides > 0) {
        const Rasterine::ProgramHandle program = ScatterShapeProgram::instance();
        const std::vector<float> lines = irisEdgeLines(sides);
        {
            Rasterine::Framebuffer fb = targetOf(gl, temporary.getName(), width, height);
            fullScreenState(gl);
            program.use(gl);
            // The lines beyond sides are not set; the program skips them by comparing with
            // numSides.
            for (int i = 0; i < sides; ++i) {
                const std::string name = "implicitLine[" + std::to_string(i) + "]";
                uniform2f(gl, program, name.c_str(), lines[std::size_t(2 * i)], lines[std::size_t(2 * i + 1)]);
            }
            // The distance from the centre to a line is 1 / |l|, and all edges of a regular
            // polygon are equally far, so the first is enough. For four sides (−1, −1) has a
            // squared length of 2 and the squared inner radius is 0.5.
            const double l0 = double(lines[0]) * lines[0] + double(lines[1]) * lines[1];
            uniform1f(gl, program, "incircleRadiusSq", float(1 / l0));
            const int n = program.uniformLocation(gl, "numSides");
            if (n >= 0)
                gl.uniform1i(n, sides);
            // One texel on either axis, so the program's loop counters x and y are offsets in
            // texels.
            uniform2f(gl, program, "scaledDir", 1.0f / float(width), 1.0f / float(height));
            sampler(gl, program, "circles", 0);
            sampler(gl, program, "texture", 1);
            bindLinear(gl, 0, circles.getName());
            bindLinear(gl, 1, colour);
            if (!stopRequested) {
                drawRect(gl, 0, 0, 1, 1);
            } else {
                // Bands of rows through the scissor, the same pixels as one
                // draw; each band is finished before the next is asked for,
                // so that a render given up stops within a band.
                const bool scissored = gl.isEnabled(gle::kScissorTest) != 0;
                gl.enable(gle::kScissorTest);
                const int rows = irisGatherBandRows(width, height, dof.extent.maxRadius);
                for (int y = 0; y < height; y += rows) {
                    // Asked before the first band too, so a render already given up does no
                    // gathering at all.
                    if (stopRequested()) {
                        stopped = true;
                        break;
                    }
                    // The last band takes what is left: 1000 rows in bands of 300 end with 100.
                    // The quad is still drawn whole and the scissor cuts it, which keeps the
                    // texture coordinates the same in every band.
                    gl.scissor(0, y, width, std::min(rows, height - y));
                    drawRect(gl, 0, 0, 1, 1);
                    gl.finish();
                }
                // Opens the box to the whole picture rather than to its earlier setting, so a
                // caller that had the scissor test on gets this box back.
                gl.scissor(0, 0, width, height);
                if (!scissored)
                    gl.disable(gle::kScissorTest);
            }
            gl.useProgram(0);
        }
        // Back into the colour texture, texel for texel.
        gl.activeTexture(gle::kTexture0 + 1);
        // Unit 1 still holds the colour texture, which is about to become the target of the copy;
        // it is released first so that it is not bound for reading as well.
        gl.bindTexture(gle::kTexture2D, 0);
        gl.activeTexture(gle::kTexture0);
        gl.bindTexture(gle::kTexture2D, temporary.getName());
        gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
        gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
        gl.bindTexture(gle::kTexture2D, 0);
        // A stopped gather has filled only some bands of the temporary; without the copy the
        // colour texture keeps its original picture.
        if (!stopped)
            copyTexture(gl, temporary.getName(), width, height, colour);
    } else {
        const Rasterine::ProgramHandle program = ScatterProgram::instance();
        // Tap positions in 24ths of the radius, one row for each round of a horizontal and a
        // vertical pass. Every row is symmetric about 0, so the picture does not drift, and the
        // farthest tap lies at 14/24 of the radius. Successive rounds blur the result of the one
        // before, which fills the gaps between taps.
        static const float taps[4][8] = {{-3, -2, -1, 0, 0, 1, 2, 3},
                                         {-8, -6, -4, -2, 2, 4, 6, 8},
                                         {-14, -12, -8, -4, 4, 8, 12, 14},
                                         {-8, -4, -2, -1, 1, 2, 4, 8}};
        for (const auto& row : taps)
            for (int pass = 0; pass < 2 && !stopped; ++pass) {
                // Asked before each of the eight passes. Once stopped is set, the inner loop's
                // condition also ends the remaining rows.
                if (stopRequested && stopRequested()) {
                    stopped = true;
                    break;
                }
                // The first pass goes from colour to temporary and the second back, so after every
                // complete row the colour texture holds the latest result.
                const unsigned from = pass == 0 ? colour : temporary.getName();
                const unsigned to = pass == 0 ? temporary.getName() : colour;
                Rasterine::Framebuffer fb = targetOf(gl, to, width, height);
                fullScreenState(gl);
                program.use(gl);
                for (int i = 0; i < 8; ++i) {
                    const std::string name = "offsets[" + std::to_string(i) + "]";
                    uniform1f(gl, program, name.c_str(), row[i]);
                }
                const float step = 1.0f / 24.0f;
                // Makes an offset of 24 equal one radius: a tap at 8 with a radius of 12 texels
                // reads 8 · 12 / 24 = 4 texels away, along x in the first pass and along y in the
                // second.
                uniform2f(gl, program, "scaledDir", pass == 0 ? step / float(width) : 0,
                          pass == 0 ? 0 : step / float(height));
                sampler(gl, program, "circles", 0);
                sampler(gl, program, "texture", 1);
                bindLinear(gl, 0, circles.getName());
                bindLinear(gl, 1, from);
                drawRect(gl, 0, 0, 1, 1);
                gl.useProgram(0);
            }
    }
    Rasterine::Framebuffer::unbind(gl);
    // Counts downwards so that unit 0 is the active one at the end.
    for (int unit = 5; unit >= 0; --unit) {
        gl.activeTexture(gle::kTexture0 + unsigned(unit));
        gl.bindTexture(gle::kTexture2D, 0);
    }
    // The full-screen passes switched the depth test off. It is enabled here whatever it was
    // before the call, also after a stop.
    gl.enable(gle::kDepthTest);
    return !stopped;
}

// Half-float channels keep colours above 1 and below 0, which an 8-bit format would clamp, in half
// the memory of full floats.
int VxSolidUtils::preferredColorFormat() { return Rasterine::GLenums::kRGBA16F; }

// The common route of the texture makers below. The texture comes from a pool and may have served
// another use, so filters, wrap modes and level range are all set anew instead of being assumed.
// On return unit 0 is active with no 2-D texture bound.
Rasterine::TextureHandle VxSolidUtils::aux_createTexture(Rasterine::GL& gl, int width, int height, int internalFormat,
                                                         unsigned format, unsigned type, const void* pixels,
                                                         int filter)
{
    namespace gle = Rasterine::GLenums;
    Rasterine::TextureHandle t = Rasterine::createTextureFromPool(
        gl, Rasterine::TextureDescription(gle::kTexture2D, width, height, internalFormat, Rasterine::currentContext()));
    gl.activeTexture(gle::kTexture0);
    gl.enable(gle::kTexture2D);
    gl.bindTexture(gle::kTexture2D, t.getName());
    gl.texParameteri(gle::kTexture2D, vxsolidutils_gl::kSuTextureMagFilterName, filter);
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, filter);
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapS, int(gle::kClampToEdge));
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapT, int(gle::kClampToEdge));
    // Restricts the texture to level 0, so it is complete without a mipmap chain.
    gl.texParameteri(gle::kTexture2D, vxsolidutils_gl::kSuTextureBaseLevelName, 0);
    gl.texParameteri(gle::kTexture2D, vxsolidutils_gl::kSuTextureMaxLevelName, 0);
    // Null pixels reserve storage without filling it; such a texture must be cleared or fully
    // drawn before it is read.
    gl.texImage2D(gle::kTexture2D, 0, internalFormat, width, height, 0, format, type, pixels);
    gl.bindTexture(gle::kTexture2D, 0);
    gl.disable(gle::kTexture2D);
    return t;
}

Rasterine::TextureHandle VxSolidUtils::createColorTexture(Rasterine::GL& gl, int width, int height, int internalFormat)
{
    namespace gle = Rasterine::GLenums;
    return aux_createTexture(gl, width, height, internalFormat, gle::kRGBA, gle::kFloat, nullptr, int(gle::kLinear));
}

// format and type describe the caller's pixels, not the storage, and pixels must cover width ×
// height texels in that layout; GL converts them to internalFormat during the upload.
Rasterine::TextureHandle VxSolidUtils::createColorTextureWithData(Rasterine::GL& gl, int width, int height,
                                                                  int internalFormat, unsigned format, unsigned type,
                                                                  const void* pixels)
{
    return aux_createTexture(gl, width, height, internalFormat, format, type, pixels,
                             int(Rasterine::GLenums::kLinear));
}

Rasterine::TextureHandle VxSolidUtils::createRedTexture(Rasterine::GL& gl, int width, int height)
{
    namespace gle = Rasterine::GLenums;
    return aux_createTexture(gl, width, height, vxsolidutils_gl::kSuR32F, vxsolidutils_gl::kSuRed, gle::kFloat, nullptr, int(gle::kLinear));
}

Rasterine::TextureHandle VxSolidUtils::createDepthTexture(Rasterine::GL& gl, int width, int height)
{
    namespace gle = Rasterine::GLenums;
    // Nearest filtering, because the average of two depths across an outline is a depth at which
    // neither surface lies.
    return aux_createTexture(gl, width, height, gle::kDepthComponent32, gle::kDepthComponent, gle::kFloat, nullptr,
                             int(gle::kNearest));
}

Rasterine::RenderbufferHandle VxSolidUtils::createMultisampleColorBuffer(Rasterine::GL& gl, int samples, int width,
                                                                         int height)
{
    return Rasterine::RenderbufferHandle::create(gl, Rasterine::GLenums::kRGBA16F, width, height, samples);
}

Rasterine::RenderbufferHandle VxSolidUtils::createMultisampleDepthBuffer(Rasterine::GL& gl, int samples, int width,
                                                                         int height)
{
    // Must be given the same sample count as the colour buffer it is used with: GL rejects a
    // framebuffer whose attachments differ in samples.
    return Rasterine::RenderbufferHandle::create(gl, Rasterine::GLenums::kDepthComponent32, width, height, samples);
}

// Estimates the same fraction as getTransparencyPercent by reading a small mipmap level back and
// counting there. It is an estimate because a texel of that level averages many: one clear texel
// among opaque ones makes the whole average count as transparent. The mipmap levels must be up to
// date.
double VxSolidUtils::getTransparencyPercent_MIPMAP(Rasterine::GL& gl, const Rasterine::TextureHandle& texture)
{
    namespace gle = Rasterine::GLenums;
    constexpr unsigned kTextureHeight = 0x1001;
    gl.bindTexture(gle::kTexture2D, texture.getName());
    int maxLevel = 0;
    gl.getTexParameteriv(gle::kTexture2D, gle::kTextureMaxLevel, &maxLevel);
    // The walk stops at the last level that has texels: a texture without
    // a full chain keeps the default highest level (1000) over levels of
    // no size.
    int level = 0, width = 0, height = 0;
    gl.getTexLevelParameteriv(gle::kTexture2D, 0, gle::kTextureWidth, &width);
    gl.getTexLevelParameteriv(gle::kTexture2D, 0, kTextureHeight, &height);
    // Goes down until both edges are at most 16, so at most 256 texels are read back when the
    // chain reaches that far: 1024 × 1024 stops at level 6. Without smaller levels it stays at
    // level 0 and reads the full picture.
    while (level < maxLevel && (width > 16 || height > 16)) {
        int w = 0, h = 0;
        gl.getTexLevelParameteriv(gle::kTexture2D, level + 1, gle::kTextureWidth, &w);
        gl.getTexLevelParameteriv(gle::kTexture2D, level + 1, kTextureHeight, &h);
        if (w < 1 || h < 1)
            break;
        ++level;
        width = w;
        height = h;
    }
    double result = 0;
    // Computed in 64 bits, so large level sizes do not overflow. A texture without storage gives
    // 0, which skips the read and the division and leaves the result at 0.
    const long long n = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
    if (n > 0) {
        // Read as floats whatever the storage: half floats widen exactly.
        std::vector<float> texels(static_cast<std::size_t>(n) * 4);
        gl.getTexImage(gle::kTexture2D, level, gle::kRGBA, gle::kFloat, texels.data());
        long long below = 0, clear = 0;
        for (long long i = 0; i < n; ++i) {
            // The fourth float of a texel is its alpha.
            const float a = texels[static_cast<std::size_t>(i) * 4 + 3];
            below += a < 1.0f ? 1 : 0;
            clear += a == 0.0f ? 1 : 0;
        }
        // A picture that is clear almost everywhere reports 0 instead of nearly 1. The limit is an
        // integer division: of 256 texels 253 may be fully clear, and from 254 on the result is 0.
        if (clear <= n * 99 / 100)
            result = static_cast<double>(below) / static_cast<double>(n);
    }
    gl.bindTexture(gle::kTexture2D, 0);
    return result;
}
