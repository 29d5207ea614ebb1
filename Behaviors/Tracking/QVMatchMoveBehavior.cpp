/*
 * Makes a scene node follow a source, which is another object or the tracks of another behaviour.
 * Attaching puts a curve node into each driven position, scale, rotation and corner channel, and
 * those nodes call back into the solve methods here. Choosing a source records its transform, the
 * owner's place and a matrix between their spaces; a solve compares the present with that record
 * and adds what the tracks contribute. Type 0 drives the transform and type 1 the four corners.
 * Solves read the matrix under its lock, and every change of the source channel must be followed
 * by didSetTrackerSource.
 */
#include "QVMatchMoveBehavior.h"

#include "QVMatchMoveCurveNode.h"
#include "QVMatchMovePositionBehavior.h"
#include "QVQuenvarTracker.h"
#include "QVTrack.h"
#include "QVTracewiseTracker.h"
#include "QVTrackingTime.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmath>
#include <set>
#include <string>
#include <typeinfo>

namespace {

// The matrix is stored as separate elements under one tag, told apart by an index attribute from 0
// to 15.
constexpr std::uint32_t kMatrixTag = 1001;
constexpr std::uint32_t kMatrixElementAttr = 1002;
constexpr std::uint64_t kMMHidden = 0x2;
constexpr std::uint64_t kMMNotInInspector = 0x400000;

const KWScope kMatchMoveScope[] = {
    {"Matrix", kMatrixTag, 0},
    {"Element", kMatrixTag, kMatrixElementAttr},
    {nullptr, 0, 0},
};

const KWUUID kMatchMoveFactoryID{0x046E52B5u, 0x6FD740D7u, 0x92F9F771u, 0x2CE361F6u};
const KWUUID kAnalyseMotionFactoryID{0x0EFDE31Fu, 0xCE224465u, 0xA997594Au, 0x46C2CA1Eu};
const KWUUID kMatchMovePositionFactoryID{0xC31BEBB5u, 0x8BD749A8u, 0x85F4AC92u, 0x7F0978D6u};
const KWUUID kTrackPointsFactoryID{0x5B94FAB1u, 0xFF544923u, 0xAFA62CC5u, 0xDFE56450u};
const KWUUID kLightFactoryID{0xC8607B29u, 0x4C0446CEu, 0xA658E7C2u, 0x90B295F5u};
const KWUUID kCameraFactoryID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};

// Corner channel order of the behaviour's own tables (top left, top right,
// bottom right, bottom left) against the four-corner channel's indices.
constexpr int kTableToQuad[4] = {QVChannelQuad::kTopLeft, QVChannelQuad::kTopRight, QVChannelQuad::kBottomRight,
                                 QVChannelQuad::kBottomLeft};
// The inverse of kTableToQuad. A value found nowhere in the table gives 3, the bottom left slot,
// so the result can always index the four-entry arrays.
int quadToTable(int quad)
{
    for (int i = 0; i < 4; ++i)
        if (kTableToQuad[i] == quad)
            return i;
    return 3;
}

// The position in this table is also the offset from kAnchorIndexID and the slot in _roleIndex, so
// the order cannot change without changing which role a stored channel belongs to.
const char* const kRoleKeys[6] = {
    "Match Move Behavior Anchor Point Track Index", "Match Move Behavior Rotation Scale Track Index",
    "Match Move Behavior Top Left Track Index",     "Match Move Behavior Top Right Track Index",
    "Match Move Behavior Bottom Right Track Index", "Match Move Behavior Bottom Left Track Index"};
// Same corner order as kTableToQuad. The destination and the working corners both take their names
// from here and differ only in their channel IDs.
const char* const kDestKeys[4] = {
    "Match Move Behavior Dest Top Left Initial Value", "Match Move Behavior Dest Top Right Initial Value",
    "Match Move Behavior Dest Bottom Right Initial Value", "Match Move Behavior Dest Bottom Left Initial Value"};

KWVector3<double> mmMap(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p) { return m.transform(p); }

} // namespace

/// A track's name with its index shown by the name's first integer
/// placeholder (every other character literally).
KWString qvTrackingFormatTrackName(const KWString& name, int index);

// The name is scanned by hand and never used as a printf format, so stray percent signs are
// harmless text. "Track %ld" with index 3 gives "Track 3"; in "50% %d" the first percent sign is
// followed by a space and is copied.
KWString qvTrackingFormatTrackName(const KWString& name, int index)
{
    const std::string text = name.toUTF8();
    std::string out;
    bool done = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!done && text[i] == '%' && i + 1 < text.size()) {
            std::size_t j = i + 1;
            // Length modifiers are skipped in any number, so "%d", "%ld" and "%lld" are all
            // recognised.
            while (j < text.size() && (text[j] == 'l' || text[j] == 'h'))
                ++j;
            if (j < text.size() && (text[j] == 'd' || text[j] == 'i' || text[j] == 'u')) {
                out += std::to_string(index);
                // The loop's own increment then steps past the conversion letter. Once done is
                // set, later placeholders are copied as they are.
                i = j;
                done = true;
                continue;
            }
        }
        out += text[i];
    }
    return KWString(out);
}

// The channels must exist before anything else touches them, so makeChannels comes first.
QVMatchMoveBehavior::QVMatchMoveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformationTrackerBehavior(factory, name, objectID)
{
    makeChannels();
    acceptSources();
    getReferenceFrameChannel()->setFlag(kMMNotInInspector);
    getReferenceFrameChannel()->saveStateAsDefault();
    createTrackers(1);
    getMethodChannel()->setFlags(kMMHidden);
    getMethodChannel()->saveStateAsDefault();
    // The default is changed before the reset, so that the reset puts the channel on 1.
    getMethodChannel()->setDefaultValue(1);
    getMethodChannel()->reset();
    // Only a group owner ever changes this in updateTrackerFlags or in a solve, so for other
    // owners it stays true and corner pinning stays possible.
    _flat = true;
}

// The children are looked up by ID in the copied root folder; calling makeChannels here would add
// a second set under the same IDs.
QVMatchMoveBehavior::QVMatchMoveBehavior(const QVMatchMoveBehavior& other, std::uint32_t copyFlags)
    : QVTransformationTrackerBehavior(other, copyFlags)
{
    bindChannels();
    createTrackersAndCopy(1, other);
    _flat = other._flat.load();
    if (this != &other)
        setMatrix(other.getMatrix());
}

QVMatchMoveBehavior::~QVMatchMoveBehavior() = default;

// Creates the channels with the IDs that bindChannels looks up later. Roles and corners use
// consecutive IDs counted up from the first of their group, so a new ID must not fall inside one
// of those runs.
void QVMatchMoveBehavior::makeChannels()
{
    QVChannelFolder* root = getRootChannel();
    _transform = new QVChannelEnum(0, QVLocalizedString("Match Move Parameter Transform"),
                                   QVLocalizedString("Match Move Behavior Transform"), root, kTransformID, 0);
    for (int i = 0; i < 6; ++i)
        _roleIndex[std::size_t(i)] =
            new QVChannelEnum(0, QVLocalizedString("Match Move Position Behavior Track Index None"),
                              QVLocalizedString(kRoleKeys[i]), root, kAnchorIndexID + std::uint32_t(i), 0);
    // The destination corners hold what the element had when the source was set, and
    // restoreCorners puts them back.
    for (int i = 0; i < 4; ++i)
        _destCorners[std::size_t(i)] = new QVChannelPosition(QVLocalizedString(kDestKeys[i]), root,
                                                             kDestTopLeftID + std::uint32_t(i), kMMHidden, 2);
    // True means the working corners can be used as they are. parseBegin clears it for older
    // projects, and parseEnd then fills the working corners and sets it again.
    _cornerBaseValid = new QVChannelBool(true, QVLocalizedString("Match Move Behavior Use Four Corners Initial Value"),
                                         root, kCornerBaseValidID, kMMHidden);
    // Chooses how a tracked corner is answered: true adds the track's change to the incoming
    // value, false replaces the value by the tracked offset.
    _cornerOffsets = new QVChannelBool(true, QVLocalizedString("Match Move Behavior Can Offset Four Corners Value"),
                                       root, kCornerOffsetsID, kMMHidden);
    // The working corners are the base that a corner solve subtracts. They start equal to the
    // destination corners and move away from them when didSetMatchMoveTransform runs.
    for (int i = 0; i < 4; ++i)
        _workingCorners[std::size_t(i)] = new QVChannelPosition(QVLocalizedString(kDestKeys[i]), root,
                                                                kWorkingTopLeftID + std::uint32_t(i), kMMHidden, 2);
    _destPosition = new QVChannelPosition3D(QVLocalizedString("Match Move Behavior Dest Position Initial Value"), root,
                                            kDestPositionID, kMMHidden, 3);
    _destHadFourCorners = new QVChannelBool(false, QVLocalizedString("Match Move Behavior Dest Has Four Corners"),
                                            root, kDestHadFourCornersID, kMMHidden);
    _srcPosition = new QVChannelPosition3D(QVLocalizedString("Match Move Behavior Src Position Initial Value"), root,
                                           kSrcPositionID, kMMHidden, 3);
    _srcRotation = new QVChannelRotation3D(QVLocalizedString("Match Move Behavior Src Rotation Initial Value"), root,
                                           kSrcRotationID, kMMHidden, 4);
    // The default is 1 and not 0 because the scale solve divides by these components.
    _srcScale = new QVChannelScale3D(1, 1, 1, QVLocalizedString("Match Move Behavior Src Scale Initial Value"), root,
                                     kSrcScaleID, kMMHidden);
}

