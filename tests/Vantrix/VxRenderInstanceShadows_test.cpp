// Shadow passes of a render: a card above a floor under a spot light, drawn
// whole through the layer renderer; the shadow falls where the card's corners
// projected from the light say, and nowhere else.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxDepthBlur.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxPolygonInstance.h>
#include <Vantrix/VxRenderInstance.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>
#include <support/ShadowsWorld.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace vxrenderinstanceshadows_test {

using Matrix = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;

using CardSource = plexa::test::ShadowsCardSource;
using World = plexa::test::ShadowsWorld;

constexpr int kSize = 80;
constexpr double kAmbient = 0.25;

/// The shadows world (tests/support): the floor (80 × 80 at z = 0, seen 1:1
/// by a frame camera 40 in front of it) and a 20 × 20 card 10 above it,
/// under a spot light at (20, 0, 30) looking straight down, plus a dim
/// ambient light.
KWPtr<VxRenderer> shadowsWorld(const World& w) { return plexa::test::makeShadowsWorld(w); }

/// The world pulled once into float pixels, row-major.
std::vector<NBVec4f> pull(VxRenderer& renderer, NBRenderer* nb)
{
    std::vector<NBVec4f> out;
    EXPECT_EQ(plexa::test::pullShadowsWorld(renderer, nb, kSize, out), 0);
    return out;
}

std::vector<NBVec4f> render(const World& w, NBRenderer* nb) { return pull(*shadowsWorld(w), nb); }

/// The floor point (x, y) as a pixel (floor units are pixels, origin at the centre).
const NBVec4f& at(const std::vector<NBVec4f>& img, double x, double y)
{
    return img[static_cast<std::size_t>(y + kSize / 2) * kSize + static_cast<std::size_t>(x + kSize / 2)];
}

/// Checks the shadow of softness 0 against the card projected by hand.
void checkHardShadow(NBRenderer* nb)
{
    const std::vector<NBVec4f> off = render(World{false}, nb);
    const std::vector<NBVec4f> on = render(World{true}, nb);
    // From (20, 0, 30) the card's edges at z = 10 fall on the floor at
    // x' = 1.5·x − 10, y' = 1.5·y: the shadow is x in [−25, 5], y in [−15, 15].
    // The camera sees the card itself over x, y in ±13.3, so floor points
    // with x in (−25, −13.3) show the shadow.
    struct Probe {
        double x, y;
        bool shadow;
        const char* what;
    };
    const Probe probes[] = {
        {-20, 0, true, "inside the shadow"},
        {-16, 10, true, "inside, off the axis"},
        {-23, -12, true, "inside, near its corner"},
        {-28, 0, false, "beyond the shadow's left edge"},
        {-20, 18, false, "beyond its lower edge"},
        {30, 0, false, "on the far side of the light"},
        {0, 0, false, "the card itself"},
    };
    for (const Probe& p : probes) {
        const NBVec4f& a = at(on, p.x, p.y);
        const NBVec4f& b = at(off, p.x, p.y);
        if (p.shadow) {
            // In full shadow (a black shadow colour of opacity 1) the spot
            // adds nothing: only the ambient light remains on the white floor.
            EXPECT_NEAR(a.x, kAmbient, 0.01) << p.what;
            EXPECT_GT(b.x, kAmbient + 0.2) << p.what << ": the spot lights it without shadows";
        } else {
            EXPECT_NEAR(a.x, b.x, 2e-3) << p.what;
        }
        EXPECT_NEAR(a.w, 1, 1e-6) << p.what;
    }
}

/// Pixels along the row y = 0 left of the card that are neither in full
/// shadow nor as lit as without shadows: the penumbra's width.
int penumbraWidth(NBRenderer* nb, const World& w)
{
    World plain = w;
    plain.castsShadows = false;
    const std::vector<NBVec4f> off = render(plain, nb);
    const std::vector<NBVec4f> on = render(w, nb);
    int width = 0;
    for (int x = -40; x < -14; ++x) {
        const float v = at(on, x, 0).x;
        if (v > kAmbient + 0.02f && v < at(off, x, 0).x - 0.02f)
            ++width;
    }
    return width;
}

