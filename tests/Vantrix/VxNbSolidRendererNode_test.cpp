// The solid renderer node drawing a partition with real GL on llvmpipe: a
// sphere with a diffuse material under an ambient and a directional light,
// seen by an orthographic eye, against the diffuse shading worked out on the
// processor from the sphere's true normal; tiled against untiled, with and
// without multisampling; lights of no kind; a drawing that throws mid-tile
// leaves the GL state, the host cache's limits and the caller as they were.

#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/LightShadowInfo.h>
#include <Vantrix/VxNbSolidRendererNode.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxSceneDrawer.h>
#include <Vantrix/VxSolid.h>
#include <Vantrix/VxSolidGroup.h>
#include <Vantrix/VxSSAASolidRenderer.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSolidRenderer.h>
#include <Vantrix/VxSolidUtils.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMetric.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/gl/NBGLRenderer.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/RSContext.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace vxnbsolidrenderernode_test {

using Matrix = KWMatrix44Tmpl<double>;

// Width and height in pixels of the square pictures. The centre lies at 48, and a buffer of RGBA
// floats holds 96 · 96 · 4 = 36864 values. The least pixel counts in the tests below, such as 4000
// inside the sphere and 3000 outside it, hold for this size and have to move with it.
constexpr int kSize = 96;
// In eye units. At 0.96 pixels a unit the sphere is 38.4 pixels in radius, so its outline stays
// 9.6 pixels away from the picture's edges and the corners are background that the tests can
// compare with the clear colour.
constexpr double kRadius = 40.0;
/// Eye units per pixel: the picture spans eye x and y from −50 to 50.
constexpr double kScale = kSize / 100.0;
const std::array<double, 3> kColor{0.8, 0.3, 0.2};
// With the directional light at 1 the brightest channel comes to at most 0.8 · (0.2 + 1) = 0.96.
// The shading therefore stays below 1, and clipping cannot hide a difference between the drawn and
// the computed colour.
constexpr double kAmbient = 0.2;
// The squares add up to 0.2304 + 0.36 + 0.4096 = 1, so the dot product with a unit normal is the
// cosine as it stands. The vector points from the surface to the light, the sense in which
// makeLight stores it in the light's direction.
const std::array<double, 3> kToLight{0.48, 0.6, 0.64}; // unit

/// Eye to pixels: x and y scaled about the picture's centre, depth −400 …
/// −600 onto −1 … 1, no perspective.
Matrix orthoProjection()
{
    // Entries that are not set below keep the default constructor's value. The code counts on that
    // being the identity: the last row has to stay 0, 0, 0, 1 for w to come out as 1.
    Matrix p;
    p(0, 0) = kScale;
    // Puts eye x = 0 on the boundary between pixels 47 and 48. Eye x = 40 lands at 40 · 0.96 + 48
    // = 86.4 and eye x = −40 at 9.6. expectedAt and meanOver undo this mapping by hand and must
    // change along with it.
    p(0, 3) = kSize / 2.0;
    p(1, 1) = kScale;
    p(1, 3) = kSize / 2.0;
    // The eye looks down −z, so the factor is negative: z = −400 gives 4 − 5 = −1 and z = −600
    // gives 6 − 5 = 1. The sphere, centred at −500, takes up the depths from −0.4 to 0.4, well
    // away from both clipping planes.
    p(2, 2) = -0.01;
    p(2, 3) = -5.0;
    return p;
}

/// A float RGBA picture in a framebuffer of its own that a solid renderer
/// draws into, read back afterwards.
class SolidRendererTarget {
public:
    // Makes both textures at full size and attaches them once. The constructor leaves framebuffer
    // 0 bound, so a test that needs this framebuffer current has to call bind() itself.
    SolidRendererTarget(Rasterine::GL& gl, int width, int height)
        : _gl(gl), _width(width), _height(height),
          _texture(Rasterine::TextureHandle::create(
              gl, Rasterine::TextureDescription(GLe::kTexture2D, width, height, GLe::kRGBA32F))),
          _depth(Rasterine::TextureHandle::create(
              gl, Rasterine::TextureDescription(GLe::kTexture2D, width, height, GLe::kDepthComponent32F))),
          _framebuffer(gl)
    {
        _framebuffer.attachTexture(gl, GLe::kColorAttachment0, _texture);
        _framebuffer.attachTexture(gl, GLe::kDepthAttachment, _depth);
        Rasterine::Framebuffer::unbind(gl);
    }
    /// Points `renderer`'s output at the framebuffer.
    void attach(VxSolidRenderer& renderer) const
    {
        // The renderer is given the framebuffer's name, a plain number, so this object has to live
        // as long as the renderer draws. The tests declare the target ahead of the renderer, which
        // makes the renderer go first at the end of the scope.
        renderer.setOutputFbo(_framebuffer.name());
        renderer.setOutputToFbo(true);
    }
    /// Binds the framebuffer, for an untiled render, which draws into the
    /// framebuffer bound at the call.
    void bind() const { _framebuffer.bind(_gl); }
    /// The pixels of (x, y)–(x + width, y + height) into `rgba`.
    void read(int x, int y, int width, int height, float* rgba) const
    {
        // Reading binds this framebuffer and then leaves 0 bound rather than what was bound
        // before. A caller with a framebuffer of its own has to bind it again afterwards.
        _framebuffer.bind(_gl);
        _gl.readPixels(x, y, width, height, GLe::kRGBA, GLe::kFloat, rgba);
        Rasterine::Framebuffer::unbind(_gl);
    }
    /// The whole picture, rows from pixel row 0.
    std::vector<float> pixels() const
    {
        // The cast comes first so that the product is worked out in size_t. The largest target
        // used here, 1500 × 700, needs 4 200 000 floats.
        std::vector<float> rgba(static_cast<std::size_t>(_width) * _height * 4);
        read(0, 0, _width, _height, rgba.data());
        return rgba;
    }

private:
    Rasterine::GL& _gl;
    int _width;
    int _height;
    // Members are destroyed in reverse order, so the framebuffer goes before the two textures
    // attached to it. The constructor's initializer list relies on the same order: the textures
    // exist before the framebuffer they are attached to.
    Rasterine::TextureHandle _texture;
    Rasterine::TextureHandle _depth;
    Rasterine::Framebuffer _framebuffer;
};

/// A kSize × kSize page of a solid renderer node drawn into a float RGBA
/// texture of its own.
struct SolidNodeTexturePage {
    // Builds by hand the page that a renderer would otherwise pass to the node, so that a test can
    // call RenderPage directly and see what it throws or returns. The page's rectangle equals the
    // texture's, so pixel (0, 0) of the page is texel (0, 0).
    SolidNodeTexturePage(Rasterine::GL& gl, VxNbSolidRendererNode* node)
        : texture(Rasterine::TextureHandle::create(
              gl, Rasterine::TextureDescription(GLe::kTexture2D, kSize, kSize, GLe::kRGBA32F))),
          target(new NBGLTexture())
    {
        target->name = texture.getName();
        target->target = GLe::kTexture2D;
        target->internalFormat = GLe::kRGBA32F;
        target->format = kNBFormatRGBAFloat;
        target->rect = NBRect{0, 0, kSize, kSize};
        page.rect = target->rect;
        page.target = target;
        page.node = node;
    }

    // Declared first and so destroyed last: `target` carries just this texture's name, and the
    // name has to stay valid for as long as the page refers to it.
    Rasterine::TextureHandle texture;
    NBRef<NBGLTexture> target;
    NBPage page;
};

/// The eye 500 in front of the sphere, and eye units to the kSize × kSize
/// picture's clip space.
Matrix sphereEyeView()
{
    // A translation alone: the sphere's centre goes to eye z = −500, its nearest point to −460 and
    // its farthest to −540. The depth of field cases choose their focus distances around this
    // range.
    Matrix view;
    view(2, 3) = -500.0;
    return view;
}

Matrix spherePictureProjection()
{
    // Takes pixels to clip space: pixel 0 goes to −1 and pixel 96 to 96 · 2 / 96 − 1 = 1. Depth
    // passes unchanged because orthoProjection has already brought it to −1 … 1. Together, eye x =
    // 40 becomes pixel 86.4 and then 0.8.
    Matrix ortho;
    ortho(0, 0) = ortho(1, 1) = 2.0 / kSize;
    ortho(0, 3) = ortho(1, 3) = -1.0;
    return ortho * orthoProjection();
}

/// Prepares `scene`'s lights, sets the page uniforms the node sets before it
/// renders, and has `renderer` draw the scene.
void renderWithPageUniforms(Rasterine::GL& gl, VxSolidRenderer& renderer, VxGroup* scene, int width, int height)
{
    // Tests that drive a renderer without a node have to do the node's preparation themselves, and
    // before renderScene. The uniforms go into the data of the current context, so the context
    // that draws must be the current one here.
    VxNbSolidRendererNode::prepareAllLights(scene);
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), Matrix());
    // A homogeneous position with w = 0 is a direction: the eye lies infinitely far along +z. That
    // fits the orthographic projection, under which the view direction is the same for each pixel;
    // sphereNode gives its node the same value.
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    renderer.renderScene(gl, scene, nullptr, width, height);
}

/// A solid whose drawing fails.
class ThrowingSolid : public VxSolid {
public:
    // The same ±1 box as the unit sphere beside it in sphereScene, so adding this solid leaves the
    // scene's bounds, and with them the node's domain, as they were.
    void localBoundingBox(KWBox<double>& box) const override { box = KWBox<double>(-1, 1, -1, 1, -1, 1); }
    VxRayHit cast(const KWRay3<double>&, VxSceneInstance*) override { return VxRayHit(); }
    // Throws in the middle of a render, after the renderer has begun to change GL state. This is
    // what lets the tests see whether everything is put back on the way out.
    void draw(VxContext&) override { KW_THROW(KWException, "the solid could not be drawn"); }
};

// The type is stored as given, without a check, which lets a test make lights of kinds that do not
// exist. Shadows are switched off explicitly so that the plain shading tests make no shadow maps.
VxLight makeLight(std::int32_t type, double intensity)
{
    VxLight light;
    light.type = type;
    light.intensity = intensity;
    light.castsShadows = false;
    light.direction = KWVector3<double>(kToLight[0], kToLight[1], kToLight[2]);
    return light;
}

/// root → ambient, directional, extra lights, the diffuse material, a group
/// scaling the unit sphere to kRadius (and the extra solid, if any).
KWPtr<VxGroup> sphereScene(const std::vector<VxLight>& extraLights = {}, const KWPtr<VxSceneObject>& extra = {})
{
    // A solid is drawn with the material met before it in the walk, so the order of the children
    // matters. Without extra lights the ambient light is child 0, the directional light 1, the
    // material 2 and the sized group 3; a test further down inserts at index 2 on the strength of
    // this.
    KWPtr<VxGroup> root(new VxGroup());
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(makeLight(VxLight::kAmbient, kAmbient))));
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(makeLight(VxLight::kDirectional, 1.0))));
    // The lights are copied into new objects, so the caller's vector may be a temporary.
    for (const VxLight& l : extraLights)
        root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(l)));
    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    material->addUniformValue(VxMaterial::globalAlpha(), 1.0);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
    material->appendLayer(diffuse);
    // The layer is appended before its uniforms are looked up by the pair of material and layer.
    // The values added below are filed under these uniforms.
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material.get(), diffuse);
    diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    material->addUniformValue(u.color, kColor[0], kColor[1], kColor[2], 1.0);
    material->addUniformValue(u.diffuseAlpha, 1.0);
    material->addUniformValue(u.diffuseIntensity, 1.0);
    root->addChild(KWPtr<VxSceneObject>(material));
    KWPtr<VxGroup> sized(new VxGroup());
    Matrix m;
    // The same factor on each axis gives radius 40 and keeps the direction of the normals.
    // expectedAt depends on that when it takes the normal to be the surface point divided by the
    // radius.
    m.rightScale(kRadius, kRadius, kRadius);
    sized->setTransform(m);
    sized->addChild(KWPtr<VxSceneObject>(VxPolyMesh::sphere(48, 96, 1.0f)));
    // Put after the sphere within the same scaled group, so the walk reaches the extra solid when
    // the sphere has already been met.
    if (extra)
        sized->addChild(extra);
    root->addChild(KWPtr<VxSceneObject>(sized));
    return root;
}

// A new node's matrices are all zero, not the identity, so each one has to be set before the node
// can draw. The defaults of the remaining settings, such as a supersampling factor of 1 and no
// shadows, are left as they are for the tests to change.
NBRef<VxNbSolidRendererNode> sphereNode(const KWPtr<VxGroup>& scene, std::uint32_t samples = 0)
{
    NBRef<VxNbSolidRendererNode> node(new VxNbSolidRendererNode());
    node->setScene(KWPtr<VxSceneObject>(scene));
    Matrix view;
    view(2, 3) = -500.0;
    node->modelView = view;
    // Kept as the inverse of modelView, here a translation by +500. A test that moves the camera
    // for a comparison of pictures sets both matrices together.
    node->inverseView.invert(view, 0.0);
    node->projection = orthoProjection();
    node->objectToWorld = Matrix();
    node->eyePosition = KWVector4<double>(0, 0, 1, 0);
    node->setPixelTransform(Matrix());
    node->multisampleCount = samples;
    return node;
}

/// The node's picture over (0, 0)–(width, height) in float RGBA, rows from
/// pixel row 0.
std::vector<float> renderNode(NBRenderer& renderer, const NBRef<VxNbSolidRendererNode>& node, int width = kSize,
                              int height = kSize)
{
    // Asks for main memory in float RGBA, so the values come back unrounded and can be compared
    // with tolerances far finer than 1/255.
    NBRendererOutput output;
    output.node = NBRef<NBNode>(node);
    output.rect = NBRect{0, 0, width, height};
    output.format = kNBFormatRGBAFloat;
    output.location = kNBBufferMainMemory;
    output.bitmap = NBMakeRef<NBBitmap>(output.rect, kNBFormatRGBAFloat);
    // EXPECT rather than ASSERT because ASSERT returns without a value and so cannot be used in a
    // function that returns one. After a failure the picture is still copied and returned.
    EXPECT_EQ(renderer.RenderNode(output), 0);
    std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4);
    const auto* data = static_cast<const unsigned char*>(output.bitmap->GetData());
    // Rows are copied one at a time because the bitmap's row stride may exceed the 96 · 4 · 4 =
    // 1536 bytes that the pixels of a row take. The result is packed, so pixel (i, j) starts at (j
    // · width + i) · 4.
    for (int y = 0; y < height; ++y)
        std::copy_n(reinterpret_cast<const float*>(data + y * output.bitmap->GetRowBytes()), width * 4,
                    pixels.begin() + static_cast<long>(y) * width * 4);
    return pixels;
}

/// The diffuse shading of the sphere under pixel (i, j), or nothing off it.
bool expectedAt(int i, int j, std::array<double, 3>& rgb)
{
    // Samples at the pixel's centre, hence the 0.5. Pixel 48 gives x = 0.5 / 0.96 = 0.52 eye units
    // and pixel 0 gives −49.48.
    const double x = (i + 0.5 - kSize / 2.0) / kScale, y = (j + 0.5 - kSize / 2.0) / kScale;
    const double rr = x * x + y * y;
    // Leaves `rgb` untouched off the sphere, so the caller has to look at the result first. The
    // test also keeps the square root below from getting a negative argument.
    if (rr >= kRadius * kRadius)
        return false;
    // The positive root is the half of the sphere that faces the eye. At pixel (48, 48) the normal
    // is about (0.013, 0.013, 1.0), the cosine to the light 0.654, and the colour 0.854 times
    // kColor, or (0.68, 0.26, 0.17).
    const double n[3] = {x / kRadius, y / kRadius, std::sqrt(kRadius * kRadius - rr) / kRadius};
    const double lit = std::max(0.0, n[0] * kToLight[0] + n[1] * kToLight[1] + n[2] * kToLight[2]);
    for (int c = 0; c < 3; ++c)
        rgb[static_cast<std::size_t>(c)] = std::min(1.0, kColor[static_cast<std::size_t>(c)] * (kAmbient + lit));
    return true;
}

