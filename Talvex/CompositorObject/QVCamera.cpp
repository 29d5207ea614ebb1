/*
 * Implements a scene camera as a transform node whose lens, clipping, fade and depth-of-field
 * settings are channels, the last group in a folder of its own. Construction ties channels to
 * descriptor records shared by all cameras, then sets ranges, flags and defaults; copying and
 * assignment carry the channels over one by one. A change of camera type or filter passes through
 * channelValueWillBeSet, which adjusts dependent channels before the value is stored. Code that
 * needs the camera's state at a given time builds an adaptor with cameraAtTime, as does the render
 * path, which builds the whole scene as seen through it.
 */
#include <Talvex/CompositorObject/QVCamera.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVCurveInt.h>

#include <limits>
#include <typeinfo>

namespace {

constexpr double kCameraMaxDouble = std::numeric_limits<double>::max();
constexpr std::uint64_t kCameraFlagAnimatable = 0x10;
constexpr std::uint64_t kCameraFlagSceneNodeRoot = 0x80000;
constexpr std::uint32_t kCameraDOFFoldFlags = 15;

// The shared descriptor records of the camera channels: made once, before
// the first camera, and kept for the life of the process.
struct CameraRecords {
    // The starting value stands in the curve, in the record and again in the camera's constructor,
    // for instance 45 for the angle of view, so a change has to touch all three.
    QVChannelImpl* cameraType = new QVChannelImpl(new QVCurveEnum(1), 1, 0, true, 0, 4294967295.0);
    QVChannelImpl* angleOfView = new QVChannelImpl(new QVCurveDouble(45), 45, 1, true, 0, 165);
    QVChannelImpl* nearPlane = new QVChannelImpl(new QVCurveDouble(10), 10, 1, true, 0.1, kCameraMaxDouble);
    QVChannelImpl* farPlane = new QVChannelImpl(new QVCurveDouble(10000), 10000, 1, true, 1, 250000);
    QVChannelImpl* nearFade = new QVChannelImpl(new QVCurveDouble(10), 10, 1, true, 0, kCameraMaxDouble);
    QVChannelImpl* farFade = new QVChannelImpl(new QVCurveDouble(100), 100, 1, true, 0, kCameraMaxDouble);
    QVChannelImpl* aperture = new QVChannelImpl(new QVCurveDouble(10), 10, 1, true, 0, 100);
    QVChannelImpl* dofNear = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0, kCameraMaxDouble);
    QVChannelImpl* dofFar = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0, kCameraMaxDouble);
    QVChannelImpl* dofFilterSides = new QVChannelImpl(new QVCurveInt(3), 3, 1, true, 3, 16);
    QVChannelImpl* dofFilter = new QVChannelImpl(new QVCurveEnum(0), 0, 0, true, 0, 4294967295.0);
    QVChannelImpl* dofFilterShape = new QVChannelImpl(new QVCurveEnum(0), 0, 0, true, 0, 4294967295.0);
    QVChannelImpl* dofDepthMode = new QVChannelImpl(new QVCurveEnum(0), 0, 0, true, 0, 4294967295.0);

    QVChannelInfo* angleOfViewInfo = new QVChannelInfo(0, 165, 1, 0.01, 1, "\u00B0");
    QVChannelInfo* nearPlaneInfo = new QVChannelInfo(1, 2000, 1, 0.01, 1, "");
    QVChannelInfo* farPlaneInfo = new QVChannelInfo(100, 20000, 1, 0.01, 1, "");
    QVChannelInfo* nearFadeInfo = new QVChannelInfo(0, 2000, 1, 0.01, 1, "");
    QVChannelInfo* farFadeInfo = new QVChannelInfo(0, 20000, 1, 0.01, 1, "");
    QVChannelInfo* apertureInfo = new QVChannelInfo(0, 100, 1, 0.01, 1, "");
    QVChannelInfo* dofOffsetInfo = new QVChannelInfo(-1000, 1000, 1, 0.01, 1, "");
    QVChannelInfo* dofNearInfo = new QVChannelInfo(0, 2000, 1, 0.01, 1, "");
    QVChannelInfo* dofFarInfo = new QVChannelInfo(0, 2000, 1, 0.01, 1, "");
    QVChannelInfo* dofFilterSidesInfo = new QVChannelInfo(3, 16, 1, 1, 1, "");
};

const CameraRecords& cameraRecords()
{
    // A function-local static, so a camera made while other units are still initialising also
    // finds the records ready. Held by pointer and never deleted, they outlast any camera
    // destroyed at exit.
    static const CameraRecords* records = new CameraRecords;
    return *records;
}

