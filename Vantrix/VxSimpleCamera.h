#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxTransform.h>

/// The concrete camera: stores every setting the camera interface declares
/// and inherits all derived geometry from it. A new camera is a frame camera
/// at the origin without rotation, angle of view 45, near plane 1, far plane
/// 10000, filmback (4, 3), pixel aspect ratio 1, scale 1, aperture 10 and
/// depth-of-field filter sides 100. The rotation order is always 4 (z first,
/// then x, then y).
///
/// Setters store their value without validation. A shared object held by
/// KWPtr; no locks.
class VX_EXPORT VxSimpleCamera : public VxCamera {
public:
    VxSimpleCamera();
    VxSimpleCamera(const VxSimpleCamera&) = default;
    VxSimpleCamera& operator=(const VxSimpleCamera&) = default;
    ~VxSimpleCamera() override;

    using VxCamera::setRotation;

    /// Takes c's translation, rotation, parent transform, scale, model, angle
    /// of view, planes, fades, filmback, crops and depth-of-field settings;
    /// not its pixel aspect ratio nor its depth-of-field depth mode. c must
    /// not be null.
    virtual void set(const VxCamera* c);

    KWVector2<double> getFilmback() const override;
    void setFilmback(const KWVector2<double>& filmback) override;
    KWMatrix44Tmpl<double> getParentTransform() const override;
    void setParentTransform(const KWMatrix44Tmpl<double>& m) override;
    void getTranslation(KWVector3<double>* t) const override;
    void setTranslation(const KWVector3<double>& t) override;
    void getRotation(KWQuat<double>* q) const override;
    void setRotation(const KWQuat<double>& q) override;
    double getScale() const override;
    void setScale(double scale) override;
    double getAngleOfView() const override;
    void setAngleOfView(double degrees) override;
    double getNearPlane() const override;
    void setNearPlane(double nearPlane) override;
    double getNearPlaneFade() const override;
    void setNearPlaneFade(double fade) override;
    /// a = the near clip plane's point, b = a + f·n with f the near fade
    /// raised to at least 1 and n the plane's unit normal; false without a
    /// near clip plane.
    bool getNearFadePoints(KWVector3<double>& a, KWVector3<double>& b) const override;
    double getFarPlane() const override;
    void setFarPlane(double farPlane) override;
    double getFarPlaneFade() const override;
    void setFarPlaneFade(double fade) override;
    bool getFarFadePoints(KWVector3<double>& a, KWVector3<double>& b) const override;
    void setFarCrop(bool crop) override;
    bool getFarCrop() const override;
    VxCameraModel getCameraModel() const override;
    /// Stores the model only; convertToModel moves the translation too.
    void setCameraModel(VxCameraModel model) override;
    /// Always 4.
    RotationOrder getRotationOrder() const override;
    /// Does nothing: the order stays 4.
    void setRotationOrder(RotationOrder order) override;
    bool getCrop() const override;
    void setCrop(bool crop) override;
    double getPixelAspectRatio() const override;
    void setPixelAspectRatio(double ratio) override;
    bool getApplyDOF() const override;
    void setApplyDOF(bool apply) override;
    double getAperture() const override;
    void setAperture(double aperture) override;
    double getDOFOffset() const override;
    void setDOFOffset(double offset) override;
    double getDOFNear() const override;
    void setDOFNear(double nearDistance) override;
    double getDOFFar() const override;
    void setDOFFar(double farDistance) override;
    bool getDOFFarInfinite() const override;
    void setDOFFarInfinite(bool infinite) override;
    int getDOFFilter() const override;
    void setDOFFilter(int filter) override;
    int getDOFFilterShape() const override;
    void setDOFFilterShape(int shape) override;
    int getDOFFilterSides() const override;
    void setDOFFilterSides(int sides) override;
    VxDOFDepthMode getDOFDepthMode() const override;
    void setDOFDepthMode(VxDOFDepthMode mode) override;

private:
    VxCameraModel _cameraModel = kCameraModelFrame;
    // Holds the translation and the rotation; its scale and matrix are not
    // used by the camera.
    VxTransform _transform;
    double _scale = 1;
    KWMatrix44Tmpl<double> _parentTransform;
    double _angleOfView = 45;
    double _nearPlane = 1;
    double _farPlane = 10000;
    double _nearPlaneFade = 0;
    double _farPlaneFade = 0;
    KWVector2<double> _filmback{4, 3};
    double _pixelAspectRatio = 1;
    bool _crop = false;
    bool _farCrop = false;
    bool _applyDOF = false;
    double _aperture = 10;
    double _dofOffset = 0;
    double _dofNear = 0;
    double _dofFar = 0;
    bool _dofFarInfinite = false;
    std::int32_t _dofFilter = 0;
    std::int32_t _dofFilterShape = 0;
    std::int32_t _dofFilterSides = 100;
    VxDOFDepthMode _dofDepthMode = kDOFDepthModeDefault;
};
