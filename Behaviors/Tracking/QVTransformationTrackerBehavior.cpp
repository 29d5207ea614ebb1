/*
 * Adds to the two-tracker behaviour the channels that say where the tracks come from and which
 * parts of a transform they drive. Channels are created in the plain constructor and looked up by
 * ID after a copy, and the pointers to the three transform switches are derived from the apply-to
 * channel in both cases. A source dropped on the behaviour is stored in its source channel first
 * and then passed to both trackers. Curve solving is neutral here: no curve node, a value of 0 and
 * untouched parameters.
 */
#include "QVTransformationTrackerBehavior.h"

#include "QVQuenvarTracker.h"
#include "QVTracewiseTracker.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelTransformSwitch.h>

#include <typeinfo>

namespace {

constexpr std::uint32_t kDropOperationMask = 8;

// A missing channel counts as off. Reading at time zero makes the switch one setting for the whole
// timeline.
bool ttSwitchOn(const QVChannelBool* channel) { return channel && channel->getValueAsInt(kCMTimeZero) != 0; }

} // namespace

QVTransformationTrackerBehavior::QVTransformationTrackerBehavior(QVFactory* factory, const KWString& name,
                                                                 std::uint32_t objectID)
    : QVTrackerBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _source = new QVChanTrackerMixedRefWithPicker(QVLocalizedString("Transformation Tracker Behavior Source"), root,
                                                  kSourceID, 0);
    _type = new QVChannelEnum(0, QVLocalizedString("Transformation Tracker Parameter Type"),
                              QVLocalizedString("Transformation Tracker Behavior Type"), root, kTypeID, 0);
    _axis = new QVChannelEnum(0, QVLocalizedString("Transformation Tracker Parameter Axis"),
                              QVLocalizedString("Transformation Tracker Behavior Axis"), root, kAxisID, 0);
    _applyTo = new QVChannelTransformSwitch(QVLocalizedString("Transformation Tracker Behavior Apply To Transform"),
                                            root, kApplyToID, 0, true, false, false, 3);
    // Must follow the creation of `_applyTo`, whose switches it points at.
    bindSwitches();
    _referenceFrame = new QVChannelDouble(0.0, QVLocalizedString("Transformation Tracker Behavior Reference Frame"),
                                          root, kReferenceFrameID, 0x10000);
    _referenceFrame->setKeyframable(false, false);
    _referenceFrame->setSliderMin(0);
}

QVTransformationTrackerBehavior::QVTransformationTrackerBehavior(const QVTransformationTrackerBehavior& other,
                                                                 std::uint32_t copyFlags)
    : QVTrackerBehavior(other, copyFlags)
{
    // The base copy has already cloned the root's children, so the channels are looked up, not
    // created; new ones would duplicate the IDs.
    bindChannels();
    if (_source && other._source) {
        _source->assign(other._source);
        // The permission is set explicitly beside the assignment, both here and in operator=; keep
        // the two steps together.
        _source->setAllowsSameSceneNode(other._source->getAllowsSameSceneNode());
    }
}

QVTransformationTrackerBehavior::~QVTransformationTrackerBehavior() = default;

// A child that is absent or of another type leaves its pointer null, which several methods below
// test before use.
void QVTransformationTrackerBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _source = dynamic_cast<QVChanTrackerMixedRefWithPicker*>(root->getChildWithID(kSourceID));
    _type = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kTypeID));
    _axis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kAxisID));
    _applyTo = dynamic_cast<QVChannelTransformSwitch*>(root->getChildWithID(kApplyToID));
    _referenceFrame = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kReferenceFrameID));
    bindSwitches();
}

// The three pointers refer to switches that `_applyTo` hands out and are not owned. Bind them
// again whenever `_applyTo` changes. Without it all three are null, and the applyTo methods answer
// false.
void QVTransformationTrackerBehavior::bindSwitches()
{
    _applyPosition = _applyTo ? &_applyTo->getPosition() : nullptr;
    _applyScale = _applyTo ? &_applyTo->getScale() : nullptr;
    _applyRotation = _applyTo ? &_applyTo->getRotation() : nullptr;
}

QVTransformationTrackerBehavior& QVTransformationTrackerBehavior::operator=(const QVBehavior& other)
{
    QVTrackerBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVTransformationTrackerBehavior&>(other);
    if (this == &source)
        return *this;
    _type->assign(source._type);
    _axis->assign(source._axis);
    _applyTo->assign(source._applyTo);
    _applyPosition->assign(source._applyPosition);
    _applyScale->assign(source._applyScale);
    _applyRotation->assign(source._applyRotation);
    _referenceFrame->assign(source._referenceFrame);
    _source->assign(source._source);
    _source->setAllowsSameSceneNode(source._source->getAllowsSameSceneNode());
    return *this;
}

