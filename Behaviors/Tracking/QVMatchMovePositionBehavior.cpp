/*
 * Drives a position channel from a tracked point, either by adding the point's movement to the
 * channel's value or by carrying the point into the space of the driven object. The source
 * reference decides where the tracks come from: an image is tracked by the behaviour's own
 * tracker, while another behaviour is followed by getAssociatedTracker to the tracker behind it.
 * solveNode repeats that lookup for each sample and hands back the incoming value when a link is
 * missing. After a new image is set as source, didSetTrackerSource has to run so that the own
 * tracker works on the same image.
 */
#include "QVMatchMovePositionBehavior.h"

#include "QVTrack.h"
#include "QVTracewiseTracker.h"
#include "QVTrackerBehavior.h"
#include "QVTrackingTime.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>

#include <set>
#include <string>
#include <typeinfo>

KWString qvTrackingFormatTrackName(const KWString& name, int index);

namespace {

constexpr std::uint64_t kMMPHidden = 0x2;
constexpr std::uint32_t kMmpDropOperationMask = 8;
const KWUUID kMmpImageElementID{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
const KWUUID kMmpElementID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};
const KWUUID kMmpAnalyseMotionID{0x0EFDE31Fu, 0xCE224465u, 0xA997594Au, 0x46C2CA1Eu};
const KWUUID kMmpMatchMovePositionID{0xC31BEBB5u, 0x8BD749A8u, 0x85F4AC92u, 0x7F0978D6u};
const KWUUID kMmpMatchMoveID{0x046E52B5u, 0x6FD740D7u, 0x92F9F771u, 0x2CE361F6u};
const KWUUID kMmpTrackPointsID{0x5B94FAB1u, 0xFF544923u, 0xAFA62CC5u, 0xDFE56450u};

QVObjectManipulator* mmpObjectOf(QVChannelBase* channel)
{
    QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr;
    return root ? root->getManipulator() : nullptr;
}

// A position in the object's units: 2D, or a transform node's 3D position.
bool mmpIsPositionChannel(const QVChannelBase* channel)
{
    return dynamic_cast<const QVChannelPosition*>(channel) || dynamic_cast<const QVChannelPosition3D*>(channel);
}

bool mmpIsPosition(QVChannelBase* channel)
{
    // A single axis passes as well as the whole position: when the channel itself is not a
    // position, its parent is tried.
    return mmpIsPositionChannel(channel) || (channel && mmpIsPositionChannel(channel->getParent()));
}

bool mmpIsPercent(QVChannelBase* channel)
{
    return dynamic_cast<QVChannelPositionPercent*>(channel) ||
           (channel && dynamic_cast<QVChannelPositionPercent*>(channel->getParent()));
}

KWUUID mmpFactoryID(QVObjectManipulator* object)
{
    QVFactoryBase* base = object ? object->getFactoryBase() : nullptr;
    QVFactory* factory = base ? base->getFactory() : nullptr;
    return factory ? factory->getClassID() : KWUUID{};
}

} // namespace

QVMatchMovePositionBehavior::QVMatchMovePositionBehavior(QVFactory* factory, const KWString& name,
                                                         std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _source = new QVChanTrackerMixedRefWithPicker(QVLocalizedString("Match Move Position Behavior Source Behavior"),
                                                  root, kSourceID, 0);
    _applyMode = new QVChannelEnum(1, QVLocalizedString("Match Move Position Behavior Apply Mode Enum"),
                                   QVLocalizedString("Match Move Position Behavior Apply Mode"), root, kApplyModeID, 0);
    _trackIndex = new QVChannelEnum(0, QVLocalizedString("Match Move Position Behavior Track Index None"),
                                    QVLocalizedString("Match Move Position Behavior Track Index"), root, kTrackIndexID,
                                    0);
    _methodFolder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(),
                                        QVLocalizedString("Tracker Behavior Method Root"), root, kMethodFolderID,
                                        0x2000000);
    // Sign applied to y, starting at -1. It is read at time zero throughout, which is why it
    // cannot be keyframed.
    _revertY = new QVChannelDouble(-1.0, QVLocalizedString("Match Move Position Behavior Revert Y"), root, kRevertYID, 0);
    _revertY->setKeyframable(false, false);
    setUpSource();
    _tracker = new QVTracewiseTracker(_methodFolder, 0, kTrackerRootID, 0);
}

