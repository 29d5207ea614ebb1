#pragma once

// The seams world of the layer renderer, shared by its tests: two cards
// crossing at 90 degrees along the view's vertical axis, one of them seen
// from its back. samples/render/seams.plxn is the same idea as a project.

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <support/FlatCardSource.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace plexa::test {

constexpr int kSeamsSize = 80;

/// Depth of field over the crossing: none, the layers blurred but their
/// seam mixed sharply, or the seam defocused with them.
enum class SeamsFocus { kNone, kLayers, kLayersAndSeams };

/// Red turned by 45 degrees about y, blue by 135 (its back to the camera),
/// both 40 × 40 through the origin, seen 1:1 by a frame camera 40 away.
/// With depth of field the camera focuses 20 nearer than the crossing.
inline KWPtr<VxRenderer> makeSeamsWorld(SeamsFocus focus)
{
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    auto addGeode = [&](double degrees, NBVec4f colour, std::uint32_t id) {
        KWPtr<VxGeode> g(
            new VxGeode(KWPtr<VxImageSource>(new FlatCardSource(KWRect<double>(-20, -20, 40, 40), colour))));
        g->elementID[0] = id;
        const double a = degrees * 3.14159265358979323846 / 180.0;
        g->transform[0][0] = std::cos(a);
        g->transform[0][2] = std::sin(a);
        g->transform[2][0] = -std::sin(a);
        g->transform[2][2] = std::cos(a);
        g->blurWithDepthOfField = true;
        g->shadowBounds = KWRect<double>(-20, -20, 40, 40);
        world->addChild(KWPtr<VxSceneObject>(g));
    };
    addGeode(45, NBVec4f{1, 0, 0, 1}, 1);
    addGeode(135, NBVec4f{0, 0, 1, 1}, 2);
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSeamsSize, kSeamsSize));
    if (focus != SeamsFocus::kNone) {
        camera->setApplyDOF(true);
        camera->setAperture(8);
        camera->setDOFOffset(-20);
        camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
    }
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    return renderer;
}

/// The world pulled with or without anti-aliased intersections; empty when
/// it gave no picture.
inline std::vector<NBVec4f> renderSeamsWorld(bool antialiased, NBRenderer* nb, SeamsFocus focus = SeamsFocus::kNone)
{
    KWPtr<VxRenderer> renderer = makeSeamsWorld(focus);
    return pullCardWorld(*renderer, nb, kSeamsSize, [&](VxRenderParameters& p) {
        p.do3DIntersectionAntialiasing = antialiased;
        p.getRenderingTechnology().setDefocusIntersections(focus == SeamsFocus::kLayersAndSeams);
    });
}

} // namespace plexa::test
