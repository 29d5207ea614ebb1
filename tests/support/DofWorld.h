#pragma once

// The depth-of-field world of the layer renderer, shared by its tests: a grey
// floor on the focus plane and a white card nearer the camera.
// samples/render/dof.plxn shows the same effect as a project.

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <support/FlatCardSource.h>

#include <cstdint>

namespace plexa::test {

constexpr int kDofSize = 80;
constexpr float kDofFloor = 0.25f;
constexpr double kDofCardZ = 10; // 30 from the camera, which focuses at 40

struct DofWorld {
    bool dof = true;
    double aperture = 12;
    int filter = 1;
    int shape = 1;
    int sides = 100;
};

/// The floor (80 × 80 at z = 0, on the focus plane of a frame camera 40 in
/// front of it that sees it 1:1) and a 20 × 20 white card at z = 10. Depth is
/// measured along the view axis (depth mode 1).
inline KWPtr<VxRenderer> makeDofWorld(const DofWorld& w)
{
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    auto addGeode = [&](const KWRect<double>& r, double z, float v, std::uint32_t id) {
        KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new FlatCardSource(r, v))));
        g->elementID[0] = id;
        g->transform[2][3] = z;
        g->blurWithDepthOfField = true;
        g->shadowBounds = r;
        world->addChild(KWPtr<VxSceneObject>(g));
    };
    addGeode(KWRect<double>(-40, -40, 80, 80), 0, kDofFloor, 1);
    addGeode(KWRect<double>(-10, -10, 20, 20), kDofCardZ, 1.0f, 2);

    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kDofSize, kDofSize));
    camera->setApplyDOF(w.dof);
    camera->setAperture(w.aperture);
    camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
    camera->setDOFFilter(w.filter);
    camera->setDOFFilterShape(w.shape);
    camera->setDOFFilterSides(w.sides);
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    return renderer;
}

} // namespace plexa::test