std::shared_ptr<KWBitmap> toBitmap(const std::vector<float>& pixels, int width, int height)
{
    // Turns float pixels into the 8-bit bitmap that the golden images are compared as. Alpha is
    // converted like the colours, and nothing is divided by it.
    auto bitmap = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int y = 0; y < height; ++y) {
        // Flips the picture: pixel row 0, the bottom one in GL's convention, goes to the bitmap's
        // last row, 95 for a height of 96.
        auto* row = static_cast<unsigned char*>(bitmap->getRowAddress(height - 1 - y));
        // Values are clamped before they are scaled, since a float outside the range would not fit
        // the unsigned char. 0.5 becomes 127.5 and is rounded to 128.
        for (int x = 0; x < width * 4; ++x)
            row[x] = static_cast<unsigned char>(
                std::lround(std::clamp(double(pixels[static_cast<std::size_t>(y * width * 4 + x)]), 0.0, 1.0) * 255));
    }
    return bitmap;
}

/// Counts the host cache's limit switches.
class CountingDelegate : public VxCachingDelegate {
public:
    // Refuses to store a texture and reports each lookup as a miss, so the delegate has no effect
    // on what is drawn and a test learns from it just how often the limits were switched.
    bool addTexture(const VxTextureCacheEntry&, int, const KWHash128&, double) override { return false; }
    bool getTextureForKey(int, const KWHash128&, VxTextureCacheEntry&) override { return false; }
    void disableLimits() override { ++disabled; }
    void enableLimits() override { ++enabled; }
    void addBitmap(const std::shared_ptr<KWBitmap>&, const KWHash128&, double) override {}
    std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128&) override { return nullptr; }
    int disabled = 0;
    int enabled = 0;
};

// The rows fix the rule at its edges. At factor 1, no samples or one give no layers, while 4 and
// 16 samples both give 4, so the count does not grow with the samples. At factor 2 the answer is 5
// with one sample and with four alike.
TEST(VxNbSolidRendererNode, TransparencyLayersFollowTheAntiAliasing)
{
    struct Case {
        std::uint32_t samples;
        float factor;
        int layers;
    };
    for (const Case& c : {Case{0, 1.0f, 0}, Case{1, 1.0f, 0}, Case{4, 1.0f, 4}, Case{16, 1.0f, 4}, Case{1, 2.0f, 5},
                          Case{4, 2.0f, 5}})
        EXPECT_EQ(VxNbSolidRendererNode::maxTransparencyLayersFor(c.samples, c.factor), c.layers)
            << c.samples << " samples, factor " << c.factor;
}

TEST(VxNbSolidRendererNode, TheBlendModeIsTheRenderModeOfTheScenesFirstSolidGroup)
{
    // The two modes used, 8 and 49, differ from each other and from 0, the answer for a scene
    // without a solid group, so a wrong pick cannot pass for the right one.
    const auto solid = [](std::int32_t mode) {
        KWPtr<VxSolidGroup> g = VxSolidGroup::make();
        g->renderMode = mode;
        return g;
    };
    // Stays empty, to show that a group which is no solid group is walked through without counting
    // as one.
    KWPtr<VxGroup> plain(new VxGroup());
    KWPtr<VxGroup> nested(new VxGroup());
    KWPtr<VxGroup> inner(new VxGroup());
    inner->addChild(KWPtr<VxSceneObject>(solid(8)));
    nested->addChild(KWPtr<VxSceneObject>(inner));
    KWPtr<VxGroup> two(new VxGroup());
    two->addChild(KWPtr<VxSceneObject>(solid(49)));
    // The second group carries a different mode from the first, so the expected 49 shows that the
    // search stops at the first one found.
    two->addChild(KWPtr<VxSceneObject>(solid(8)));
    const KWPtr<VxSolidGroup> root = solid(49);
    const struct {
        const char* what;
        // Bare pointers: the scenes are kept alive by the smart pointers declared above for as
        // long as the table is in use.
        VxSceneObject* scene;
        std::int32_t mode;
    } rows[] = {
        {"no scene", nullptr, 0},
        {"no solid group", plain.get(), 0},
        {"a solid group two groups down", nested.get(), 8},
        {"the first of two", two.get(), 49},
        {"a solid group as the root", root.get(), 49},
    };
    for (const auto& r : rows)
        EXPECT_EQ(VxNbSolidRendererNode::blendModeOfScene(r.scene), r.mode) << r.what;
}

TEST(VxNbSolidRendererNode, DomainIsTheGeometrysPixelsAndNullBehindTheEyeOrWithoutGeometry)
{
    // The sphere of radius 40 at eye depth z through the orthographic
    // projection of the tests (0.96 pixels a unit about 48, 48), or through a
    // perspective one.
    Matrix perspective;
    // A projection with w = −z. At the sphere's centre, 500 in front of the eye, 40 units become
    // 40 · 100 / 500 = 8 pixels; at the box's nearest corners, 460 away, 4000 / 460 = 8.7. This is
    // why the third row expects about 8 or 9 pixels each way around 0.
    perspective(0, 0) = perspective(1, 1) = 100.0;
    perspective(2, 2) = -1.0;
    perspective(2, 3) = -2.0;
    perspective(3, 2) = -1.0;
    perspective(3, 3) = 0.0;
    struct Case {
        const char* what;
        double z;
        bool ortho;
        bool null;
        NBRect want;
    };
    // The sphere covers 48 ± 38.4, so the bounds are floor(9.6) = 9 and ceil(86.4) = 87. Rounding
    // outwards keeps partly covered pixels inside the rectangle.
    const int lo = static_cast<int>(std::floor(48 - 40 * kScale)), hi = static_cast<int>(std::ceil(48 + 40 * kScale));
    const Case cases[] = {
        {"in front, orthographic", -500, true, false, NBRect{lo, lo, hi, hi}},
        {"behind the eye, perspective", 500, false, true, NBRect{}},
        {"in front, perspective: 100 / 500 of its size", -500, false, false, NBRect{-8, -8, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NBRef<VxNbSolidRendererNode> node = sphereNode(sphereScene());
        Matrix view;
        view(2, 3) = c.z;
        node->modelView = view;
        node->projection = c.ortho ? orthoProjection() : perspective;
        VxSimpleCamera camera;
        // The camera has to agree with the projection: an angle of 0 goes with the orthographic
        // matrix and 45 with the perspective one. The node's answer for geometry behind the eye
        // depends on which of the two it is.
        camera.setAngleOfView(c.ortho ? 0.0 : 45.0);
        node->setCameraInfo(camera);
        const NBRect dod = node->GetDOD(nullptr, 0, NBRect{});
        // A null rectangle has no edges worth comparing, so this row ends here.
        if (c.null) {
            EXPECT_TRUE(NBRectIsNull(dod));
            continue;
        }
        // The sphere's facets lie inside its box: within a pixel of it.
        EXPECT_NEAR(dod.x0, c.want.x0, 1);
        EXPECT_NEAR(dod.y0, c.want.y0, 1);
        EXPECT_NEAR(dod.x1, c.want.x1, 1);
        EXPECT_NEAR(dod.y1, c.want.y1, 1);
    }
    // A scene is set but holds no solid, so there is no box to project and the domain is null
    // rather than some default rectangle.
    NBRef<VxNbSolidRendererNode> empty(new VxNbSolidRendererNode());
    empty->setScene(KWPtr<VxSceneObject>(KWMakePtr<VxGroup>()));
    EXPECT_TRUE(NBRectIsNull(empty->GetDOD(nullptr, 0, NBRect{}))) << "a partition without geometry";
    // The same node would give the sphere's rectangle for index 0. Any answer other than null for
    // index 1 would claim pixels that do not belong to it.
    EXPECT_TRUE(NBRectIsNull(sphereNode(sphereScene())->GetDOD(nullptr, 1, NBRect{}))) << "input 1";
}

TEST(VxNbSolidRendererNode, ANewNodeHasTheDefaultSettings)
{
    const NBRef<VxNbSolidRendererNode> node(new VxNbSolidRendererNode());
    EXPECT_EQ(node->scene().get(), nullptr);
    EXPECT_EQ(node->mode, 0);
    for (float c : node->clearColor) {
        EXPECT_EQ(c, 0.0f);
    }
    EXPECT_EQ(node->aaType, 0);
    EXPECT_EQ(node->multisampleCount, 0u);
    EXPECT_EQ(node->supersampling, 1.0f);
    EXPECT_EQ(node->filterKernel, 0);
    EXPECT_EQ(node->shadowSetting, 0);
    EXPECT_EQ(node->shadowMapSize, 512);
    EXPECT_FALSE(node->reflectionPass);
    EXPECT_EQ(node->workingGamut, 0);
    EXPECT_FALSE(node->dof.apply);
    EXPECT_EQ(node->materialFilters.count(), 0);
    EXPECT_EQ(node->imageInputCount(), 0);
    EXPECT_TRUE(node->textureInfos().empty());
    EXPECT_TRUE(node->inputMap().empty());
    EXPECT_TRUE(node->uniqueInputs().empty());
    // Sixteen zeros are spelled out because a default-made matrix is not zero. The test records
    // that a new node has no usable transforms: whoever makes one has to supply all five.
    const Matrix zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const Matrix* matrices[] = {&node->modelView, &node->inverseView, &node->projection, &node->objectToWorld,
                                &node->pixelTransform()};
    for (const Matrix* m : matrices) {
        EXPECT_TRUE(*m == zero);
    }
    EXPECT_EQ(node->eyePosition, KWVector4<double>());
}

TEST(VxNbSolidRendererNode, ThePixelTransformIsScaledByItsLastRowAndKeepsDepth)
{
    // d = |(0, 0, 3, 4)| = 5; then the third row and column become the
    // identity's.
    const Matrix m(2, 0, 5, 4, //
                   0, 2, 6, 8, //
                   7, 7, 7, 7, //
                   0, 0, 3, 4);
    // The length of the last row is taken before the third column is reset, so the 3 in it counts:
    // 2 / 5 = 0.4, 4 / 5 = 0.8 and 8 / 5 = 1.6. Resetting first would leave a length of 4 and give
    // 0.5 instead of 0.4. The 7s in the third row have no influence.
    VxNbSolidRendererNode node;
    node.setPixelTransform(m);
    const Matrix want(0.4, 0, 0, 0.8, //
                      0, 0.4, 0, 1.6, //
                      0, 0, 1, 0, //
                      0, 0, 0, 0.8);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_DOUBLE_EQ(node.pixelTransform()(r, c), want(r, c)) << r << ", " << c;
        }
    }
}