QVMatchMovePositionBehavior::QVMatchMovePositionBehavior(const QVMatchMovePositionBehavior& other,
                                                         std::uint32_t copyFlags)
    : QVSingleChannelBehavior(other, copyFlags)
{
    // The base constructor has copied the channel tree, so the members are looked up in the new
    // tree rather than created a second time.
    bindChannels();
    // Channels copied along with the folder are removed first, because the new tracker builds its
    // own in the same folder. The loop relies on a deleted channel leaving its parent's list;
    // otherwise it would not end.
    if (_methodFolder)
        while (!_methodFolder->getChildren().empty())
            delete _methodFolder->getChildren().back();
    _tracker = new QVTracewiseTracker(_methodFolder, 0, kTrackerRootID, 0);
    // The new tracker starts with its own state, so the other one's is assigned through the
    // QVTracker base once the channels exist.
    if (other._tracker)
        *static_cast<QVTracker*>(_tracker) = *other._tracker;
    setUpSource();
}

QVMatchMovePositionBehavior::~QVMatchMovePositionBehavior()
{
    // The tracker is owned here. It is deleted before the base destructor runs, while the root
    // channel obtained from the base still stands.
    delete _tracker;
    _tracker = nullptr;
}

void QVMatchMovePositionBehavior::bindChannels()
{
    // Channels are found by ID, and one that is absent or of another type leaves its member null.
    // setUpSource uses _source without a check, so the source channel has to be present.
    QVChannelFolder* root = getRootChannel();
    _source = dynamic_cast<QVChanTrackerMixedRefWithPicker*>(root->getChildWithID(kSourceID));
    _applyMode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyModeID));
    _trackIndex = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kTrackIndexID));
    _methodFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kMethodFolderID));
    _revertY = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRevertYID));
}

void QVMatchMovePositionBehavior::setUpSource()
{
    // Starting from an empty list makes the result the same for a new behaviour and for a copy
    // whose channel already carries accepted factories.
    _source->clearAcceptedFactories();
    for (const KWUUID& id : {kMmpImageElementID, kMmpAnalyseMotionID, kMmpMatchMovePositionID,
                             kMmpMatchMoveID, kMmpTrackPointsID})
        _source->addAcceptedFactoryUUID(id);
    _source->removeAcceptedFactoryUUID(kMmpElementID);
    _source->addAcceptedFactoryUUID(kMmpImageElementID);
    _source->setAllowsSameSceneNode(true);
    // The reference channel lets cycles through, so this class deals with them itself:
    // checkForRecursion turns down some sources, and getAssociatedTracker stops when it meets a
    // behaviour twice.
    _source->setAllowsCyclicDependencies(true);
}

QVMatchMovePositionBehavior& QVMatchMovePositionBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    // The reference cast throws std::bad_cast when the other behaviour is of a different type.
    const auto& source = dynamic_cast<const QVMatchMovePositionBehavior&>(other);
    if (this == &source)
        return *this;
    *static_cast<QVTracker*>(_tracker) = *source._tracker;
    _applyMode->assign(source._applyMode);
    _trackIndex->assign(source._trackIndex);
    _source->assign(source._source);
    _source->setAllowsSameSceneNode(source._source->getAllowsSameSceneNode());
    _methodFolder->assign(source._methodFolder);
    _revertY->assign(source._revertY);
    return *this;
}

// --- Where it may go -------------------------------------------------------------------------