// Has to name the same IDs and types as makeChannels: the casts give null for a child that is
// absent or of another type.
void QVMatchMoveBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    const auto child = [root](std::uint32_t id) { return root->getChildWithID(id); };
    _transform = dynamic_cast<QVChannelEnum*>(child(kTransformID));
    for (int i = 0; i < 6; ++i)
        _roleIndex[std::size_t(i)] = dynamic_cast<QVChannelEnum*>(child(kAnchorIndexID + std::uint32_t(i)));
    for (int i = 0; i < 4; ++i) {
        _destCorners[std::size_t(i)] = dynamic_cast<QVChannelPosition*>(child(kDestTopLeftID + std::uint32_t(i)));
        _workingCorners[std::size_t(i)] =
            dynamic_cast<QVChannelPosition*>(child(kWorkingTopLeftID + std::uint32_t(i)));
    }
    _cornerBaseValid = dynamic_cast<QVChannelBool*>(child(kCornerBaseValidID));
    _cornerOffsets = dynamic_cast<QVChannelBool*>(child(kCornerOffsetsID));
    _destPosition = dynamic_cast<QVChannelPosition3D*>(child(kDestPositionID));
    _destHadFourCorners = dynamic_cast<QVChannelBool*>(child(kDestHadFourCornersID));
    _srcPosition = dynamic_cast<QVChannelPosition3D*>(child(kSrcPositionID));
    _srcRotation = dynamic_cast<QVChannelRotation3D*>(child(kSrcRotationID));
    _srcScale = dynamic_cast<QVChannelScale3D*>(child(kSrcScaleID));
}

// Acceptance by factory only settles which kinds of behaviour or object qualify. Whether a
// particular one would form a loop is decided by canReferenceBehavior.
void QVMatchMoveBehavior::acceptSources()
{
    QVChanTrackerMixedRefWithPicker* source = getSourceChannel();
    for (const KWUUID& id : {kMatchMoveFactoryID, kAnalyseMotionFactoryID, kMatchMovePositionFactoryID,
                             kTrackPointsFactoryID, kLightFactoryID, kCameraFactoryID})
        source->addAcceptedFactoryUUID(id);
}

// The reference cast throws std::bad_cast when the other behaviour is not of this class. Assigning
// an object to itself returns before any channel is touched.
QVMatchMoveBehavior& QVMatchMoveBehavior::operator=(const QVBehavior& other)
{
    QVTransformationTrackerBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVMatchMoveBehavior&>(other);
    if (this == &source)
        return *this;
    _transform->assign(source._transform);
    for (std::size_t i = 0; i < 6; ++i)
        _roleIndex[i]->assign(source._roleIndex[i]);
    for (std::size_t i = 0; i < 4; ++i)
        _destCorners[i]->assign(source._destCorners[i]);
    _cornerBaseValid->assign(source._cornerBaseValid);
    _cornerOffsets->assign(source._cornerOffsets);
    for (std::size_t i = 0; i < 4; ++i)
        _workingCorners[i]->assign(source._workingCorners[i]);
    _destPosition->assign(source._destPosition);
    _destHadFourCorners->assign(source._destHadFourCorners);
    _srcPosition->assign(source._srcPosition);
    _srcRotation->assign(source._srcRotation);
    _srcScale->assign(source._srcScale);
    _srcScale->getX().assign(&source._srcScale->getX());
    _srcScale->getY().assign(&source._srcScale->getY());
    _srcScale->getZ().assign(&source._srcScale->getZ());
    // The flag is atomic and cannot be assigned from another atomic directly, hence the explicit
    // load.
    _flat = source._flat.load();
    // getMatrix returns a copy and has released the other object's lock before setMatrix takes
    // this one. The two locks are never held together, so two behaviours assigned to each other
    // cannot deadlock here.
    setMatrix(source.getMatrix());
    return *this;
}

// The copy is made while the guard is alive, so a caller gets one whole matrix even if another
// thread replaces it at that moment.
KWMatrix44Tmpl<double> QVMatchMoveBehavior::getMatrix() const
{
    KWLockGuard guard(_matrixLock);
    return _matrix;
}

void QVMatchMoveBehavior::setMatrix(const KWMatrix44Tmpl<double>& matrix)
{
    KWLockGuard guard(_matrixLock);
    _matrix = matrix;
}

// Takes a corner index of the four-corner channel, while the array is in table order. The top left
// corner, for example, is in slot 0 whatever its index in the channel is.
QVChannelPosition* QVMatchMoveBehavior::getDestCorner(int corner) const
{
    return _destCorners[std::size_t(quadToTable(corner))];
}

QVChannelPosition* QVMatchMoveBehavior::getWorkingCorner(int corner) const
{
    return _workingCorners[std::size_t(quadToTable(corner))];
}

// --- Attaching -----------------------------------------------------------------------------

bool QVMatchMoveBehavior::canAddToSceneNode(QVSceneNode* node)
{
    // The node must have the transform channels that didAddToNode hooks into, and nodes inside a
    // 360 group are refused.
    return dynamic_cast<QVTransformNode*>(node) && !node->isDescendantOf360Group();
}

// Hooks the behaviour into its owner. The curve nodes go in first, then the type is settled, and
// only then is a source looked for, since that search sets flags that depend on both.
void QVMatchMoveBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    if (!transform)
        return;
    QVChannelPosition3D& position = transform->getPositionChannel();
    QVChannelScale3D& scale = transform->getScaleChannel();
    QVChannelRotation3D& rotation = transform->getRotationChannel();
    // Scale Z is left out, so the source's depth scale is never applied.
    QVChannel* driven[8] = {&position.getX(), &position.getY(), &position.getZ(), &scale.getX(),
                            &scale.getY(),    &rotation.getX(), &rotation.getY(), &rotation.getZ()};
    for (std::size_t i = 0; i < 8; ++i) {
        auto* curveNode = new QVMatchMoveCurveNode(this, driven[i]);
        driven[i]->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
        _nodes[i] = curveNode;
    }
    // The solves convert between local and global time through the first entry of
    // getAffectedChannels(), so the order in which folders are registered matters.
    addAffectedChannel(&transform->getTransformFolder());
    QVScene* scene = node->getScene();
    const bool loading = scene && scene->isLoading();
    if (auto* element = dynamic_cast<QVElement*>(node)) {
        QVChannelQuad& quad = element->getFourCornerChannel();
        // Each corner gets two nodes, for X and Y. Unlike the eight above, they are not kept in
        // _nodes.
        for (int corner : {int(QVChannelQuad::kBottomLeft), int(QVChannelQuad::kBottomRight),
                           int(QVChannelQuad::kTopLeft), int(QVChannelQuad::kTopRight)}) {
            QVChannelPosition& c = quad.getCorner(std::uint32_t(corner));
            for (QVChannel* component : {static_cast<QVChannel*>(&c.getX()), static_cast<QVChannel*>(&c.getY())}) {
                auto* curveNode = new QVMatchMoveCurveNode(this, component);
                component->appendCurveProcessingNode(curveNode);
                didAddCurveNode(curveNode);
            }
        }
        addAffectedChannel(&quad);
        // An element that is already pinned starts as a corner match. During loading this is
        // skipped, because it would overwrite the type stored in the project.
        if (element->isFourCornerPinned() && !loading)
            getTypeChannel()->setValue(kCMTimeZero, 1);
    }
    // Nodes that are not elements have no four-corner channel, so their type is fixed at 0 and the
    // choice is hidden.
    if (!dynamic_cast<QVElement*>(node)) {
        getTypeChannel()->setValue(kCMTimeZero, 0);
        getTypeChannel()->setFlag(kMMHidden);
    }
    // During loading nothing happens here, since the source may not be in the scene yet;
    // didFinishLoadingIntoScene links it afterwards. With no scene at all only the flags are
    // updated.
    if (scene && !loading) {
        if (dynamic_cast<QVBehavior*>(getSourceObject()))
            if (QVClassicTracker* tracker = getAssociatedTracker(getSourceObject()))
                updateStringRefTable(tracker);
        findValidTrackerSource();
        updateTrackerFlags();
    } else if (!scene) {
        updateTrackerFlags();
    }
}