TEST(VxNbSolidRendererNode, TilePaddingIsTheLargestBlurOfTheBoxCappedAt150)
{
    // The sphere of radius 40 500 in front of the eye: its box's corners lie
    // 460 and 540 deep.
    struct Case {
        // The expected paddings are whole pixels: the blur of 19.74 is rounded up to 20, since a
        // smaller padding would cut it off. In the last row 3 × the aperture of 100 would be 300,
        // and the cap brings it down to 150.
        const char* what;
        bool apply;
        float aperture, focus;
        std::uint32_t want;
    } cases[] = {
        {"no depth of field", false, 2, 500, 0},
        {"in focus: 3 × the aperture", true, 2, 500, 6},
        // Focus far behind: (5000 − 460) · 2 / 460 = 19.74 at the nearest corners.
        {"out of focus: the nearest corners' blur", true, 2, 5000, 20},
        {"capped", true, 100, 500, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NBRef<VxNbSolidRendererNode> node = sphereNode(sphereScene());
        node->dof.apply = c.apply;
        node->dof.aperture = c.aperture;
        // Near and far are equal, so a single distance is sharp. In the third row the far corners,
        // at 540, blur by (5000 − 540) · 2 / 540 = 16.5, less than the near ones, so it is the
        // near corners that decide.
        node->dof.focalDistanceNear = node->dof.focalDistanceFar = c.focus;
        EXPECT_EQ(node->getTilePadding(), c.want);
    }
    // Depth of field is on with an aperture of 2, which in focus would mean 6 pixels. Without a
    // scene there is no box to measure, and the padding is 0.
    NBRef<VxNbSolidRendererNode> none(new VxNbSolidRendererNode());
    none->dof.apply = true;
    none->dof.aperture = 2;
    EXPECT_EQ(none->getTilePadding(), 0u) << "no scene";
}

TEST(VxNbSolidRendererNode, DomainOfABoxAroundTheEyeAndOfALightsView)
{
    Matrix perspective;
    perspective(0, 0) = perspective(1, 1) = 100.0;
    perspective(2, 2) = -1.0;
    perspective(2, 3) = -2.0;
    perspective(3, 2) = -1.0;
    perspective(3, 3) = 0.0;
    Matrix shifted; // pixels shifted by (30, 20)
    shifted.rightTranslate(30, 20, 0);
    Matrix flipped; // a pixel transform whose w comes out negative
    // Without a perspective in the projection w is 1 ahead of this matrix, and −1 in the last
    // entry turns it to −1. No finite rectangle can be trusted for such a corner, so the domain
    // has to be infinite.
    flipped(3, 3) = -1.0;
    const int lo = static_cast<int>(std::floor(48 - 40 * kScale)), hi = static_cast<int>(std::ceil(48 + 40 * kScale));
    const NBRect r0{lo, lo, hi, hi};
    enum Expect { kRect, kInfinite };
    struct Case {
        const char* what;
        double z;
        bool ortho;
        std::int32_t mode;
        Matrix pixel;
        // Doubles as the switch: 0 leaves depth of field off. The last row's aperture of 2 in
        // focus gives a padding of 3 · 2 = 6, so the rectangle 9 … 87 grows to 3 … 93.
        float aperture; // > 0: depth of field in focus at 500
        Expect expect;
        NBRect want;
        // Rows that leave this out get one pixel. The row with the box clipped just in front of
        // the eye allows 5, because there one unit in the scene measures 100 pixels.
        double tolerance = 1; // the sphere's facets lie inside its box
    } cases[] = {
        {"around the eye, orthographic: the box's rectangle", 0, true, 0, Matrix(), 0, kRect, r0},
        // Clipped to z ≤ −1: x and y 100 · 40 / 1 at the nearest.
        {"around the eye, perspective: the box 1 in front", 0, false, 0, Matrix(), 0, kRect,
         NBRect{-4000, -4000, 4000, 4000}, 5},
        {"a light's view, orthographic: the box's rectangle", 0, true, 1, Matrix(), 0, kRect, r0},
        {"a light's view, perspective: twice the pixel offset", 0, false, 1, shifted, 0, kRect,
         NBRect{-60, -40, 60, 40}},
        {"behind the eye, orthographic: the box's rectangle", 500, true, 0, Matrix(), 0, kRect, r0},
        {"a corner at negative w: infinite", -500, true, 0, flipped, 0, kInfinite, NBRect{}},
        {"grown by the tile padding", -500, true, 0, Matrix(), 2, kRect, NBRect{lo - 6, lo - 6, hi + 6, hi + 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NBRef<VxNbSolidRendererNode> node = sphereNode(sphereScene());
        Matrix view;
        view(2, 3) = c.z;
        node->modelView = view;
        node->projection = c.ortho ? orthoProjection() : perspective;
        // Mode 1 stands for a light's view in the table. It changes the perspective answer:
        // instead of the box, the domain is built from the pixel transform's offset alone, (30,
        // 20) giving −60 … 60 by −40 … 40.
        node->mode = c.mode;
        node->setPixelTransform(c.pixel);
        if (c.aperture > 0) {
            node->dof.apply = true;
            node->dof.aperture = c.aperture;
            node->dof.focalDistanceNear = node->dof.focalDistanceFar = 500;
        }
        VxSimpleCamera camera;
        camera.setAngleOfView(c.ortho ? 0.0 : 45.0);
        node->setCameraInfo(camera);
        const NBRect dod = node->GetDOD(nullptr, 0, NBRect{});
        // An infinite rectangle is checked by its own predicate, and its edges are not compared
        // with the empty `want` of that row.
        if (c.expect == kInfinite) {
            EXPECT_TRUE(NBRectIsInfinite(dod));
            continue;
        }
        // From here on the edges are compared one by one, which means something just for a finite
        // rectangle with content. A failure therefore ends the test instead of adding four
        // confusing messages.
        ASSERT_FALSE(NBRectIsInfinite(dod));
        ASSERT_FALSE(NBRectIsNull(dod));
        EXPECT_NEAR(dod.x0, c.want.x0, c.tolerance);
        EXPECT_NEAR(dod.y0, c.want.y0, c.tolerance);
        EXPECT_NEAR(dod.x1, c.want.x1, c.tolerance);
        EXPECT_NEAR(dod.y1, c.want.y1, c.tolerance);
    }
}

// Calls the tile path directly. It needs neither a scene nor a GL context and does not draw the
// geometry; it fills the tile with the node's clear colour.
TEST(VxNbSolidRendererNode, ATileIsFilledWithTheClearColour)
{
    VxNbSolidRendererNode node;
    node.clearColor[0] = 0.25f;
    node.clearColor[1] = 0.5f;
    node.clearColor[2] = 0.75f;
    node.clearColor[3] = 1.0f;
    const NBRect rect{2, 3, 6, 5};
    // The buffer starts out at 9, a value that none of the clear colour's channels has, so a pixel
    // that was skipped shows up. The rectangle from (2, 3) to (6, 5) is 4 × 2 pixels; it does not
    // start at 0, which would expose writing at absolute coordinates.
    std::vector<NBVec4f> out(static_cast<std::size_t>(rect.Width() * rect.Height()), NBVec4f{9, 9, 9, 9});
    NBTile tile;
    tile.rect = rect;
    tile.output = out.data();
    // Counted in pixels, not bytes: 4 for this tile, whose rows follow each other without a gap.
    tile.outputStride = rect.Width();
    ASSERT_EQ(node.RenderTile(&tile), 0);
    for (const NBVec4f& p : out) {
        EXPECT_EQ(p.x, 0.25f);
        EXPECT_EQ(p.y, 0.5f);
        EXPECT_EQ(p.z, 0.75f);
        EXPECT_EQ(p.w, 1.0f);
    }
}

TEST(VxNbSolidRendererNode, LightLinksListEachShadowLightUnderTheLastGroupThatKeepsItsLights)
{
    const auto light = [](std::int32_t type, bool casts) {
        VxLight l;
        l.type = type;
        l.castsShadows = casts;
        return KWMakePtr<VxLight>(l);
    };
    // A group that keeps its lights to itself has letsLightsOut at 0, and the identifier is what
    // the light links later name it by.
    const auto keeping = [](std::int32_t id) {
        KWPtr<VxGroup> g(new VxGroup());
        g->letsLightsOut = 0;
        g->groupIdentifier = id;
        return g;
    };
    // root → [outside spot, G5 → [spot A, ambient, G7 → [point B], directional D,
    // point without shadows], plain group → [spot C]]
    KWPtr<VxGroup> root(new VxGroup());
    // The ambient light is marked as casting although it has no place to cast from, and `quiet` is
    // of a casting kind but switched off. Together they show that both the kind and the flag are
    // looked at.
    KWPtr<VxLight> outside = light(VxLight::kSpot, true), a = light(VxLight::kSpot, true),
                   ambient = light(VxLight::kAmbient, true), b = light(VxLight::kPoint, true),
                   d = light(VxLight::kDirectional, true), quiet = light(VxLight::kPoint, false),
                   c = light(VxLight::kSpot, true);
    KWPtr<VxGroup> g5 = keeping(5), g7 = keeping(7);
    KWPtr<VxGroup> plain(new VxGroup());
    root->addChild(KWPtr<VxSceneObject>(outside));
    g5->addChild(KWPtr<VxSceneObject>(a));
    g5->addChild(KWPtr<VxSceneObject>(ambient));
    g7->addChild(KWPtr<VxSceneObject>(b));
    g5->addChild(KWPtr<VxSceneObject>(g7));
    // Added after g7 on purpose. Directly under group 5, this light would seem to belong to that
    // group's entry, but the walk has come through group 7 by then.
    g5->addChild(KWPtr<VxSceneObject>(d));
    g5->addChild(KWPtr<VxSceneObject>(quiet));
    root->addChild(KWPtr<VxSceneObject>(g5));
    plain->addChild(KWPtr<VxSceneObject>(c));
    root->addChild(KWPtr<VxSceneObject>(plain));

    const std::vector<VxNbSolidRendererNode::LightLink> links =
        VxNbSolidRendererNode::buildLightLinking(root.get(), false);
    // Two entries for seven lights. `outside` and `c` have no group around them that keeps its
    // lights, `ambient` is of a kind that casts nothing, and `quiet` does not cast.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].group, 5);
    EXPECT_EQ(links[0].lights, (std::vector<const VxLight*>{a.get()}));
    // D follows G7 in the walk: it joins the entry made last, G7's.
    EXPECT_EQ(links[1].group, 7);
    EXPECT_EQ(links[1].lights, (std::vector<const VxLight*>{b.get(), d.get()}));
}

// The tests that draw need the fixture, which sets up a GL context. They also need a suite name of
// their own, because googletest does not let TEST and TEST_F share one suite.
class VxNbSolidRendererNodeGL : public plexa::test::GLContextTest {};

TEST_F(VxNbSolidRendererNodeGL, ALitSphereMatchesItsDiffuseShadingAndItsGoldenImage)
{
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    NBRef<VxNbSolidRendererNode> node = sphereNode(sphereScene());
    const std::vector<float> pixels = renderNode(*renderer, node);
    // The node draws its own pages: none goes through the tile path.
    const NBGLRenderer::Stats stats = renderer->GetLastStats();
    EXPECT_GE(stats.selfDrawnPages, 1);
    EXPECT_EQ(stats.tilePathPages, 0);
    EXPECT_EQ(node->lastPageStatistics().drawn, 1);
    plexa::test::expectGoldenImage(toBitmap(pixels, kSize, kSize),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/solid-sphere-lit.png"),
                                   "solid-sphere-lit");

    int inside = 0, outside = 0;
    double worst = 0;
    for (int j = 0; j < kSize; ++j) {
        for (int i = 0; i < kSize; ++i) {
            const float* p = &pixels[static_cast<std::size_t>((j * kSize + i) * 4)];
            std::array<double, 3> want{};
            const double x = (i + 0.5 - kSize / 2.0) / kScale, y = (j + 0.5 - kSize / 2.0) / kScale;
            const double r = std::sqrt(x * x + y * y);
            // Farther out than 1.5 pixels beyond the rim, 41.56 eye units from the centre, alpha
            // has to be exactly 0. The ring between there and 0.95 of the radius is not checked,
            // since the facets' straight edges and the steep shading make single pixels there
            // unreliable.
            if (r > kRadius + 1.5 / kScale) {
                EXPECT_EQ(p[3], 0.0f) << i << ", " << j;
                ++outside;
                continue;
            }
            if (r > 0.95 * kRadius || !expectedAt(i, j, want))
                continue;
            EXPECT_NEAR(p[3], 1.0, 1e-3) << i << ", " << j;
            // Gathers the largest error over all the pixels and channels instead of testing them
            // one by one, so a wrong shading gives one message rather than thousands.
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(p[c] - want[static_cast<std::size_t>(c)]));
            ++inside;
        }
    }
    // Guards against loops that check nothing. The disc of radius 38 holds about π · 38² · 0.96² =
    // 4180 pixels, and some 4200 lie outside the larger circle, so both limits are met with room
    // to spare.
    EXPECT_GT(inside, 4000);
    EXPECT_GT(outside, 3000);
    // The sphere's facets interpolate their normals: within 2 %.
    EXPECT_LT(worst, 0.02);
}

TEST_F(VxNbSolidRendererNodeGL, TiledAndUntiledRendersAgreeAndMultisamplingSoftensOnlyTheEdge)
{
    // 1500 × 700 with a tile edge of 1024 is 2 × 1 tiles.
    ASSERT_EQ(VxSolidRenderer::tileSize(), 1024);
    std::uint32_t columns = 0, rows = 0;
    // Rounds up on each axis: 1500 / 1024 makes 2 columns and 700 / 1024 makes 1 row.
    VxSolidRenderer::tileCounts(1500, 700, 1024, 1024, columns, rows);
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(rows, 1u);

    Rasterine::GL gl;
    struct Case {
        const char* what;
        bool tiled;
        std::uint32_t samples;
    };
    const Case cases[] = {{"tiled", true, 0}, {"untiled", false, 0}, {"multisampled", true, 4}};
    std::vector<std::vector<float>> results;
    const int width = 1500, height = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SolidRendererTarget output(gl, width, height);
        VxSolidRenderer renderer;
        renderer.setShouldTile(c.tiled);
        output.attach(renderer);
        renderer.setRenderingParameter(kSolidRendererSampleCount, &c.samples);
        // The sphere of radius 40 eye units drawn 7 pixels a unit across
        // the seam between the two tiles of 750 (x 750).
        Matrix view;
        view(2, 3) = -500.0;
        renderer.setModelViewMatrix(view);
        Matrix toPixels = orthoProjection();
        // Changes x and y alone; the depth row stays as orthoProjection set it. At 7 pixels a unit
        // the sphere's radius is 280 pixels, so it runs from x = 744 to 1304 around 1024 and its
        // left rim crosses the seam at 750.
        toPixels(0, 0) = toPixels(1, 1) = 7.0;
        toPixels(0, 3) = 1024.0;
        toPixels(1, 3) = 350.0;
        Matrix ortho;
        // From the 1500 × 700 pixels to clip space. Width and height get factors of their own,
        // since the picture is not square: x = 1500 and y = 700 both go to 1.
        ortho(0, 0) = 2.0 / width;
        ortho(0, 3) = -1.0;
        ortho(1, 1) = 2.0 / height;
        ortho(1, 3) = -1.0;
        renderer.setProjectionMatrix(ortho * toPixels);
        const KWPtr<VxGroup> scene = sphereScene();
        // Needed for the untiled case, in which the renderer draws into whatever framebuffer is
        // bound. The tiled cases reach the same picture through the output set by attach().
        output.bind();
        renderWithPageUniforms(gl, renderer, scene.get(), width, height);
        Rasterine::Framebuffer::unbind(gl);
        EXPECT_EQ(renderer.statistics().tiles, c.tiled ? 2 : 1);
        EXPECT_EQ(renderer.statistics().multisampled, c.samples > 1);
        results.push_back(output.pixels());
        EXPECT_EQ(gl.getError(), 0u);
    }
    // Tiles meet without a seam: the tiled picture is the untiled one.
    double worst = 0;
    // Compares each channel of the first two cases. A tiny difference is allowed because the two
    // renders go through different viewports and projections and need not agree to the last bit.
    for (std::size_t k = 0; k < results[0].size(); ++k)
        worst = std::max(worst, double(std::fabs(results[0][k] - results[1][k])));
    EXPECT_LT(worst, 1e-3);
    // Multisampling adds partly covered pixels at the outline and leaves
    // the inside as it is.
    auto partial = [&](const std::vector<float>& p) {
        // Starts at 3 and steps by 4 to visit the alpha values, and counts those that are neither
        // nearly empty nor nearly full. Such values arise just where a pixel is partly covered, so
        // without anti-aliasing the count is 0.
        int n = 0;
        for (std::size_t k = 3; k < p.size(); k += 4)
            n += p[k] > 0.05f && p[k] < 0.95f ? 1 : 0;
        return n;
    };
    EXPECT_EQ(partial(results[0]), 0);
    EXPECT_GT(partial(results[2]), 200);
    // The first channel of pixel (1024, 350), where the sphere's centre lies: (350 · 1500 + 1024)
    // · 4 = 2 104 096.
    const std::size_t centre = (static_cast<std::size_t>(350) * width + 1024) * 4;
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(results[2][centre + c], results[0][centre + c], 2e-3);
}

TEST_F(VxNbSolidRendererNodeGL, DepthOfFieldBlursEachTileOnlyOutOfFocus)
{
    // The sphere spans eye distances 460 … 540; the depth of field reads
    // them through the render's own projection.
    Rasterine::GL gl;
    struct Case {
        const char* what;
        bool apply;
        float nearFocus, farFocus;
        std::uint32_t samples;
        float supersampling; // 0: no supersampling
    };
    const Case cases[] = {{"no depth of field", false, 0, 0, 0, 0},
                          {"sphere in focus", true, 450, 550, 0, 0},
                          {"sphere behind the focus range", true, 100, 200, 0, 0},
                          {"behind the focus range, multisampled", true, 100, 200, 4, 0},
                          {"behind the focus range, supersampled 3 times", true, 100, 200, 0, 3},
                          {"supersampled, in focus", true, 450, 550, 0, 3},
                          {"supersampled without depth of field", false, 0, 0, 0, 3}};
    std::vector<std::vector<float>> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SolidRendererTarget output(gl, kSize, kSize);
        std::unique_ptr<VxSolidRenderer> own;
        // Supersampling is a different renderer class, not a setting of the plain one. The
        // base-class pointer lets the rest of the loop treat both alike.
        if (c.supersampling > 0) {
            own = std::make_unique<VxSSAASolidRenderer>();
            own->setRenderingParameter(kSolidRendererSupersampling, &c.supersampling);
        } else {
            own = std::make_unique<VxSolidRenderer>();
        }
        VxSolidRenderer& renderer = *own;
        output.attach(renderer);
        renderer.setRenderingParameter(kSolidRendererSampleCount, &c.samples);
        renderer.setModelViewMatrix(sphereEyeView());
        renderer.setProjectionMatrix(spherePictureProjection());
        renderer.dof.apply = c.apply;
        // Depth of field has a projection of its own, which has to equal the one the scene is
        // drawn with: it turns the stored depths back into eye distances, and another matrix would
        // misplace the sphere against the focus range.
        renderer.dof.projection = spherePictureProjection();
        renderer.dof.aperture = 8;
        renderer.dof.focalDistanceNear = c.nearFocus;
        renderer.dof.focalDistanceFar = c.farFocus;
        renderer.dof.farPlane = 1000;
        renderer.dof.filter = 0;
        renderer.dof.filterShape = 0;
        const KWPtr<VxGroup> scene = sphereScene();
        renderWithPageUniforms(gl, renderer, scene.get(), kSize, kSize);
        // One blur for each tile when depth of field is on and none when it is off. This tells a
        // blur that ran and changed nothing, as in the cases in focus, from one that was left out.
        EXPECT_EQ(renderer.statistics().depthBlurs, c.apply ? renderer.statistics().tiles : 0);
        results.push_back(output.pixels());
        EXPECT_EQ(gl.getError(), 0u);
    }
    auto partial = [](const std::vector<float>& p) {
        int n = 0;
        for (std::size_t k = 3; k < p.size(); k += 4)
            n += p[k] > 0.05f && p[k] < 0.95f ? 1 : 0;
        return n;
    };
    double worst = 0;
    // Result 1 is in focus: the range 450 … 550 takes in the whole sphere from 460 to 540, so the
    // blur's radius is 0 everywhere and the picture has to equal result 0, drawn without depth of
    // field.
    for (std::size_t k = 0; k < results[0].size(); ++k)
        worst = std::max(worst, double(std::fabs(results[0][k] - results[1][k])));
    EXPECT_LT(worst, 2e-3) << "in focus the blur changes nothing";
    EXPECT_EQ(partial(results[0]), 0);
    EXPECT_GT(partial(results[2]), 100) << "out of focus the outline softens";
    EXPECT_GT(partial(results[3]), 100);
    // Supersampled, the blur runs at the output's resolution on the nearest
    // depth of each pixel's footprint: it softens the outline as far as the
    // plain render's blur does, and in focus it changes nothing.
    EXPECT_NEAR(partial(results[4]), partial(results[2]), 0.2 * partial(results[2]));
    double worstSupersampled = 0;
    // Compares supersampled with supersampled, results 5 and 6. The outline is smooth in both, so
    // the difference that remains is what the blur itself added.
    for (std::size_t k = 0; k < results[5].size(); ++k)
        worstSupersampled = std::max(worstSupersampled, double(std::fabs(results[5][k] - results[6][k])));
    EXPECT_LT(worstSupersampled, 2e-3);
    // The background (window depth 1) keeps its clear colour.
    for (std::size_t i : {std::size_t(0), std::size_t(kSize - 1) * 4})
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(results[2][i + std::size_t(k)], results[0][i + std::size_t(k)]);
}

