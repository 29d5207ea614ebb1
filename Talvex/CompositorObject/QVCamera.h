#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <kernwell/KWPtr.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <cstdint>

class QVChannelImpl;
class QVChannelInfo;
class QVSceneCamera;
template <class T> class KWRect;
template <class T> class KWBox;
template <class T> class KWRay3;
template <class T> class KWMatrix44Tmpl;
template <class T> class KWVector2;
template <class T> class KWVector3;
class VxCamera;
class VxGraphBuilder;
class QVRenderGraphState;

/// The two depth-of-field rectangles at `nearDistance` and `farDistance` as
/// line loops and, with line width 2, the lines joining their corners.
QV_EXPORT void drawDOFNearFarPlanes(double angleOfView, double aspect, double nearDistance, double farDistance);
/// A circle of 32 segments in the XY plane: a closed disc for a triangle fan,
/// the ring otherwise.
QV_EXPORT void drawCircle(double radius, unsigned primitive);
/// The frustum solid as twelve triangles, each in a colour of its own.
QV_EXPORT void drawSolidFrustum(double angleOfView, double aspect, double nearDistance, double farDistance);
/// The first face of the box hit, tried in the order +z, −z, +y, −y, −x, +x
/// (not necessarily the nearest).
QV_EXPORT bool rayIntersectsGeometry(const KWRay3<double>& ray, const KWBox<double>& box, KWVector3<double>& point);
/// The nearest hit of the closed frustum solid from `nearDistance` to
/// `farDistance` in front of the eye at z = eyeZ.
QV_EXPORT bool rayIntersectsFrustum(const KWRay3<double>& ray, double eyeZ, double angleOfView, double aspect,
                                    double nearDistance, double farDistance, KWVector3<double>& point);

/// A scene camera: a transform node whose object folder carries the camera
/// model, the angle of view (degrees), the clipping planes with their fades
/// and a depth-of-field folder. The renderer never sees the node itself: it
/// reads it through the adaptor that cameraAtTime hands out.
class QV_EXPORT QVCamera : public QVTransformNode {
public:
    /// Channel IDs, written to project files.
    enum ChannelID : std::uint32_t {
        kCameraTypeID = 200,
        kAngleOfViewID = 201,
        kNearPlaneID = 202,
        kFarPlaneID = 203,
        kNearFadeID = 204,
        kFarFadeID = 205,
        kDOFFolderID = 206,
        kApertureID = 207,
        kDOFOffsetID = 208,
        kDOFNearID = 209,
        kDOFFarID = 210,
        kDOFFarInfiniteID = 211,
        kDOFFilterID = 212,
        kDOFFilterShapeID = 213,
        kDOFFilterSidesID = 214,
        kDOFDepthModeID = 215,
    };
    /// Document notification posted when depth-of-field channels were
    /// switched on or off.
    static constexpr std::uint32_t kDOFChannelsChangedNotification = 0x80000;

