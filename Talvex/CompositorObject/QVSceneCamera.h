#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxCamera.h>
#include <cmtime/CMTime.h>

#include <cstdint>

class QVCamera;
class QVScene;

/// The renderer's view of a camera node: every parameter getter looks the
/// node up in the scene by its object ID and reads the matching channel at
/// the adaptor's time; setters write the channel. Holding no pointer to the
/// node, an adaptor outlives it safely: without the node the getters answer
/// fixed fallbacks and the setters do nothing.
class QV_EXPORT QVSceneCamera : public VxCamera {
public:
    QVSceneCamera(QVScene* scene, std::uint32_t nodeID);
    ~QVSceneCamera() override;

    void setScene(QVScene* scene) { _scene = scene; }
    QVScene* getScene() const { return _scene; }
    void setNodeID(std::uint32_t id) { _nodeID = id; }
    std::uint32_t getNodeID() const { return _nodeID; }
    /// Whether the adaptor follows the scene's current time.
    void setCurrentTime(bool follow) { _followCurrentTime = follow; }
    bool getCurrentTime() const { return _followCurrentTime; }
    /// The pinned time; used only while the adaptor does not follow the
    /// scene's current time.
    void setTime(const CMTime& time) { _time = time; }
    CMTime getTime() const { return _time; }
    /// The time the channels are read and written at.
    CMTime getTimeValue() const;
    bool isValid() const;
    QVCamera* getCameraNode() const;

    KWVector2<double> getFilmback() const override;
    void setFilmback(const KWVector2<double>& filmback) override;
    void setEulerRotation(const KWVector3<double>& e) override;
    KWVector3<double> getEulerRotation() const override;
    void setEulerRotation(const KWVector3<double>& e, const KWVector3<double>& pivot) override;
    KWMatrix44Tmpl<double> getParentTransform() const override;
    void setParentTransform(const KWMatrix44Tmpl<double>& m) override;
    void getTranslation(KWVector3<double>* t) const override;
    void setTranslation(const KWVector3<double>& t) override;
    void getRotation(KWQuat<double>* q) const override;
    void setRotation(const KWQuat<double>& q) override;
    using VxCamera::setRotation;
    double getScale() const override;
    void setScale(double scale) override;
    double getAngleOfView() const override;
    void setAngleOfView(double degrees) override;
    double getNearPlane() const override;
    void setNearPlane(double nearPlane) override;
    double getNearPlaneFade() const override;
    void setNearPlaneFade(double fade) override;
    bool getNearFadePoints(KWVector3<double>& a, KWVector3<double>& b) const override;
    double getFarPlane() const override;
    void setFarPlane(double farPlane) override;
    double getFarPlaneFade() const override;
    void setFarPlaneFade(double fade) override;
    bool getFarFadePoints(KWVector3<double>& a, KWVector3<double>& b) const override;
    void setFarCrop(bool crop) override;
    bool getFarCrop() const override;
    VxCameraModel getCameraModel() const override;
    void setCameraModel(VxCameraModel model) override;
    RotationOrder getRotationOrder() const override;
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
    /// The pixel aspect ratio x positions are stretched by: the parent
    /// transform node's, else the scene's.
    double getParentAspectRatio(const QVCamera* node) const;
    double readDouble(std::uint32_t id, double fallback) const;
    void writeDouble(std::uint32_t id, double value);
    /// Writes X, Y and Z of the node's rotation at the evaluation time so
    /// that the node shows these angles after its behaviours.
    void writeRotation(QVCamera* node, const KWVector3<double>& angles);

    QVScene* _scene = nullptr;
    std::uint32_t _nodeID = 0;
    bool _followCurrentTime = true;
    CMTime _time{};
    /// Whether the render draws this camera's depth of field. The GL render
    /// switches it per render (the viewer's depth-of-field switch and an
    /// aperture above 0), so it is kept here rather than answered as a
    /// constant: a constant would leave every scene camera without depth of
    /// field. A new adaptor answers false.
    bool _applyDOF = false;
};