TEST_F(VxNbSolidRendererNodeGL, ASixSidedIrisBlursTheOutlineByItsCircleOfConfusion)
{
    // The sphere behind the focus range (100 … 200) through a six-sided
    // iris of aperture 8: its rim, 500 away, has a circle of confusion of
    // (500 − 200) · 8 / 500 = 4.8 pixels.
    Rasterine::GL gl;
    SolidRendererTarget output(gl, kSize, kSize);
    VxSolidRenderer renderer;
    output.attach(renderer);
    renderer.setModelViewMatrix(sphereEyeView());
    renderer.setProjectionMatrix(spherePictureProjection());
    renderer.dof.apply = true;
    renderer.dof.projection = spherePictureProjection();
    renderer.dof.aperture = 8;
    renderer.dof.focalDistanceNear = 100;
    renderer.dof.focalDistanceFar = 200;
    renderer.dof.farPlane = 1000;
    renderer.dof.filter = 1;
    renderer.dof.filterShape = 1;
    renderer.dof.filterSides = 6;
    // Wider than the 4.8 pixels of the circle of confusion, so the blur at a tile's edge still
    // finds the pixels it gathers from.
    renderer.tilePadding = 8;
    const KWPtr<VxGroup> scene = sphereScene();
    renderWithPageUniforms(gl, renderer, scene.get(), kSize, kSize);
    const std::vector<float> pixels = output.pixels();
    EXPECT_EQ(gl.getError(), 0u);
    plexa::test::expectGoldenImage(toBitmap(pixels, kSize, kSize),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/solid-sphere-iris6.png"),
                                   "solid-sphere-iris6");

    const double rim = kRadius * kScale; // pixels from the centre
    // Computed by the renderer's own depth of field settings and checked against the value worked
    // out above, so the limits below move with the code's idea of the radius.
    const double spread = renderer.dof.getCircleOfConfusionRadius(500.0);
    EXPECT_NEAR(spread, 4.8, 1e-5);
    // Reads the alpha of one pixel at a distance to the right of the centre or above it. For a rim
    // at 38.4 and a spread of 4.8 the pixels visited are 75 (well inside), 81 (one spread inside),
    // 85 (just inside the rim) and 87 (just outside).
    auto alphaAt = [&](double distance, int direction) {
        // Along the centre row (direction 0) or the centre column (1).
        const int k = static_cast<int>(std::floor(kSize / 2.0 + distance));
        const int x = direction == 0 ? k : kSize / 2, y = direction == 0 ? kSize / 2 : k;
        return pixels[static_cast<std::size_t>((y * kSize + x) * 4 + 3)];
    };
    // The sphere's pixels gather over the iris while the far background
    // keeps radius 0 and its clear colour: the outline softens inwards over
    // about twice the radius and stays cut at the rim.
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        EXPECT_GT(alphaAt(rim - 2 * spread - 1.0, direction), 0.9f) << "inside the spread: covered";
        // One spread inside the rim the iris is partly filled, so alpha has to be neither close to
        // 0 nor close to 1. The wide limits leave the exact profile to the golden image.
        const float half = alphaAt(rim - spread, direction);
        EXPECT_GT(half, 0.3f);
        EXPECT_LT(half, 0.95f);
        EXPECT_LT(alphaAt(rim - 1.0, direction), 0.75f);
        // (The finished tile is placed linearly filtered, texel for pixel:
        // a neighbour's weight is float rounding, far below 1/255.)
        EXPECT_NEAR(alphaAt(rim + 1.5, direction), 0.0f, 1e-5) << "the background is left alone";
    }
}

/// A renderer that lights every scene in passes.
class PassesRenderer : public VxSolidRenderer {
public:
    // Overrides the decision alone and leaves the drawing as it is, so the same small scene can be
    // lit both ways and the two pictures compared.
    bool needsMultipass(VxSceneObject*, bool) override { return true; }
};

TEST_F(VxNbSolidRendererNodeGL, LightingInPassesAddsUpToTheSinglePassPicture)
{
    Rasterine::GL gl;
    std::vector<std::vector<float>> results;
    // The metric's history belongs to the class, not to a renderer, so earlier tests may have
    // filled it. The test therefore counts from what is there now.
    const std::size_t before = VxSolidRenderer::metricSamples("multipass").size();
    for (bool inPasses : {false, true}) {
        SCOPED_TRACE(inPasses);
        SolidRendererTarget output(gl, kSize, kSize);
        PassesRenderer passes;
        VxSolidRenderer single;
        VxSolidRenderer& renderer = inPasses ? static_cast<VxSolidRenderer&>(passes) : single;
        output.attach(renderer);
        renderer.setModelViewMatrix(sphereEyeView());
        renderer.setProjectionMatrix(spherePictureProjection());
        const KWPtr<VxGroup> scene = sphereScene();
        renderWithPageUniforms(gl, renderer, scene.get(), kSize, kSize);
        // The scene's two lights cast no shadow: one light group, 3 passes.
        EXPECT_EQ(renderer.statistics().passes, inPasses ? 3 : 1);
        // Lighting in passes switches lights off and on between passes. The flag belongs to the
        // scene, so a light left off would be missing from the next render.
        for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(scene.get()); it; ++it)
            EXPECT_TRUE(it->enabled) << "every light is back on";
        results.push_back(output.pixels());
        EXPECT_EQ(gl.getError(), 0u);
    }
    double worst = 0;
    for (std::size_t k = 0; k < results[0].size(); ++k)
        worst = std::max(worst, double(std::fabs(results[0][k] - results[1][k])));
    // The sum of several passes is rounded more often than a single pass. 4e-3 is about one step
    // of an 8-bit channel, 1/255 = 0.0039.
    EXPECT_LT(worst, 4e-3);
    const std::vector<double> samples = VxSolidRenderer::metricSamples("multipass");
    // Two renders add two samples. The history has a fixed length, so once it is full the size
    // stays the same and the oldest samples drop out, hence the minimum. The last two entries are
    // then 0 and 1, in the order of the loop.
    ASSERT_EQ(samples.size(), std::min<std::size_t>(before + 2, KWMetric::kHistory));
    EXPECT_EQ(samples[samples.size() - 2], 0.0);
    EXPECT_EQ(samples.back(), 1.0);
}

TEST_F(VxNbSolidRendererNodeGL, SupersamplingSmoothsTheOutlineAndKeepsTheInside)
{
    Rasterine::GL gl;
    struct Case {
        const char* what;
        float factor;
        std::uint32_t filter;
    };
    const Case cases[] = {{"plain", 0, 0},
                          {"factor 2, box", 2, 0},
                          {"factor 6, Lanczos (the fixed program)", 6, 2},
                          {"factor 5.5, Lanczos", 5.5f, 2},
                          {"factor 3, Gaussian", 3, 1}};
    std::vector<std::vector<float>> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SolidRendererTarget output(gl, kSize, kSize);
        VxSolidRenderer plain;
        VxSSAASolidRenderer supersampled;
        VxSolidRenderer& renderer = c.factor > 0 ? static_cast<VxSolidRenderer&>(supersampled) : plain;
        // The plain renderer is given neither parameter; its Case row carries zeros that have no
        // meaning for it.
        if (c.factor > 0) {
            renderer.setRenderingParameter(kSolidRendererSupersampling, &c.factor);
            renderer.setRenderingParameter(kSolidRendererFilterKernel, &c.filter);
        }
        output.attach(renderer);
        renderer.setModelViewMatrix(sphereEyeView());
        renderer.setProjectionMatrix(spherePictureProjection());
        const KWPtr<VxGroup> scene = sphereScene();
        renderWithPageUniforms(gl, renderer, scene.get(), kSize, kSize);
        EXPECT_EQ(renderer.statistics().tiles, 1);
        EXPECT_FALSE(renderer.statistics().multisampled);
        results.push_back(output.pixels());
        EXPECT_EQ(gl.getError(), 0u);
    }
    auto partial = [](const std::vector<float>& p) {
        int n = 0;
        for (std::size_t k = 3; k < p.size(); k += 4)
            n += p[k] > 0.05f && p[k] < 0.95f ? 1 : 0;
        return n;
    };
    EXPECT_EQ(partial(results[0]), 0);
    // Pixel (48, 48): (48 · 96 + 48) · 4 = 18624. The shading varies slowly there, so averaging
    // many samples gives nearly the value of the single sample in result 0. A kernel whose weights
    // did not add up to 1 would show here as a change of brightness.
    const std::size_t centre = (static_cast<std::size_t>(kSize / 2) * kSize + kSize / 2) * 4;
    for (std::size_t r = 1; r < results.size(); ++r) {
        SCOPED_TRACE(cases[r].what);
        EXPECT_GT(partial(results[r]), 100) << "the outline is anti-aliased";
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(results[r][centre + std::size_t(c)], results[0][centre + std::size_t(c)], 3e-3);
        // The corner stays the clear colour.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(results[r][std::size_t(c)], results[0][std::size_t(c)], 1e-6);
    }
}

// The same effect as in the test above, but chosen through the node: type 4 has to make the node
// use the supersampling renderer and hand on the factor and the kernel.
TEST_F(VxNbSolidRendererNodeGL, AntiAliasingTypeFourSupersamplesThePage)
{
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    const std::vector<float> plain = renderNode(*renderer, sphereNode(sphereScene()));
    NBRef<VxNbSolidRendererNode> node = sphereNode(sphereScene());
    node->aaType = 4;
    node->supersampling = 6;
    node->filterKernel = 2;
    const std::vector<float> smooth = renderNode(*renderer, node);
    int partial = 0;
    for (std::size_t k = 3; k < smooth.size(); k += 4)
        partial += smooth[k] > 0.05f && smooth[k] < 0.95f ? 1 : 0;
    // Partly covered pixels on the outline show that supersampling ran. Together with the unset
    // multisampled mark below, this rules out that the smoothing came from multisampling.
    EXPECT_GT(partial, 100);
    EXPECT_FALSE(node->lastPageStatistics().multisampled);
    const std::size_t centre = (static_cast<std::size_t>(kSize / 2) * kSize + kSize / 2) * 4;
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(smooth[centre + std::size_t(c)], plain[centre + std::size_t(c)], 3e-3);
}

TEST_F(VxNbSolidRendererNodeGL, LightsOfNoKindLightNothing)
{
    // Type 100 (a light never given a kind) and values outside 0…3 from a
    // file are left out of the light set: the picture is the two-light one.
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    const std::vector<float> plain = renderNode(*renderer, sphereNode(sphereScene()));
    // The odd light has an intensity of 5, far brighter than the others. Were it taken for any
    // real kind, the picture would change visibly, so a difference below 1e-6 means that it was
    // left out.
    for (std::int32_t type : {std::int32_t(VxLight::kUnset), std::int32_t(4), std::int32_t(-1)}) {
        SCOPED_TRACE(type);
        const std::vector<float> withOdd = renderNode(*renderer, sphereNode(sphereScene({makeLight(type, 5.0)})));
        double worst = 0;
        for (std::size_t k = 0; k < plain.size(); ++k)
            worst = std::max(worst, double(std::fabs(plain[k] - withOdd[k])));
        EXPECT_LT(worst, 1e-6);
    }
    const VxSceneDrawer drawer;
    struct Case {
        std::int32_t type;
        bool lights;
    };
    // Asks the drawer about each type directly: the four kinds 0 … 3 are set up, while 100 and the
    // values just outside the range at either end, 4 and −1, are refused.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}, Case{100, false},
                          Case{4, false}, Case{-1, false}}) {
        VxLight light = makeLight(c.type, 1.0);
        light.setSolidSceneID(0);
        EXPECT_EQ(drawer.setupLight(light), c.lights) << c.type;
    }
}

TEST_F(VxNbSolidRendererNodeGL, PaintersModeLeavesOutASolidWithoutAMaterialAndDrawsTheRest)
{
    // A sphere before any material has none to draw it with: list drawing
    // never files it, painter's drawing leaves it out instead of failing
    // the tile; the sphere after the material is drawn either way.
    Rasterine::GL gl;
    KWPtr<VxGroup> scene = sphereScene();
    KWPtr<VxGroup> early(new VxGroup());
    Matrix m;
    m.rightScale(10, 10, 10);
    early->setTransform(m);
    early->addChild(KWPtr<VxSceneObject>(VxPolyMesh::sphere(8, 16, 1.0f)));
    // Index 2 is the place of the material, behind the two lights, so the small sphere comes
    // before it in the walk and no material is in force when it is met.
    scene->insertChild(2, KWPtr<VxSceneObject>(early));
    // Lights and page uniforms are prepared once for both cases, as both renders use the same
    // scene in the same context.
    VxNbSolidRendererNode::prepareAllLights(scene.get());
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), Matrix());
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    struct Case {
        const char* what;
        bool painters;
        int skipped;
    };
    for (const Case& c : {Case{"lists", false, 0}, Case{"painter's", true, 1}}) {
        SCOPED_TRACE(c.what);
        SolidRendererTarget output(gl, kSize, kSize);
        VxSolidRenderer renderer;
        output.attach(renderer);
        renderer.painters.enabled = c.painters;
        renderer.setModelViewMatrix(sphereEyeView());
        renderer.setProjectionMatrix(spherePictureProjection());
        EXPECT_NO_THROW(renderer.renderScene(gl, scene.get(), nullptr, kSize, kSize));
        // The counts are what tells the two cases apart. The small sphere has radius 10 around the
        // same centre and would lie hidden inside the large one, so the picture could not show
        // whether it was drawn.
        EXPECT_EQ(renderer.statistics().drawn, 1);
        EXPECT_EQ(renderer.statistics().skipped, c.skipped);
        // The drawn sphere's centre faces the eye: colour × (ambient + N·L).
        float centre[4] = {0, 0, 0, 0};
        output.read(kSize / 2, kSize / 2, 1, 1, centre);
        std::array<double, 3> want{};
        ASSERT_TRUE(expectedAt(kSize / 2, kSize / 2, want));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(centre[k], want[static_cast<std::size_t>(k)], 0.02) << k;
        EXPECT_EQ(gl.getError(), 0u);
    }
}

/// A solid that only notes when it is drawn.
class RecordingSolid : public VxSolid {
public:
    // Holds a reference to the caller's vector, which has to outlive the solid. In the test the
    // vector is declared before the scene and is therefore destroyed after it.
    RecordingSolid(std::vector<int>& order, int tag) : _order(order), _tag(tag) {}
    void localBoundingBox(KWBox<double>& box) const override { box = KWBox<double>(-1, 1, -1, 1, -1, 1); }
    VxRayHit cast(const KWRay3<double>&, VxSceneInstance*) override { return VxRayHit(); }
    void draw(VxContext&) override { _order.push_back(_tag); }

private:
    std::vector<int>& _order;
    int _tag;
};