void checkPenumbra(NBRenderer* nb)
{
    const int hard = penumbraWidth(nb, World{true, 0, false});
    const int uniform = penumbraWidth(nb, World{true, 10, true});
    const int contact = penumbraWidth(nb, World{true, 10, false});
    EXPECT_LE(hard, 2);
    EXPECT_GT(uniform, hard + 2);
    EXPECT_GT(contact, hard);
}

std::shared_ptr<KWBitmap> eightBit(const std::vector<NBVec4f>& img)
{
    auto b = std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    auto* data = static_cast<unsigned char*>(b->getData());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const NBVec4f& p = img[static_cast<std::size_t>(y) * kSize + x];
            const float c[4] = {p.x, p.y, p.z, p.w};
            for (int k = 0; k < 4; ++k)
                data[y * b->getBytesPerRow() + 4 * x + k] =
                    static_cast<unsigned char>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return b;
}

/// One golden image per softness for both renderers (tests/data/Vantrix/golden).
void checkGoldens(NBRenderer* nb)
{
    struct Case {
        World world;
        const char* name;
    };
    const Case cases[] = {
        {World{true, 0, false}, "shadows_hard"},
        {World{true, 10, true}, "shadows_uniform10"},
        {World{true, 10, false}, "shadows_contact10"},
    };
    for (const Case& c : cases)
        plexa::test::expectGoldenImage(eightBit(render(c.world, nb)),
                                       std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(c.name).append(".png"), c.name);
}

TEST(VxRenderInstanceShadows, AHardShadowFallsWhereTheCardsCornersProjectFromTheLight)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkHardShadow(cpu.get());
}

TEST(VxRenderInstanceShadows, ThePenumbraWidensWithTheSoftness)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkPenumbra(cpu.get());
}

TEST(VxRenderInstanceShadows, Goldens)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkGoldens(cpu.get());
}

class VxRenderInstanceShadowsGL : public plexa::test::GLContextTest {};

TEST_F(VxRenderInstanceShadowsGL, AHardShadowFallsWhereTheCardsCornersProjectFromTheLight)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkHardShadow(gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

TEST_F(VxRenderInstanceShadowsGL, ThePenumbraWidensWithTheSoftness)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkPenumbra(gl.get());
}

TEST_F(VxRenderInstanceShadowsGL, Goldens)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkGoldens(gl.get());
}

/// A caster geode with the given largest shadow scale and bounds.
KWPtr<VxGeode> casterGeode(double maxScale, const KWRect<double>& bounds, const VxLight& light,
                           const Matrix& transform = Matrix())
{
    KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new CardSource(bounds))));
    g->transform = transform;
    g->elementID[0] = 3;
    VxMaterialProperties m;
    m.castsShadows = true;
    m.shadowScale = KWVector2<double>(maxScale, 1);
    m.bounds = bounds;
    VxLightSet set;
    set.add(light);
    g->setLighting(true, set, m, transform, false, Matrix());
    return g;
}

TEST(VxRenderInstanceShadows, FilmbackScaleOfACaster)
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setCamera(KWPtr<VxCamera>(camera));
    VxLight light;
    light.type = VxLight::kSpot;
    light.elementID = 7;
    struct Case {
        double maxScale;
        KWRect<double> bounds;
        bool mainCamera;
        double scale;
        const char* what;
    };
    const Case cases[] = {
        {4, KWRect<double>(0, 0, 20, 20), true, 2.0, "seen at the same size from both"},
        {1, KWRect<double>(0, 0, 20, 20), true, 1.0, "a largest scale of 1"},
        {0.5, KWRect<double>(0, 0, 20, 20), true, 1.0, "a largest scale below 1"},
        {4, KWRect<double>(0, 0, 0, 20), true, 2.0, "no width: the height decides"},
        {4, KWRect<double>(0, 0, 0, 0), true, 1.0, "no size at all"},
        {1.5, KWRect<double>(0, 0, 20, 20), true, 1.5, "clamped to the largest scale"},
    };
    for (const Case& c : cases) {
        VxRenderInstance instance(renderer.get(), KWColorSpaceHandle());
        instance.mainCamera = c.mainCamera ? camera.get() : nullptr;
        KWPtr<VxGeode> g = casterGeode(c.maxScale, c.bounds, light);
        const double scale = instance.computeShadowFilmbackScale(g.get());
        EXPECT_TRUE(std::isfinite(scale)) << c.what;
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.what;
    }
}

