#pragma once

// Camera behaviours on a camera (and layers) of a 30 fps scene, made by the
// bundle's own factories: attach one over a span of frames and read the
// driven channels at frames. Test-only.

#include "../BasicMotion/BasicMotionTestKit.h"

#include <Behaviors/Camera/QVCameraBehavior.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>

namespace bhcameratest {

using namespace bhmotiontest;

class CameraFixture : public BasicMotionFixture {
protected:
    CameraFixture()
    {
        _camera = dynamic_cast<QVCamera*>(_app.createSceneNode(builtInClass("QVCamera_Factory"), KWString("Camera"), 0));
        scene().addRootNodeBefore(_camera, nullptr);
        settle();
    }

    QVCamera* camera() { return _camera; }
    /// Position (axis 0 to 2) of the node at frame f.
    double position(int axis, double f, QVSceneNode* node = nullptr)
    {
        QVChannelPosition3D& p = transform(node ? node : _camera)->getPositionChannel();
        QVChannel* c = axis == 0 ? static_cast<QVChannel*>(&p.getX())
                                 : axis == 1 ? static_cast<QVChannel*>(&p.getY()) : static_cast<QVChannel*>(&p.getZ());
        return c->getValueAsDouble(frame(f));
    }
    KWVector3<double> positionAt(double f, QVSceneNode* node = nullptr)
    {
        return {position(0, f, node), position(1, f, node), position(2, f, node)};
    }
    double cameraRotation(int axis, double f) { return rotation(axis, f, _camera); }
    double angleOfView(double f) { return _camera->getAngleOfViewChannel().getValueAsDouble(frame(f)); }
    void setRotation(QVSceneNode* node, double x, double y, double z)
    {
        QVChannelRotation3D& r = transform(node)->getRotationChannel();
        r.getX().setValue(kCMTimeZero, x);
        r.getY().setValue(kCMTimeZero, y);
        r.getZ().setValue(kCMTimeZero, z);
    }
    void setPosition(QVSceneNode* node, double x, double y, double z)
    {
        QVChannelPosition3D& p = transform(node)->getPositionChannel();
        p.getX().setValue(kCMTimeZero, x);
        p.getY().setValue(kCMTimeZero, y);
        p.getZ().setValue(kCMTimeZero, z);
    }
    /// The camera's focal distance for angle of view `aov` (degrees), from
    /// the renderer camera's settings at frame f.
    double focalDistance(double aov, double f)
    {
        KWPtr<QVSceneCamera> rc = _camera->cameraAtTime(frame(f));
        const KWVector2<double> fb = rc->getFilmback();
        return rc->getPixelAspectRatio() * rc->getScale() * fb.x * 0.5 / std::tan(aov * 0.5 * M_PI / 180.0);
    }
    /// Detaches and deletes a behaviour.
    void drop(QVBehavior* b, QVSceneNode* node = nullptr)
    {
        (node ? node : _camera)->removeBehavior(b);
        delete b;
        settle();
    }

    QVCamera* _camera = nullptr;
};

} // namespace bhcameratest