TEST_F(VxNbSolidRendererNodeGL, ListDrawingFollowsTheWalkWhereverTheMaterialsLie)
{
    // Materials of one program, made in the reverse of the order the scene
    // lists them (so that they lie in memory against the walk): the solids
    // are drawn as the scene lists them, every time.
    Rasterine::GL gl;
    std::vector<KWPtr<VxLayeredMaterial>> made;
    for (int i = 0; i < 8; ++i) {
        // The materials are alike in their layers and carry no values that tell them apart, so
        // nothing but their position in the walk and in memory could put them in an order.
        KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
        material->addUniformValue(VxMaterial::globalAlpha(), 1.0);
        KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
        material->appendLayer(diffuse);
        made.push_back(material);
    }
    std::vector<int> order;
    KWPtr<VxGroup> scene(new VxGroup());
    VxLight ambient = makeLight(VxLight::kAmbient, 1.0);
    scene->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    // A mixed order, neither rising nor falling, so that sorting by creation or by address in
    // either direction gives something else. The tag of each solid is the index of the material in
    // front of it.
    const std::vector<int> listed{5, 2, 7, 0, 3, 6, 1, 4};
    for (int k : listed) {
        scene->addChild(KWPtr<VxSceneObject>(made[static_cast<std::size_t>(k)]));
        scene->addChild(KWPtr<VxSceneObject>(KWMakePtr<RecordingSolid>(order, k)));
    }
    VxNbSolidRendererNode::prepareAllLights(scene.get());
    // The second run draws the same scene with a new renderer. An order that came about by chance
    // or depended on state left by the first run could differ.
    for (int run = 0; run < 2; ++run) {
        order.clear();
        SolidRendererTarget output(gl, 8, 8);
        VxSolidRenderer renderer;
        output.attach(renderer);
        // Without layers to peel, the scene is drawn once and each solid notes itself once. The
        // comparison with the eight listed tags needs that.
        renderer.setMaxTransparencyLayers(0);
        renderer.renderScene(gl, scene.get(), nullptr, 8, 8);
        EXPECT_EQ(order, listed) << "run " << run;
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxNbSolidRendererNodeGL, ADrawingThatThrowsMidTileFailsThePageAndRestoresEverything)
{
    CountingDelegate delegate;
    // Registers the delegate for the whole process. It lives on this test's stack, so the last
    // line of the test takes it out again before it is destroyed.
    VxSetCachingDelegate(&delegate);
    Rasterine::GL gl;
    // The caller's framebuffer and matrix stacks.
    Rasterine::Framebuffer callers(gl);
    auto callersTexture =
        Rasterine::TextureHandle::create(gl, Rasterine::TextureDescription(GLe::kTexture2D, 8, 8, GLe::kRGBA32F));
    callers.attachTexture(gl, GLe::kColorAttachment0, callersTexture);
    // A framebuffer other than 0 is bound on purpose. Code that simply unbinds at the end would
    // leave 0, which the comparison below would catch.
    callers.bind(gl);
    int depthBefore[2] = {0, 0};
    gl.getIntegerv(GLe::kModelviewStackDepth, &depthBefore[0]);
    gl.getIntegerv(GLe::kProjectionStackDepth, &depthBefore[1]);

    NBRef<VxNbSolidRendererNode> node = sphereNode(sphereScene({}, KWPtr<VxSceneObject>(KWMakePtr<ThrowingSolid>())));
    SolidNodeTexturePage target(gl, node.get());
    // Called directly, without a renderer in between, so the exception itself has to reach the
    // caller. The state is then examined before anything else touches GL.
    EXPECT_THROW(node->RenderPage(&target.page), KWException);

    int framebuffer = 0, depthAfter[2] = {0, 0};
    gl.getIntegerv(GLe::kFramebufferBinding, &framebuffer);
    gl.getIntegerv(GLe::kModelviewStackDepth, &depthAfter[0]);
    gl.getIntegerv(GLe::kProjectionStackDepth, &depthAfter[1]);
    EXPECT_EQ(static_cast<unsigned>(framebuffer), callers.name());
    EXPECT_EQ(depthAfter[0], depthBefore[0]);
    EXPECT_EQ(depthAfter[1], depthBefore[1]);
    // Exactly one switch each way: a missing call would leave the host's cache without limits, and
    // a second one would upset a host that counts them in pairs.
    EXPECT_EQ(delegate.disabled, 1);
    EXPECT_EQ(delegate.enabled, 1) << "the host cache's limits are back on";
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u);

    // Through the GL renderer the failing page fails the render.
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    NBRendererOutput output;
    output.node = NBRef<NBNode>(node);
    output.rect = NBRect{0, 0, kSize, kSize};
    output.format = kNBFormatRGBAFloat;
    output.location = kNBBufferMainMemory;
    output.bitmap = NBMakeRef<NBBitmap>(output.rect, kNBFormatRGBAFloat);
    // The renderer may report the failure through its status or let the exception pass. Both count
    // as a failed render, so the exception is turned into a status and a single check serves for
    // the two.
    int status = 0;
    try {
        status = renderer->RenderNode(output);
    } catch (const KWException&) {
        status = -1;
    }
    EXPECT_NE(status, 0);
    // Two failed renders later the calls still balance, whatever their number.
    EXPECT_EQ(delegate.disabled, delegate.enabled);
    VxSetCachingDelegate(nullptr);
}

} // namespace vxnbsolidrenderernode_test

namespace vxnbsolidrenderernode_shadow_test {

using vxnbsolidrenderernode_test::kSize;
using vxnbsolidrenderernode_test::Matrix;

const std::array<double, 3> kPlaneColor{0.9, 0.9, 0.8};
const std::array<double, 3> kCubeColor{0.3, 0.5, 0.9};
// In the shadow just the ambient share is left: 0.25 times the plane's colour, or (0.225, 0.225,
// 0.2). With the spot light's 0.7 the sum is at most 0.95, so lit parts are not clipped.
constexpr double kShadowAmbient = 0.25;
constexpr double kSpotIntensity = 0.7;
/// The spot light, up and to the right of the cube, aimed at the origin.
const KWVector3<double> kSpotAt{100, 0, 200};

KWPtr<VxLayeredMaterial> diffuseMaterial(const std::array<double, 3>& color)
{
    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    material->addUniformValue(VxMaterial::globalAlpha(), 1.0);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
    material->appendLayer(diffuse);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material.get(), diffuse);
    diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    material->addUniformValue(u.color, color[0], color[1], color[2], 1.0);
    material->addUniformValue(u.diffuseAlpha, 1.0);
    material->addUniformValue(u.diffuseIntensity, 1.0);
    // The flag that lets the material take shadows. The node changes it while it draws and has to
    // give it back, which a test further down checks.
    material->useShadows = true;
    return material;
}

/// A 20-unit cube standing 20 units above a 96-unit square plane at z = 0,
/// under an ambient light and a spot light casting the cube's shadow to
/// the left (towards −x) of the cube.
KWPtr<VxGroup> spotShadowScene(bool casts = true, std::int32_t type = VxLight::kSpot,
                               const KWVector3<double>& at = kSpotAt)
{
    // The walk order is ambient light, shadow light, plane material, plane, cube material and last
    // the cube's group. Other tests find the cube's group as the last child.
    KWPtr<VxGroup> root(new VxGroup());
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    ambient.intensity = kShadowAmbient;
    ambient.castsShadows = false;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    VxLight spot;
    spot.type = type;
    spot.intensity = kSpotIntensity;
    spot.castsShadows = casts;
    spot.position = at;
    // Normalizes the vector from the origin to the light, so `at` must not be the origin itself.
    // For (100, 0, 200) the length is 223.6 and the direction (0.447, 0, 0.894); as in makeLight,
    // it points towards the light.
    const double l = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
    spot.direction = KWVector3<double>(at.x / l, at.y / l, at.z / l);
    spot.spotAngle = 0.6;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(spot)));
    root->addChild(KWPtr<VxSceneObject>(diffuseMaterial(kPlaneColor)));
    KWPtr<VxPolyMesh> plane(new VxPolyMesh());
    plane->addTriangle(-48, -48, 0, -48, 48, 0, 48, 48, 0);
    plane->addTriangle(-48, -48, 0, 48, 48, 0, 48, -48, 0);
    root->addChild(KWPtr<VxSceneObject>(plane));
    root->addChild(KWPtr<VxSceneObject>(diffuseMaterial(kCubeColor)));
    KWPtr<VxGroup> raised(new VxGroup());
    Matrix m;
    // The cube of edge 20 is moved up by 30, so it spans z from 20 to 40. The shadow's edges used
    // by the tests follow from these heights and from the light's position.
    m.rightTranslate(0, 0, 30);
    raised->setTransform(m);
    raised->addChild(KWPtr<VxSceneObject>(VxPolyMesh::cube(20)));
    root->addChild(KWPtr<VxSceneObject>(raised));
    return root;
}

NBRef<VxNbSolidRendererNode> shadowNode(const KWPtr<VxGroup>& scene, int shadowSetting)
{
    // Reuses the eye of the sphere tests: it looks straight down on the plane from z = 500 through
    // the orthographic projection, so plane coordinates and eye x and y are the same numbers.
    NBRef<VxNbSolidRendererNode> node = vxnbsolidrenderernode_test::sphereNode(scene);
    node->shadowSetting = shadowSetting;
    node->shadowMapSize = 512;
    return node;
}

/// Mean colour of the pixels whose plane point (x, y) lies in the box.
std::array<double, 3> meanOver(const std::vector<float>& pixels, double x0, double x1, double y0, double y1)
{
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            // Undoes the projection at the pixel's centre, as expectedAt does. The box x −32 …
            // −16, y −6 … 6 takes in columns 17 … 32 and rows 42 … 53, which makes 16 · 12 = 192
            // pixels.
            const double x = (i + 0.5 - kSize / 2.0) / vxnbsolidrenderernode_test::kScale;
            const double y = (j + 0.5 - kSize / 2.0) / vxnbsolidrenderernode_test::kScale;
            if (x < x0 || x > x1 || y < y0 || y > y1)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[static_cast<std::size_t>(c)] += pixels[static_cast<std::size_t>((j * kSize + i) * 4 + c)];
            ++n;
        }
    // A box that contains no pixel gives black instead of a division by zero.
    for (double& v : sum)
        v /= std::max(n, 1);
    return sum;
}

// A fixture class with another name, since the shadow tests that need no GL run as plain tests in
// a suite of their own.
class VxNbSolidRendererNodeShadowGL : public plexa::test::GLContextTest {};

// Starts from a case in which all three conditions hold and takes away one at a time, so each is
// shown to be necessary.
TEST(VxNbSolidRendererNodeShadow, ShadowsNeedTheSettingAShadowLightAndACastingGroup)
{
    struct Case {
        const char* what;
        int setting;
        bool lightCasts;
        bool groupsCast;
        bool want;
    } cases[] = {
        {"all on", 1, true, true, true},
        {"setting off", 0, true, true, false},
        {"the light casts none", 1, false, true, false},
        {"no group casts", 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxGroup> scene = spotShadowScene(c.lightCasts);
        if (!c.groupsCast)
            for (VxSceneIterator<VxGroup, VxSceneIteratorAlways> it(scene.get()); it; ++it) {
                // The attributes come back as a copy, so the changed copy has to be set again for
                // the group to stop casting.
                VxAttributesPerRenderInstance a = it->getAttributesPerRenderInstance();
                a.flag1 = false;
                it->setAttributesPerRenderInstance(a);
            }
        EXPECT_EQ(shadowNode(scene, c.setting)->shouldUseShadows(), c.want);
    }
}

TEST_F(VxNbSolidRendererNodeShadowGL, ASpotLightShadowsThePlaneBehindTheCube)
{
    struct Case {
        const char* what;
        std::uint32_t samples;
        std::int32_t aaType;
        float factor;
        const char* golden;
    } cases[] = {
        {"quality 0", 0, 0, 1.0f, "solid-spot-shadow.png"},
        {"multisampled", 4, 0, 1.0f, "solid-spot-shadow-ms4.png"},
        {"supersampled 6, Lanczos", 0, 4, 6.0f, "solid-spot-shadow-ssaa6.png"},
    };
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a new scene and node for each render, so nothing that the render without shadows
        // left behind can reach the one with them. The Lanczos kernel goes with anti-aliasing type
        // 4 and is left at 0 otherwise.
        auto render = [&](int setting) {
            NBRef<VxNbSolidRendererNode> node = shadowNode(spotShadowScene(), setting);
            node->multisampleCount = c.samples;
            node->aaType = c.aaType;
            node->supersampling = c.factor;
            node->filterKernel = c.aaType == 4 ? 2 : 0;
            return vxnbsolidrenderernode_test::renderNode(*renderer, node);
        };
        const std::vector<float> lit = render(0);
        const std::vector<float> shadowed = render(1);
        plexa::test::expectGoldenImage(vxnbsolidrenderernode_test::toBitmap(shadowed, kSize, kSize),
                                       std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(c.golden), c.what);
        // The cube's shadow falls on x −37.5 … −10 (its top edges seen from
        // the light reach the plane at −37.5 and −12.5, its far side at −10).
        const auto inShadow = meanOver(shadowed, -32, -16, -6, 6);
        const auto unshadowed = meanOver(lit, -32, -16, -6, 6);
        const auto farSide = meanOver(shadowed, 16, 32, -6, 6);
        const auto farSideLit = meanOver(lit, 16, 32, -6, 6);
        // Outside the shadow's band nothing darkens.
        const auto beside = meanOver(shadowed, -32, -16, 18, 30);
        const auto besideLit = meanOver(lit, -32, -16, 18, 30);
        // Three things are checked: the shadow is as dark as the ambient light alone, the same
        // place was clearly brighter without shadows, and places outside the shadow have not
        // changed. The second keeps a scene that is dark anyway from passing.
        for (std::size_t k = 0; k < 3; ++k) {
            // In the shadow only the ambient light is left.
            EXPECT_NEAR(inShadow[k], kPlaneColor[k] * kShadowAmbient, 0.03) << k;
            EXPECT_GT(unshadowed[k], kPlaneColor[k] * kShadowAmbient + 0.2) << k;
            EXPECT_NEAR(farSide[k], farSideLit[k], 0.01) << k;
            EXPECT_NEAR(beside[k], besideLit[k], 0.01) << k;
        }
    }
}

TEST_F(VxNbSolidRendererNodeShadowGL, EveryKindOfShadowLightShadowsThePlane)
{
    // A point light outside the bounds sees them within 80°: one 2-D map;
    // inside them (beside the cube, below its top) it needs a cube map.
    struct Case {
        const char* what;
        std::int32_t type;
        KWVector3<double> at;
        bool cube;
    } cases[] = {
        {"directional", VxLight::kDirectional, {50, 0, 100}, false},
        {"point, one map", VxLight::kPoint, kSpotAt, false},
        {"point, cube map", VxLight::kPoint, {25, 0, 38}, true},
    };
    Rasterine::GL gl;
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            NBRef<VxNbSolidRendererNode> node = shadowNode(spotShadowScene(true, c.type, c.at), 1);
            std::vector<LightShadowInfo> infos;
            VxNbSolidRendererNode::prepareAllLights(node->scene().get());
            // The lights have to be prepared before their maps are gathered. One entry is
            // expected, since the ambient light casts nothing.
            node->gatherLightsAndShadowMapsForScene(gl, node->scene().get(), nullptr, infos);
            ASSERT_EQ(infos.size(), 1u);
            // The texture's target tells the two kinds of map apart: the cube-map target for the
            // light beside the cube, the 2-D target for the others. singleMap below marks a point
            // light that makes do with one map, and stays unset for a directional light although
            // that has one map too.
            EXPECT_EQ(infos[0].shadowTextures[0].getTarget(), c.cube ? 0x8513u : 0x0DE1u);
            EXPECT_EQ(infos[0].singleMap, c.type == VxLight::kPoint && !c.cube);
            EXPECT_EQ(gl.getError(), 0u);
        }
        const std::vector<float> lit =
            vxnbsolidrenderernode_test::renderNode(*renderer, shadowNode(spotShadowScene(true, c.type, c.at), 0));
        const std::vector<float> shadowed =
            vxnbsolidrenderernode_test::renderNode(*renderer, shadowNode(spotShadowScene(true, c.type, c.at), 1));
        // Narrower than the box in the spot light's test. The directional light leans by 50 in
        // 100, so the cube's top edge at (−10, 40) throws its shadow to −10 − 20 = −30, and the
        // box has to stay inside the shadows of all three lights.
        const auto inShadow = meanOver(shadowed, -28, -16, -3, 3);
        const auto unshadowed = meanOver(lit, -28, -16, -3, 3);
        const auto farSide = meanOver(shadowed, 20, 32, -3, 3);
        const auto farSideLit = meanOver(lit, 20, 32, -3, 3);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(inShadow[k], kPlaneColor[k] * kShadowAmbient, 0.03) << k;
            EXPECT_GT(unshadowed[k], inShadow[k] + 0.1) << k;
            EXPECT_NEAR(farSide[k], farSideLit[k], 0.01) << k;
        }
    }
}