// Made with the code unit, before any camera exists.
[[maybe_unused]] const CameraRecords& kCameraRecordsAtLoad = cameraRecords();

// The scene node's copy brought clones of the camera channels along: the
// camera's own members take their places.
QVChannelFolder* cameraWithoutClones(QVChannelFolder& folder)
{
    // The IDs from the camera type to the folder are taken as one range belonging to the camera;
    // another channel given an ID between them would be deleted as well.
    for (std::uint32_t id = QVCamera::kCameraTypeID; id <= QVCamera::kDOFFolderID; ++id)
        if (QVChannelBase* clone = folder.getChildWithID(id))
            folder.deleteDescendant(clone);
    return &folder;
}

// Does the same for the copied depth-of-field folder. Both helpers return the folder's address so
// that they can run inside the initialiser list, just before the first member joins.
QVChannelFolder* cameraEmptied(QVChannelFolder& folder)
{
    folder.deleteAllDescendants();
    return &folder;
}

// A channel's value range is its record's hard range.
void applyHardRange(QVChannel& channel)
{
    if (const QVChannelImpl* impl = channel.getImpl()) {
        channel.setMin(impl->getHardMin());
        channel.setMax(impl->getHardMax());
    }
}

void clearAnimatableAndSave(QVChannelBase& channel)
{
    channel.resetFlag(kCameraFlagAnimatable);
    channel.saveStateAsDefault();
}

} // namespace

