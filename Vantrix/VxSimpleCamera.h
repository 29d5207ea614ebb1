#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxTransform.h>

#include <atomic>
#include <cstdint>
#include <mutex>

/// The concrete camera: stores every setting the camera interface declares
/// and inherits all derived geometry from it. A new camera is a frame camera
/// at the origin without rotation, angle of view 45, near plane 1, far plane
/// 10000, filmback (4, 3), pixel aspect ratio 1, scale 1, aperture 10 and
/// depth-of-field filter sides 100. The rotation order is always 4 (z first,
/// then x, then y).
///
/// Setters store their value without validation. A shared object held by
/// KWPtr.
///
/// The world-to-film matrix (which the render parameters' hash asks for on
/// every hash) is kept between calls and rebuilt after any setting changed:
/// every setter, set, assignment and copy bumps a generation under the
/// camera's lock, and a kept matrix is used only while its generation is
/// current. A render thread may therefore ask for the matrix while another
/// thread changes the settings through the setters; it gets the matrix of
/// the settings before or after the change, never a mix. Subclasses whose
/// getters read anything but the stored settings (another camera, a scene)
/// get the matrix computed afresh on every call.
class VX_EXPORT VxSimpleCamera : public VxCamera {
public:
    VxSimpleCamera();
    /// Copies the settings (read under c's lock); the copy keeps no matrix.
    VxSimpleCamera(const VxSimpleCamera& c);
    /// Takes c's settings; the kept matrix becomes stale.
    VxSimpleCamera& operator=(const VxSimpleCamera& c);
    ~VxSimpleCamera() override;

    /// As VxCamera's, kept between calls while the settings stay the same.
    KWMatrix44Tmpl<double> worldToFilmMatrix() const override;
    /// Counts the changes of the settings: different after every setter,
    /// set and assignment.
    std::uint64_t getSettingsGeneration() const { return _generation.load(std::memory_order_acquire); }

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
    /// Every stored setting; copied and assigned as a whole.
    struct Settings {
        VxCameraModel cameraModel = kCameraModelFrame;
        // Holds the translation and the rotation; its scale and matrix are
        // not used by the camera.
        VxTransform transform;
        double scale = 1;
        KWMatrix44Tmpl<double> parentTransform;
        double angleOfView = 45;
        double nearPlane = 1;
        double farPlane = 10000;
        double nearPlaneFade = 0;
        double farPlaneFade = 0;
        KWVector2<double> filmback{4, 3};
        double pixelAspectRatio = 1;
        bool crop = false;
        bool farCrop = false;
        bool applyDOF = false;
        double aperture = 10;
        double dofOffset = 0;
        double dofNear = 0;
        double dofFar = 0;
        bool dofFarInfinite = false;
        std::int32_t dofFilter = 0;
        std::int32_t dofFilterShape = 0;
        std::int32_t dofFilterSides = 100;
        VxDOFDepthMode dofDepthMode = kDOFDepthModeDefault;
    };

    /// Runs change on the settings under the lock and bumps the generation.
    template <class Change>
    void edit(Change&& change);

    // The kept matrix and the generations first, next to the object's
    // start: a hash that finds the matrix current reads only these lines.
    std::atomic<std::uint64_t> _generation{1};
    /// The generation the kept matrix was built for; 0 while none is kept
    /// or while it is being rewritten.
    mutable std::atomic<std::uint64_t> _filmGeneration{0};
    mutable std::atomic<double> _film[16];
    Settings _s;
    /// Taken by every change of the settings and while the kept matrix is
    /// rebuilt.
    mutable std::mutex _lock;
};