/// Real GL calls with the names of the textures given storage in a format.
struct TextureFormatWatch {
    // The state is static because the replacement is stored as a plain function pointer and cannot
    // carry an object with it. A test sets the format and empties the list before each run.
    static inline int format = 0;
    static inline std::vector<int> textures;
    static void texImage2D(unsigned target, int level, int internalFormat, int w, int h, int border, unsigned fmt,
                           unsigned type, const void* pixels)
    {
        const Rasterine::GL::Dispatch& gl = Rasterine::GL::defaultDispatch();
        if (internalFormat == format) {
            // The function is not told the texture's name, so it asks GL which 2-D texture is
            // bound. A texture that gets storage more than once is listed once.
            int name = 0;
            gl.getIntegerv(GLe::kTextureBinding2D, &name);
            if (std::find(textures.begin(), textures.end(), name) == textures.end())
                textures.push_back(name);
        }
        // Passes the call on to the real function, so the textures get their storage and drawing
        // goes on as usual. It uses the default table, not the replaced one, which would call this
        // function again.
        gl.texImage2D(target, level, internalFormat, w, h, border, fmt, type, pixels);
    }
    static const Rasterine::GL::Dispatch& table()
    {
        // A copy of the default table with one entry exchanged, built on first use and kept for
        // the rest of the process, so the reference handed out stays valid.
        static const Rasterine::GL::Dispatch t = [] {
            Rasterine::GL::Dispatch d = Rasterine::GL::defaultDispatch();
            d.texImage2D = &TextureFormatWatch::texImage2D;
            return d;
        }();
        return t;
    }
};

// The shadow casters are drawn untiled, straight into each map's own
// framebuffer (a cube face into a face map of its own) with the light's
// camera set up by the node: no tile texture of the casters' render (its
// float colour, its 32-bit depth) is made, and the page's GL matrices are
// as they were.
TEST_F(VxNbSolidRendererNodeShadowGL, TheCastersAreDrawnStraightIntoEachMapWithTheLightsCamera)
{
    struct Case {
        const char* what;
        std::int32_t type;
        KWVector3<double> at;
    } cases[] = {
        {"spot", VxLight::kSpot, kSpotAt},
        {"point, cube map", VxLight::kPoint, {25, 0, 38}},
    };
    Rasterine::GL gl;
    // The lights' jitter texture (float RGBA) is the context's, made once
    // by whichever draw needs it first: made here, it is no tile texture.
    VxSolidUtils::getJitterTexture(gl);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A map kept from an earlier test would be found instead of drawn, and no texture would be
        // made for it. The test would then pass without having looked at the casters' render.
        VxNbSolidRendererNode::clearShadowMapCache();
        NBRef<VxNbSolidRendererNode> node = shadowNode(spotShadowScene(true, c.type, c.at), 1);
        std::vector<LightShadowInfo> infos;
        VxNbSolidRendererNode::prepareAllLights(node->scene().get());
        gl.matrixMode(GLe::kProjection);
        // Both stacks are pushed and given values that are not the identity. If the node reset the
        // matrices instead of restoring them, the comparison would show it.
        gl.pushMatrix();
        gl.loadIdentity();
        gl.ortho(-3, 5, -2, 7, -1, 1);
        gl.matrixMode(GLe::kModelview);
        gl.pushMatrix();
        // In GL's column order the translation (1, 2, 3) stands in elements 12 to 14.
        const double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
        gl.loadMatrixd(moved);
        double before[2][16], after[2][16];
        gl.getDoublev(GLe::kProjectionMatrix, before[0]);
        gl.getDoublev(GLe::kModelviewMatrix, before[1]);
        std::vector<int> tileTextures;
        // One format is watched per run, so the work is done twice and the cache emptied each time
        // to have the maps drawn again. The two counts are collected and compared together.
        for (const int format : {static_cast<int>(GLe::kRGBA32F), static_cast<int>(GLe::kDepthComponent32)}) {
            TextureFormatWatch::format = format;
            TextureFormatWatch::textures.clear();
            VxNbSolidRendererNode::clearShadowMapCache();
            infos.clear();
            {
                // The override holds until the end of the block. The object that draws is made
                // while it is in force, so its calls go through the watching table, and the checks
                // after the block use the ordinary one.
                Rasterine::GL::DispatchOverride watch(TextureFormatWatch::table());
                Rasterine::GL watched;
                node->gatherLightsAndShadowMapsForScene(watched, node->scene().get(), nullptr, infos);
            }
            tileTextures.push_back(static_cast<int>(TextureFormatWatch::textures.size()));
        }
        EXPECT_EQ(tileTextures, (std::vector<int>{0, 0}));
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_FALSE(infos[0].shadowTextures[0].isNull());
        gl.getDoublev(GLe::kProjectionMatrix, after[0]);
        gl.getDoublev(GLe::kModelviewMatrix, after[1]);
        // Exact equality is meant: the matrices are to be put back, not worked out again.
        for (int m = 0; m < 2; ++m) {
            for (int k = 0; k < 16; ++k) {
                EXPECT_EQ(after[m][k], before[m][k]) << m << " " << k;
            }
        }
        // Takes off the two matrices pushed above, so the next case starts from the stacks as they
        // were. The modelview mode is left current.
        gl.matrixMode(GLe::kProjection);
        gl.popMatrix();
        gl.matrixMode(GLe::kModelview);
        gl.popMatrix();
        EXPECT_EQ(gl.getError(), 0u);
    }
}

// A group that keeps its lights in isolates the shadow pass of its light,
// and of every light after it that has no group of its own: a spot light
// walked after such a group leaves the other groups that keep their lights
// out of its map.
TEST_F(VxNbSolidRendererNodeShadowGL, ALightLinkingGroupIsolatesTheShadowPassOfTheLightsAfterIt)
{
    const auto scene = [](bool linkedFirst) {
        KWPtr<VxGroup> linked(new VxGroup());
        linked->letsLightsOut = 0;
        linked->groupIdentifier = 5;
        VxLight point;
        point.type = VxLight::kPoint;
        // The light has to cast to get a shadow pass and so open its group's isolation, but at
        // intensity 0 it adds nothing to the colours. What changes in the picture is then due to
        // the spot light's map alone.
        point.intensity = 0.0; // it casts, but lights nothing
        point.castsShadows = true;
        point.position = KWVector3<double>(-100, 40, 200);
        linked->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(point)));
        // The cube's group keeps its lights too, under an identifier of its own.
        KWPtr<VxGroup> world = spotShadowScene();
        // The last child of the world is the group that holds the raised cube. Its material stands
        // outside the group and still applies, as it comes earlier in the walk.
        auto* cube = dynamic_cast<VxGroup*>(world->child(world->numChildren() - 1).get());
        cube->letsLightsOut = 0;
        cube->groupIdentifier = 6;
        KWPtr<VxGroup> root(new VxGroup());
        if (linkedFirst)
            root->addChild(KWPtr<VxSceneObject>(linked));
        root->addChild(KWPtr<VxSceneObject>(world));
        if (!linkedFirst)
            root->addChild(KWPtr<VxSceneObject>(linked));
        return root;
    };
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    for (bool linkedFirst : {false, true}) {
        SCOPED_TRACE(linkedFirst ? "the linking group first" : "the spot light first");
        const std::vector<float> lit = vxnbsolidrenderernode_test::renderNode(*renderer, shadowNode(scene(linkedFirst), 0));
        const std::vector<float> shadowed =
            vxnbsolidrenderernode_test::renderNode(*renderer, shadowNode(scene(linkedFirst), 1));
        const auto under = meanOver(shadowed, -32, -16, -6, 6);
        const auto underLit = meanOver(lit, -32, -16, -6, 6);
        for (std::size_t k = 0; k < 3; ++k) {
            // The same objects in a different order give different pictures. With group 5 walked
            // first, its isolation is still in force for the spot light, the cube in group 6 is
            // missing from the map, and the plane under it stays lit. With the spot light first,
            // the shadow is there.
            if (linkedFirst) {
                // The cube's group is not group 5: the spot's map holds none of it.
                EXPECT_NEAR(under[k], underLit[k], 0.01) << k;
            } else {
                EXPECT_NEAR(under[k], kPlaneColor[k] * kShadowAmbient, 0.03) << k;
            }
        }
    }
}

TEST_F(VxNbSolidRendererNodeShadowGL, APageGivesTheMaterialsShadowFlagsAndTheShadowSamplersBackHoweverItEnds)
{
    // A shadow pass (mode 1) whose drawing throws, and a shadowed page that
    // ends normally: the materials keep their flags, the lights' shadow
    // samplers point at no texture afterwards.
    Rasterine::GL gl;
    // The failing page comes first and the normal one second, so anything that the failure left
    // behind in the context also has to be cleared up for the second to draw.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        KWPtr<VxGroup> scene = spotShadowScene();
        if (mode == 1)
            scene->addChild(KWPtr<VxSceneObject>(KWMakePtr<vxnbsolidrenderernode_test::ThrowingSolid>()));
        NBRef<VxNbSolidRendererNode> node = shadowNode(scene, 1);
        node->mode = mode;
        vxnbsolidrenderernode_test::SolidNodeTexturePage target(gl, node.get());
        // A texture left bound on unit 3, that unit active.
        const auto stray = Rasterine::TextureHandle::create(
            gl, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, 4, 4, Rasterine::GLenums::kRGBA32F));
        // Leaves a texture on a unit other than 0 and that unit active, as a careless caller
        // might. The page has to end with clean units whatever it found.
        gl.activeTexture(Rasterine::GLenums::kTexture0 + 3);
        gl.bindTexture(Rasterine::GLenums::kTexture2D, stray.getName());
        if (mode == 1)
            EXPECT_THROW(node->RenderPage(&target.page), KWException);
        else
            EXPECT_EQ(node->RenderPage(&target.page), 0);
        // Every unit's 2-D and rectangle textures unbound, unit 0 active.
        int units = 0, active = 0;
        gl.getIntegerv(0x84E0 /* GL_ACTIVE_TEXTURE */, &active);
        EXPECT_EQ(active, static_cast<int>(Rasterine::GLenums::kTexture0));
        gl.getIntegerv(Rasterine::GLenums::kMaxTextureUnits, &units);
        for (int i = 0; i < units; ++i) {
            // The binding of a texture belongs to a unit, so each unit is made active in turn
            // before it is asked. The start value −1 shows up if a query writes nothing.
            gl.activeTexture(Rasterine::GLenums::kTexture0 + static_cast<unsigned>(i));
            int flat = -1, rect = -1;
            gl.getIntegerv(0x8069 /* GL_TEXTURE_BINDING_2D */, &flat);
            gl.getIntegerv(0x84F6 /* GL_TEXTURE_BINDING_RECTANGLE */, &rect);
            EXPECT_EQ(flat, 0) << "unit " << i;
            EXPECT_EQ(rect, 0) << "unit " << i;
        }
        gl.activeTexture(Rasterine::GLenums::kTexture0);
        // Unit 3, on which the stray texture was bound, has to be among the units visited. With
        // fewer than four the loop would not have looked at it.
        EXPECT_GE(units, 4);
        int materials = 0;
        for (VxSceneIterator<VxLayeredMaterial, VxSceneIteratorAlways> it(scene.get()); it; ++it, ++materials)
            EXPECT_TRUE(it->useShadows);
        // The plane's and the cube's material. Without the count, an iterator that finds no
        // material would pass the check on the flags.
        EXPECT_EQ(materials, 2);
        for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(scene.get()); it; ++it) {
            if (it->type != VxLight::kSpot)
                continue;
            int name = -1;
            // Either the sampler names no texture or it names 0. A name left behind would point at
            // a shadow map that may have been let go since.
            EXPECT_TRUE(!VxLightInfo::get(*it).shadowMap.get()->getTextureID(name) || name == 0);
        }
        EXPECT_EQ(gl.getError(), 0u);
    }
}


/// A solid of a kind of its own, which draws nothing.
class UnseenSolid : public VxSolid {
public:
    // Has bounds like any solid and draws nothing, so the picture is the same with and without it.
    // Its one effect is that the caster key, which cannot describe a solid of an unknown kind,
    // comes out as zero.
    void localBoundingBox(KWBox<double>& box) const override { box = KWBox<double>(-1, 1, -1, 1, -1, 1); }
    VxRayHit cast(const KWRay3<double>&, VxSceneInstance*) override { return VxRayHit(); }
    void draw(VxContext&) override {}
};

/// What the kept-maps cases change in the two-light world.
struct TwoLightWorld {
    // The defaults are the world that the cases start from. A case changes one member, so a
    // different key or a map drawn again can be put down to that member.
    KWVector3<double> spotAt = kSpotAt;
    double cubeZ = 30;
    bool nudgeMesh = false;
    std::int32_t linkedGroup = 5;
    bool foreignSolid = false;
    bool tealCube = false;
};

/// spotShadowScene's world with a second shadow light: a point light kept
/// inside a group that lets no light out (its map drawn with the group
/// isolated), over a small cube of that group's own, beside the spot
/// light's cube.
KWPtr<VxGroup> twoLightScene(const TwoLightWorld& w)
{
    // The children are the ambient light 0, the spot light 1, the plane's material 2, the plane 3,
    // the cube's material 4, the raised group 5 and the linked group 6. The cases that edit the
    // scene rely on index 3 and on the linked group being last.
    KWPtr<VxGroup> root(new VxGroup());
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    ambient.intensity = kShadowAmbient;
    ambient.castsShadows = false;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.intensity = kSpotIntensity;
    spot.castsShadows = true;
    spot.position = w.spotAt;
    const double l = std::sqrt(w.spotAt.x * w.spotAt.x + w.spotAt.y * w.spotAt.y + w.spotAt.z * w.spotAt.z);
    spot.direction = KWVector3<double>(w.spotAt.x / l, w.spotAt.y / l, w.spotAt.z / l);
    spot.spotAngle = 0.6;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(spot)));
    root->addChild(KWPtr<VxSceneObject>(diffuseMaterial(kPlaneColor)));
    KWPtr<VxPolyMesh> plane(new VxPolyMesh());
    plane->addTriangle(-48, -48, 0, -48, 48, 0, 48, 48, 0);
    plane->addTriangle(-48, -48, 0, 48, 48, 0, 48, -48, 0);
    // Moves one corner of the plane by half a unit. Neither the number of points nor the triangles
    // change, so a key made from counts alone would miss it.
    if (w.nudgeMesh)
        plane->point(0).z += 0.5f;
    root->addChild(KWPtr<VxSceneObject>(plane));
    root->addChild(KWPtr<VxSceneObject>(diffuseMaterial(w.tealCube ? std::array<double, 3>{0.1, 0.6, 0.6} : kCubeColor)));
    KWPtr<VxGroup> raised(new VxGroup());
    Matrix m;
    m.rightTranslate(0, 0, w.cubeZ);
    raised->setTransform(m);
    raised->addChild(KWPtr<VxSceneObject>(VxPolyMesh::cube(20)));
    if (w.foreignSolid)
        raised->addChild(KWPtr<VxSceneObject>(KWMakePtr<UnseenSolid>()));
    root->addChild(KWPtr<VxSceneObject>(raised));
    KWPtr<VxGroup> linked(new VxGroup());
    // The group stands after the spot light. A group walked before it would isolate the spot
    // light's map as well, and the map would lack the large cube.
    linked->letsLightsOut = 0;
    linked->groupIdentifier = w.linkedGroup;
    VxLight point;
    point.type = VxLight::kPoint;
    point.intensity = 0.4;
    point.castsShadows = true;
    point.position = KWVector3<double>(-100, 40, 200);
    linked->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(point)));
    linked->addChild(KWPtr<VxSceneObject>(diffuseMaterial(kCubeColor)));
    KWPtr<VxGroup> small(new VxGroup());
    Matrix n;
    n.rightTranslate(20, 20, 20);
    // The small cube sits at (20, 20, 20), off to the side of the large one, and gives the linked
    // light's isolated map something to hold.
    small->setTransform(n);
    small->addChild(KWPtr<VxSceneObject>(VxPolyMesh::cube(8)));
    linked->addChild(KWPtr<VxSceneObject>(small));
    root->addChild(KWPtr<VxSceneObject>(linked));
    return root;
}