/// Renders the world once through the instance's shadow-map build alone;
/// `setUp` changes the render parameters first.
KWPtr<ShadowMaps> buildMaps(const VxLight& light, const std::vector<KWPtr<VxGeode>>& geodes, bool withCamera,
                            const std::function<void(VxRenderParameters&)>& setUp = {})
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxGroup> world(new VxGroup());
    for (const KWPtr<VxGeode>& g : geodes)
        world->addChild(KWPtr<VxSceneObject>(g));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    if (withCamera)
        renderer->setCamera(KWPtr<VxCamera>(camera));
    VxLightSet set;
    set.add(light);
    renderer->setLightSet(set);
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    if (setUp)
        setUp(p);
    KWRect<double> rect(0, 0, kSize, kSize);
    Matrix pixel;
    camera->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    VxRenderInstance instance(renderer.get(), p.colorSpace);
    instance.setRenderParameters(p);
    instance.buildShadowMaps(agent);
    return instance.getShadowMaps();
}

TEST(VxRenderInstanceShadows, EachCasterGetsAMapOfItsOwn)
{
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.elementID = 7;
    spot.spotAngle = 1.0;
    spot.transform[2][3] = 30;
    Matrix up;
    up[2][3] = 10;
    KWPtr<VxGeode> one = casterGeode(1, KWRect<double>(-10, -10, 20, 20), spot, up);
    KWPtr<ShadowMaps> maps = buildMaps(spot, {one}, true);
    ASSERT_TRUE(maps);
    // The caster search renders a map without a caster, which is not kept.
    ASSERT_EQ(maps->size(), 1u);
    EXPECT_EQ((*maps)[0].casterID, VxLightElementID(3, 0));
    EXPECT_EQ((*maps)[0].lightID, 7u);
    EXPECT_EQ((*maps)[0].face, 0u);
    EXPECT_GT((*maps)[0].rect.width, 1);
    EXPECT_NEAR((*maps)[0].nearDepth, 20, 1e-9) << "the card 20 below the light";

    KWPtr<VxGeode> other = casterGeode(1, KWRect<double>(-10, -10, 20, 20), VxLight());
    other->elementID[0] = 4; // lit by another light: not a caster of this one
    EXPECT_EQ(buildMaps(spot, {one, other}, true)->size(), 1u);
}

/// A card that notes the render parameters of every pull.
class ParameterProbe : public CardSource {
public:
    ParameterProbe(const KWRect<double>& r, std::vector<VxRenderParameters>* seen) : CardSource(r), seen(seen) {}
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new ParameterProbe(*this)); }
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        if (agent.renderParameters)
            seen->push_back(*agent.renderParameters);
        return CardSource::getNimbrel(agent);
    }
    std::vector<VxRenderParameters>* seen;
};

// The caster's own pass draws with the render's parameters changed for a
// light's view: no high-quality resampling, level-of-detail bias, 3D
// intersection antialiasing or reflections, the caller's camera in force, the
// caster's scale, and marked as a shadow pass.
TEST(VxRenderInstanceShadows, ACastersPassDrawsWithTheShadowPassParameters)
{
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.elementID = 7;
    spot.spotAngle = 1.0;
    spot.transform[2][3] = 30;
    Matrix up;
    up[2][3] = 10;
    const KWRect<double> bounds(-10, -10, 20, 20);
    // The pass's scale is the caster's own: 1 for a caster allowed no more,
    // its largest scale of 1.5 for one that looks larger from the camera.
    const struct {
        double maxScale, scale;
    } cases[] = {{1, 1.0}, {1.5, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxScale);
        std::vector<VxRenderParameters> seen;
        KWPtr<VxGeode> caster = casterGeode(c.maxScale, bounds, spot, up);
        caster->setTexture(KWPtr<VxImageSource>(new ParameterProbe(bounds, &seen)));
        KWPtr<ShadowMaps> maps = buildMaps(spot, {caster}, true, [](VxRenderParameters& p) {
            p.setHighQualityResampling(true);
            p.setLodBias(true);
            p.do3DIntersectionAntialiasing = true;
            p.reflections = true;
            p.fixedScaleFactor = 3.0;
        });
        ASSERT_TRUE(maps);
        ASSERT_EQ(maps->size(), 1u);
        ASSERT_FALSE(seen.empty()) << "the caster is drawn in its own pass";
        for (const VxRenderParameters& p : seen) {
            EXPECT_TRUE(p.shadowPass);
            EXPECT_FALSE(p.getHighQualityResampling());
            EXPECT_FALSE(p.getLodBias());
            EXPECT_FALSE(p.do3DIntersectionAntialiasing);
            EXPECT_FALSE(p.reflections);
            EXPECT_TRUE(p.overrideRenderCamera);
            EXPECT_TRUE(p.fixedScale);
            EXPECT_EQ(p.fixedScaleFactor, c.scale);
        }
    }
}