// Each channel is handed its parent folder as it is constructed. Members are built in declaration
// order, so the class has to declare the depth-of-field folder ahead of the channels that go into
// it.
QVCamera::QVCamera(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformNode(factory, name, objectID),
      _cameraType(1, QVLocalizedString("Channel Camera Type Enum"), QVLocalizedString("Channel Camera Type Label"),
                  &getObjectFolder(), kCameraTypeID, 0, cameraRecords().cameraType),
      _angleOfView(45.0, QVLocalizedString("Channel Camera Angle Of View"), &getObjectFolder(), kAngleOfViewID, 0,
                   cameraRecords().angleOfView, cameraRecords().angleOfViewInfo),
      _nearPlane(10.0, QVLocalizedString("Channel Camera Near Plane"), &getObjectFolder(), kNearPlaneID, 0,
                 cameraRecords().nearPlane, cameraRecords().nearPlaneInfo),
      _farPlane(10000.0, QVLocalizedString("Channel Camera Far Plane"), &getObjectFolder(), kFarPlaneID, 0,
                cameraRecords().farPlane, cameraRecords().farPlaneInfo),
      _nearFade(10.0, QVLocalizedString("Channel Camera Near Fade"), &getObjectFolder(), kNearFadeID, 0,
                cameraRecords().nearFade, cameraRecords().nearFadeInfo),
      _farFade(100.0, QVLocalizedString("Channel Camera Far Fade"), &getObjectFolder(), kFarFadeID, 0,
               cameraRecords().farFade, cameraRecords().farFadeInfo),
      _dofFolder(nullptr, QVLocalizedString("Channel Camera DOF Enable"), &getObjectFolder(), kDOFFolderID, 0),
      _aperture(10.0, QVLocalizedString("Channel Camera Aperture"), &_dofFolder, kApertureID, 0,
                cameraRecords().aperture, cameraRecords().apertureInfo),
      _dofOffset(0.0, QVLocalizedString("Channel Camera DOF Offset"), &_dofFolder, kDOFOffsetID, 0, nullptr,
                 cameraRecords().dofOffsetInfo),
      _dofNear(0.0, QVLocalizedString("Channel Camera DOF Near"), &_dofFolder, kDOFNearID, 0, cameraRecords().dofNear,
               cameraRecords().dofNearInfo),
      _dofFar(0.0, QVLocalizedString("Channel Camera DOF Far"), &_dofFolder, kDOFFarID, 0, cameraRecords().dofFar,
              cameraRecords().dofFarInfo),
      _dofFarInfinite(false, QVLocalizedString("Channel Camera DOF Far Infinite"), &_dofFolder, kDOFFarInfiniteID, 0),
      _dofFilter(0, QVLocalizedString("Channel Camera DOF Filter Enum"),
                 QVLocalizedString("Channel Camera DOF Filter Label"), &_dofFolder, kDOFFilterID, 0,
                 cameraRecords().dofFilter),
      _dofFilterShape(0, QVLocalizedString("Channel Camera DOF Filter Shape Enum"),
                      QVLocalizedString("Channel Camera DOF Filter Shape Label"), &_dofFolder, kDOFFilterShapeID, 0,
                      cameraRecords().dofFilterShape),
      _dofFilterSides(3, QVLocalizedString("Channel Camera DOF Filter Sides"), &_dofFolder, kDOFFilterSidesID, 0,
                      cameraRecords().dofFilterSides, cameraRecords().dofFilterSidesInfo),
      _dofDepthMode(0, QVLocalizedString("Channel Camera DOF Depth Mode Enum"),
                    QVLocalizedString("Channel Camera DOF Depth Mode Label"), &_dofFolder, kDOFDepthModeID, 0,
                    cameraRecords().dofDepthMode)
{
    finishConstruction();
}

// The order matters: the object folder is cleared of clones while the first member is being built,
// and the depth-of-field folder while the aperture is. Clearing later would hit the camera's own
// members. finishConstruction is not run, so ranges, flags and defaults are left to the copied
// channels.
QVCamera::QVCamera(const QVCamera& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags),
      _cameraType(source._cameraType, cameraWithoutClones(getObjectFolder())),
      _angleOfView(source._angleOfView, &getObjectFolder()),
      _nearPlane(source._nearPlane, &getObjectFolder()),
      _farPlane(source._farPlane, &getObjectFolder()),
      _nearFade(source._nearFade, &getObjectFolder()),
      _farFade(source._farFade, &getObjectFolder()),
      _dofFolder(source._dofFolder, nullptr),
      _aperture(source._aperture, cameraEmptied(_dofFolder)),
      _dofOffset(source._dofOffset, &_dofFolder),
      _dofNear(source._dofNear, &_dofFolder),
      _dofFar(source._dofFar, &_dofFolder),
      _dofFarInfinite(source._dofFarInfinite, &_dofFolder),
      _dofFilter(source._dofFilter, &_dofFolder),
      _dofFilterShape(source._dofFilterShape, &_dofFolder),
      _dofFilterSides(source._dofFilterSides, &_dofFolder),
      _dofDepthMode(source._dofDepthMode, &_dofFolder)
{
    // The folder was copied without a parent, so it is put in by hand, right after the far fade,
    // the channel it also follows in a new camera.
    getObjectFolder().insertDescendantAfter(&_dofFolder, &_farFade);
}

// Done in the destructor's body because the channel members are destroyed right after it, before
// the base class gets its turn.
QVCamera::~QVCamera() { detachBehaviorsFromChannels(); }

void QVCamera::finishConstruction()
{
    // The offset and the far-infinite checkbox are absent from this list because they were made
    // without a record to take a range from.
    for (QVChannel* channel : {static_cast<QVChannel*>(&_cameraType), static_cast<QVChannel*>(&_angleOfView),
                               static_cast<QVChannel*>(&_nearPlane), static_cast<QVChannel*>(&_farPlane),
                               static_cast<QVChannel*>(&_nearFade), static_cast<QVChannel*>(&_farFade),
                               static_cast<QVChannel*>(&_aperture), static_cast<QVChannel*>(&_dofNear),
                               static_cast<QVChannel*>(&_dofFar), static_cast<QVChannel*>(&_dofFilter),
                               static_cast<QVChannel*>(&_dofFilterShape), static_cast<QVChannel*>(&_dofFilterSides),
                               static_cast<QVChannel*>(&_dofDepthMode)})
        applyHardRange(*channel);
    setDefaultTranslation(0, 0, 0);
    getPositionChannel().reset();
    getShearChannel().setFlag(0x2);
    getShearChannel().saveStateAsDefault();
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(&_nearPlane), static_cast<QVChannelBase*>(&_farPlane),
                                   static_cast<QVChannelBase*>(&_nearFade), static_cast<QVChannelBase*>(&_farFade)})
        clearAnimatableAndSave(*channel);
    getRootChannel()->resetFlag(kCameraFlagSceneNodeRoot);
    // Both limits hold each axis at 0.01 or more, so the scale can neither reach zero, where the
    // transform has no inverse, nor turn negative and mirror the view.
    for (QVChannel* scale : {&getScaleChannel().getX(), &getScaleChannel().getY(), &getScaleChannel().getZ()}) {
        scale->setMin(0.01);
        scale->setSliderMin(0.01);
    }
    _dofFolder.setFoldFlag(kCameraDOFFoldFlags);
    _dofFolder.saveStateAsDefault();
    // Shape and sides start out disabled to match a filter of 0; channelValueWillBeSet enables
    // them for filter 1. The loop below saves this state as the default, so disabling has to come
    // first.
    _dofFilterShape.disable(false);
    _dofFilterSides.disable(false);
    for (QVChannelBase* channel :
         {static_cast<QVChannelBase*>(&_dofOffset), static_cast<QVChannelBase*>(&_dofNear),
          static_cast<QVChannelBase*>(&_dofFar), static_cast<QVChannelBase*>(&_dofFarInfinite),
          static_cast<QVChannelBase*>(&_dofFilter), static_cast<QVChannelBase*>(&_dofFilterShape),
          static_cast<QVChannelBase*>(&_dofFilterSides), static_cast<QVChannelBase*>(&_dofDepthMode)})
        clearAnimatableAndSave(*channel);
}

