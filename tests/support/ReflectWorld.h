#pragma once

// The reflection world of the layer renderer, shared by its tests: an
// 80 × 80 grey floor at z = 0 of some reflectivity, seen 1:1 by a frame
// camera of 90° (40 above it), and a 20 × 20 white card centred at
// (25, 0, 10) above it. samples/render/reflect.plxn is the same idea as a
// project.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <cstdint>
#include <vector>

namespace plexa::test {

/// An opaque rectangle of one grey level in object space.
class ReflectFlatSource : public VxImageSource {
public:
    ReflectFlatSource(const KWRect<double>& r, float v) : rect(r), value(v) { setImageSpace(kImageSpaceObject); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new ReflectFlatSource(*this)); }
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
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(value, value, value, 1)));
        return crop;
    }
    KWRect<double> rect;
    float value;
};

constexpr int kReflectSize = 80;
constexpr float kReflectFloor = 0.25f;

struct ReflectWorld {
    double reflectivity = 0.5;
    int budget = 2;
    /// The floor's fall-off: off while the end distance is 0.
    double falloffBegin = 0;
    double falloffEnd = 0;
    double falloffExponent = 1.8;
    double blur = 0;
};

/// The floor (80 × 80 at z = 0, seen 1:1 by a frame camera 40 above it) and
/// a 20 × 20 white card centred at (25, 0, 10).
/// The world rendered by its camera into float pixels, row-major; empty
/// when the renderer gave no node or the render failed.
inline std::vector<NBVec4f> renderReflectWorld(const ReflectWorld& w, NBRenderer* nb)
{
    using Matrix = KWMatrix44Tmpl<double>;
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    auto addGeode = [&](const KWRect<double>& r, double x, double z, float v, std::uint32_t id, double reflectivity) {
        KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new ReflectFlatSource(r, v))));
        g->elementID[0] = id;
        g->transform[0][3] = x;
        g->transform[2][3] = z;
        g->setReflectivity(reflectivity);
        if (reflectivity > 0) {
            g->setReflectionBeginLimit(w.falloffBegin);
            g->setReflectionEndLimit(w.falloffEnd);
            g->setReflectionFalloffExponent(w.falloffExponent);
            g->setReflectionBlur(w.blur);
        }
        world->addChild(KWPtr<VxSceneObject>(g));
    };
    addGeode(KWRect<double>(-40, -40, 80, 80), 0, 0, kReflectFloor, 1, w.reflectivity);
    addGeode(KWRect<double>(-10, -10, 20, 20), 25, 10, 1.0f, 2, 0.0);
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kReflectSize, kReflectSize));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));

    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(nb);
    p.reflectionBudget = w.budget;
    KWRect<double> rect(0, 0, kReflectSize, kReflectSize);
    Matrix pixel;
    camera->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> node = renderer->getNimbrel(agent);
    if (!node)
        return {};
    std::vector<NBVec4f> out(kReflectSize * kReflectSize);
    NBRendererOutput o;
    o.node = node.get();
    o.rect = NBRectMake4i(0, 0, kReflectSize, kReflectSize);
    o.format = kNBFormatRGBAFloat;
    o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * kReflectSize, o.rect, kNBFormatRGBAFloat);
    if (nb->RenderNode(o) != 0)
        return {};
    return out;
}

} // namespace plexa::test