// Undoes the corner changes: the recorded destination corners go back into the working corners and
// into the element's channel at the start of the behaviour, and pinning is switched back to its
// recorded state. Owners that are not elements have nothing to restore.
void QVMatchMoveBehavior::restoreCorners()
{
    auto* element = dynamic_cast<QVElement*>(getOwner());
    if (!element)
        return;
    const CMTime start = getTimeExtent().start;
    QVChannelQuad& quad = element->getFourCornerChannel();
    for (int corner = 0; corner < 4; ++corner) {
        QVChannelPosition* dest = getDestCorner(corner);
        const double x = dest->getX().getValueAsDouble(kCMTimeZero), y = dest->getY().getValueAsDouble(kCMTimeZero);
        QVChannelPosition* working = getWorkingCorner(corner);
        working->getX().setValue(kCMTimeZero, x);
        working->getY().setValue(kCMTimeZero, y);
        quad.setCorner(std::uint32_t(corner), start, x, y);
    }
    quad.enable(_destHadFourCorners->getValueAsInt(kCMTimeZero) != 0, false);
}

void QVMatchMoveBehavior::willRemove()
{
    // Comes first because it needs the owner, which must still be reachable at this point.
    restoreCorners();
    _nodes.fill(nullptr);
    QVTransformationTrackerBehavior::willRemove();
}

void QVMatchMoveBehavior::reset() { restoreCorners(); }

// --- The source ---------------------------------------------------------------------------