QVSceneNode& QVCamera::operator=(const QVSceneNode& other)
{
    QVTransformNode::operator=(other);
    const auto& source = dynamic_cast<const QVCamera&>(other);
    if (&source == this)
        return *this;
    // Channels are assigned one by one, so a channel added to the class needs a line here as well
    // as in both constructors and, if it has a record, in finishConstruction.
    _cameraType.assign(&source._cameraType);
    _angleOfView.assign(&source._angleOfView);
    _nearPlane.assign(&source._nearPlane);
    _farPlane.assign(&source._farPlane);
    _nearFade.assign(&source._nearFade);
    _farFade.assign(&source._farFade);
    _dofFolder.assign(&source._dofFolder);
    _aperture.assign(&source._aperture);
    _dofOffset.assign(&source._dofOffset);
    _dofNear.assign(&source._dofNear);
    _dofFar.assign(&source._dofFar);
    _dofFarInfinite.assign(&source._dofFarInfinite);
    _dofFilter.assign(&source._dofFilter);
    _dofFilterShape.assign(&source._dofFilterShape);
    _dofFilterSides.assign(&source._dofFilterSides);
    _dofDepthMode.assign(&source._dofDepthMode);
    return *this;
}

long QVCamera::eval(const QVRenderParams&) { return 0; }

bool QVCamera::canHaveEffects() { return false; }
bool QVCamera::getSolo() const { return false; }
bool QVCamera::canIsolateInViewer() { return true; }
bool QVCamera::canBeExported() { return true; }

void QVCamera::enable()
{
    if (isInRootWorld())
        QVObjectManipulator::enable(false);
}

// The adaptor is pinned to the given time instead of following the current one. Values set through
// it go back to the camera, which reactToCameraType relies on.
KWPtr<QVSceneCamera> QVCamera::cameraAtTime(const CMTime& time) const
{
    KWPtr<QVSceneCamera> camera(new QVSceneCamera(getScene(), getInstanceID()));
    camera->setCurrentTime(false);
    camera->setTime(time);
    return camera;
}

void QVCamera::postDOFNotification()
{
    if (QVScene* scene = getScene())
        scene->postNotification(kDOFChannelsChangedNotification);
}

// Runs before the channel stores the value, so getValueAsDouble still gives the old one and the
// two can be compared. The value is returned unchanged on every path; the work lies in the side
// effects on other channels.
double QVCamera::channelValueWillBeSet(QVChannel* channel, const CMTime& time, double value)
{
    if (channel != &_cameraType && channel != &_dofFilter && channel != &_dofFilterShape)
        return value;
    const double current = channel->getValueAsDouble(time);
    if (value == current)
        return value;
    if (channel == &_dofFilterShape) {
        _dofFilterSides.enable(value == 1, false);
        postDOFNotification();
    } else if (channel == &_dofFilter) {
        // Traced from filter 0 with shape 0: filter to 1 enables the shape and leaves the sides
        // disabled, shape to 1 enables the sides, and filter back to 0 disables both. A change
        // between two filters other than 1, such as 0 to 2, alters nothing and so sends no
        // notification.
        if (value == 1) {
            _dofFilterShape.enable(true, false);
            _dofFilterSides.enable(_dofFilterShape.getValueAsInt(time) == 1, false);
        } else if (current == 1) {
            _dofFilterShape.disable(false);
            _dofFilterSides.disable(false);
        } else {
            return value;
        }
        postDOFNotification();
    } else {
        reactToCameraType(time, current, value);
    }
    return value;
}