TEST(VxNbSolidRendererNodeShadow, TheCastersKeyFollowsWhatTheShadowPassDraws)
{
    // Made from a scene that is gone by the time the cases run. The first case builds the same
    // world again at other addresses and expects the same key, so the key has to come from the
    // contents.
    const KWHash128 base = VxNbSolidRendererNode::shadowCastersKey(twoLightScene({}).get());
    ASSERT_FALSE(base.isZero());
    struct Case {
        const char* what;
        TwoLightWorld world;
        // For changes that TwoLightWorld has no member for. It is applied after the scene is built
        // and before the key is taken.
        std::function<void(VxGroup&)> scene;
        enum { same, differs, none } want;
    };
    const auto world = [](auto f) {
        TwoLightWorld w;
        f(w);
        return w;
    };
    const auto asBuilt = [](VxGroup&) {};
    const Case cases[] = {
        {"the same world built again", {}, asBuilt, Case::same},
        {"a light moved (lights are not casters)", world([](TwoLightWorld& w) { w.spotAt.x += 10; }), asBuilt,
         Case::same},
        {"a material's colour", world([](TwoLightWorld& w) { w.tealCube = true; }), asBuilt, Case::same},
        {"a caster moved", world([](TwoLightWorld& w) { w.cubeZ = 31; }), asBuilt, Case::differs},
        {"a mesh's point moved", world([](TwoLightWorld& w) { w.nudgeMesh = true; }), asBuilt, Case::differs},
        {"a light link's group", world([](TwoLightWorld& w) { w.linkedGroup = 6; }), asBuilt, Case::differs},
        {"a group casts no shadows", {},
         [](VxGroup& scene) {
             // Stops at the first group among the children, the raised one, so just this group
             // loses its shadow flag.
             for (int i = 0; i < scene.numChildren(); ++i)
                 if (auto* group = dynamic_cast<VxGroup*>(scene.child(i).get())) {
                     VxAttributesPerRenderInstance a = group->getAttributesPerRenderInstance();
                     a.flag1 = false;
                     group->setAttributesPerRenderInstance(a);
                     break;
                 }
         },
         Case::differs},
        {"an object seen only in reflections", {},
         [](VxGroup& scene) { scene.child(3)->visibleOutsideReflection = false; }, Case::differs},
        {"the children's order", {},
         [](VxGroup& scene) {
             // The pointer holds the group while it is in neither place, so removing it does not
             // destroy it. The contents are unchanged and just the order differs, which the key
             // has to notice because the order of the walk decides which groups are isolated.
             KWPtr<VxSceneObject> last = scene.removeChild(scene.numChildren() - 1);
             scene.insertChild(0, last);
         },
         Case::differs},
        {"a solid of another kind", world([](TwoLightWorld& w) { w.foreignSolid = true; }), asBuilt, Case::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxGroup> scene = twoLightScene(c.world);
        c.scene(*scene);
        const KWHash128 key = VxNbSolidRendererNode::shadowCastersKey(scene.get());
        switch (c.want) {
        // An equal key means that a kept map may be used again, so changes that do not alter the
        // casters have to leave it alone. A zero key means that no key could be made, and nothing
        // is kept under it.
        case Case::same: EXPECT_EQ(key, base); break;
        case Case::differs:
            EXPECT_FALSE(key.isZero());
            EXPECT_NE(key, base);
            break;
        case Case::none: EXPECT_TRUE(key.isZero()); break;
        }
    }
}

TEST_F(VxNbSolidRendererNodeShadowGL, KeptShadowMapsAreFoundWhileTheirLightsAndCastersStayAndGiveTheSamePixels)
{
    // The first page draws both lights' maps; a second page (or the next
    // frame's node over a world built again) finds what did not change and
    // draws the rest, and its pixels are those of a page that draws every
    // map afresh, to the bit.
    struct Case {
        const char* what;
        TwoLightWorld world;
        std::function<void(VxNbSolidRendererNode&)> node;
        long drawn; // maps the second page draws
    };
    const auto same = [](VxNbSolidRendererNode&) {};
    const auto changed = [](auto f) {
        TwoLightWorld w;
        f(w);
        return w;
    };
    // With two shadow lights the count tells which maps were found: 1 when the spot light moves,
    // as the point light's map is still good, and 2 when a caster changes, as both maps depend on
    // the casters. Camera and colours play no part in a map, hence 0.
    const Case cases[] = {
        {"nothing changed", {}, same, 0},
        {"the camera moved", {},
         [](VxNbSolidRendererNode& n) {
             Matrix view;
             view.rightTranslate(6, -4, -500);
             n.modelView = view;
             // The inverse goes with the new view, so the page is drawn from a consistent camera.
             n.inverseView.invert(view, 0.0);
         },
         0},
        {"a material's colour", changed([](TwoLightWorld& w) { w.tealCube = true; }), same, 0},
        {"the spot light moved", changed([](TwoLightWorld& w) { w.spotAt.x += 10; }), same, 1},
        {"a caster moved", changed([](TwoLightWorld& w) { w.cubeZ = 34; }), same, 2},
        {"a mesh changed", changed([](TwoLightWorld& w) { w.nudgeMesh = true; }), same, 2},
        {"the map size", {}, [](VxNbSolidRendererNode& n) { n.shadowMapSize = 256; }, 2},
        {"the isolated group", changed([](TwoLightWorld& w) { w.linkedGroup = 6; }), same, 2},
        {"a solid of another kind: nothing kept", changed([](TwoLightWorld& w) { w.foreignSolid = true; }), same,
         2},
    };
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    auto nodeFor = [](const TwoLightWorld& w, const std::function<void(VxNbSolidRendererNode&)>& f) {
        NBRef<VxNbSolidRendererNode> node = shadowNode(twoLightScene(w), 1);
        f(*node);
        return node;
    };
    auto drawnBy = [&](const NBRef<VxNbSolidRendererNode>& node, std::vector<float>& pixels) {
        // The counter runs on for the whole process, so the maps drawn by one page are the
        // difference before and after it.
        const long before = VxNbSolidRendererNode::shadowMapCacheCounts().drawn;
        pixels = vxnbsolidrenderernode_test::renderNode(*renderer, node);
        return VxNbSolidRendererNode::shadowMapCacheCounts().drawn - before;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxNbSolidRendererNode::clearShadowMapCache();
        std::vector<float> first, second, afresh;
        const bool foreign = c.world.foreignSolid;
        // The first page shows the unchanged world, apart from the unknown solid, which has to be
        // in both pages. In that case nothing can be kept from the first page, so the second draws
        // both maps although nothing moved.
        TwoLightWorld start;
        start.foreignSolid = foreign;
        EXPECT_EQ(drawnBy(nodeFor(start, same), first), 2);
        EXPECT_EQ(VxNbSolidRendererNode::shadowMapCacheCounts().entries, foreign ? 0u : 2u);
        EXPECT_EQ(drawnBy(nodeFor(c.world, c.node), second), c.drawn);
        // Emptying the cache here makes the third page draw both maps again for the same world,
        // and its picture is the reference for the second page's.
        VxNbSolidRendererNode::clearShadowMapCache();
        EXPECT_EQ(drawnBy(nodeFor(c.world, c.node), afresh), 2);
        ASSERT_EQ(second.size(), afresh.size());
        long differing = 0;
        // Compares the bytes of the floats, not their values, so even 0 against −0 would count.
        // The mismatches are counted and reported once.
        for (std::size_t i = 0; i < second.size(); ++i)
            differing += std::memcmp(&second[i], &afresh[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0) << "channel values differ from maps made afresh";
    }
    // The same page twice: the second finds both maps.
    VxNbSolidRendererNode::clearShadowMapCache();
    NBRef<VxNbSolidRendererNode> node = nodeFor({}, same);
    std::vector<float> a, b;
    EXPECT_EQ(drawnBy(node, a), 2);
    EXPECT_EQ(drawnBy(node, b), 0);
    EXPECT_EQ(a, b);
    // A limit below one map keeps none; a purge lets every map go.
    VxNbSolidRendererNode::clearShadowMapCache();
    // 1024 bytes are far less than a map of 512 × 512 texels takes, so both maps are drawn and
    // used for the page but not kept.
    VxNbSolidRendererNode::setShadowMapCacheLimit(1024);
    EXPECT_EQ(drawnBy(node, a), 2);
    EXPECT_EQ(VxNbSolidRendererNode::shadowMapCacheCounts().entries, 0u);
    // Sets the limit to 128 MiB, enough for both maps. The page draws both again because the tight
    // limit had left nothing to find.
    VxNbSolidRendererNode::setShadowMapCacheLimit(std::size_t(128) << 20);
    EXPECT_EQ(drawnBy(node, a), 2);
    EXPECT_EQ(VxNbSolidRendererNode::shadowMapCacheCounts().entries, 2u);
    // A purge of the context's resources has to reach this cache as well. The bytes are checked
    // along with the entries, as a wrong sum would slowly eat up the limit.
    RSPurgeAll();
    EXPECT_EQ(VxNbSolidRendererNode::shadowMapCacheCounts().entries, 0u);
    EXPECT_EQ(VxNbSolidRendererNode::shadowMapCacheCounts().bytes, 0u);
}

} // namespace vxnbsolidrenderernode_shadow_test

// ---- Image inputs: the textures the materials sample ----

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxTextureCoordinator.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <rasterine/RSContext.h>
#include <rasterine/TextureMetaData.h>
#include <rasterine/GLConstants.h>

#include <set>

namespace GLe = Rasterine::GLenums;

namespace vxnbsolidrenderernode_inputs_test {

using Matrix = KWMatrix44Tmpl<double>;
using vxnbsolidrenderernode_test::kRadius;
using vxnbsolidrenderernode_test::kScale;
using vxnbsolidrenderernode_test::kSize;
using vxnbsolidrenderernode_test::renderNode;

// Edge of the source picture in texels, and so 4 texels to a quadrant. The placement matrix and
// the expected page rectangles are worked out from it.
constexpr int kSide = 8;
/// The source's four quadrants (x < 4 and y < 4 first, then x ≥ 4, then
/// the rows y ≥ 4), 8-bit RGBA.
const std::array<std::array<unsigned char, 4>, 4> kQuadrants{
    {{{255, 0, 0, 255}}, {{0, 255, 0, 255}}, {{0, 0, 255, 255}}, {{255, 255, 255, 255}}}};

/// An 8 × 8 picture of four coloured quadrants (the last one at the alpha
/// given) in object space; or, when told, a source that yields no node.
class QuadrantSource : public VxImageSource {
public:
    explicit QuadrantSource(unsigned char lastAlpha = 255, bool yieldsNothing = false) : _nothing(yieldsNothing)
    {
        setImageSpace(kImageSpaceObject);
        _pixels.resize(kSide * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Numbers the quadrants 0 to 3: (5, 2) gives 0 + 1 = 1, green, and (5, 6) gives 2
                // + 1 = 3, white. The alpha passed in replaces that of quadrant 3 alone, so one
                // picture can be partly transparent.
                const int q = (y < kSide / 2 ? 0 : 2) + (x < kSide / 2 ? 0 : 1);
                for (int k = 0; k < 4; ++k)
                    _pixels[static_cast<std::size_t>((y * kSide + x) * 4 + k)] =
                        q == 3 && k == 3 ? lastAlpha : kQuadrants[static_cast<std::size_t>(q)][static_cast<std::size_t>(k)];
            }
        // The pixels are filled in before the bitmap is made over them and are not resized later.
        // The vector is declared before the bitmap, so it also outlives it.
        _bitmap = NBMakeRef<NBBitmap>(_pixels.data(), kSide * 4, NBRectMake4i(0, 0, kSide, kSide), kNBFormatRGBA8);
    }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        // Leaves `out` untouched when there is nothing to show, so the caller has to go by the
        // result.
        if (_nothing)
            return false;
        *out = KWRect<double>(0, 0, kSide, kSide);
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        // Counts the request even when it yields nothing, so a test can tell whether materials
        // that share a picture also share the pull.
        ++pulls;
        return _nothing ? NBRef<NBNode>() : NBRef<NBNode>(new NBBitmapLoader(_bitmap.get()));
    }
    int pulls = 0;

private:
    bool _nothing;
    std::vector<unsigned char> _pixels;
    NBRef<NBBitmap> _bitmap;
};

struct TexturedMaterial {
    // The one owning pointer of the three. The other two are bare pointers obtained from this
    // material and its layer, and are to be used while it lives.
    KWPtr<VxLayeredMaterial> material{new VxLayeredMaterial()};
    const VxMaterialLayerUniform* uniforms = nullptr;
    VxMaterialSamplerInfo* info = nullptr;
};

/// A layered material whose diffuse layer is coloured by the source under
/// the sampling attributes: mesh x and y from −1 … 1 onto the picture.
TexturedMaterial texturedMaterial(const KWPtr<VxImageSource>& source, const KWHash128& hash,
                                  const SamplerAttributes& attributes, double scale = 1.0)
{
    TexturedMaterial t;
    VxLayeredMaterial& m = *t.material;
    m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
    m.appendLayer(diffuse);
    diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    t.uniforms = VxMaterialLayerUniform::get(&m, diffuse);
    // Black with alpha 0 below the texture, so the colour seen on the sphere comes from the
    // picture alone.
    m.addUniformValue(t.uniforms->color, 0.0, 0.0, 0.0, 0.0);
    m.addUniformValue(t.uniforms->diffuseAlpha, 1.0);
    m.addUniformValue(t.uniforms->diffuseIntensity, 1.0);
    Matrix placement;
    // Both calls multiply from the right, so the scale acts first: x = −1 becomes −4 and then 0, x
    // = 0 becomes 4, and x = 1 becomes 8. In the opposite order the translation would be scaled
    // too, and the picture would slide off the sphere.
    placement.rightTranslate(kSide / 2.0, kSide / 2.0, 0);
    placement.rightScale(kSide / 2.0, kSide / 2.0, 1);
    m.addUniformValue(t.uniforms->textureMapMatrix, placement);
    // The texture is set first, and then the sampler's record is fetched to add the attributes.
    // hasAttributes marks them as given; without it the values stored here need not be heeded.
    m.setTexture(t.uniforms->textureMap, source, KWColorSpaceHandle(), scale, &hash);
    t.info = m.obtainSamplerInfo(t.uniforms->textureMap.get());
    t.info->attributes = attributes;
    t.info->hasAttributes = true;
    return t;
}

// The starting point for the cases: clamped and without mipmaps. Clamping keeps the colours of the
// opposite side from bleeding in at the picture's edge.
SamplerAttributes clampedAttributes()
{
    SamplerAttributes a;
    a.used = true;
    a.wrapMode = Tintwork::WrapClamp;
    a.mipmap = false;
    return a;
}

KWHash128 hashOf(std::uint64_t n)
{
    // Takes the low 32 bits of the number, so small numbers give different hashes. The fixed 7 in
    // the second word keeps the result from being zero, also for n = 0.
    return KWHash128(static_cast<std::uint32_t>(n), 7, 0, 0);
}

/// root → an ambient light of intensity 1, the materials, each followed by
/// its own sphere of kRadius.
KWPtr<VxGroup> texturedScene(const std::vector<KWPtr<VxLayeredMaterial>>& materials)
{
    // The ambient light of 1 multiplies the picture by 1 and there is no other light, so the
    // pixels can be compared with the source's colours directly. The spheres all have the same
    // place and size and cover one another.
    KWPtr<VxGroup> root(new VxGroup());
    root->addChild(KWPtr<VxSceneObject>(
        KWMakePtr<VxLight>(vxnbsolidrenderernode_test::makeLight(VxLight::kAmbient, 1.0))));
    for (const KWPtr<VxLayeredMaterial>& m : materials) {
        root->addChild(KWPtr<VxSceneObject>(m));
        KWPtr<VxGroup> sized(new VxGroup());
        Matrix s;
        s.rightScale(kRadius, kRadius, kRadius);
        sized->setTransform(s);
        sized->addChild(KWPtr<VxSceneObject>(VxPolyMesh::sphere(48, 96, 1.0f)));
        root->addChild(KWPtr<VxSceneObject>(sized));
    }
    return root;
}

VxRenderParameters parameters()
{
    return VxRenderParameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
}

NBRef<VxNbSolidRendererNode> texturedNode(const KWPtr<VxGroup>& scene, const VxRenderParameters& p,
                                          std::uint32_t samples = 0)
{
    NBRef<VxNbSolidRendererNode> node = vxnbsolidrenderernode_test::sphereNode(scene, samples);
    // sphereNode has already set the scene without parameters. Setting it again with them builds
    // the image inputs anew rather than adding to what is there.
    node->setScene(KWPtr<VxSceneObject>(scene), p);
    return node;
}

/// The class names down input 0 from the node.
std::vector<std::string> chainOf(NBNode* node)
{
    std::vector<std::string> out;
    // Follows the first input until a node has none. The limit of 8 ends the walk if the chain
    // should be longer than expected or run in a circle.
    for (; node && out.size() < 8; node = node->GetNumInputs() > 0 ? node->GetInput(0) : nullptr)
        out.emplace_back(node->GetClassName());
    return out;
}

TEST(VxNbSolidRendererNodeInputs, SamplersOfOneImageShareAnInputUnlessTheirAttributesDiffer)
{
    // One source object serves all the cases, so it is the hash and the attributes, not the
    // source's address, that decide whether two samplers share an input.
    KWPtr<VxImageSource> picture(new QuadrantSource());
    const KWHash128 hash = hashOf(1);
    SamplerAttributes bump = clampedAttributes();
    bump.bumpKind = 1;
    SamplerAttributes normals = bump;
    normals.bumpIsHeight = false;
    SamplerAttributes lean1 = bump, lean2 = bump;
    lean1.bumpKind = 2;
    lean2.bumpKind = 3;
    struct Case {
        const char* what;
        SamplerAttributes second;
        KWHash128 secondHash;
        int inputs;
        // The second LEAN map and the first differ just in the topmost node. Both stand on the
        // bump map made from heights, while a map of normals is converted directly and needs
        // neither wrapping nor the second crop.
        std::vector<std::string> secondChain; // below the second input's crop, or empty when shared
    };
    const Case cases[] = {
        {"identical attributes share one input", clampedAttributes(), hash, 1, {}},
        {"another hash is another image", clampedAttributes(), hashOf(2), 2, {"NBCrop", "NBBitmapLoader"}},
        {"a bump map from heights", bump, hash, 2,
         {"NBCrop", "NbSolidRendererBumpMap", "NBTextureWrap", "NBCrop", "NBBitmapLoader"}},
        {"a bump map from normals", normals, hash, 2, {"NbcNormalMapToBumpMap", "NBCrop", "NBBitmapLoader"}},
        {"the first LEAN map", lean1, hash, 2,
         {"NbcLean1", "NBCrop", "NbSolidRendererBumpMap", "NBTextureWrap", "NBCrop", "NBBitmapLoader"}},
        {"the second LEAN map", lean2, hash, 2,
         {"NbcLean2", "NBCrop", "NbSolidRendererBumpMap", "NBTextureWrap", "NBCrop", "NBBitmapLoader"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TexturedMaterial a = texturedMaterial(picture, hash, clampedAttributes());
        TexturedMaterial b = texturedMaterial(picture, c.secondHash, c.second);
        const VxRenderParameters p = parameters();
        NBRef<VxNbSolidRendererNode> node = texturedNode(texturedScene({a.material, b.material}), p);
        EXPECT_EQ(node->imageInputCount(), c.inputs);
        ASSERT_EQ(node->textureInfos().size(), 2u) << "one texture info per sampler";
        // The lists are indexed below, so a wrong size has to end the test.
        ASSERT_EQ(node->uniqueInputs().size(), 2u);
        EXPECT_EQ(node->uniqueInputs()[0].sharedIndex, -1);
        EXPECT_EQ(node->uniqueInputs()[1].textureInfo, 1);
        // −1 marks an entry with an input of its own; otherwise the number is that of the entry it
        // shares with, here 0. There are two entries in either case, one for each sampler.
        EXPECT_EQ(node->uniqueInputs()[1].sharedIndex, c.inputs == 1 ? 0 : -1);
        // The key joins the image's hash with that of the attributes. This is why equal pictures
        // with different attributes end up as two inputs.
        EXPECT_EQ(node->uniqueInputs()[0].key, hash + clampedAttributes().getHash());
        EXPECT_EQ(node->inputMap().at(0), 0);
        EXPECT_EQ(node->textureInfos()[0].material, a.material.get());
        EXPECT_EQ(node->textureInfos()[1].material, b.material.get());
        EXPECT_EQ(node->textureInfos()[1].imageHash, c.secondHash);
        if (c.inputs == 1) {
            // Sharing means the very same node, not an equal one, so the picture is rendered once
            // for both materials.
            EXPECT_EQ(node->textureInfos()[1].node.get(), node->textureInfos()[0].node.get());
            continue;
        }
        EXPECT_EQ(node->inputMap().at(1), 1);
        EXPECT_EQ(node->GetInput(1), node->textureInfos()[1].node.get());
        EXPECT_EQ(chainOf(node->GetInput(1)), c.secondChain);
        EXPECT_NE(node->GetFlags(1) & 16u, 0u) << "inputs after the first are marked";
        EXPECT_NE(node->GetInput(1)->GetFlags(-1) & 2u, 0u);
    }
}

TEST(VxNbSolidRendererNodeInputs, ScaledPullsAndPlainTexturesAreRecorded)
{
    KWPtr<VxImageSource> picture(new QuadrantSource());
    TexturedMaterial half = texturedMaterial(picture, hashOf(3), clampedAttributes(), 0.5);
    // A plain GL texture of a second sampler becomes a texture info of its own.
    half.material->setTexture(half.uniforms->extraTextureMap, Rasterine::TextureHandle::wrap(41), Matrix());
    const VxRenderParameters p = parameters();
    NBRef<VxNbSolidRendererNode> node = texturedNode(texturedScene({half.material}), p);
    EXPECT_EQ(node->imageInputCount(), 1);
    ASSERT_EQ(node->textureInfos().size(), 2u);
    const VxMaterialTextureInfo& pulled = node->textureInfos()[0];
    // Pulling at 0.5 gives a picture of half the size, so the texture coordinates have to shrink
    // with it. x, y and z are scaled and the last entry stays 1, which makes it a true scale and
    // not a change of w.
    EXPECT_EQ(pulled.textureMatrix(0, 0), 0.5);
    EXPECT_EQ(pulled.textureMatrix(1, 1), 0.5);
    EXPECT_EQ(pulled.textureMatrix(2, 2), 0.5);
    EXPECT_EQ(pulled.textureMatrix(3, 3), 1.0);
    EXPECT_EQ(pulled.imageSource.get(), picture.get());
    EXPECT_FALSE(pulled.mipmap);
    EXPECT_EQ(pulled.rectangle[2], -1) << "unknown until a page is drawn";
    const VxMaterialTextureInfo& plain = node->textureInfos()[1];
    // A ready GL texture needs no node to make it and so takes no image input, which is why there
    // are two texture infos but one input. It is marked as mipmapped, while the pulled picture
    // follows its attributes.
    EXPECT_FALSE(plain.node);
    EXPECT_EQ(plain.getTextureID(), 41u);
    EXPECT_TRUE(plain.mipmap);
    EXPECT_EQ(NBRectIsInfinite(node->GetROI(nullptr, 0, NBRect{0, 0, 1, 1})), true) << "an input is read whole";
    EXPECT_TRUE(NBRectIsNull(node->GetROI(nullptr, 1, NBRect{0, 0, 1, 1})));
    // The scene given again builds its inputs afresh, not on top of the old ones.
    node->setScene(node->scene(), p);
    // The counts are the same as after the first time. Inputs added on top of the old ones would
    // give 2 here and shift the indices of all that follow.
    EXPECT_EQ(node->imageInputCount(), 1);
    EXPECT_EQ(node->textureInfos().size(), 2u);
    EXPECT_EQ(node->uniqueInputs().size(), 1u);
}

/// Records what the solid renderer node puts into the host's cache.
class RecordingDelegate : public VxCachingDelegate {
public:
    bool addTexture(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost) override
    {
        added.push_back({kind, key, entry.rect, cost});
        keys.insert(key);
        return true;
    }
    // Reports a hit for any key added before but leaves the entry unfilled. That is enough to see
    // whether a texture is offered again, and the node goes on with the texture it has.
    bool getTextureForKey(int, const KWHash128& key, VxTextureCacheEntry&) override { return keys.count(key) > 0; }
    void disableLimits() override {}
    void enableLimits() override {}
    void addBitmap(const std::shared_ptr<KWBitmap>&, const KWHash128&, double) override {}
    std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128&) override { return nullptr; }
    struct Added {
        int kind;
        KWHash128 key;
        KWRect<int> rect;
        double cost;
    };
    std::vector<Added> added;
    std::set<KWHash128> keys;
};

// The input tests that draw are kept apart from those that just look at how the node is wired up,
// which run without a context.
class VxNbSolidRendererNodeInputsGL : public plexa::test::GLContextTest {};

TEST_F(VxNbSolidRendererNodeInputsGL, ATexturedSphereShowsItsPictureAndTheCacheGetsItOnce)
{
    RecordingDelegate delegate;
    VxSetCachingDelegate(&delegate);
    KWPtr<VxImageSource> picture(new QuadrantSource());
    const KWHash128 hash = hashOf(4);
    TexturedMaterial a = texturedMaterial(picture, hash, clampedAttributes());
    TexturedMaterial b = texturedMaterial(picture, hash, clampedAttributes());
    // Two materials of one picture: the second sphere lies behind the first.
    const VxRenderParameters p = parameters();
    NBRef<VxNbSolidRendererNode> node = texturedNode(texturedScene({a.material, b.material}), p);
    ASSERT_EQ(node->imageInputCount(), 1);
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    const std::vector<float> pixels = renderNode(*renderer, node);
    // The two materials and the rendering together asked the source once. A second pull would mean
    // that the shared input was found too late, after the node had already been made.
    EXPECT_EQ(static_cast<QuadrantSource*>(picture.get())->pulls, 1) << "the picture is pulled once";
    ASSERT_EQ(node->textureInfos().size(), 2u);
    const VxMaterialTextureInfo& first = node->textureInfos()[0];
    EXPECT_FALSE(first.texture.isNull());
    EXPECT_EQ(node->textureInfos()[1].texture, first.texture) << "the shared input's texture";
    // −1 until the page is drawn, and then the size of the texture that was made for it.
    EXPECT_EQ(first.rectangle[2], kSide);
    EXPECT_EQ(first.rectangle[3], kSide);
    EXPECT_EQ(node->lastPageStatistics().peelLayers, 0);
    ASSERT_EQ(delegate.added.size(), 1u);
    // The host's cache knows the picture by its own hash, without the attributes' share that the
    // key of the unique inputs has.
    EXPECT_EQ(delegate.added[0].key, hash);
    EXPECT_EQ(delegate.added[0].kind, RSContext::getVirtualScreen(Rasterine::currentContext()));
    EXPECT_EQ(delegate.added[0].rect.width, kSide);
    EXPECT_EQ(delegate.added[0].cost, 1.0);

    // Each pixel well inside a quadrant shows that quadrant's colour (lit by
    // an ambient light of 1): mesh x and y run from −1 … 1 over the picture.
    int checked = 0;
    double worst = 0;
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            const double x = (i + 0.5 - kSize / 2.0) / kScale / kRadius, y = (j + 0.5 - kSize / 2.0) / kScale / kRadius;
            // Leaves out the outline and a band around the borders of the quadrants. One mesh unit
            // is 4 texels, so 0.3 keeps a distance of 1.2 texels from the border, more than the
            // half texel over which linear filtering mixes two colours.
            if (x * x + y * y > 0.8 || std::fabs(x) < 0.3 || std::fabs(y) < 0.3)
                continue;
            // The same numbering as in QuadrantSource, with the signs of x and y taking the place
            // of the comparisons with 4. The colours there are made of 0 and 255 alone.
            const int q = (y < 0 ? 0 : 2) + (x < 0 ? 0 : 1);
            const float* px = &pixels[static_cast<std::size_t>((j * kSize + i) * 4)];
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::fabs(px[k] - kQuadrants[static_cast<std::size_t>(q)][static_cast<std::size_t>(k)] / 255.0));
            ++checked;
        }
    EXPECT_GT(checked, 1000);
    EXPECT_LT(worst, 2.0 / 255);
    plexa::test::expectGoldenImage(vxnbsolidrenderernode_test::toBitmap(pixels, kSize, kSize),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/solid-sphere-textured.png"),
                                   "solid-sphere-textured");

    // A second render finds the picture in the cache and adds nothing.
    renderNode(*renderer, node);
    EXPECT_EQ(delegate.added.size(), 1u);
    VxSetCachingDelegate(nullptr);
}

