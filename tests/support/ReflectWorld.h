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

#include <support/FlatCardSource.h>

#include <cstdint>
#include <vector>

namespace plexa::test {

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
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    auto addGeode = [&](const KWRect<double>& r, double x, double z, float v, std::uint32_t id, double reflectivity) {
        KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new FlatCardSource(r, v))));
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
    return pullCardWorld(*renderer, nb, kReflectSize, [&](VxRenderParameters& p) { p.reflectionBudget = w.budget; });
}

} // namespace plexa::test