QVClassicTracker* QVMatchMoveBehavior::getAssociatedTracker(QVObjectManipulator* object)
{
    // Null and plain scene objects fail this cast and are served by this behaviour's own Tracewise
    // tracker. A behaviour lends its own tracker instead, and one of a kind not tested below gives
    // null.
    auto* behavior = dynamic_cast<QVBehavior*>(object);
    if (!behavior)
        return getTracewiseTracker();
    if (auto* tracker = dynamic_cast<QVTrackerBehavior*>(behavior))
        return tracker->getTracewiseTracker();
    if (auto* points = dynamic_cast<QVShapeTrackPointsBehavior*>(behavior))
        return points->getAssociatedTracker();
    if (QVFactoryBase* base = behavior->getFactoryBase())
        if (QVFactory* factory = base->getFactory()) {
            // The factory ID is compared before the cast, so only a behaviour made by that factory
            // is asked.
            const KWUUID& id = factory->getClassID();
            if (id == kMatchMovePositionFactoryID)
                if (auto* mmp = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
                    return mmp->getAssociatedTracker();
        }
    return nullptr;
}

QVClassicTracker* QVMatchMoveBehavior::getAssociatedTracker() { return getAssociatedTracker(getSourceObject()); }

// The hidden flag on the root folder is more than a display setting: didSetTrackerSource and
// updateTrackerFlags set it to switch the active tracker off, and the solves then ignore its
// tracks. Clearing it for looks alone would bring the tracks back into the result.
bool QVMatchMoveBehavior::usableTracks(QVClassicTracker* tracker) const
{
    return tracker && tracker->getNumberOfTracks() > 0 && !tracker->getRootFolder()->testFlag(kMMHidden);
}

bool QVMatchMoveBehavior::hasTrackers() { return usableTracks(getAssociatedTracker()); }

// Asks about this behaviour's own tracker, while hasTrackers asks about the one the source
// supplies. With a behaviour as source the two answers can differ.
bool QVMatchMoveBehavior::displayTrackers() { return usableTracks(getTracewiseTracker()); }

// Follows a chain of match moves to its end and returns that one's type channel, so the whole
// chain works in one mode. With A following B and B following C, A uses the type of C.
QVChannelEnum* QVMatchMoveBehavior::getTrackerType()
{
    QVMatchMoveBehavior* last = this;
    std::set<QVMatchMoveBehavior*> seen{this};
    while (auto* next = dynamic_cast<QVMatchMoveBehavior*>(last->getSourceObject())) {
        // A ring would never end otherwise. If A follows B and B follows A, the walk from A stops
        // at B.
        if (!seen.insert(next).second)
            break;
        last = next;
    }
    return last->getTypeChannel();
}

// With a behaviour as source, the role's menu value selects a track of that behaviour's tracker.
// Otherwise, or when the value is out of range, the role number itself is the track number in the
// own tracker: anchor 0, rotation and scale 1, corners 2 to 5. Null when that track does not
// exist.
QVTrack* QVMatchMoveBehavior::getRoleTrack(Role role)
{
    if (dynamic_cast<QVBehavior*>(getSourceObject())) {
        QVClassicTracker* tracker = getAssociatedTracker();
        const int index = _roleIndex[std::size_t(role)]->getValueAsInt(kCMTimeZero);
        if (tracker && index >= 0 && index < tracker->getNumberOfTracks())
            return tracker->getTrack(index);
    }
    QVTracewiseTracker* own = getTracewiseTracker();
    return own && int(role) < own->getNumberOfTracks() ? own->getTrack(int(role)) : nullptr;
}

QVChannelPosition3D* QVMatchMoveBehavior::getRoleTrackResult(Role role)
{
    QVTrack* track = getRoleTrack(role);
    return track ? track->result() : nullptr;
}

// Gives all six role menus the same semicolon-separated list of track names. Three visible tracks
// named "Track %d" produce "Track 0;Track 1;Track 2". Without a tracker or tracks the list is the
// single "none" text.
void QVMatchMoveBehavior::updateStringRefTable(QVClassicTracker* tracker)
{
    KWString list;
    if (tracker && tracker->getNumberOfTracks() > 0) {
        std::string items;
        bool first = true;
        for (int i = 0; i < tracker->getNumberOfTracks(); ++i) {
            QVTrack* track = tracker->getTrack(i);
            if (track->getFolder()->testFlag(kMMHidden))
                continue;
            if (!first)
                items += ";";
            first = false;
            items += qvTrackingFormatTrackName(tracker->getTrackName(track), i).toUTF8();
        }
        list = KWString(items);
    } else {
        list = QVLocalizedString("Match Move Position Behavior Track Index None");
    }
    for (QVChannelEnum* index : _roleIndex)
        index->setStrings(list, true);
}

// Answers whether following this object would make the owner depend on itself. It is asked when a
// source is offered, when the scene changes and in each solve. Null is never a loop.
bool QVMatchMoveBehavior::checkForRecursion(const QVObjectManipulator* object)
{
    if (!object)
        return false;
    QVSceneNode* own = getOwner();
    const QVSceneNode* node = nullptr;
    if (auto* behavior = dynamic_cast<const QVBehavior*>(object))
        node = behavior->getSceneNode();
    else
        node = dynamic_cast<const QVSceneNode*>(object);
    // Moving a group moves everything in it, so a group that followed its own descendant would
    // chase itself.
    if (auto* group = dynamic_cast<QVGroup*>(own))
        if (node && group->hasDescendant(node))
            return true;
    // The remaining tests concern a scene object as source; a behaviour is only checked against
    // the group rule above.
    if (!dynamic_cast<const QVBehavior*>(object) && node) {
        // Catches the direct pair, in which the candidate already has a match move that follows
        // the owner.
        for (QVBehavior* b : node->getBehaviors())
            if (auto* other = dynamic_cast<QVMatchMoveBehavior*>(b))
                if (own && other->getSourceObject() == own)
                    return true;
        QVScene* scene = getOwnerScene();
        // A mask may follow its own parent even though the parent can refer to the mask, so this
        // pairing skips the reference test.
        const bool maskOfNode = own && own->isMask() && own->getParent() == node;
        if (scene && own && !maskOfNode) {
            std::set<std::uint32_t> referenced;
            scene->getReferencedNodes(node->getInstanceID(), &referenced);
            if (referenced.count(own->getInstanceID()))
                return true;
        }
    }
    return false;
}

bool QVMatchMoveBehavior::canReferenceBehavior(const QVObjectManipulator* object) { return !checkForRecursion(object); }

// Regrouping or new references can turn an accepted source into a loop later on. Such a source is
// dropped, and didSetTrackerSource brings the settings in line with having none.
void QVMatchMoveBehavior::sceneDidChange()
{
    if (checkForRecursion(getSourceObject())) {
        getSourceChannel()->setObject(nullptr, false);
        didSetTrackerSource();
    }
}

// Links only the trackers and the menu texts. Calling didSetTrackerSource here would record the
// initial values again and replace those read from the project.
void QVMatchMoveBehavior::didFinishLoadingIntoScene()
{
    QVObjectManipulator* source = getSourceObject();
    if (auto* element = dynamic_cast<QVImageElement*>(source)) {
        getQuenvarTracker()->setTrackerSource(element);
        getTracewiseTracker()->setTrackerSource(element);
    } else if (dynamic_cast<QVBehavior*>(source)) {
        updateStringRefTable(getAssociatedTracker());
    }
}

void QVMatchMoveBehavior::notify(unsigned int flags)
{
    if (flags & 0x80000) {
        QVScene* scene = getOwnerScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        if (QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr) {
            if (manager->wasChannelModified(getSourceChannel()))
                didSetTrackerSource();
            // The type was copied from the other match move, so a change there has to be copied
            // again. That branch of didSetTrackerSource returns without updating the flags, which
            // is why they are updated separately.
            if (auto* other = dynamic_cast<QVMatchMoveBehavior*>(getSourceObject()))
                if (manager->wasChannelModified(other->getTypeChannel())) {
                    didSetTrackerSource();
                    updateTrackerFlags();
                }
        }
    }
    QVTransformationTrackerBehavior::notify(flags);
}

// Picks a default source and returns true only when it has set one. A source that exists and is
// not the owner itself is kept, and the answer is then false.
bool QVMatchMoveBehavior::findValidTrackerSource()
{
    QVSceneNode* own = getOwner();
    QVObjectManipulator* current = getSourceObject();
    if (current && current != own)
        return false;
    if (!own)
        return false;
    // A mask takes its parent directly and does not search its successors.
    if (own->isMask()) {
        getSourceChannel()->setObject(own->getParent(), false);
        didSetTrackerSource();
        return true;
    }
    // Nodes that are not enabled are passed over, and the first enabled successor decides the
    // outcome; there is no second attempt after it.
    QVSceneNode* found = own->getSuccessor();
    while (found && !found->isEnabled(true, true))
        found = found->getSuccessor();
    if (!found) {
        // The owner cannot stay as its own source, so with nothing to replace it the reference is
        // cleared.
        if (current == own) {
            getSourceChannel()->setObject(nullptr, false);
            didSetTrackerSource();
        }
        return false;
    }
    // For a group the first enabled image inside it is preferred, since images are what the
    // trackers can work on. A group without one becomes the source itself.
    if (auto* group = dynamic_cast<QVGroup*>(found)) {
        for (auto it = group->begin_descendants(); it != group->end_descendants(); ++it)
            if (auto* image = dynamic_cast<QVImageElement*>(*it); image && image->isEnabled(true, true)) {
                getSourceChannel()->setObject(image, false);
                didSetTrackerSource();
                return true;
            }
        getSourceChannel()->setObject(group, false);
        didSetTrackerSource();
        return true;
    }
    if (dynamic_cast<QVElement*>(found)) {
        getSourceChannel()->setObject(found, false);
        didSetTrackerSource();
        return true;
    }
    return false;
}

// Brings all settings in line with a new source, in one of four ways. No source sets type 0. A
// match move passes on its settings, and another behaviour only its tracks; both return early. A
// scene object has its transform, the owner's place and the starting track positions recorded.
void QVMatchMoveBehavior::didSetTrackerSource()
{
    // The tracker starts out switched off; further down it is shown again only when the source is
    // footage longer than one frame.
    if (QVTracker* active = getTrackerBase())
        active->getRootFolder()->setFlag(kMMHidden);
    QVObjectManipulator* source = getSourceObject();
    auto* sourceBehavior = dynamic_cast<QVBehavior*>(source);
    if (!source) {
        getTypeChannel()->setValue(kCMTimeZero, 0);
        updateTrackerFlags();
    } else if (auto* other = dynamic_cast<QVMatchMoveBehavior*>(source)) {
        _transform->setValue(kCMTimeZero, other->_transform->getValueAsInt(kCMTimeZero));
        getTypeChannel()->setValue(kCMTimeZero, other->getTypeChannel()->getValueAsInt(kCMTimeZero));
        getAxisChannel()->setValue(kCMTimeZero, other->getAxisChannel()->getValueAsInt(kCMTimeZero));
        getApplyPositionChannel()->setValue(kCMTimeZero, other->applyToPosition() ? 1 : 0);
        getApplyScaleChannel()->setValue(kCMTimeZero, other->applyToScale() ? 1 : 0);
        getApplyRotationChannel()->setValue(kCMTimeZero, other->applyToRotation() ? 1 : 0);
        // In role order: anchor 0, rotation and scale 1, then top left 0 to bottom left 3. The
        // corners count from 0 because the other tracker's first four tracks serve as corners.
        const int indices[6] = {0, 1, 0, 1, 2, 3};
        for (std::size_t i = 0; i < 6; ++i)
            _roleIndex[i]->setValue(kCMTimeZero, indices[i]);
        // The type is dictated by the source, so the own control leaves the inspector.
        getTypeChannel()->setFlag(kMMNotInInspector);
        getAxisChannel()->setFlag(kMMNotInInspector, getTrackerType()->getValueAsInt(kCMTimeZero) == 1);
        updateStringRefTable(getAssociatedTracker());
        return;
    } else if (sourceBehavior) {
        QVClassicTracker* tracker = getAssociatedTracker();
        const int n = tracker ? tracker->getNumberOfTracks() : 0;
        // Roles get distinct tracks as far as the tracks go, and the rest stay on track 0. With
        // three tracks the anchor is 0, rotation and scale 1, top left 0, top right 1, bottom
        // right 2, and bottom left remains 0.
        if (n > 0) {
            for (QVChannelEnum* index : _roleIndex)
                index->setValue(kCMTimeZero, 0);
            if (n > 1) {
                _roleIndex[kRotationScale]->setValue(kCMTimeZero, 1);
                _roleIndex[kTopRight]->setValue(kCMTimeZero, 1);
            }
            if (n > 2)
                _roleIndex[kBottomRight]->setValue(kCMTimeZero, 2);
            if (n > 3)
                _roleIndex[kBottomLeft]->setValue(kCMTimeZero, 3);
            updateStringRefTable(tracker);
        }
        return;
    }

    // An object source (or none): the initial values, read without this
    // behaviour's own effect.
    disable(false);
    // All initial values are read at this one moment, so the source's transform, the matrix and
    // the owner's position belong together.
    const QVRenderState state(getRootChannel()->getTimeOffset());
    auto* s = dynamic_cast<QVTransformNode*>(source);
    auto* n = dynamic_cast<QVTransformNode*>(getOwner());
    if (s && n) {
        const CMTime at = state.getTime();
        KWVector3<double> translation;
        s->getTranslation(&translation, at);
        _srcPosition->getX().setValue(at, translation.x);
        _srcPosition->getY().setValue(at, translation.y);
        _srcPosition->getZ().setValue(at, translation.z);
        _srcRotation->getX().setValue(at, s->getRotationX(at));
        _srcRotation->getY().setValue(at, s->getRotationY(at));
        _srcRotation->getZ().setValue(at, s->getRotationZ(at));
        KWVector3<double> scale;
        s->getScale(scale, state, false);
        _srcScale->getX().setValue(at, scale.x);
        _srcScale->getY().setValue(at, scale.y);
        _srcScale->getZ().setValue(at, scale.z);

        KWMatrix44Tmpl<double> r;
        // With a parent, the product takes a point from the space of the owner's parent, up to the
        // common ancestor and down into the source's space.
        if (auto* parent = dynamic_cast<QVTransformNode*>(n->getParent())) {
            KWMatrix44Tmpl<double> toAncestor, fromAncestor;
            parent->getCommonAncestorTransforms(s, state, &toAncestor, &fromAncestor);
            r = fromAncestor * toAncestor;
        } else {
            // Without a parent only the first row, which yields x, is multiplied by the pixel
            // aspect ratio. The position solve divides the same row by that ratio on the way back.
            const double par = n->getScene() ? n->getScene()->getPixelAspectRatio() : 1.0;
            for (int c = 0; c < 4; ++c)
                r(0, c) *= par;
        }
        setMatrix(r);
        KWVector3<double> own;
        n->getTranslation(&own, at);
        // Computed with the same mapping the position solve uses. The solve compares its result
        // exactly with these numbers to notice a move by hand, so both have to be calculated
        // alike.
        const KWVector3<double> dest = mmMap(r, own);
        _destPosition->getX().setValue(at, dest.x);
        _destPosition->getY().setValue(at, dest.y);
        _destPosition->getZ().setValue(at, dest.z);

        auto* image = dynamic_cast<QVImageElement*>(s);
        QVScene* scene = getOwnerScene();
        // Footage of at most one frame has no motion to track, so its tracker stays switched off.
        if (image && scene && CMTimeCompare(image->getNaturalDuration(), scene->getFrameDuration()) > 0) {
            if (QVTracker* active = getTrackerBase())
                active->getRootFolder()->resetFlag(kMMHidden, true);
            getQuenvarTracker()->setTrackerSource(image);
            getTracewiseTracker()->setTrackerSource(image);
            KWMatrix44Tmpl<double> a, b;
            // The first matrix leads from the owner's space to the common ancestor, the second
            // from there into the source's space, where the track points lie.
            n->getCommonAncestorTransforms(s, state, &a, &b);
            KWVector2<double> corners[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}}; // bl, br, tr, tl
            KWVector2<double> anchor{0, 0}, edge{0, 0};
            auto* element = dynamic_cast<QVElement*>(n);
            if (element) {
                element->getFourCornerPointsInObjectSpace(state, &corners[0], &corners[1], &corners[2], &corners[3]);
                QVChannelQuad& quad = element->getFourCornerChannel();
                // Recorded together with the corners below, so that restoreCorners can bring back
                // the pinning state as well as the positions.
                _destHadFourCorners->setValue(kCMTimeZero, quad.isEnabled() ? 1 : 0);
                for (int corner = 0; corner < 4; ++corner) {
                    double x = 0, y = 0;
                    quad.getCorner(std::uint32_t(corner), kCMTimeZero, x, y);
                    getWorkingCorner(corner)->getX().setValue(kCMTimeZero, x);
                    getWorkingCorner(corner)->getY().setValue(kCMTimeZero, y);
                    getDestCorner(corner)->getX().setValue(kCMTimeZero, x);
                    getDestCorner(corner)->getY().setValue(kCMTimeZero, y);
                }
                KWRect<double> bounds(0, 0, -1, -1);
                element->getBounds(&bounds, state);
                // The anchor is the centre of the bounds and the second point the middle of the
                // right edge. Bounds from (-100, -50) with size 200 by 100 give (0, 0) and (100,
                // 0), a level line whose length and direction show scale and rotation.
                anchor = {bounds.x + bounds.width * 0.5, bounds.y + bounds.height * 0.5};
                edge = {bounds.x + bounds.width, bounds.y + bounds.height * 0.5};
            }
            const auto toSource = [&](const KWVector2<double>& p) {
                const KWVector3<double> q = mmMap(b, mmMap(a, KWVector3<double>(p.x, p.y, 0)));
                return KWVector2<double>(q.x, q.y);
            };
            QVTracewiseTracker* own = getTracewiseTracker();
            const KWVector2<double> rolePoints[2] = {toSource(anchor), toSource(edge)};
            for (int i = 0; i < 2 && i < own->getNumberOfTracks(); ++i) {
                QVTrack* track = own->getTrack(i);
                KWVector2<double> p = rolePoints[i];
                // A track without keyframes is simply moved. One with keyframes has a path
                // already, so only its default position changes.
                if (own->getTrackResultChan(track)->getX().getNumberOfKeyframes() == 0)
                    own->setTrackPosition(track, at, p, false, true);
                else
                    own->setTrackDefaultPosition(track, at, p, false);
            }
            if (element && own->getNumberOfTracks() >= 6) {
                // Tracks 2 to 5: top left, top right, bottom right, bottom left.
                const KWVector2<double> points[4] = {toSource(corners[3]), toSource(corners[2]),
                                                     toSource(corners[1]), toSource(corners[0])};
                // The four corner tracks are treated as one set: keyframes on a single one are
                // enough to leave all four paths alone.
                bool anyKeys = false;
                for (int i = 2; i < 6; ++i)
                    anyKeys = anyKeys || own->getTrackResultChan(own->getTrack(i))->getX().getNumberOfKeyframes();
                for (int i = 2; i < 6; ++i) {
                    KWVector2<double> p = points[i - 2];
                    if (anyKeys)
                        own->setTrackDefaultPosition(own->getTrack(i), at, p, false);
                    else
                        own->setTrackPosition(own->getTrack(i), at, p, false, false);
                }
            }
        }
    }
    // Ends the disabled state begun before the values were read. The branches for behaviour
    // sources return before that point, so the two calls stay paired; a return added in between
    // would leave the behaviour off.
    enable(false);
}