TEST(VxRenderInstanceShadows, EveryCubeFaceSearchesItsOwnCasters)
{
    VxLight point;
    point.type = VxLight::kPoint;
    point.elementID = 7;
    // Cards on both sides of the light along x, facing it: two faces see one each.
    KWPtr<VxGeode> left = casterGeode(1, KWRect<double>(-10, -10, 20, 20), point,
                                      Matrix(0, 0, 1, -30, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1));
    KWPtr<VxGeode> right = casterGeode(1, KWRect<double>(-10, -10, 20, 20), point,
                                       Matrix(0, 0, -1, 30, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    right->elementID[0] = 5;
    KWPtr<ShadowMaps> maps = buildMaps(point, {left, right}, true);
    ASSERT_TRUE(maps);
    std::set<unsigned> faces;
    std::set<int> casters;
    for (const ShadowMap& m : *maps) {
        faces.insert(m.face);
        casters.insert(m.casterID.first);
    }
    EXPECT_GE(faces.size(), 2u) << "the cards lie in different faces";
    EXPECT_EQ(casters, (std::set<int>{3, 5}));
}

TEST(VxRenderInstanceShadows, NoCameraAnywhereBuildsNoMaps)
{
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.elementID = 7;
    KWPtr<VxGeode> one = casterGeode(1, KWRect<double>(-10, -10, 20, 20), spot);
    KWPtr<ShadowMaps> maps = buildMaps(spot, {one}, false);
    EXPECT_TRUE(!maps || maps->empty());
}

TEST(VxRenderInstanceShadows, TwoThreadsPullOneShadowedWorld)
{
    // Each pull builds its maps in a render instance of its own: the shared
    // renderer and its lights are only read.
    KWPtr<VxRenderer> world = shadowsWorld(World{true, 10, false});
    NBRef<NBRenderer> alone = NBMakeRef<NBCPURenderer>();
    const std::vector<NBVec4f> want = pull(*world, alone.get());
    std::vector<NBVec4f> got[2];
    auto work = [&](int i) {
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        for (int k = 0; k < 3; ++k)
            got[i] = pull(*world, cpu.get());
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (const std::vector<NBVec4f>& g : got) {
        ASSERT_EQ(g.size(), want.size());
        for (std::size_t i = 0; i < g.size(); ++i)
            ASSERT_EQ(g[i].x, want[i].x) << i;
    }
}

TEST(VxRenderInstance, AGeodesPolygonGetsItsLightsAndDepthBlurAndInAShadowPassItsCasterData)
{
    KWPtr<VxRenderer> renderer = shadowsWorld(World{});
    auto* card = dynamic_cast<VxGeode*>(dynamic_cast<VxGroup*>(renderer->getScene().get())->child(1).get());
    ASSERT_NE(card, nullptr);
    card->shadowBounds = KWRect<double>(-10, -10, 20, 20);
    auto* camera = dynamic_cast<VxSimpleCamera*>(renderer->getCamera().get());
    ASSERT_NE(camera, nullptr);
    camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
    card->getLightFilter()->material.filterCastShadows = true;
    struct Case {
        const char* what;
        bool shadowPass;
        bool cameraDOF;
        bool geodeDOF;
        bool uniform;
        double z; // the polygon's place; 0 is the focus plane
        bool lit;
        bool blurred;
    };
    const Case cases[] = {
        {"no depth of field", false, false, true, false, 10, true, false},
        {"out of focus", false, true, true, false, 10, true, true},
        {"out of focus, uniform blur", false, true, true, true, 10, true, true},
        {"the geode takes no depth of field", false, true, false, false, 10, true, false},
        {"in focus", false, true, true, false, 0, true, false},
        {"a shadow pass", true, true, true, false, 10, false, false},
    };
    for (const Case& c : cases) {
        camera->setApplyDOF(c.cameraDOF);
        card->blurWithDepthOfField = c.geodeDOF;
        card->uniformDepthBlur = c.uniform;
        VxRenderInstance instance(renderer.get(), KWColorSpaceHandle());
        instance.shadowPass = c.shadowPass;
        VxPolygonInstance polygon(&instance);
        polygon.setGeode(card);
        Matrix at;
        at[2][3] = c.z;
        polygon.setMatrices(at, at);
        instance.addLightsAndDOF(&polygon);
        VxImageFilterChain& chain = polygon.getFilters();
        ASSERT_EQ(chain.length(), (c.lit ? 1 : 0) + (c.blurred ? 1 : 0)) << c.what;
        if (c.lit) {
            auto* lit = dynamic_cast<VxLightFilter*>(chain[0]);
            ASSERT_NE(lit, nullptr) << c.what;
            EXPECT_NE(lit, card->getLightFilter().get()) << c.what << ": a copy, not the geode's own";
            EXPECT_EQ(lit->lights.size(), card->getLightFilter()->lights.size()) << c.what;
        }
        if (c.blurred) {
            auto* blur = dynamic_cast<VxDepthBlur*>(chain[1]);
            ASSERT_NE(blur, nullptr) << c.what;
            EXPECT_EQ(blur->imageSpace(), VxImageSource::kImageSpaceFilm) << c.what;
            EXPECT_EQ(blur->uniformDepth, c.uniform) << c.what;
            EXPECT_EQ(blur->localRect.x, -10.0) << c.what;
            EXPECT_EQ(blur->localRect.width, 20.0) << c.what;
        }
        if (c.shadowPass) {
            EXPECT_EQ(instance.casterFlag, card->getLightFilter()->material.filterCastShadows) << c.what;
            EXPECT_EQ(instance.casterRect.x, -10.0) << c.what;
            EXPECT_EQ(instance.casterRect.width, 20.0) << c.what;
        } else {
            EXPECT_FALSE(instance.casterFlag) << c.what;
            EXPECT_LT(instance.casterRect.width, 0.0) << c.what;
        }
    }
}

TEST(VxRenderInstance, AnObjectIsInFocusOnTheFocusPlaneFacingTheCamera)
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setCamera(KWPtr<VxCamera>(camera));
    const double f = camera->getFocalDistance(); // the frame plane z = 0
    Matrix tilted;
    tilted[1][1] = tilted[2][2] = std::cos(0.2);
    tilted[1][2] = -std::sin(0.2);
    tilted[2][1] = std::sin(0.2);
    Matrix flat;
    flat[2][2] = 0;
    flat[0][0] = 0;
    struct Case {
        const char* what;
        double z;
        Matrix turn;
        int mode;
        bool inFocus;
    };
    const Case cases[] = {
        {"on the frame plane", 0, Matrix(), 1, true},
        {"a hundredth of a unit off", 0.01, Matrix(), 1, true},
        {"5 units nearer", 5, Matrix(), 1, false},
        {"tilted", 0, tilted, 1, false},
        {"singular", 0, flat, 1, false},
        {"depth mode 0", 0, Matrix(), 0, false},
    };
    for (const Case& c : cases) {
        camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(c.mode));
        VxRenderInstance instance(renderer.get(), KWColorSpaceHandle());
        Matrix m = c.turn;
        m[2][3] = c.z;
        EXPECT_EQ(instance.isObjectInFocus(m), c.inFocus) << c.what << " (focal distance " << f << ")";
    }
}

// Shadow maps of casters with content hashes are kept between renders under
// a key of the light, the caster and the map's settings, from the second
// render of a key on: the first render draws the map as before, the second
// makes it whole and keeps it, later ones find it (the renderer's lookups
// count it). A moved camera finds it too; a moved caster or light has a
// new key and starts again. The pixels are those of a world without hashes
// (nothing kept) every time, and the hard shadow's golden holds.
struct KeptMapsCounts {
    long hits = 0, misses = 0;
};

void checkMapsKeptBetweenRenders(NBRenderer* nb, NBRenderer* plain, const std::function<KeptMapsCounts()>& counts,
                                 double cardHeight, float tolerance)
{
    // Each renderer's test takes a card height of its own: keys are
    // remembered by the process.
    World kept{true};
    kept.contentHashes = true;
    kept.cardHeight = cardHeight;
    enum Lookup { none, made, found };
    struct Step {
        const char* what;
        World world;
        double cameraShift;
        Lookup lookup;
    };
    World movedCaster = kept;
    movedCaster.cardHeight = cardHeight + 2;
    World movedLight = movedCaster;
    movedLight.light = V3(18, 2, 30);
    const Step steps[] = {
        {"the first render draws the map as before", kept, 0, none},
        {"the second makes it whole and keeps it", kept, 0, made},
        {"the third finds it", kept, 0, found},
        {"a moved camera finds it", kept, 4, found},
        {"a moved caster draws its map as before", movedCaster, 0, none},
        {"and keeps it the next time", movedCaster, 0, made},
        {"and finds it after", movedCaster, 0, found},
        {"a moved light draws its map as before", movedLight, 0, none},
    };
    long maps = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        auto pullWith = [&](const World& w, NBRenderer* renderer) {
            KWPtr<VxRenderer> r = shadowsWorld(w);
            Matrix shift;
            shift[0][3] = step.cameraShift;
            r->getCamera()->setParentTransform(shift);
            return pull(*r, renderer);
        };
        const KeptMapsCounts before = counts();
        const std::vector<NBVec4f> got = pullWith(step.world, nb);
        const KeptMapsCounts after = counts();
        const long hits = after.hits - before.hits, misses = after.misses - before.misses;
        switch (step.lookup) {
        case none:
            EXPECT_EQ(hits, 0);
            EXPECT_EQ(misses, 0);
            break;
        case made:
            EXPECT_EQ(hits, 0);
            EXPECT_GE(misses, 1);
            if (maps == 0)
                maps = misses;
            EXPECT_EQ(misses, maps);
            break;
        case found:
            EXPECT_EQ(misses, 0);
            EXPECT_EQ(hits, maps);
            break;
        }
        World unkept = step.world;
        unkept.contentHashes = false;
        const std::vector<NBVec4f> want = pullWith(unkept, plain);
        float worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            worst = std::max({worst, std::fabs(got[i].x - want[i].x), std::fabs(got[i].y - want[i].y),
                              std::fabs(got[i].z - want[i].z), std::fabs(got[i].w - want[i].w)});
        EXPECT_LE(worst, tolerance) << "a kept map changed the picture";
    }
    EXPECT_GE(maps, 1);
}