bool QVMatchMovePositionBehavior::CanApplyToChannel(QVChannelBase* channel)
{
    if (!channel || !(mmpIsPosition(channel) || mmpIsPercent(channel)))
        return false;
    // Positions that belong to a tracker, another Match Move Position or a Track Points behaviour
    // are refused, since those behaviours supply tracks themselves. The last kind is recognised by
    // its factory's class ID instead of by a cast.
    if (auto* root = dynamic_cast<QVChannelBehaviorRoot*>(channel->getChannelRoot())) {
        QVObjectManipulator* owner = root->getBehavior();
        if (dynamic_cast<QVTrackerBehavior*>(owner) || dynamic_cast<QVMatchMovePositionBehavior*>(owner))
            return false;
        if (mmpFactoryID(owner) == kMmpTrackPointsID)
            return false;
    }
    return true;
}

bool QVMatchMovePositionBehavior::canAddToChannel(QVChannelBase* channel)
{
    QVObjectManipulator* object = mmpObjectOf(channel);
    if (checkForRecursion(object))
        return false;
    // The null test matters: with no source chosen, a channel without an object would otherwise
    // equal the null source and be refused.
    return !(object && object == _source->getObject());
}

// --- Trackers and source -------------------------------------------------------------------

QVClassicTracker* QVMatchMovePositionBehavior::getAssociatedTracker(QVObjectManipulator* object)
{
    // Follows the chain of Match Move Position behaviours, with m as the last one reached. If A
    // refers to B and B refers to an image, the loop ends at that image and B's tracker is
    // returned. A null or non-behaviour object at the start gives the own tracker.
    QVMatchMovePositionBehavior* m = this;
    std::set<QVMatchMovePositionBehavior*> seen{this};
    while (auto* behavior = dynamic_cast<QVBehavior*>(object)) {
        if (auto* tracker = dynamic_cast<QVTrackerBehavior*>(behavior))
            return tracker->getAssociatedTracker();
        auto* next = dynamic_cast<QVMatchMovePositionBehavior*>(behavior);
        if (!next) {
            auto* points = dynamic_cast<QVShapeTrackPointsBehavior*>(behavior);
            // A behaviour of another kind ends the walk with null, so callers have to test the
            // result.
            return points ? points->getAssociatedTracker() : nullptr;
        }
        // A repeated behaviour means the references form a loop. With A to B to A, the second
        // visit to A returns A's own tracker instead of circling forever.
        if (!seen.insert(next).second)
            return next->_tracker;
        m = next;
        object = next->_source->getObject();
    }
    return m->_tracker;
}

QVClassicTracker* QVMatchMovePositionBehavior::getAssociatedTracker()
{
    return getAssociatedTracker(_source->getObject());
}

void QVMatchMovePositionBehavior::didSetTrackerSource()
{
    // Anything but an image element, including a behaviour or no source, casts to null and so
    // leaves the own tracker without a source.
    _tracker->setTrackerSource(dynamic_cast<QVImageElement*>(_source->getObject()));
}

void QVMatchMovePositionBehavior::updateTrackerFlags()
{
    if (dynamic_cast<QVBehavior*>(_source->getObject())) {
        // With a behaviour as source the tracks come from elsewhere, so the own tracker's folder
        // is flagged and the track menu is shown. The other branch does the reverse.
        _tracker->getRootFolder()->setFlag(kMMPHidden);
        _tracker->updateChannelFlags();
        QVClassicTracker* k = getAssociatedTracker(_source->getObject());
        if (k && k->getNumberOfTracks() > 0) {
            std::string items;
            for (int i = 0; i < k->getNumberOfTracks(); ++i) {
                QVTrack* track = k->getTrack(i);
                if (track->getFolder()->testFlag(kMMPHidden))
                    continue;
                if (i != 0)
                    items += ";";
                items += qvTrackingFormatTrackName(k->getTrackName(track), i).toUTF8();
            }
            _trackIndex->setStrings(KWString(items), true);
        } else {
            // Without a tracker, or with one that has no tracks, the menu falls back to its single
            // "none" text rather than keeping names from an earlier source.
            _trackIndex->setStrings(QVLocalizedString("Match Move Position Behavior Track Index None"), true);
        }
        _trackIndex->resetFlag(kMMPHidden, true);
    } else {
        _tracker->getRootFolder()->resetFlag(kMMPHidden, true);
        _tracker->updateChannelFlags();
        _trackIndex->setFlag(kMMPHidden);
    }
}