// Derives visibility and enabling from the owner, the type and the source. The type is settled
// first, because everything after it depends on whether corners are matched.
void QVMatchMoveBehavior::updateTrackerFlags()
{
    QVTransformationTrackerBehavior::updateTrackerFlags();
    QVSceneNode* own = getOwner();
    auto* group = dynamic_cast<QVGroup*>(own);
    // Only dimension type 1 can fail to be flat, namely when the group is not flattened; any other
    // group counts as flat.
    if (group)
        _flat = group->getDimensionType() == 1 ? group->isFlattened() : true;
    // Neither a group that is not flat nor a mask can be corner-pinned, so the type is forced to 0
    // and its control disabled.
    if ((group && !_flat) || (own && own->isMask())) {
        getTypeChannel()->setValue(kCMTimeZero, 0);
        getTypeChannel()->enable(false, true);
    } else {
        getTypeChannel()->enable(true, true);
    }
    const bool corners = getTrackerType()->getValueAsInt(kCMTimeZero) == 1;
    QVTracewiseTracker* tracker = getTracewiseTracker();
    for (int i = 0; i < tracker->getNumberOfTracks() && i < 6; ++i) {
        QVChannelFolder* folder = tracker->getTrack(i)->getFolder();
        // Shows tracks 0 and 1 for a transform match and tracks 2 to 5 for corners. With corners
        // true, i = 0 compares true with true and is hidden, while i = 3 compares false with true
        // and is shown.
        const bool show = (i < 2) != corners;
        if (show)
            folder->resetFlag(kMMHidden, true);
        else
            folder->setFlag(kMMHidden);
    }
    // In a corner match the solves do not depend on the position, scale and rotation choices, so
    // the control is taken out of the inspector.
    getApplyToChannel()->setFlag(kMMNotInInspector, corners);
    getAxisChannel()->setFlag(kMMNotInInspector, corners);
    if (auto* element = dynamic_cast<QVElement*>(own))
        element->getFourCornerChannel().enable(corners, true);
    QVObjectManipulator* source = getSourceObject();
    auto* image = dynamic_cast<QVImageElement*>(source);
    QVScene* scene = getOwnerScene();
    QVTracker* active = getTrackerBase();
    // The same test as in didSetTrackerSource; the two must agree on which sources can be tracked.
    const bool moving =
        image && scene && CMTimeCompare(image->getNaturalDuration(), scene->getFrameDuration()) > 0;
    if (!active)
        return;
    // The own tracks have no use when a behaviour supplies its tracks or the source does not move.
    if (dynamic_cast<QVBehavior*>(source) || !moving) {
        active->getRootFolder()->setFlag(kMMHidden);
        // The role menus follow the same rule as the tracks: two for a transform match, four for
        // corners.
        if (dynamic_cast<QVBehavior*>(source)) {
            updateStringRefTable(getAssociatedTracker());
            for (int i = 0; i < 6; ++i) {
                const bool show = (i < 2) != corners;
                if (show)
                    _roleIndex[std::size_t(i)]->resetFlag(kMMHidden, true);
                else
                    _roleIndex[std::size_t(i)]->setFlag(kMMHidden);
            }
        }
    } else {
        active->getRootFolder()->resetFlag(kMMHidden, true);
    }
}

// Scale and rotation need two points, so the first two tracks are switched on. A disabled track
// that already has keyframes is left as it is.
void QVMatchMoveBehavior::didSetApplyToChannel()
{
    if (!applyToScale() && !applyToRotation())
        return;
    QVTracewiseTracker* tracker = getTracewiseTracker();
    for (int i = 0; i < 2 && i < tracker->getNumberOfTracks(); ++i) {
        QVTrack* track = tracker->getTrack(i);
        if (!tracker->isTrackEnabled(track) && tracker->getTrackResultChan(track)->getX().getNumberOfKeyframes() == 0)
            tracker->enableTrack(track, true);
    }
}

// For a nonzero transform setting, puts the element's corners onto the tracked points at the start
// of the behaviour and stores the same offsets as working corners. Nothing happens without usable
// tracks, or when the owner is not an element.
void QVMatchMoveBehavior::didSetMatchMoveTransform()
{
    QVClassicTracker* tracker = getAssociatedTracker();
    auto* element = dynamic_cast<QVElement*>(getOwner());
    if (!usableTracks(tracker) || _transform->getValueAsInt(kCMTimeZero) == 0 || !element)
        return;
    const CMTime start = getTimeExtent().start;
    const QVRenderState state(start);
    KWMatrix44Tmpl<double> a, b;
    // When the tracker's source has a transform, the points go from its space through the common
    // ancestor into the element's. Otherwise only the inverse of the element's own matrix is
    // applied.
    if (auto* source = dynamic_cast<QVTransformNode*>(tracker->getTrackerSource()))
        source->getCommonAncestorTransforms(element, state, &a, &b);
    else
        element->getInvTransformMatrix(&b, state);
    KWRect<double> bounds(0, 0, -1, -1);
    element->getImageBoundsWithEffectsAndCrop(&bounds, state);
    const Role roles[4] = {kTopLeft, kTopRight, kBottomRight, kBottomLeft};
    // In the order of the roles above. Y grows upwards, so the top corners are the ones with the
    // height added.
    const KWVector2<double> cornerOf[4] = {{bounds.x, bounds.y + bounds.height},
                                           {bounds.x + bounds.width, bounds.y + bounds.height},
                                           {bounds.x + bounds.width, bounds.y},
                                           {bounds.x, bounds.y}};
    for (int i = 0; i < 4; ++i) {
        QVTrack* track = getRoleTrack(roles[i]);
        if (!track)
            continue;
        KWVector2<double> p = tracker->getTrackPosition(track, start);
        // More than one keyframe means there is a path, whose value at the start is used;
        // otherwise the track's set position counts.
        if (track->result()->getX().getNumberOfKeyframes() > 1)
            p = {track->result()->getX().getValueAsDouble(start), track->result()->getY().getValueAsDouble(start)};
        const KWVector3<double> q = mmMap(b, mmMap(a, KWVector3<double>(p.x, p.y, 0)));
        // A corner is stored as an offset from the picture's own corner. A track landing on (120,
        // 90) for a corner at (100, 100) gives (20, -10).
        const double dx = q.x - cornerOf[i].x, dy = q.y - cornerOf[i].y;
        // The loop already runs in table order, so the array is indexed directly; only the channel
        // needs the translation through kTableToQuad.
        _workingCorners[std::size_t(i)]->getX().setValue(kCMTimeZero, dx);
        _workingCorners[std::size_t(i)]->getY().setValue(kCMTimeZero, dy);
        element->getFourCornerChannel().setCorner(std::uint32_t(kTableToQuad[i]), start, dx, dy);
    }
}

