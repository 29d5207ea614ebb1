#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxSimpleCamera.h>
#include <cmtime/CMTime.h>

class QVCamera;
class QVScene;

/// The viewer camera for looking around a 360 project: it stands where the
/// scene's active camera stands at the scene's current time, sees with its
/// angle of view, and turns by a look-around rotation of its own on top of
/// the active camera's rotation. The active camera's channels are never
/// written. Without an active camera it stands at the origin, turned by its
/// own rotation only, with an angle of view of 90°.
class QV_EXPORT QV360Camera : public VxSimpleCamera {
public:
    /// The viewpoint model; the own rotation starts as the identity.
    explicit QV360Camera(QVScene* scene);
    ~QV360Camera() override;

    void setScene(QVScene* scene) { _scene = scene; }
    QVScene* getScene() const { return _scene; }
    /// The scene's active camera at `time`; null when there is none or the
    /// node it names is not a camera.
    QVCamera* getActiveCamera(const CMTime& time) const;
    /// The own rotation back to the identity.
    void reset();

    /// The active camera's eye point (its view point divided by its weight);
    /// the origin without an active camera or when the weight vanishes.
    void getTranslation(KWVector3<double>* t) const override;
    /// The active camera's rotation followed by the own rotation.
    void getRotation(KWQuat<double>* q) const override;
    /// Sets the own rotation so that getRotation answers q.
    void setRotation(const KWQuat<double>& q) override;
    using VxSimpleCamera::setRotation;
    /// The active camera's angle of view; 90 without one.
    double getAngleOfView() const override;
    bool getCrop() const override;

private:
    /// The active camera's rotation at the scene's current time, or the
    /// identity; `found` tells which.
    KWQuat<double> activeRotation(bool& found) const;
    KWQuat<double> ownRotation() const;

    QVScene* _scene = nullptr;
};
