#pragma once

// The shadows world of the layer renderer, shared by its tests and its
// benchmark: a white floor at z = 0 seen 1:1 by a frame camera of 90°, white
// cards above it casting shadows, under a spot light looking straight down
// and a dim ambient light. The same scene is samples/render/shadows.plxn.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <cstdint>
#include <random>
#include <vector>

namespace plexa::test {

/// An opaque white rectangle in object space.
class ShadowsCardSource : public VxImageSource {
public:
    explicit ShadowsCardSource(const KWRect<double>& r) : rect(r) { setImageSpace(kImageSpaceObject); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new ShadowsCardSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = rect;
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> crop(new NBCrop(static_cast<int>(rect.x), static_cast<int>(rect.y),
                                      static_cast<int>(rect.x + rect.width), static_cast<int>(rect.y + rect.height)));
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)));
        return crop;
    }
    KWRect<double> rect;
};

/// The world's settings. The defaults are the tests' world: an 80 × 80
/// floor, one 20 × 20 card 10 above it, the spot at (20, 0, 30).
struct ShadowsWorld {
    bool castsShadows = true;
    double softness = 0;
    bool uniform = false;
    /// Floor side and filmback, in pixels.
    int size = 80;
    /// The spot's position (it looks straight down).
    KWVector3<double> light{20, 0, 30};
    /// Instead of the one card: this many 16 × 16 cards scattered over
    /// ±(0.35 × size) at 5 to 40 above the floor (a fixed seed).
    int scatteredCasters = 0;
    double ambient = 0.25;
    /// The one card's height above the floor.
    double cardHeight = 10;
    /// Every geode carries a content hash (its element id), as the
    /// application's geodes do: their shadow maps may be kept.
    bool contentHashes = false;
};

inline KWPtr<VxRenderer> makeShadowsWorld(const ShadowsWorld& w)
{
    using Matrix = KWMatrix44Tmpl<double>;
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.elementID = 7;
    spot.position = w.light;
    spot.direction = KWVector3<double>(0, 0, 1); // as the core sets it: the light's local z axis
    spot.spotAngle = 1.0;
    spot.spotPenumbraAngle = 0.04; // 1.04 rad in all, within one cube face
    spot.transform[0][3] = w.light.x;
    spot.transform[1][3] = w.light.y;
    spot.transform[2][3] = w.light.z;
    spot.castsShadows = w.castsShadows;
    spot.shadowSoftness = w.softness;
    spot.uniformSoftness = w.uniform;
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    ambient.elementID = 8;
    ambient.color = KWWorkingColorVector(w.ambient, w.ambient, w.ambient, 1);
    VxLightSet lights;
    lights.add(spot);
    lights.add(ambient);
    VxLightSet shadowLights;
    if (w.castsShadows)
        shadowLights.add(spot);

    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    auto addGeode = [&](const KWRect<double>& r, double x, double y, double z, std::uint32_t id, bool casts) {
        KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new ShadowsCardSource(r))));
        g->elementID[0] = id;
        if (w.contentHashes)
            g->contentHash = KWHash128(0, 0, 0, id);
        g->transform[0][3] = x;
        g->transform[1][3] = y;
        g->transform[2][3] = z;
        VxMaterialProperties m;
        m.castsShadows = casts;
        m.receivesShadows = !casts;
        m.bounds = r;
        g->setLighting(true, lights, m, g->transform, false, Matrix());
        world->addChild(KWPtr<VxSceneObject>(g));
    };
    const double half = w.size / 2.0;
    addGeode(KWRect<double>(-half, -half, w.size, w.size), 0, 0, 0, 1, false);
    if (w.scatteredCasters <= 0) {
        addGeode(KWRect<double>(-10, -10, 20, 20), 0, 0, w.cardHeight, 2, true);
    } else {
        std::mt19937 random(52);
        std::uniform_real_distribution<double> place(-0.35 * w.size, 0.35 * w.size), height(5, 40);
        for (int i = 0; i < w.scatteredCasters; ++i) {
            const double x = place(random), y = place(random);
            addGeode(KWRect<double>(-8, -8, 16, 16), x, y, height(random), 10 + std::uint32_t(i), true);
        }
    }

    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(w.size, w.size));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    renderer->setLightSet(shadowLights);
    return renderer;
}

/// One pull of a world by its camera over size × size pixels into float
/// pixels, row-major; the renderer's status, or −1 without a node.
inline int pullShadowsWorld(VxRenderer& renderer, NBRenderer* nb, int size, std::vector<NBVec4f>& out)
{
    using Matrix = KWMatrix44Tmpl<double>;
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(nb);
    KWRect<double> rect(0, 0, size, size);
    Matrix pixel;
    renderer.getCamera()->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> node = renderer.getNimbrel(agent);
    if (!node)
        return -1;
    out.assign(std::size_t(size) * std::size_t(size), NBVec4f{});
    NBRendererOutput o;
    o.node = node.get();
    o.rect = NBRectMake4i(0, 0, size, size);
    o.format = kNBFormatRGBAFloat;
    o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * std::size_t(size), o.rect, kNBFormatRGBAFloat);
    return nb->RenderNode(o);
}

} // namespace plexa::test