QVChannelFolder* QVMatchMoveBehavior::getAnchorPointTrack()
{
    QVTrack* track = getRoleTrack(kAnchor);
    return track ? track->getFolder() : nullptr;
}

QVChannelFolder* QVMatchMoveBehavior::getRotationScaleTrack()
{
    QVTrack* track = getRoleTrack(kRotationScale);
    return track ? track->getFolder() : nullptr;
}

// Puts an own track back on the owner's centre or the middle of its right edge, mapped into the
// source's space. These are the same points didSetTrackerSource chooses for tracks 0 and 1.
void QVMatchMoveBehavior::placeRoleTrack(int index, bool rightEdge)
{
    auto* source = dynamic_cast<QVTransformNode*>(getSourceObject());
    auto* n = dynamic_cast<QVTransformNode*>(getOwner());
    QVTracewiseTracker* own = getTracewiseTracker();
    if (!source || !n || !own || index >= own->getNumberOfTracks())
        return;
    const CMTime at = getRootChannel()->getTimeOffset();
    const QVRenderState state(at);
    KWRect<double> bounds(0, 0, -1, -1);
    // For an owner that is not an element there are no bounds, and its origin is used.
    KWVector2<double> p(0, 0);
    if (auto* element = dynamic_cast<QVElement*>(n)) {
        element->getBounds(&bounds, state);
        p = rightEdge ? KWVector2<double>(bounds.x + bounds.width, bounds.y + bounds.height * 0.5)
                      : KWVector2<double>(bounds.x + bounds.width * 0.5, bounds.y + bounds.height * 0.5);
    }
    KWMatrix44Tmpl<double> a, b;
    n->getCommonAncestorTransforms(source, state, &a, &b);
    const KWVector3<double> q = mmMap(b, mmMap(a, KWVector3<double>(p.x, p.y, 0)));
    KWVector2<double> point(q.x, q.y);
    own->setTrackPosition(own->getTrack(index), at, point, false, true);
}

void QVMatchMoveBehavior::didResetAnchorPointTrack() { placeRoleTrack(0, false); }

void QVMatchMoveBehavior::didResetRotationScaleTrack() { placeRoleTrack(1, true); }

// Reports the channels a solve depends on through its source. A place in the scene results from a
// node's own transform and those of all its parents, so each chain is listed up to the root.
void QVMatchMoveBehavior::getEvalDepChansForRef(const QVChanObjectManipRef*, const QVObjectManipulator* object,
                                                QVConstChannelList& channels) const
{
    if (!object)
        return;
    // The lookups used here are not const, though they are only asked for information.
    auto* self = const_cast<QVMatchMoveBehavior*>(this);
    auto* target = const_cast<QVObjectManipulator*>(object);
    const auto addChain = [&channels](QVSceneNode* node) {
        for (QVSceneNode* at = node; at; at = at->getParent())
            if (auto* transform = dynamic_cast<QVTransformNode*>(at))
                channels.push_back(&transform->getTransformFolder());
    };
    // The footage behind the tracks counts as well, because its motion enters the result even when
    // the source is a behaviour.
    if (QVClassicTracker* tracker = self->getAssociatedTracker(target))
        addChain(dynamic_cast<QVImageElement*>(tracker->getTrackerSource()));
    addChain(target->getSceneNode());
}

// --- Project file ----------------------------------------------------------------------------

void QVMatchMoveBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    stream.pushScope(kMatchMoveScope);
    for (int r = 0; r < 4; ++r) {
        KWLockGuard guard(_matrixLock);
        for (int col = 0; col < 4; ++col) {
            stream.startElement(kMatrixTag);
            // Row and column are folded into one index: row 2, column 1 is written as 9, and
            // parseElement gets them back as 9 / 4 = 2 and 9 % 4 = 1.
            stream.writeAttribute(kMatrixElementAttr, std::uint32_t(r * 4 + col));
            stream.writeValue(_matrix(r, col));
            stream.endElement();
        }
    }
    // The own scope is closed before the base writes its part, so the base's tags are not looked
    // up in this table.
    stream.popScope();
    QVBehavior::writeBody(stream, a, b, c);
}

bool QVMatchMoveBehavior::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kMatchMoveScope);
    QVBehavior::parseBegin(stream);
    // Projects up to major version 4 are marked here, before their elements are read. parseEnd
    // then derives the working corners, and corner solves return the tracked offset itself.
    if (stream.getMajorVersion() <= 4) {
        _cornerBaseValid->setValue(kCMTimeZero, 0);
        _cornerOffsets->setValue(kCMTimeZero, 0);
    }
    return true;
}

bool QVMatchMoveBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // A tag number has meaning only within its scope, so the table is compared along with the tag.
    if (element.getScopeTable() == kMatchMoveScope && element.getTag() == kMatrixTag) {
        std::uint32_t index = 0;
        double value = 0;
        // A non-finite entry would put NaN into every solve: it is ignored,
        // like an unreadable or out-of-range index.
        if (stream.getAttributeAsUInt32(element, kMatrixElementAttr, index) && index < 16 &&
            stream.getAsDouble(element, value) && std::isfinite(value)) {
            KWLockGuard guard(_matrixLock);
            _matrix(int(index / 4), int(index % 4)) = value;
        }
    }
    QVBehavior::parseElement(stream, element);
    return true;
}

bool QVMatchMoveBehavior::parseEnd(KWSerializerReadStream& stream)
{
    QVBehavior::parseEnd(stream);
    // Has to wait until all elements are read, since the destination corners come from the
    // project. Setting the flag afterwards keeps a later load of the saved project from
    // overwriting the working corners again.
    if (_cornerBaseValid->getValueAsInt(kCMTimeZero) == 0) {
        for (int corner = 0; corner < 4; ++corner) {
            getWorkingCorner(corner)->getX().setValue(kCMTimeZero,
                                                      getDestCorner(corner)->getX().getValueAsDouble(kCMTimeZero));
            getWorkingCorner(corner)->getY().setValue(kCMTimeZero,
                                                      getDestCorner(corner)->getY().getValueAsDouble(kCMTimeZero));
        }
        _cornerBaseValid->setValue(kCMTimeZero, 1);
    }
    return true;
}

// --- Solving ---------------------------------------------------------------------------------

double QVMatchMoveBehavior::previousValue(QVChannel* channel, const CMTime& t)
{
    return getChannelValueBeforeThis(channel, t);
}

// Finds the object whose motion is followed. For a behaviour source that is the image its tracker
// works on, for anything else the source itself; null when there is no such node.
QVTransformNode* QVMatchMoveBehavior::sourceTransform(QVClassicTracker* tracker)
{
    QVObjectManipulator* source = getSourceObject();
    if (dynamic_cast<QVBehavior*>(source))
        return tracker ? dynamic_cast<QVImageElement*>(tracker->getTrackerSource()) : nullptr;
    return dynamic_cast<QVTransformNode*>(source);
}

double QVMatchMoveBehavior::solveNode(QVChannel* channel, const CMTime& t, double first, double value)
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    // The incoming time is local to the channel. The activity test and everything after it work in
    // global time.
    const CMTime g = affected.empty() ? t : affected.front()->localToGlobalTime(t);
    if (!isActiveAtTime(g, false, true, true))
        return value;
    QVObjectManipulator* source = getSourceObject();
    // Asked again for each sample because the scene may have changed since the source was
    // accepted, and a loop here would make the evaluation call itself.
    if (!source || checkForRecursion(source))
        return value;
    return solveNodeFromObject(channel, g, first, value);
}