bool QVMatchMovePositionBehavior::checkForRecursion(const QVObjectManipulator* object)
{
    if (!object)
        return false;
    const QVSceneNode* node = nullptr;
    const auto* behavior = dynamic_cast<const QVBehavior*>(object);
    // A behaviour is judged by the node it sits on and a scene object by itself. An object that is
    // neither leaves node null, and the group test below then passes over it.
    if (behavior)
        node = behavior->getSceneNode();
    else
        node = dynamic_cast<const QVSceneNode*>(object);
    // A group must not follow something inside itself: moving the group would move the source,
    // which would move the group again.
    if (auto* group = dynamic_cast<QVGroup*>(getOwner()))
        if (node && group->hasDescendant(node))
            return true;
    // A source behaviour sitting on the driven object itself is a loop too. A plain object that is
    // both source and target is not caught here; solveNode treats that case as relative.
    if (behavior) {
        QVChannelBase* target = getChanBase();
        QVObjectManipulator* targetObject = mmpObjectOf(target);
        if (targetObject && behavior->getSceneNode() == dynamic_cast<QVSceneNode*>(targetObject))
            return true;
    }
    return false;
}

bool QVMatchMovePositionBehavior::canReferenceBehavior(const QVObjectManipulator* object)
{
    return !checkForRecursion(object);
}

void QVMatchMovePositionBehavior::getEvalDepChansForRef(const QVChanObjectManipRef*, const QVObjectManipulator* object,
                                                        QVConstChannelList& channels) const
{
    if (!object)
        return;
    // The tracker lookup is not const, hence the casts; nothing is changed on this path.
    auto* self = const_cast<QVMatchMovePositionBehavior*>(this);
    QVClassicTracker* tracker = self->getAssociatedTracker(const_cast<QVObjectManipulator*>(object));
    auto* image = tracker ? dynamic_cast<QVImageElement*>(tracker->getTrackerSource()) : nullptr;
    // The absolute solve goes through the transforms of the image and its ancestors, so their
    // folders are reported as dependencies. A parent that is not a transform node is skipped, but
    // the climb goes on above it.
    for (QVSceneNode* at = image; at; at = at->getParent())
        if (auto* transform = dynamic_cast<QVTransformNode*>(at))
            channels.push_back(&transform->getTransformFolder());
}

void QVMatchMovePositionBehavior::sceneDidChange()
{
    // Regrouping can place a source that was valid inside the owner group, so it is tested again
    // and dropped if it now forms a loop. The own tracker is updated to match.
    if (checkForRecursion(_source->getObject())) {
        _source->setObject(nullptr, false);
        didSetTrackerSource();
    }
}

void QVMatchMovePositionBehavior::didInsert(QVSceneNode* node, QVBehavior* previous)
{
    // The reference is emptied before the base call. didAddToNode picks a default only when no
    // source is set, so a leftover one would block that choice.
    _source->setObject(nullptr, false);
    QVSingleChannelBehavior::didInsert(node, previous);
}

void QVMatchMovePositionBehavior::didAddToNode(QVSceneNode* node)
{
    QVSingleChannelBehavior::didAddToNode(node);
    if (!node || !node->getScene() || _source->getObject())
        return;
    if (auto* group = dynamic_cast<QVGroup*>(node)) {
        for (auto it = group->begin_descendants(); it != group->end_descendants(); ++it)
            if (auto* image = dynamic_cast<QVImageElement*>(*it); image && image->isEnabled(true, true)) {
                _source->setObject(image, false);
                didSetTrackerSource();
                return;
            }
        return;
    }
    QVChannelBase* target = getChanBase();
    QVObjectManipulator* targetObject = mmpObjectOf(target);
    auto* image = dynamic_cast<QVImageElement*>(node);
    // The node's own image becomes the default source only if the driven channel belongs to
    // another object, such as a behaviour on that node. When the image's own position is driven,
    // the source stays empty.
    if (target && targetObject != node && image && image->isEnabled(true, true)) {
        _source->setObject(image, false);
        didSetTrackerSource();
    }
}