// The object may be an image element or another behaviour, so callers cast the result to the kind
// they can use.
QVObjectManipulator* QVTransformationTrackerBehavior::getSourceObject() const
{
    return _source ? _source->getObject() : nullptr;
}

QVBehaviorCurveNode* QVTransformationTrackerBehavior::createCurveNode(QVChannel*) { return nullptr; }

double QVTransformationTrackerBehavior::solveNode(QVChannel*, const CMTime&, double, double) { return 0; }

void QVTransformationTrackerBehavior::solveNode(QVChannel*, QVCurveNodeParam&) {}

bool QVTransformationTrackerBehavior::applyToPosition() { return ttSwitchOn(_applyPosition); }
bool QVTransformationTrackerBehavior::applyToScale() { return ttSwitchOn(_applyScale); }
bool QVTransformationTrackerBehavior::applyToRotation() { return ttSwitchOn(_applyRotation); }

void QVTransformationTrackerBehavior::updateTrackerFlags()
{
    QVTrackerBehavior::updateTrackerFlags();
    // The axis choice can be edited only while the position switch is on.
    if (_axis)
        _axis->enable(applyToPosition(), true);
}

// Both trackers get the element, the inactive one too, so a later change of method finds the same
// source. Any other source, such as a behaviour or none, leaves the trackers' sources as they
// were. The trackers are used without a test here, so they must have been created before an image
// element is passed on.
void QVTransformationTrackerBehavior::didSetTrackerSource()
{
    if (auto* element = dynamic_cast<QVImageElement*>(getSourceObject())) {
        getQuenvarTracker()->setTrackerSource(element);
        getTracewiseTracker()->setTrackerSource(element);
    }
}

void QVTransformationTrackerBehavior::didInsert(QVSceneNode* node, QVBehavior* previous)
{
    // Clears the reference before the base handles the insertion, so a source that came with the
    // behaviour, for instance through a copy, is not in place while the base runs.
    _source->setObject(nullptr, false);
    QVTrackerBehavior::didInsert(node, previous);
}

bool QVTransformationTrackerBehavior::canAddToSceneNode(QVSceneNode* node)
{
    // The null test must come before the call on `node`; a null node is refused even if the base
    // accepts it.
    return QVTrackerBehavior::canAddToSceneNode(node) && node && !node->isDescendantOf360Group();
}

// Accepts only a scene object dropped on the behaviour's root channel and belonging to the same
// scene. A behaviour that is in no scene refuses everything. The source channel has the last word
// on whether it can refer to the object.
bool QVTransformationTrackerBehavior::acceptsDrop(QVFactoryBase* source, QVChannelBase* target) const
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    if (!object || target != getRootChannel())
        return false;
    if (!getScene() || object->getScene() != getScene())
        return false;
    return _source->canReferenceObject(object);
}

bool QVTransformationTrackerBehavior::allowDrag(QVFactoryBase* source, QVChannelBase* target,
                                                std::uint32_t allowedOps, std::uint32_t* outOp,
                                                std::uint32_t* position, std::uint32_t count)
{
    // Cleared first, so that a refusal reports no operation.
    if (outOp)
        *outOp = 0;
    // Only a single object at position 1 is taken as a new source; all other drags are left to the
    // base.
    if (dynamic_cast<QVObjectManipulator*>(source) && count == 1 && position && *position == 1) {
        if (!acceptsDrop(source, target))
            return false;
        // Keeps one bit of the allowed operations: 12 (8 + 4) gives 8, while 4 gives 0.
        if (outOp)
            *outOp = allowedOps & kDropOperationMask;
        return true;
    }
    return QVTrackerBehavior::allowDrag(source, target, allowedOps, outOp, position, count);
}

bool QVTransformationTrackerBehavior::performDragOperation(QVFactoryBase* source, QVChannelBase* target,
                                                           std::uint32_t op, std::uint32_t position,
                                                           std::uint32_t count, std::uint32_t flags,
                                                           const CMTime& t)
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    if (object && count == 1 && flags == 1) {
        // The drop is tested again here, so performing it does not depend on an earlier allowDrag
        // call.
        if (!acceptsDrop(source, target))
            return false;
        // Comes before the change, so that undo has the old source to return to.
        addToUndo(KWString(""), 0);
        _source->setObject(object, false);
        // Must follow setObject, because it reads the new source back from the channel.
        didSetTrackerSource();
        if (QVManipulatorScene* scene = getScene())
            scene->postNotification(8);
        return true;
    }
    return QVTrackerBehavior::performDragOperation(source, target, op, position, count, flags, t);
}