    QVCamera(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCamera(const QVCamera& source, std::uint32_t copyFlags);
    ~QVCamera() override;

    /// Assigns the transform part, then the camera channels of `other`,
    /// which must be a camera (std::bad_cast otherwise, after the transform
    /// part was assigned).
    QVSceneNode& operator=(const QVSceneNode& other) override;

    long eval(const QVRenderParams& params) override;
    double channelValueWillBeSet(QVChannel* channel, const CMTime& time, double value) override;
    bool canHaveEffects() override;
    bool getSolo() const override;
    bool canIsolateInViewer() override;
    bool canBeExported() override;

    /// A new adaptor for this node, pinned to `time`.
    KWPtr<QVSceneCamera> cameraAtTime(const CMTime& time) const;
    /// 360 defaults of a camera added to a 360 project.
    void adjustDefaultValuesFor360Projection();
    /// Enables the node when it lies in the root 3D world.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    // Stands beside the announcing enable(bool) of every object on purpose:
    // a call without arguments on a camera takes this one.
    void enable();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    /// Adds the whole scene as seen through this camera at the parameters'
    /// time, as one flat object. The camera's values are copied first, so
    /// the render no longer depends on the node; the scene is built at its
    /// own pixel aspect ratio, whatever the parameters' render state says.
    /// @throws KWNullPointerException when the scene gives no graph.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state);
    /// The project frame centred on the origin; 100 × 100 without a scene.
    void getBounds(KWRect<double>& rect, const QVRenderState& state);
    double getPixelAspectRatioRN() const;

    // --- Canvas drawing and picking ---------------------------------------------------------------
    // In the camera's own space (looking along −Z); the icon and the pick box
    // sit at the eye point, one focal distance behind the origin for the
    // frame model. Main thread, inside the canvas's context.

    /// Draws the camera through an adaptor at the state's time; the matrix
    /// is not used.
    virtual void drawGeometry(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix);
    using QVSceneNode::drawGeometry;
    /// The body, and while the node is selected the frustum; nothing for a
    /// camera model other than 0 and 1.
    void drawCamera(const VxCamera& camera, bool filled);
    void drawCameraBody(const VxCamera& camera, bool filled);
    /// From distance 30 to the focus distance, with the depth-of-field
    /// planes when the aperture is above 0 and a depth-of-field range is set.
    void drawCameraFrustum(const VxCamera& camera, bool filled);
    /// The pick box: x −10..10, y −20..50, z z0 − 45..z0 + 30.
    void getLocalVolume(KWBox<double>& box, const QVRenderState& state) override;
    /// This node when the point hits the pick box; never the camera looked
    /// through nor one whose body holds the viewing eye.
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override;
    bool hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera) override;
    /// Whether the viewing camera's centre of projection lies in the pick
    /// box (false for an orthographic view).
    bool contains(const VxCamera* camera, const QVRenderState& state);
    /// The point on the pick box, else on the pick frustum, in the camera's
    /// own space.
    bool projectPointToObject(const VxCamera* camera, double* x, double* y, double* z, const QVRenderState& state,
                              KWMatrix44Tmpl<double>* matrix) override;
    /// The translation in the parent's space that a drag from `start` to
    /// `current` asks for; zero when the start misses the camera.
    KWVector3<double> calcTranslationRelativeToCamera(const KWVector3<double>& start, const KWVector3<double>& current,
                                                      const VxCamera* camera, const QVRenderState& state) override;

    QVChannelEnum& getCameraTypeChannel() { return _cameraType; }
    QVChannelDouble& getAngleOfViewChannel() { return _angleOfView; }
    QVChannelDouble& getNearPlaneChannel() { return _nearPlane; }
    QVChannelDouble& getFarPlaneChannel() { return _farPlane; }
    QVChannelDouble& getNearFadeChannel() { return _nearFade; }
    QVChannelDouble& getFarFadeChannel() { return _farFade; }
    QVChannelFolder& getDOFFolder() { return _dofFolder; }
    QVChannelDouble& getApertureChannel() { return _aperture; }
    QVChannelDouble& getDOFOffsetChannel() { return _dofOffset; }
    QVChannelDouble& getDOFNearChannel() { return _dofNear; }
    QVChannelDouble& getDOFFarChannel() { return _dofFar; }
    QVChannelBool& getDOFFarInfiniteChannel() { return _dofFarInfinite; }
    QVChannelEnum& getDOFFilterChannel() { return _dofFilter; }
    QVChannelEnum& getDOFFilterShapeChannel() { return _dofFilterShape; }
    QVChannelUint32& getDOFFilterSidesChannel() { return _dofFilterSides; }
    QVChannelEnum& getDOFDepthModeChannel() { return _dofDepthMode; }

private:
    void finishConstruction();
    void reactToCameraType(const CMTime& time, double current, double value);
    void postDOFNotification();

    QVChannelEnum _cameraType;
    QVChannelDouble _angleOfView;
    QVChannelDouble _nearPlane;
    QVChannelDouble _farPlane;
    QVChannelDouble _nearFade;
    QVChannelDouble _farFade;
    QVChannelFolder _dofFolder;
    QVChannelDouble _aperture;
    QVChannelDouble _dofOffset;
    QVChannelDouble _dofNear;
    QVChannelDouble _dofFar;
    QVChannelBool _dofFarInfinite;
    QVChannelEnum _dofFilter;
    QVChannelEnum _dofFilterShape;
    QVChannelUint32 _dofFilterSides;
    QVChannelEnum _dofDepthMode;
};