void QVMatchMovePositionBehavior::addToChannel(QVChannelBase* channel)
{
    const double r = _revertY->getValueAsDouble(kCMTimeZero);
    // The base call comes first because the owner and the time extent read below may depend on the
    // behaviour being attached.
    QVSingleChannelBehavior::addToChannel(channel);
    QVObjectManipulator* object = mmpObjectOf(channel);
    const bool ownNode = object && object == getOwner();
    const CMTime t0 = getTimeExtent().start;
    double x = 0, y = 0;
    bool place = false;
    if (auto* percent = dynamic_cast<QVChannelPositionPercent*>(channel)) {
        QVImageElement* element = nullptr;
        if (auto* behavior = dynamic_cast<QVBehavior*>(object))
            element = dynamic_cast<QVImageElement*>(behavior->getSceneNode());
        if (!element)
            element = dynamic_cast<QVImageElement*>(object);
        if (element) {
            KWRect<double> rect(0, 0, -1, -1);
            element->getOriginalBounds(rect, QVRenderState(t0));
            // Percent values run from 0 to 1 with 0.5 in the middle, while track positions are
            // measured from the centre. With a width of 400, an x of 0.75 becomes 0.25 * 400 =
            // 100, and the absolute solve turns that back into 100 / 400 + 0.5 = 0.75.
            x = (percent->getX().getValueAsDouble(t0) - 0.5) * rect.width;
            y = (0.5 - percent->getY().getValueAsDouble(t0)) * rect.height * (ownNode ? 1.0 : r);
            place = true;
        }
    } else if (auto* position = dynamic_cast<QVChannelPosition*>(channel)) {
        x = position->getX().getValueAsDouble(t0);
        y = position->getY().getValueAsDouble(t0) * (ownNode ? 1.0 : r);
        place = true;
    } else if (auto* position3 = dynamic_cast<QVChannelPosition3D*>(channel)) {
        x = position3->getX().getValueAsDouble(t0);
        y = position3->getY().getValueAsDouble(t0) * (ownNode ? 1.0 : r);
        place = true;
    }
    // The first track starts where the channel already is, so the tracked point matches the
    // position being driven.
    if (place && _tracker->getNumberOfTracks() > 0) {
        QVTrack* track = _tracker->getTrack(0);
        KWVector2<double> p(x, y);
        QVChannelPosition3D* res = _tracker->getTrackResultChan(track);
        // If either axis of the result has keyframes, only the default position is changed; a
        // track without them gets its position set at the start time.
        if (res && (res->getX().getNumberOfKeyframes() || res->getY().getNumberOfKeyframes()))
            _tracker->setTrackDefaultPosition(track, t0, p, false);
        else
            _tracker->setTrackPosition(track, t0, p, false, false);
    }
    if (checkForRecursion(_source->getObject())) {
        _source->setObject(nullptr, false);
        didSetTrackerSource();
    }
}

bool QVMatchMovePositionBehavior::acceptsDrop(QVFactoryBase* source, QVChannelBase* target) const
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    // A drop counts only on the behaviour's own root row, and only for an object of the same scene
    // that the source channel can reference.
    if (!object || target != getRootChannel())
        return false;
    if (!getScene() || object->getScene() != getScene())
        return false;
    return _source->canReferenceObject(object);
}