// Solves the samples one by one, each from its own input. The zero passed for `first` has no
// effect, since it is only handed down to solveNodeFromTracks, which does not use it.
void QVMatchMoveBehavior::solveNode(QVChannel* channel, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(channel, t, 0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

// Chooses the calculation by the kind of channel: position, scale, rotation or corner. Each part
// combines the source's change since the recorded moment with the contribution of the tracks. A
// channel that is not to be driven gets its incoming value back.
double QVMatchMoveBehavior::solveNodeFromObject(QVChannel* c, const CMTime& t, double first, double v)
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    // The reference moment: local time zero expressed globally. The recorded source values are
    // read at this time.
    const CMTime g0 = affected.empty() ? kCMTimeZero : affected.front()->localToGlobalTime(kCMTimeZero);
    const QVRenderState state(t);
    QVClassicTracker* tracker = getAssociatedTracker();
    QVObjectManipulator* sourceObject = getSourceObject();
    QVTransformNode* s = sourceTransform(tracker);
    if (!s && (dynamic_cast<QVBehavior*>(sourceObject) || !dynamic_cast<QVTransformNode*>(sourceObject)))
        return v;
    QVSceneNode* own = getOwner();
    auto* n = dynamic_cast<QVTransformNode*>(own);
    auto* p = own ? dynamic_cast<QVElement*>(own->getParent()) : nullptr;
    // An owner cannot follow itself or its parent, whose motion it inherits anyway. The exception
    // is a mask that follows its parent.
    if (s && (s == p || s == n)) {
        if (!(own && own->isMask() && s == p))
            return v;
    }
    // A group that stopped being flat (3D and not flattened) cannot be
    // corner-pinned: the type goes back to transform.
    if (auto* group = dynamic_cast<QVGroup*>(own)) {
        const bool flat = group->getDimensionType() == 1 ? group->isFlattened() : true;
        // Storing the new state and fetching the former one is a single step, so of several solves
        // running at once only one sees the change and resets the type.
        if (_flat.exchange(flat) != flat)
            getTypeChannel()->setValue(kCMTimeZero, 0);
    }
    const int type = getTrackerType()->getValueAsInt(kCMTimeZero);
    const int transform = _transform->getValueAsInt(kCMTimeZero);
    const bool tracks = usableTracks(tracker);
    QVChannelFolder* f = c->getParent();
    const QVScene* scene = getOwnerScene();
    const double scenePar = scene ? scene->getPixelAspectRatio() : 1.0;
    const std::uint32_t id = c->getID();

    auto* position = dynamic_cast<QVChannelPosition3D*>(f);
    if (position && f->getID() == 101) {
        double o[3] = {0, 0, 0};
        // Both axes are fetched even when one channel is asked for, because the matrices below can
        // mix x and y.
        if (tracks && type == 0) {
            o[0] = solveNodeFromTracks(&position->getX(), t, first, 0);
            o[1] = solveNodeFromTracks(&position->getY(), t, first, 0);
        }
        if (applyToPosition() || type == 1) {
            // In this mode the source's displacement is added to the incoming value. With v = 50,
            // a track offset of 3, an aspect factor of 1 and a source that went from x = 200 to
            // 210, the result is 63.
            if (transform == 1) {
                KWVector3<double> s0(_srcPosition->getX().getValueAsDouble(g0),
                                     _srcPosition->getY().getValueAsDouble(g0),
                                     _srcPosition->getZ().getValueAsDouble(g0));
                KWVector3<double> now(0, 0, 0);
                double k = 1;
                if (s) {
                    s->getTranslation(&now, t);
                    // Brings the horizontal track offset from the source's pixel shape to that of
                    // the scene; vertical offsets need no such factor.
                    k = s->getPixelAspectRatio() / scenePar;
                }
                if (id == 1)
                    return v + k * o[0] + (now.x - s0.x);
                if (id == 2)
                    return v + o[1] + (now.y - s0.y);
                return v + o[2] + (now.z - s0.z);
            }
            // In the other mode the element is carried along like a child of the source. Its
            // position before this behaviour is needed on all three axes, since the matrix
            // combines them.
            const KWVector3<double> prev(previousValue(&position->getX(), t), previousValue(&position->getY(), t),
                                         previousValue(&position->getZ(), t));
            KWVector3<double> q;
            {
                KWLockGuard guard(_matrixLock);
                q = _matrix.transform(prev);
            }
            // Moving the object by hand while attached makes the move its new
            // place relative to the source.
            KWVector3<double> dest;
            {
                KWLockGuard guard(_matrixLock);
                // Comparing and replacing happen under one lock, so parallel solves cannot leave a
                // position made of components from two different updates. A NaN is replaced as
                // well.
                dest = KWVector3<double>(_destPosition->getX().getValueAsDouble(g0),
                                         _destPosition->getY().getValueAsDouble(g0),
                                         _destPosition->getZ().getValueAsDouble(g0));
                if (q.x != dest.x || q.y != dest.y || q.z != dest.z || std::isnan(dest.x) || std::isnan(dest.y) ||
                    std::isnan(dest.z)) {
                    _destPosition->getX().setValue(g0, q.x);
                    _destPosition->getY().setValue(g0, q.y);
                    _destPosition->getZ().setValue(g0, q.z);
                    dest = q;
                }
            }
            KWMatrix44Tmpl<double> ma, mb;
            if (s && p) {
                s->getCommonAncestorTransforms(p, state, &ma, &mb);
            } else if (s) {
                // Without a parent element the path ends at the top of the scene, and x is divided
                // by the pixel aspect ratio that was multiplied in when the matrix was recorded.
                s->getCommonAncestorTransforms(nullptr, state, &ma, nullptr);
                for (int col = 0; col < 4; ++col)
                    mb(0, col) /= scenePar;
            }
            // The track offset is added in the source's space, before mapping, so it is turned and
            // scaled together with the source.
            const KWVector3<double> r = mmMap(mb, mmMap(ma, KWVector3<double>(dest.x + o[0], dest.y + o[1],
                                                                              dest.z + o[2])));
            return id == 1 ? r.x : id == 2 ? r.y : r.z;
        }
    } else if (dynamic_cast<QVChannelScale*>(f) || dynamic_cast<QVChannelScale3D*>(f)) {
        if (s) {
            double k = 1;
            if (tracks && type == 0)
                k = solveNodeFromTracks(c, t, first, v);
            if (applyToScale() || type == 1) {
                const int axis = getAxisChannel()->getValueAsInt(kCMTimeZero);
                // Axis setting 1 leaves Y alone and setting 2 leaves X alone; any other value
                // drives both.
                if ((id == 2 && axis != 1) || (id == 1 && axis != 2)) {
                    const double s0 = id == 1 ? _srcScale->getX().getValueAsDouble(g0)
                                              : _srcScale->getY().getValueAsDouble(g0);
                    QVChannelScale3D& sourceScale = s->getScaleChannel();
                    const double cur = id == 1 ? sourceScale.getX().getValueAsDouble(t)
                                               : sourceScale.getY().getValueAsDouble(t);
                    // Transform setting 0 starts from the channel's value before this behaviour,
                    // the other from the value just passed in.
                    const double base = transform == 0 ? previousValue(c, t) : v;
                    // A source scale of 0 at the reference moment leaves the value.
                    if (std::fabs(s0) < 1e-7)
                        return base;
                    // Scales multiply. A source that went from 50 to 75, a track factor of 1.2 and
                    // a base of 100 give 1.5 * 1.2 * 100 = 180.
                    return (cur / s0) * k * base;
                }
            }
        }
    } else if (dynamic_cast<QVChannelAngle*>(c)) {
        double off = 0;
        if (tracks && type == 0)
            off = solveNodeFromTracks(c, t, first, v);
        // The component IDs 1 to 3 stand for X, Y and Z.
        if (!s || id < 1 || id > 3)
            return v;
        if (applyToRotation() || type == 1) {
            const double r0 = id == 1   ? _srcRotation->getX().getValueAsDouble(g0)
                              : id == 2 ? _srcRotation->getY().getValueAsDouble(g0)
                                        : _srcRotation->getZ().getValueAsDouble(g0);
            const double cur = id == 1 ? s->getRotationX(t) : id == 2 ? s->getRotationY(t) : s->getRotationZ(t);
            const double base = transform == 0 ? previousValue(c, t) : v;
            // Rotations add up: from 10 to 25 at the source, 5 from the tracks and a base of 30
            // give 50. The tracks contribute to Z only, so for X and Y their part is 0.
            return (cur - r0) + off + base;
        }
    }

    // Four corners.
    auto* sourceElement = dynamic_cast<QVElement*>(s);
    QVChannelFolder* grand = f ? f->getParent() : nullptr;
    // Position, scale and rotation channels that did not return above also arrive here. They do
    // not lie in a four-corner channel and so leave with their incoming value.
    if (!s || type != 1 || !sourceElement || !_flat || !dynamic_cast<QVChannelQuad*>(grand))
        return v;
    // The source's own corners are copied only when it is pinned and no tracks are in use.
    if (tracks || !sourceElement->isFourCornerPinned())
        return solveNodeFromTracks(c, t, first, v);
    auto* nElement = dynamic_cast<QVElement*>(own);
    if (!nElement)
        return v;
    KWRect<double> rn(0, 0, -1, -1), rs(0, 0, -1, -1);
    nElement->getImageBoundsWithEffectsAndCrop(&rn, state);
    sourceElement->getImageBoundsWithEffectsAndCrop(&rs, state);
    double cx = 0, cy = 0;
    // The corner folders are numbered from 1, getCorner counts from 0.
    const std::uint32_t corner = f->getID();
    if (corner >= 1 && corner <= 4)
        sourceElement->getFourCornerChannel().getCorner(corner - 1, sourceElement->getRootChannel()->globalToLocalTime(t),
                                                        cx, cy);
    // Both sizes are divisors below; a source without extent leaves the corner as it is.
    if (std::fabs(rs.width) < 1e-7 || std::fabs(rs.height) < 1e-7)
        return v;
    // The source's corner offset is taken relative to its size and applied to the owner's. An
    // offset of 20 on a width of 400, for an owner 200 wide and v = 5, gives 5 + 10 = 15.
    return id == 1 ? v + (cx / rs.width) * rn.width : v + (cy / rs.height) * rn.height;
}

// What is returned depends on the channel: an offset for position, a factor for scale, an angle
// for rotation, but the complete new value for a corner. "No contribution" is therefore 0, 1, 0
// and v respectively, and each early return has to use the right one.
double QVMatchMoveBehavior::solveNodeFromTracks(QVChannel* c, const CMTime& t, double, double v)
{
    QVClassicTracker* tracker = getAssociatedTracker();
    if (!tracker)
        return v;
    auto* e = dynamic_cast<QVImageElement*>(tracker->getTrackerSource());
    // The tracks were recorded in the footage's time, so the scene time is converted first.
    const CMTime tt = e ? QVTrackingTimeOf(e, t) : t;
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    // A track's reference time is local to the behaviour and is made global, to be comparable with
    // the other times here.
    const auto referenceTime = [&](QVTrack* track) {
        const CMTime local = tracker->getTrackReferenceTime(track);
        return affected.empty() ? local : affected.front()->localToGlobalTime(local);
    };
    const int type = getTrackerType()->getValueAsInt(kCMTimeZero);
    const int axis = getAxisChannel()->getValueAsInt(kCMTimeZero);
    QVChannelFolder* f = c->getParent();
    const std::uint32_t id = c->getID();
    const CMTime o = tracker->getRootOffset();
    if (type == 0) {
        QVTrack* anchor = getRoleTrack(kAnchor);
        QVChannelPosition3D* ra = anchor ? anchor->result() : nullptr;
        QVTrack* rotScale = getRoleTrack(kRotationScale);
        QVChannelPosition3D* rb = rotScale ? rotScale->result() : nullptr;
        auto* position = dynamic_cast<QVChannelPosition3D*>(f);
        if (position && f->getID() == 101) {
            if (!e || !ra || tracker->getNumberOfTracks() == 0)
                return 0;
            const CMTime ref = referenceTime(anchor);
            // The anchor's travel since its reference time, with the same axis rule as for scale:
            // 1 blocks Y, 2 blocks X. A track that went from 100 to 130 gives 30.
            if (id == 2)
                return axis == 1 ? 0 : ra->getY().getValueAsDouble(tt) - ra->getY().getValueAsDouble(ref);
            if (id == 1)
                return axis == 2 ? 0 : ra->getX().getValueAsDouble(tt) - ra->getX().getValueAsDouble(ref);
            return 0;
        }
        // Scale and rotation are measured between two points, so both tracks need recorded
        // keyframes.
        const bool keys = ra && rb && ra->getX().getNumberOfKeyframes() && rb->getX().getNumberOfKeyframes();
        if (dynamic_cast<QVChannelScale*>(f) || dynamic_cast<QVChannelScale3D*>(f)) {
            if (!applyToScale() || !e)
                return 1;
            if (!((id == 1 && axis != 2) || (id == 2 && axis != 1)))
                return 1;
            if (tracker->getNumberOfTracks() < 2 || !keys)
                return 1;
            // The curves are read directly through getCurveValue, so the tracker's root offset is
            // taken off both times. The position part above uses getValueAsDouble with unshifted
            // times.
            const CMTime ref = KW_CMTimeSaferSubtract(referenceTime(anchor), o);
            const CMTime now = KW_CMTimeSaferSubtract(tt, o);
            const double d0 = std::hypot(rb->getX().getCurveValue(ref, true) - ra->getX().getCurveValue(ref, true),
                                         rb->getY().getCurveValue(ref, true) - ra->getY().getCurveValue(ref, true));
            const double d1 = std::hypot(rb->getX().getCurveValue(now, true) - ra->getX().getCurveValue(now, true),
                                         rb->getY().getCurveValue(now, true) - ra->getY().getCurveValue(now, true));
            // Points that coincided at the reference time give no scale.
            if (std::fabs(d0 - d1) < 1e-7 || d0 < 1e-7)
                return 1;
            // The ratio of the distances between the two points. Points 30 and 40 apart on the two
            // axes are 50 apart; if that grows to 75, the factor is 1.5.
            return d1 / d0;
        }
        if (!dynamic_cast<QVChannelAngle*>(c) || id != 3)
            return 0;
        if (!applyToRotation() || !e || tracker->getNumberOfTracks() < 2 || !keys)
            return 0;
        const CMTime ref = KW_CMTimeSaferSubtract(referenceTime(anchor), o);
        const CMTime now = KW_CMTimeSaferSubtract(tt, o);
        const KWVector2<double> a0(ra->getX().getCurveValue(ref, true), ra->getY().getCurveValue(ref, true));
        const KWVector2<double> b0(rb->getX().getCurveValue(ref, true), rb->getY().getCurveValue(ref, true));
        const KWVector2<double> a1(ra->getX().getCurveValue(now, true), ra->getY().getCurveValue(now, true));
        const KWVector2<double> b1(rb->getX().getCurveValue(now, true), rb->getY().getCurveValue(now, true));
        // Two points in the same place define no direction, so there is no angle to measure.
        if ((a0.x == b0.x && a0.y == b0.y) || (a1.x == b1.x && a1.y == b1.y))
            return 0;
        return tracker->getRotationFromPoints(a0, b0, a1, b1);
    }
    if (type != 1)
        return v;
    QVChannelFolder* grand = f ? f->getParent() : nullptr;
    if (!e || tracker->getNumberOfTracks() < 4 || !dynamic_cast<QVChannelQuad*>(grand))
        return v;
    // The corners work only as a set: one role without a track leaves all four unchanged.
    for (Role r : {kTopLeft, kTopRight, kBottomRight, kBottomLeft})
        if (!getRoleTrackResult(r))
            return v;
    auto* n = dynamic_cast<QVElement*>(getOwner());
    if (!n)
        return v;
    // All corners share the bottom left track's reference time, so their starting positions come
    // from the same moment.
    const CMTime ref = referenceTime(getRoleTrack(kBottomLeft));
    const std::uint32_t corner = f->getID();
    // Indexed by the corner folder's ID, which runs from 1 to 4; entry 0 only fills the gap.
    const Role roleOf[5] = {kAnchor, kBottomLeft, kBottomRight, kTopRight, kTopLeft};
    KWVector2<double> now(0, 0), then(0, 0);
    if (corner >= 1 && corner <= 4) {
        QVTrack* track = getRoleTrack(roleOf[corner]);
        QVChannelPosition3D* res = track->result();
        if (res->getX().getNumberOfKeyframes() > 1) {
            now = {res->getX().getValueAsDouble(tt), res->getY().getValueAsDouble(tt)};
            then = {res->getX().getValueAsDouble(ref), res->getY().getValueAsDouble(ref)};
        } else {
            // Without a path there is no movement, so both positions are the same point.
            now = then = tracker->getTrackPosition(track, tt);
        }
    }
    const QVRenderState state(tt);
    KWMatrix44Tmpl<double> a, b;
    // Both positions are mapped with the transforms of the present time. Their difference then
    // holds the track's movement alone and not that of the objects.
    e->getCommonAncestorTransforms(n, state, &a, &b);
    const auto toN = [&](const KWVector2<double>& p) {
        const KWVector3<double> q = mmMap(b, mmMap(a, KWVector3<double>(p.x, p.y, 0)));
        return KWVector2<double>(q.x, q.y);
    };
    now = toN(now);
    then = toN(then);
    // In this mode the corner keeps its incoming offset and only the movement is added.
    if (_transform->getValueAsInt(kCMTimeZero) == 1)
        return id == 1 ? v + (now.x - then.x) : v + (now.y - then.y);
    KWRect<double> rect(0, 0, -1, -1);
    n->getImageBoundsWithEffectsAndCrop(&rect, state);
    KWVector2<double> base(rect.x, rect.y);
    if (corner == 2)
        base = {rect.x + rect.width, rect.y};
    else if (corner == 3)
        base = {rect.x + rect.width, rect.y + rect.height};
    else if (corner == 4)
        base = {rect.x, rect.y + rect.height};
    // Otherwise the corner is to lie on the tracked point, so the offset is measured from the
    // picture's own corner. A track at x = 120 for a corner at x = 100 gives 20.
    const double d = id == 1 ? now.x - base.x : now.y - base.y;
    if (_cornerOffsets->getValueAsInt(kCMTimeZero) == 0)
        return d;
    // The folder ID less one is the four-corner channel's index, which getWorkingCorner expects.
    QVChannelPosition* working = corner >= 1 && corner <= 4 ? getWorkingCorner(int(corner) - 1) : nullptr;
    const double w = !working ? 0
                     : id == 1 ? working->getX().getValueAsDouble(kCMTimeZero)
                               : working->getY().getValueAsDouble(kCMTimeZero);
    // Subtracting the working corner keeps later edits. With d = 20 and w = 15, an untouched
    // corner (v = 15) lands on 20, exactly on the track; moved by hand to v = 19 it gives 24,
    // still 4 beyond it.
    return v + (d - w);
}