// The model changes, the view stays: the position and far plane are
// converted between the models and written back at the same time, with
// keyframe recording off for those two writes.
void QVCamera::reactToCameraType(const CMTime& time, double current, double value)
{
    // The type channel still holds the old model here, so the values read are those of the old
    // view. Both are converted in local variables before either is written, so the first write
    // cannot disturb the second conversion.
    KWPtr<QVSceneCamera> camera = cameraAtTime(time);
    KWVector3<double> translation;
    camera->getTranslation(&translation);
    double farPlane = camera->getFarPlane();
    const auto from = static_cast<VxCameraModel>(static_cast<std::int32_t>(current));
    const auto to = static_cast<VxCameraModel>(static_cast<std::int32_t>(value));
    camera->adjustTranslationForModel(from, to, translation);
    camera->adjustFarPlaneForModel(from, to, farPlane);

    QVScene* scene = getScene();
    const bool animate = scene != nullptr && scene->getSettings().getAnimateFlag();
    if (scene != nullptr)
        scene->getSettings().setAnimateFlag(false);
    // The playback flag is global, so it is set for the two writes alone and then put back to what
    // it was; a type change made during playback leaves it on.
    const bool playback = QVCoreGlobals::isGlobalPlayback();
    QVCoreGlobals::setGlobalPlayback(true);
    camera->setTranslation(translation);
    camera->setFarPlane(farPlane);
    QVCoreGlobals::setGlobalPlayback(playback);
    if (scene != nullptr)
        scene->getSettings().setAnimateFlag(animate);
}

void QVCamera::adjustDefaultValuesFor360Projection()
{
    QVScene* scene = getScene();
    if (scene == nullptr || !scene->getSettings().is360Project())
        return;
    // In each pair the default comes first, since the reset takes the channel to the default it
    // then has. The angle of view moves from the constructor's 45 to 90 and the camera type from 1
    // to 0.
    _angleOfView.setDefaultValue(90);
    _angleOfView.reset();
    _cameraType.setDefaultValue(0);
    _cameraType.reset();
    // The adaptor is read after the two resets above. The converted position and far plane become
    // defaults themselves, so a later reset of either comes back to the converted value.
    KWPtr<QVSceneCamera> camera = cameraAtTime(kCMTimeZero);
    KWVector3<double> translation;
    camera->getTranslation(&translation);
    double farPlane = camera->getFarPlane();
    camera->adjustTranslationForModel(kCameraModelFrame, kCameraModelViewpoint, translation);
    camera->adjustFarPlaneForModel(kCameraModelFrame, kCameraModelViewpoint, farPlane);
    setDefaultTranslation(translation.x, translation.y, translation.z);
    getPositionChannel().reset();
    _farPlane.setDefaultValue(farPlane);
    _farPlane.reset();
}

void QVCamera::getBounds(KWRect<double>& rect, const QVRenderState&)
{
    if (const QVScene* scene = getScene()) {
        // The rectangle is the scene's frame centred on the origin: 1920 × 1080 gives x −960, y
        // −540 and the full size. Without a scene, a 100 × 100 square centred the same way takes
        // its place.
        const double width = static_cast<float>(scene->getSettings().width);
        const double height = static_cast<float>(scene->getSettings().height);
        rect = KWRect<double>(-width / 2, -height / 2, width, height);
        return;
    }
    rect = KWRect<double>(-50, -50, 100, 100);
}

double QVCamera::getPixelAspectRatioRN() const { return getPixelAspectRatio(); }

void QVCamera::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState&)
{
    // The camera's state at the render time is copied into a plain camera, so the scene is built
    // from a snapshot and not through the adaptor.
    KWPtr<QVSceneCamera> adaptor = cameraAtTime(params.getTime());
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera);
    camera->copy(*adaptor);
    QVRenderParams through = params;
    through.setCamera(KWPtr<VxCamera>(camera.get()));
    QVScene* scene = getScene();
    if (!scene)
        throw KWNullPointerException();
    // The scene is seen at its own pixel aspect ratio, whatever the
    // requester's: the parameters the camera hands on carry the scene's, with
    // their hashes made again. The caller's parameters are not ours to change,
    // so this is done on the camera's own copy before its scene is built.
    through.getRenderState().setPixelAspectRatio(scene->getSettings().pixelAspectRatio);
    // Clearing comes after the last change to the parameters, as a hash made earlier would
    // describe the requester's camera and pixel aspect ratio.
    through.clearHashes();
    KWPtr<VxGroup> group = scene->buildSceneRenderGraph(&through);
    if (!group)
        throw KWNullPointerException();
    // The group carries this camera's ID, which ties the picture to the camera object and not to
    // the scene's contents; it joins the 2D list as one flat element of the requester's graph.
    group->elementID[0] = getInstanceID();
    builder.add2d(KWPtr<VxSceneObject>(group.get()));
}