TEST_F(VxNbSolidRendererNodeInputsGL, TransparentHalfScaledAndEmptyInputs)
{
    struct Case {
        const char* what;
        unsigned char lastAlpha;
        bool nothing;
        double scale;
        // The half-scaled picture gives 4 × 4 texels. A source without a node gives a single
        // opaque black texel, so the sampler still has a valid texture to read.
        int side;          // of the page texture
        bool transparent;  // the texture's "trns" mark
        int peelLayers;    // multisampled at 4
    };
    const Case cases[] = {
        {"opaque", 255, false, 1.0, kSide, false, 0},
        {"a quarter at alpha 0.5", 128, false, 1.0, kSide, true, 4},
        {"at half scale", 255, false, 0.5, kSide / 2, false, 0},
        {"a source without a node", 255, true, 1.0, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxImageSource> picture(new QuadrantSource(c.lastAlpha, c.nothing));
        // A zero hash this time: the picture has no identity to be cached under, and the texture
        // has to be made all the same.
        TexturedMaterial t = texturedMaterial(picture, KWHash128(), clampedAttributes(), c.scale);
        const VxRenderParameters p = parameters();
        NBRef<VxNbSolidRendererNode> node = texturedNode(texturedScene({t.material}), p, 4);
        ASSERT_EQ(node->imageInputCount(), 1);
        NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
        const std::vector<float> pixels = renderNode(*renderer, node);
        const VxMaterialTextureInfo& info = node->textureInfos()[0];
        ASSERT_FALSE(info.texture.isNull());
        EXPECT_EQ(info.rectangle[2], c.side);
        EXPECT_EQ(info.rectangle[3], c.side);
        EXPECT_EQ(info.texture.getWidth(), c.side);
        // Starts with the opposite of the expected value, so a lookup that reports success without
        // writing the mark makes the comparison fail.
        bool transparent = !c.transparent;
        EXPECT_TRUE(Rasterine::TextureHandle::getMetaDataMap().get<bool>(
            Rasterine::Private::TextureMetaDataKey(Rasterine::Private::kTextureTagHasTransparency,
                                                   info.texture.getImpl()),
            transparent));
        EXPECT_EQ(transparent, c.transparent);
        // With 4 samples the limit is 4 layers, as in the table of the first test. The layers are
        // spent just when a texture is transparent, and the opaque cases draw without peeling.
        EXPECT_EQ(node->lastPageStatistics().peelLayers, c.peelLayers) << "a transparent texture peels";
        // The centre of the lower-left quadrant: red, or the black texel.
        const int i = kSize / 2 - static_cast<int>(0.5 * kRadius * kScale);
        const float* px = &pixels[static_cast<std::size_t>((i * kSize + i) * 4)];
        EXPECT_NEAR(px[0], c.nothing ? 0.0 : 1.0, 2.0 / 255);
        EXPECT_NEAR(px[1], 0.0, 2.0 / 255);
        EXPECT_NEAR(px[3], 1.0, 2.0 / 255);
    }
}

} // namespace vxnbsolidrenderernode_inputs_test
