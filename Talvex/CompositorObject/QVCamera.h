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
    void enable();

    /// The project frame centred on the origin; 100 × 100 without a scene.
    void getBounds(KWRect<double>& rect, const QVRenderState& state);
    double getPixelAspectRatioRN() const;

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