bool QVMatchMovePositionBehavior::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps,
                                            std::uint32_t* outOp, std::uint32_t* position, std::uint32_t count)
{
    // Cleared at the start so that a refused drop reports no operation.
    if (outOp)
        *outOp = 0;
    // A project object dropped onto the behaviour's own row becomes its
    // source; onto any other row it is refused.
    if (dynamic_cast<QVObjectManipulator*>(source) && count == 1 && position && *position == 1) {
        if (!acceptsDrop(source, target))
            return false;
        // Only the one supported operation is passed on: allowed operations of 12 give 12 & 8 = 8.
        if (outOp)
            *outOp = allowedOps & kMmpDropOperationMask;
        return true;
    }
    return QVSingleChannelBehavior::allowDrag(source, target, allowedOps, outOp, position, count);
}

bool QVMatchMovePositionBehavior::performDragOperation(QVFactoryBase* source, QVChannelBase* target,
                                                       std::uint32_t op, std::uint32_t position,
                                                       std::uint32_t count, std::uint32_t flags, const CMTime& t)
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    if (object && count == 1 && flags == 1) {
        if (!acceptsDrop(source, target))
            return false;
        // The undo state is recorded before the source changes; afterwards it would hold the new
        // source instead of the old one.
        addToUndo(KWString(""), 0);
        _source->setObject(object, false);
        didSetTrackerSource();
        if (QVManipulatorScene* scene = getScene())
            scene->postNotification(8);
        return true;
    }
    return QVSingleChannelBehavior::performDragOperation(source, target, op, position, count, flags, t);
}

bool QVMatchMovePositionBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const bool ok = QVSingleChannelBehavior::parseBegin(stream);
    // Documents up to major version 4 begin with a factor of 1, which leaves the sign of y alone,
    // in place of the constructor's -1.
    if (stream.getMajorVersion() <= 4)
        _revertY->setValue(kCMTimeZero, 1.0);
    return ok;
}

bool QVMatchMovePositionBehavior::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = QVSingleChannelBehavior::parseEnd(stream);
    // The source is known to its channel once reading is done, so this is where the own tracker
    // receives it.
    didSetTrackerSource();
    return ok;
}

// --- One sample --------------------------------------------------------------------------------