// The hard shadow's golden, the caster's map found again.
void checkKeptMapGolden(NBRenderer* nb)
{
    World w{true};
    w.contentHashes = true;
    for (int i = 0; i < 3; ++i)
        plexa::test::expectGoldenImage(eightBit(render(w, nb)),
                                       PLEXA_VANTRIX_TEST_DATA_DIR "/golden/shadows_hard.png", "kept map");
}

TEST(VxRenderInstanceShadows, MapsAreKeptBetweenRendersWhileTheLightAndTheCasterStay)
{
    NBCPURenderer::ClearPageCache();
    NBCPURenderer::SetPageCacheLimit(std::size_t(64) << 20);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    cpu->SetFusedTiles(true);
    NBRef<NBCPURenderer> plain = NBMakeRef<NBCPURenderer>();
    plain->SetFusedTiles(true);
    checkMapsKeptBetweenRenders(
        cpu.get(), plain.get(),
        [] {
            const NBCPURenderer::PageCacheCounts c = NBCPURenderer::GetPageCacheCounts();
            return KeptMapsCounts{c.hits, c.misses};
        },
        10, 1e-6f);
    checkKeptMapGolden(cpu.get());
    NBCPURenderer::SetPageCacheLimit(0);
    NBCPURenderer::ClearPageCache();
}

// GL keeps its maps as the processor does, in its own page cache.
TEST_F(VxRenderInstanceShadowsGL, MapsAreKeptBetweenRendersWhileTheLightAndTheCasterStay)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetPageCacheLimit(std::size_t(64) << 20);
    NBRef<NBGLRenderer> plain = NBMakeRef<NBGLRenderer>();
    checkMapsKeptBetweenRenders(
        gl.get(), plain.get(),
        [&gl] {
            const auto c = gl->GetPageCacheCounts();
            return KeptMapsCounts{static_cast<long>(c.hits), static_cast<long>(c.misses)};
        },
        11, 1e-6f);
    checkKeptMapGolden(gl.get());
}

} // namespace vxrenderinstanceshadows_test