double QVMatchMovePositionBehavior::solveNode(unsigned c, const CMTime& t, double, double v)
{
    QVObjectManipulator* s = _source->getObject();
    // The scene may have changed since the source was chosen, so loops are tested for each sample
    // and leave the value as it was.
    if (checkForRecursion(s))
        return v;
    QVChannelBase* affected = getChanBase();
    // Three clocks are involved: t is local to the driven channel, activity is tested in global
    // time, and the tracks are read at the source image's own time.
    const CMTime tg = affected ? affected->localToGlobalTime(t) : t;
    if (!isActiveAtTime(tg, false, true, true))
        return v;
    QVSceneNode* node = getOwner();
    auto* e = dynamic_cast<QVElement*>(node);
    const bool percent = mmpIsPercent(affected);
    QVClassicTracker* k = getAssociatedTracker(s);
    auto* image = k ? dynamic_cast<QVImageElement*>(k->getTrackerSource()) : nullptr;
    if (!image)
        return v;
    const CMTime tt = QVTrackingTimeOf(image, tg);
    const QVRenderState state(tt);
    // The root channel's time offset serves as the reference moment for relative mode, where the
    // offset from the track is zero.
    const CMTime o = getRootChannel()->getTimeOffset();
    const double r = _revertY->getValueAsDouble(kCMTimeZero);
    QVTrack* track = nullptr;
    const int i = _trackIndex->getValueAsInt(kCMTimeZero);
    // With a behaviour as source, an index outside its tracks leaves the value alone. With the own
    // tracker it falls back to the first track, so index 2 with one track uses track 0.
    if (dynamic_cast<QVBehavior*>(s)) {
        track = i >= 0 && i < k->getNumberOfTracks() ? k->getTrack(i) : nullptr;
        if (!track)
            return v;
    } else {
        if (k->getNumberOfTracks() == 0)
            return v;
        track = k->getTrack(i >= 0 && i < k->getNumberOfTracks() ? i : 0);
    }
    QVChannelPosition3D* res = k->getTrackResultChan(track);
    if (!res)
        return v;
    const KWVector2<double> p = k->getTrackPosition(track, tt);
    double w = -1, h = -1;
    if (percent && e) {
        KWRect<double> rect(0, 0, -1, -1);
        e->getOriginalBounds(rect, state);
        w = rect.width;
        h = rect.height;
    }
    QVObjectManipulator* targetObject = mmpObjectOf(affected);
    const bool ownNode = targetObject && targetObject == node;
    // Relative mode is forced when the driven object is the source itself, and below when the
    // channel belongs to a behaviour on the same node, whatever the apply mode says.
    bool relative = _applyMode->getValueAsInt(kCMTimeZero) == 1 || (targetObject && targetObject == s);
    if (auto* behavior = dynamic_cast<QVBehavior*>(targetObject))
        relative = relative || (node && behavior->getSceneNode() == node);
    if (relative) {
        // Movement since the reference moment. If the result x was 120 then and is 150 now, dx is
        // 30, and an incoming value of 10 becomes 40.
        const double dx = res->getX().getValueAsDouble(tt) - res->getX().getValueAsDouble(o);
        const double dy = res->getY().getValueAsDouble(tt) - res->getY().getValueAsDouble(o);
        if (percent) {
            // Pixels are divided by the element's size to give a fraction: 30 over a width of 300
            // adds 0.1. An extent near zero would make the division blow up, so the value is kept.
            if (c == 1)
                return std::fabs(w) > 1e-7 ? v + dx / w : v;
            if (c == 2)
                return std::fabs(h) > 1e-7 ? v - r * dy / h : v;
            return v;
        }
        if (c == 1)
            return v + dx;
        if (c == 2)
            // Another object's y runs like the absolute case's: dy taken
            // through Revert Y's sign, negated.
            return ownNode ? v + dy : v - r * dy;
        return v;
    }
    KWVector2<double> point = p;
    // The result curves are used only when both axes have keyframes; otherwise the tracker's own
    // position for the track stands, so x and y always come from the same place.
    if (res->getX().getNumberOfKeyframes() && res->getY().getNumberOfKeyframes())
        point = {res->getX().getValueAsDouble(tt), res->getY().getValueAsDouble(tt)};
    auto* n = dynamic_cast<QVElement*>(k->getTrackerSource());
    if (!n || !node)
        return v;
    QVTransformNode* target = nullptr;
    // An object's own position is measured in its parent's space, so the point has to end up
    // there. A channel of another object is worked out in the space of the node itself, and a node
    // without a parent cannot be solved.
    if (ownNode) {
        if (!node->getParent())
            return v;
        target = dynamic_cast<QVTransformNode*>(node->getParent());
    } else {
        target = dynamic_cast<QVTransformNode*>(node);
    }
    KWMatrix44Tmpl<double> m1, m2;
    QVRenderState state2(tt);
    n->getCommonAncestorTransforms(target, state2, &m1, &m2);
    // The point starts on the source's plane at z = 0 and passes through m1 and then m2. The order
    // matters, since matrix steps do not commute.
    const KWVector3<double> q1 = m1.transform(KWVector3<double>(point.x, point.y, 0));
    const KWVector3<double> q2 = m2.transform(q1);
    if (percent) {
        // Back from centred pixels to a fraction, the reverse of the conversion in addToChannel.
        if (c == 1)
            return std::fabs(w) > 1e-7 ? q2.x / w + 0.5 : v;
        if (c == 2)
            return std::fabs(h) > 1e-7 ? 0.5 - r * q2.y / h : v;
        return v;
    }
    if (c == 1)
        return q2.x;
    // Another object's y goes through the Revert Y factor, so 40 becomes -40 at the default of -1,
    // while the node's own position takes y unchanged.
    if (c == 2)
        return ownNode ? q2.y : q2.y * r;
    // Components other than 1 and 2, such as the depth of a 3D position, keep their incoming
    // value.
    return v;
}
