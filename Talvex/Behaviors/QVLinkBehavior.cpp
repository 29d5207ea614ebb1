/*
 * Drives a channel from a channel of another object, or from a measured bounds attribute of that
 * object, and mixes the result with the value that arrives in the curve chain. Binding resolves
 * the source object and a channel reference below its root, checks the pair for compatibility and
 * builds expressions keyed by target channel, with offset and range parameter channels of their
 * own. Evaluation finds the expression by that key, or measures rectangles when the source
 * attribute is not 0; one lock guards the expression map for both sides. Loading stores raw
 * references while elements are parsed and resolves them once the scene has loaded. Edits to the
 * mode channels come back through notify, which updates visibility and the apply mode.
 */
#include <Talvex/Behaviors/QVLinkBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Behaviors/QVLinkChannelExpression.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurveNodeParam.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryIDs.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <cmath>
#include <numbers>

namespace {

// The largest finite single-precision value. A value range of this size or more counts as
// unlimited in calcInternalScale, which then compares units instead of ranges.
constexpr double kLinkUnbounded = 3.4028234663852886e38;
constexpr std::uint32_t kLinkLinkBindingNotification = 0x8000000;

const KWUUID kLinkSceneNodeKind{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u};
const KWUUID kLinkFootageLayerKind{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu};
const KWUUID kLinkPixelKind1{0x98458B11u, 0x25BC4998u, 0x97C399D6u, 0xD1240F52u};
const KWUUID kLinkPixelKind2{0x3077C88Eu, 0x229111D7u, 0xB9780003u, 0x9389B702u};
const KWUUID kLinkPositionPercentKind{0xB81B85D0u, 0x8C6811D7u, 0x928A0003u, 0x936F6F92u};
const KWUUID kLinkAngleKind{0x645630BFu, 0xB46E49B7u, 0x846B64F1u, 0xF24CB140u};
const KWUUID kLinkColourKind{0x878A64BDu, 0x193011D8u, 0xBAC3000Au, 0x95AF9F7Eu};
const KWUUID kLinkUnitKind{0x0DB037A6u, 0x229111D7u, 0xA5410003u, 0x9389B702u};
const KWUUID kLinkTwoDimensionalKind{0xD4BEC6CAu, 0x28EF11D7u, 0x9E3B0003u, 0x9389B702u};
const KWUUID kLinkScaleKind{0x11615B89u, 0xCBC0483Fu, 0xB92E95EBu, 0x0C80E59Cu};
const KWUUID kLinkPlainNumericKind{0xFDC1944Bu, 0x229111D7u, 0xB1C30003u, 0x9389B702u};

KWUUID lbKindOf(const QVChannelBase* channel)
{
    // A null channel, or one without a factory, ends up with the nil UUID. That equals none of the
    // kinds tested here, so callers need no null test of their own.
    QVFactory* factory = channel ? const_cast<QVChannelBase*>(channel)->getFactory() : nullptr;
    const KWUUID id = factory ? factory->getClassID() : KWUUID{};
    // This channel library's positions measure scene pixels and its angles
    // radians: they count as the pixel and angle kinds.
    if (id == QVFactoryIDs::kChannelPosition || id == QVFactoryIDs::kChannelPosition3D)
        return kLinkPixelKind1;
    if (id == QVFactoryIDs::kChannelAngle || id == QVFactoryIDs::kChannelRotation3D)
        return kLinkAngleKind;
    return id;
}

// A side's kind: the parent's when it names a unit of its own.
KWUUID lbUnitKindOf(const QVChannelBase* channel)
{
    const KWUUID own = lbKindOf(channel);
    // A component often has a plain class while its folder names the unit. The X child of a
    // position counts as pixels, because the position folder maps to kLinkPixelKind1. A parent of
    // a kind outside this list, such as a scale, leaves the child its own kind.
    const KWUUID parent = channel && channel->getParent() ? lbKindOf(channel->getParent()) : own;
    if (parent != own && (parent == kLinkPixelKind1 || parent == kLinkPixelKind2 || parent == kLinkPositionPercentKind ||
                          parent == kLinkAngleKind || parent == kLinkColourKind || parent == kLinkUnitKind))
        return parent;
    return own;
}

double lbUnitOf(const KWUUID& kind, const QVChannelBase* channel, const QVScene* scene)
{
    // The result is the size of one natural span of the kind, and 0 means that the kind has none,
    // which makes calcInternalScale derive one from the sliders. For pixels the channel ID picks
    // the side: in a 1920 by 1080 scene ID 1 gives 1920, ID 2 gives 1080, and another ID the
    // larger, 1920. Without a scene, pixels give 0 too.
    if (kind == kLinkPixelKind1 || kind == kLinkPixelKind2) {
        const double w = scene ? double(scene->getSettings().width) : 0.0;
        const double h = scene ? double(scene->getSettings().height) : 0.0;
        const std::uint32_t id = channel ? channel->getID() : 0;
        return id == 1 ? w : id == 2 ? h : std::max(w, h);
    }
    if (kind == kLinkAngleKind)
        return 2 * std::numbers::pi;
    if (kind == kLinkColourKind || kind == kLinkUnitKind)
        return 1.0;
    return 0.0;
}

double lbPowerOfTen(double sliderRange)
{
    // Small ranges stop here, which also keeps zero and negative ranges away from the logarithm.
    if (sliderRange < 10)
        return 1.0;
    // Rounds to the nearest power of ten on the logarithmic scale: a range of 30 (logarithm 1.48)
    // gives 10, and a range of 40 (1.60) gives 100. The tiny extra term lets a logarithm that
    // falls just short of a half through rounding still go up.
    return std::pow(10.0, std::floor(std::log10(sliderRange) + 0.5 + 1e-7));
}

double lbSeconds(const CMTime& t) { return CMTimeGetSeconds(t); }

// The ramps of the mix factor; a ramp of no length is a step.
double lbEaseIn(double t, double a, double b)
{
    // The negated comparison also catches a reversed ramp, not just an empty one, so the division
    // below has a positive length to work with.
    if (!(a < b))
        return t >= a ? 1.0 : 0.0;
    if (a <= t && t <= b) {
        const double u = std::clamp((t - a) / (b - a), 0.0, 1.0);
        // A smooth step with zero slope at both ends: a quarter of the way in, u is 0.25 and the
        // factor 0.0625 * 2.5 = 0.15625; halfway it is 0.5.
        return u * u * (3 - 2 * u);
    }
    return t >= a ? 1.0 : 0.0;
}
double lbEaseOut(double t, double a, double b)
{
    if (!(a < b))
        return t < b ? 1.0 : 0.0;
    if (a <= t && t <= b) {
        // Here u counts down from 1 at `a` to 0 at `b`, so the same curve as in lbEaseIn falls
        // instead of rising.
        const double u = std::clamp((b - t) / (b - a), 0.0, 1.0);
        return u * u * (3 - 2 * u);
    }
    return t < a ? 1.0 : 0.0;
}
double lbAccel(double t, double a, double b)
{
    if (!(a < b))
        return t >= a ? 1.0 : 0.0;
    if (t > b)
        return 1.0;
    if (t < a)
        return 0.0;
    // The square starts slowly and arrives at full speed: halfway through the ramp the factor is
    // 0.25, where the smooth ramp has 0.5.
    const double u = (t - a) / (b - a);
    return u * u;
}
double lbDecel(double t, double a, double b)
{
    if (!(a < b))
        return t < b ? 1.0 : 0.0;
    if (t > b)
        return 0.0;
    if (t < a)
        return 1.0;
    // The mirror of lbAccel: the factor drops fastest right after `a` and settles gently at `b`. A
    // quarter of the way it is 0.75 squared, 0.5625, and halfway 0.25.
    const double u = (b - t) / (b - a);
    return std::min(1.0, u * u);
}

} // namespace

QVLinkBehavior::QVLinkBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    makeChannels();
}

QVLinkBehavior::QVLinkBehavior(const QVLinkBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags), _sourceRef(source._sourceRef), _internalScale(source._internalScale),
      _convertsToScale(source._convertsToScale)
{
    // The base's copy already holds these parameters, so they are looked up by ID. Calling
    // makeChannels here would put a second channel under each ID.
    bindChannels();
    // The base copied the source's parameter channels as plain children;
    // each expression copies its own below.
    QVChannelFolder* root = getRootChannel();
    // The copied child is found by the ID of the source's channel; one that the copy lacks is
    // passed over. Left in place, these children would stand beside the ones the copied
    // expressions bring along.
    for (const auto& [expression, channel] : source._paramChannels)
        if (QVChannelBase* copied = root->getChildWithID(channel->getID()))
            root->deleteDescendant(copied);
    // The source's map must not change while it is walked. addExpression then takes this
    // behaviour's own lock inside the source's.
    std::lock_guard lock(source._expressionLock);
    for (const auto& [id, expression] : source._expressions)
        addExpression(id, new QVLinkChannelExpression(*expression, this));
}

QVLinkBehavior::~QVLinkBehavior()
{
    // An expression still being read may belong to nobody but `_reading`, so it is dealt with
    // first; a stored one is freed by clearExpressions. No notification goes out from an object
    // that is being destroyed.
    discardReading();
    clearExpressions(false);
}

void QVLinkBehavior::discardReading()
{
    // Stored, it is one of the expressions and goes with them.
    if (!_readingStored)
        delete _reading;
    _reading = nullptr;
    _readingStored = false;
}

void QVLinkBehavior::makeChannels()
{
    QVChannelFolder* root = getRootChannel();
    _sourceObject = new QVChanObjectRefWithPicker(QVLocalizedString("Link Behavior Source Object"), root, kSourceObjectID, 0);
    // The list is emptied before the scene node kind is added, so that kind alone, less the
    // exclusion below, decides what may be chosen.
    _sourceObject->clearAcceptedFactories();
    _sourceObject->addAcceptedFactoryUUID(kLinkSceneNodeKind);
    // Any scene node but the containers of the media list.
    _sourceObject->removeAcceptedFactoryUUID(kLinkFootageLayerKind);
    // Linking two channels of one object is legal, so references back to the own object are let
    // through here. Feedback is refused channel by channel instead, in areChannelsCompatible.
    _sourceObject->setAllowsSelfReference(true);
    _sourceObject->setAllowsCyclicDependencies(true);
    // 0 means a link from channel to channel, through expressions. Another value selects a
    // measured property of the source's bounds, and solveNode then goes to solveAttribute.
    _sourceAttribute = new QVChannelUint32(0, QVLocalizedString("Link Behavior Source Attribute"), root, kSourceAttributeID,
                                           kQVChannelFlagHidden);
    // In solveAttribute 0 adds the result to the incoming value and 1 multiplies by it. The
    // starting value 2 does neither, so a new link replaces the value.
    _applyMode = new QVChannelEnum(2, QVLocalizedString("Link Behavior Apply Mode Enum"),
                                   QVLocalizedString("Link Behavior Apply Mode"), root, kApplyModeID, 0);
    // The handlers and validateParamStates read the modes at time zero to decide which channels
    // show, which needs a mode that holds for all times.
    _applyMode->setKeyframable(false);
    _scale = new QVChannelDouble(1.0, QVLocalizedString("Link Behavior Scale"), root, kScaleID, 0);
    _scale->setSliderMin(0);
    _scale->setSliderMax(10);
    _scale->setCoarseStep(0.5);
    _scale->setFineStep(0.1);
    // Mode 6 reaches the default case of getMixFactor, which reads the custom mix. With that
    // starting at 1.0, a new link acts at full strength over its whole length.
    _mixMode = new QVChannelEnum(6, QVLocalizedString("Link Behavior Mix Mode Enum"),
                                 QVLocalizedString("Link Behavior Mix Mode"), root, kMixModeID, 0);
    _mixMode->setKeyframable(false);
    // Counted in frames, not seconds: getMixFactor multiplies it by the frame duration, so 10 at
    // 25 frames a second is a ramp of 0.4 seconds.
    _easeRange = new QVChannelDouble(10.0, QVLocalizedString("Link Behavior Ease Range"), root, kEaseRangeID, 0);
    _easeRange->setMin(0);
    _easeRange->setMax(100);
    _easeRange->setSliderMin(0);
    _easeRange->setSliderMax(100);
    _easeRange->setCoarseStep(10);
    _easeRange->setFineStep(1);
    _customMix = new QVChannelDouble(1.0, QVLocalizedString("Link Behavior Custom Mix"), root, kCustomMixID, 0);
    _customMix->setMin(0);
    _customMix->setMax(1);
    _customMix->setSliderMin(0);
    _customMix->setSliderMax(1);
    _customMix->setCoarseStep(0.1);
    _customMix->setFineStep(0.01);
    _applyLinkWhen = new QVChannelEnum(0, QVLocalizedString("Link Behavior Apply Link When Enum"),
                                       QVLocalizedString("Link Behavior Apply Link When"), root, kApplyLinkWhenID, 0);
    _applyLinkWhen->setKeyframable(false);
    _clamp = new QVChannelBool(true, QVLocalizedString("Link Behavior Clamp Source Value Within Range"), root, kClampID, 0);
    _clamp->setKeyframable(false);
    _sourceFrameMode = new QVChannelEnum(0, KWString("Continuous;Fixed"), KWString("Source Frame Mode"), root,
                                         kSourceFrameModeID, 0);
    // Hidden to match the Continuous mode the channel above starts in; updateHiddenFlags shows it
    // once the mode is no longer 0.
    _sourceFrame = new QVChannelPercent(KWString("Source Frame"), root, kSourceFrameID, kQVChannelFlagHiddenForNow);
    _sizeOffsetX = new QVChannelDouble(0.0, QVLocalizedString("Link Behavior Size Offset X"), root, kSizeOffsetXID, 0);
    _sizeOffsetY = new QVChannelDouble(0.0, QVLocalizedString("Link Behavior Size Offset Y"), root, kSizeOffsetYID, 0);
    _edgeOffset = new QVChannelDouble(0.0, QVLocalizedString("Link Behavior Edge Offset"), root, kEdgeOffsetID, 0);
}

void QVLinkBehavior::bindChannels()
{
    // A child that is missing or has another type leaves its member null. Most methods use these
    // members without testing them, so the root has to hold the full set of parameters before this
    // runs.
    QVChannelFolder* root = getRootChannel();
    _sourceObject = dynamic_cast<QVChanObjectRefWithPicker*>(root->getChildWithID(kSourceObjectID));
    _sourceAttribute = dynamic_cast<QVChannelUint32*>(root->getChildWithID(kSourceAttributeID));
    _applyMode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyModeID));
    _scale = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kScaleID));
    _mixMode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kMixModeID));
    _easeRange = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEaseRangeID));
    _customMix = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kCustomMixID));
    _applyLinkWhen = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyLinkWhenID));
    _clamp = dynamic_cast<QVChannelBool*>(root->getChildWithID(kClampID));
    _sourceFrameMode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSourceFrameModeID));
    _sourceFrame = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kSourceFrameID));
    _sizeOffsetX = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kSizeOffsetXID));
    _sizeOffsetY = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kSizeOffsetYID));
    _edgeOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEdgeOffsetID));
}

QVLinkBehavior& QVLinkBehavior::operator=(const QVBehavior& other)
{
    // The cast to a reference throws std::bad_cast when `other` is not a link, before anything
    // here has changed.
    const auto& source = dynamic_cast<const QVLinkBehavior&>(other);
    if (&source == this)
        return *this;
    // The size and edge offsets stay this behaviour's own.
    const double sizeX = _sizeOffsetX->getValueAsDouble(kCMTimeZero);
    const double sizeY = _sizeOffsetY->getValueAsDouble(kCMTimeZero);
    const double edge = _edgeOffset->getValueAsDouble(kCMTimeZero);
    // The three offsets have to be read before this call, since the base assignment may take over
    // the source's parameter values. copy() saves and restores them as well, but by the time it
    // runs it would save what the base left. Only the value at time zero is kept.
    QVSingleChannelBehavior::operator=(other);
    copy(source);
    _sizeOffsetX->setValue(kCMTimeZero, sizeX);
    _sizeOffsetY->setValue(kCMTimeZero, sizeY);
    _edgeOffset->setValue(kCMTimeZero, edge);
    return *this;
}

void QVLinkBehavior::copy(const QVLinkBehavior& other)
{
    if (&other == this)
        return;
    const double sizeX = _sizeOffsetX->getValueAsDouble(kCMTimeZero);
    const double sizeY = _sizeOffsetY->getValueAsDouble(kCMTimeZero);
    const double edge = _edgeOffset->getValueAsDouble(kCMTimeZero);
    // Parameters are copied by value into the channels this behaviour already has, so the member
    // pointers stay valid and need no new binding.
    _sourceObject->assign(other._sourceObject);
    _applyMode->assign(other._applyMode);
    _scale->assign(other._scale);
    _mixMode->assign(other._mixMode);
    _easeRange->assign(other._easeRange);
    _customMix->assign(other._customMix);
    _applyLinkWhen->assign(other._applyLinkWhen);
    _clamp->assign(other._clamp);
    _sourceFrameMode->assign(other._sourceFrameMode);
    _sourceFrame->assign(other._sourceFrame);
    _sourceAttribute->assign(other._sourceAttribute);
    _sizeOffsetX->setValue(kCMTimeZero, sizeX);
    _sizeOffsetY->setValue(kCMTimeZero, sizeY);
    _edgeOffset->setValue(kCMTimeZero, edge);
    // A key already present would keep the old expression and strand the
    // copy's parameter channels: this behaviour's expressions go first.
    clearExpressions(false);
    _sourceRef = other._sourceRef;
    _internalScale = other._internalScale;
    _convertsToScale = other._convertsToScale;
    std::lock_guard lock(other._expressionLock);
    // Expressions read from a file hold references only until the load
    // completes: they find their parameter channels first, or the copies
    // would go without them.
    bool incomplete = false;
    // One expression without one of its three channels is enough to have all of the source's
    // expressions resolved before the first is copied.
    for (const auto& [id, expression] : other._expressions)
        incomplete = incomplete || !expression->getOffsetChannel() || !expression->getRangeMinChannel() ||
                     !expression->getRangeMaxChannel();
    if (incomplete)
        for (const auto& [id, expression] : other._expressions) {
            expression->resolveChannelRefs();
            expression->syncChannelRanges(false);
        }
    for (const auto& [id, expression] : other._expressions)
        addExpression(id, new QVLinkChannelExpression(*expression, this));
    _internalScale = other._internalScale;
    // A negative size means not measured yet. The reference size describes the target of one link,
    // so computeScale must measure this link's own target at its next use rather than go on with
    // an older size.
    _referenceBounds = KWRect<double>(0, 0, -1, -1);
}

bool QVLinkBehavior::addToChannelHelper(QVChannelBase* channel, QVChannelBase* affectedAs, bool mustMatch)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    // Only a pure folder is handled below. A plain channel, and a folder that is itself a channel
    // with a value, take the base's way.
    if (!folder || dynamic_cast<QVChannel*>(channel))
        return QVSingleChannelBehavior::addToChannelHelper(channel, affectedAs, mustMatch);
    // A nil affected kind means that no kind is known yet, and the folder is accepted whatever its
    // class.
    if (mustMatch && getAffectedChannelKind() != KWUUID{}) {
        QVFactory* factory = channel->getFactory();
        if (!factory || factory->getClassID() != getAffectedChannelKind())
            return false;
    }
    for (QVChannelBase* child : folder->getChildren()) {
        auto* plain = dynamic_cast<QVChannel*>(child);
        if (!plain || child->isFolder() || !plain->isKeyframable())
            continue;
        // What gets recorded as affected is `affectedAs`, not the child, so that the link sees one
        // target for all the nodes placed in the children's chains. The children left out above
        // are nested folders and channels without keyframes.
        setAffectedChannel(affectedAs);
        addToOneChannel(plain);
    }
    return true;
}

// This mode decides whether the source frame channel shows, so a change to it has to rebuild the
// inspector.
bool QVLinkBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel && channel == _sourceFrameMode; }

void QVLinkBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    for (QVBehavior* behavior : behaviors)
        if (auto* link = dynamic_cast<QVLinkBehavior*>(behavior))
            link->_sourceFrame->setFlag(kQVChannelFlagHiddenForNow,
                                        link->_sourceFrameMode->getValueAsDouble(kCMTimeZero) == 0.0);
}

void QVLinkBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                           QVConstChannelList& channels) const
{
    // Only the bound source channel is reported for the source object, not the object's whole
    // channel tree, so the dependency is as narrow as the link itself.
    if (!object || !ref || ref != _sourceObject)
        return;
    auto* manipulator = const_cast<QVObjectManipulator*>(object);
    QVSceneNode* node = manipulator->getSceneNode();
    // References are stored relative to the scene node's root channel where the object has a scene
    // node, and to the object's own root otherwise. getSourceChannel makes the same choice; the
    // two have to agree. The lookup uses the object passed in, which need not be the current
    // source.
    const QVChannelBase* top =
        node ? static_cast<const QVChannelBase*>(node->getRootChannel()) : manipulator->getRootChannel();
    if (const QVChannelBase* source = _sourceRef.getChannel(top))
        channels.push_back(source);
}

namespace {

constexpr std::uint32_t kLbDropOn = 1;
constexpr std::uint32_t kLbDragOpLink = 8;

} // namespace

bool QVLinkBehavior::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps,
                               std::uint32_t* outOp, std::uint32_t* position, std::uint32_t count)
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    // One object dropped on the row itself is treated as a choice of source. Other drags, several
    // objects or a drop between rows, go to the base.
    if (!object || count != 1 || !position || *position != kLbDropOn)
        return QVSingleChannelBehavior::allowDrag(source, target, allowedOps, outOp, position, count);
    if (outOp)
        *outOp = 0;
    if (target != getRootChannel() || !getScene() || object->getScene() != getScene() ||
        !_sourceObject->canReferenceObject(object))
        return false;
    *position = kLbDropOn;
    // Only the link operation is offered, and only when the caller allows it: allowed operations 9
    // give 8, while 1 gives 0.
    if (outOp)
        *outOp = allowedOps & kLbDragOpLink;
    return true;
}

bool QVLinkBehavior::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                                          std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                                          const CMTime& t)
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    if (!object || position != kLbDropOn || count != 1)
        return QVSingleChannelBehavior::performDragOperation(source, target, op, position, count, flags, t);
    // The conditions of allowDrag are tested again, because this call gets its own arguments and
    // must not rely on an earlier answer.
    if (target != getRootChannel() || !getScene() || object->getScene() != getScene() ||
        !_sourceObject->canReferenceObject(object))
        return false;
    // Recorded before the object changes, so that undo can bring back the earlier selection.
    addToUndo(KWString("source object selection"), 0);
    {
        std::lock_guard lock(_expressionLock);
        _sourceObject->setObject(object, false);
    }
    if (QVScene* scene = getOwnerScene())
        scene->postNotification(8);
    return true;
}

void QVLinkBehavior::didAddToNode(QVSceneNode* node)
{
    QVSingleChannelBehavior::didAddToNode(node);
    // The order matters: this call may drop a source reference that does not fit the new target,
    // and the next one enables or disables the link by what is left. Both need the base to have
    // attached the behaviour first.
    validateLinkedChannels();
    validateParamStates();
}

// --- Project file --------------------------------------------------------------------------------

namespace {

// These numbers are the file format, so changing one makes existing files unreadable. The three
// reference tags must also stay consecutive and in the order offset, minimum, maximum:
// parseElement subtracts the first to get an index, so 1021 gives 1, the minimum.
enum : std::uint32_t {
    kLinkSourceParentRefTag = 1002,
    kLinkExpressionTag = 1003,
    kLinkSourceRefTag = 1005,
    kLinkTargetIDTag = 1006,
    kLinkDynamicIDsTag = 1007,
    kLinkOffsetRefTag = 1020,
    kLinkMinRefTag = 1021,
    kLinkMaxRefTag = 1022,
    kLinkOffsetIDAttribute = 1030,
    kLinkMinIDAttribute = 1031,
    kLinkMaxIDAttribute = 1032,
};

void lbWriteText(KWSerializerWriteStream& stream, std::uint32_t tag, const KWString& text)
{
    stream.startElement(tag);
    stream.writeValue(text);
    stream.endElement();
}

// The reference with its last ID renumbered by the map.
QVChannelRef lbRenumbered(const QVChannelRef& ref, const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    if (!ref.isValid() || ref.getPath().empty())
        return ref;
    auto it = oldToNew.find(ref.getPath().back());
    // An ID the map does not know was not renumbered, and the reference stays as it is.
    if (it == oldToNew.end())
        return ref;
    // The path is rebuilt as text with its leading IDs unchanged. With 7 mapped to 12, the path 1,
    // 200, 7 becomes "./1/200/12".
    std::string text = ".";
    for (std::size_t i = 0; i + 1 < ref.getPath().size(); ++i)
        text += "/" + std::to_string(ref.getPath()[i]);
    text += "/" + std::to_string(it->second);
    return QVChannelRef::fromString(text);
}

} // namespace

void QVLinkBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    std::lock_guard lock(_expressionLock);
    stream.pushScope(QVLinkBehaviorScope);
    for (const auto& [id, expression] : _expressions) {
        QVChannelDouble* offset = expression->getOffsetChannel();
        QVChannelDouble* lo = expression->getRangeMinChannel();
        QVChannelDouble* hi = expression->getRangeMaxChannel();
        // An expression whose references are not resolved has no channels to declare; its
        // reference texts are still written further down.
        if (!offset || !lo || !hi)
            continue;
        // The IDs go out ahead of the base's body. On reading, parseElement makes the parameter
        // channels from them, so the channels exist before anything the base wrote about them
        // arrives.
        stream.startElement(kLinkDynamicIDsTag);
        stream.writeAttribute(kLinkOffsetIDAttribute, offset->getID());
        stream.writeAttribute(kLinkMinIDAttribute, lo->getID());
        stream.writeAttribute(kLinkMaxIDAttribute, hi->getID());
        stream.endElement();
    }
    QVSingleChannelBehavior::writeBody(stream, a, b, c);
    // The reference is written only while it leads to a channel; a broken link is saved with an
    // empty one.
    lbWriteText(stream, kLinkSourceParentRefTag, getSourceChannel() ? _sourceRef.getRef() : KWString());
    for (auto& [id, expression] : _expressions) {
        std::vector<QVChannelRef*> refs;
        expression->getParamChannelRefs(refs);
        // The order inside the element is part of the format: the source reference makes the
        // expression on reading, the target ID stores it in the map, and the three parameter
        // references then fill it in.
        stream.startElement(kLinkExpressionTag);
        lbWriteText(stream, kLinkSourceRefTag, expression->getSourceRef().getRef());
        stream.startElement(kLinkTargetIDTag);
        stream.writeValue(id);
        stream.endElement();
        lbWriteText(stream, kLinkOffsetRefTag, refs[0]->getRef());
        lbWriteText(stream, kLinkMinRefTag, refs[1]->getRef());
        lbWriteText(stream, kLinkMaxRefTag, refs[2]->getRef());
        stream.endElement();
    }
    stream.popScope();
}

bool QVLinkBehavior::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVLinkBehaviorScope);
    QVSingleChannelBehavior::parseBegin(stream);
    // Nothing from an earlier read may be left over, or the first target ID would store an
    // expression from elsewhere.
    discardReading();
    return true;
}

bool QVLinkBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != QVLinkBehaviorScope)
        return QVSingleChannelBehavior::parseElement(stream, element);
    KWString text;
    switch (element.getTag()) {
    case kLinkSourceParentRefTag:
        stream.getAsString(element, text);
        // While a file is read the source may not resolve yet. In that case the reference is kept
        // and the expressions are cleared; if it does resolve, they are built at once. A file
        // written here names the source before its expressions, so the ones it holds come after
        // this.
        setSourceChannelRef(QVChannelRef(text), true);
        break;
    case kLinkSourceRefTag:
        stream.getAsString(element, text);
        discardReading();
        _reading = new QVLinkChannelExpression(this, QVChannelRef(text), false);
        _readingStored = false;
        break;
    case kLinkTargetIDTag: {
        std::uint32_t id = 0;
        // A target ID counts only once per expression and only after a source reference. A second
        // one must not store the same pointer under another key, which would have it deleted
        // twice.
        if (_reading && !_readingStored && stream.getAsUInt32(element, id)) {
            // A key read twice keeps the first expression.
            if (expressionForChannel(id)) {
                delete _reading;
                _reading = nullptr;
            } else {
                // The map owns the expression from here on, but `_reading` goes on pointing to it,
                // because its three parameter references follow in the file.
                addExpression(id, _reading);
                _readingStored = true;
            }
        }
        break;
    }
    case kLinkDynamicIDsTag: {
        const std::uint32_t codes[] = {kLinkOffsetIDAttribute, kLinkMinIDAttribute, kLinkMaxIDAttribute};
        const char* keys[] = {"Link Behavior Value Offset", "Link Behavior Value Range Min", "Link Behavior Value Range Max"};
        for (int i = 0; i < 3; ++i) {
            std::uint32_t id = 0;
            // An absent attribute just leaves that channel out.
            if (!stream.getAttributeAsUInt32(element, codes[i], id))
                continue;
            // Two channels with one ID would make later reads pick either.
            if (getRootChannel()->getChildWithID(id)) {
                // Kept with its line number until the load has finished, when
                // didFinishLoadingIntoScene reports it to the document.
                _skippedIDs.push_back(id);
                _skippedLines.push_back(element.getLineNumber());
                continue;
            }
            // The channel is made under the ID from the file, so that the expression's stored
            // reference finds it. It belongs to no expression yet; `_madeParamChannels` remembers
            // it in case none ever claims it.
            auto* channel = new QVChannelDouble(0.0, QVLocalizedString(keys[i]), getRootChannel(), id, 0);
            _madeParamChannels.insert(channel);
        }
        break;
    }
    case kLinkOffsetRefTag:
    case kLinkMinRefTag:
    case kLinkMaxRefTag:
        // After a repeated target ID there is no expression being read, and its references are
        // skipped along with it.
        if (_reading) {
            stream.getAsString(element, text);
            std::vector<QVChannelRef*> refs;
            _reading->getParamChannelRefs(refs);
            *refs[element.getTag() - kLinkOffsetRefTag] = QVChannelRef(text);
        }
        break;
    default:
        break;
    }
    return true;
}

void QVLinkBehavior::didFinishLoadingIntoScene()
{
    QVSingleChannelBehavior::didFinishLoadingIntoScene();
    discardReading();
    std::vector<QVLinkChannelExpression*> all;
    {
        // Only the pointers are gathered under the lock; resolving and naming the channels runs
        // after it has been released.
        std::lock_guard lock(_expressionLock);
        for (const auto& [id, e] : _expressions)
            all.push_back(e);
    }
    for (QVLinkChannelExpression* e : all) {
        e->resolveChannelRefs();
        e->syncChannelRanges(false);
    }
    // Has to follow the resolving: a channel counts as claimed only through `_paramChannels`, and
    // one that is not claimed by now is deleted.
    removeUnclaimedParamChannels();
    // The factor is derived from the slider and value ranges of the sources and targets, so it
    // waits until the expressions have been resolved.
    calcInternalScale();
    for (QVLinkChannelExpression* e : all)
        e->fixParamChannelNames();
    // The settings read decide what the inspector shows and whether the
    // link converts pixels to a scale.
    validateParamStates();
    if (QVDocument* document = getDocument())
        for (std::size_t i = 0; i < _skippedIDs.size(); ++i)
            document->addLoadProblem(QVLoadProblem::skippedElement, _skippedLines[i],
                                     KWString(("a link's parameter channel " + std::to_string(_skippedIDs[i]) +
                                               " repeats a channel ID of its behaviour and was left out")
                                                  .c_str()));
}

void QVLinkBehavior::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVSingleChannelBehavior::updateReferenceIDs(oldToNew);
    _sourceRef = lbRenumbered(_sourceRef, oldToNew);
    std::lock_guard lock(_expressionLock);
    // The references to parameter channels are renumbered along with the source reference, since
    // those channels sit under IDs that the map may have changed too.
    for (auto& [id, expression] : _expressions) {
        std::vector<QVChannelRef*> refs;
        expression->getParamChannelRefs(refs);
        for (QVChannelRef* ref : refs)
            *ref = lbRenumbered(*ref, oldToNew);
    }
}

// --- Binding ------------------------------------------------------------------------------------

QVDocument* QVLinkBehavior::getDocument() const
{
    QVScene* scene = getOwnerScene();
    return scene ? scene->getDocument() : nullptr;
}

QVObjectManipulator* QVLinkBehavior::getSourceObject() const { return _sourceObject ? _sourceObject->getObject() : nullptr; }

QVSceneNode* QVLinkBehavior::sceneNodeOf(QVChannelBase* channel) const { return GetSceneNodeFromChan(channel); }

QVChannelBase* QVLinkBehavior::getSourceChannel() const
{
    // The channel is resolved anew at each call and never stored, so a change of object or
    // reference takes effect at once. Null means that there is no object, no scene, or no channel
    // at the reference.
    QVObjectManipulator* object = getSourceObject();
    if (!object || !getOwnerScene())
        return nullptr;
    QVSceneNode* node = object->getSceneNode();
    const QVChannelBase* top = node ? static_cast<const QVChannelBase*>(node->getRootChannel()) : object->getRootChannel();
    return _sourceRef.getChannel(top);
}

bool QVLinkBehavior::containsCompatibleChannel(QVChannelBase* folder, QVChannelBase* target)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f || !target)
        return false;
    // Searches depth first and stops at the first match. The folder passed in is not tested
    // itself, only what lies below it, and a child folder may match as a whole.
    for (std::size_t i = 0; i < f->getNumberOfChildren(); ++i) {
        QVChannelBase* child = f->getChild(i);
        if (!child)
            continue;
        if (areChannelsCompatible(child, target, nullptr) || containsCompatibleChannel(child, target))
            return true;
    }
    return false;
}

bool QVLinkBehavior::isAttributeCompatibleToDestChannel(std::uint32_t attribute, QVChannelBase* channel) const
{
    if (!channel)
        return false;
    const KWUUID kind = lbKindOf(channel);
    // Attribute 1 yields a width and a height, so it needs a target with two components. Every
    // other attribute yields one number and needs a plain numeric channel.
    return attribute == 1 ? (kind == kLinkTwoDimensionalKind || kind == kLinkScaleKind) : kind == kLinkPlainNumericKind;
}

KWHash128 QVLinkBehavior::getChannelHash() const
{
    // Hashes up to three texts: the source object's root ID, the source reference and the target's
    // path below its node. A part that does not exist is left out, so the hash changes when the
    // link is bound or loses an end.
    KWHashWriteStream stream;
    if (QVObjectManipulator* object = getSourceObject())
        if (QVChannelBase* root = object->getRootChannel())
            stream.writeValue(KWString("./" + std::to_string(root->getID())));
    if (_sourceRef.isValid())
        stream.writeValue(_sourceRef.getRef());
    if (QVChannelBase* target = const_cast<QVLinkBehavior*>(this)->getChanBase()) {
        const QVSceneNode* node = getSceneNode();
        const QVChannelBase* top = node ? static_cast<const QVChannelBase*>(const_cast<QVSceneNode*>(node)->getRootChannel()) : nullptr;
        stream.writeValue(QVChannelRef(target, top).getRef());
    }
    return stream.getHash();
}

bool QVLinkBehavior::sourceIsAmenableToMath() const
{
    // A link that is not bound yet rules nothing out. Once it is bound, one expression with a
    // numeric source is enough, and a link without expressions answers false.
    if (!getOwnerScene() || !getSourceObject() || !getSourceChannel())
        return true;
    std::lock_guard lock(_expressionLock);
    for (const auto& [id, expression] : _expressions)
        if (expression && expression->sourceIsAmenableToMath())
            return true;
    return false;
}

namespace {

KWUUID lbClassOf(const QVChannelBase* channel, bool preferParent)
{
    if (!channel)
        return KWUUID{};
    // A channel without a parent answers with its own class even when the parent is preferred.
    // Unlike lbKindOf, this returns the class ID as it is, without folding positions and angles
    // into the kinds used for units.
    if (preferParent && channel->getParent())
        channel = channel->getParent();
    QVFactory* factory = const_cast<QVChannelBase*>(channel)->getFactory();
    return factory ? factory->getClassID() : KWUUID{};
}

} // namespace

KWUUID QVLinkBehavior::getSourceChannelUUID(bool preferParent) const
{
    return lbClassOf(getSourceChannel(), preferParent);
}

KWUUID QVLinkBehavior::getTargetChannelUUID(bool preferParent) const
{
    return lbClassOf(const_cast<QVLinkBehavior*>(this)->getChanBase(), preferParent);
}

void QVLinkBehavior::resolveExpressionChannels()
{
    std::lock_guard lock(_expressionLock);
    for (auto& [id, expression] : _expressions) {
        expression->resolveChannelRefs();
        expression->syncChannelRanges(false);
    }
}

void QVLinkBehavior::updateObjectState()
{
    if (QVSceneNode* node = getSceneNode())
        node->behaviorChangedState(this);
}

void QVLinkBehavior::dumpChannels(std::ostream& out) const
{
    out << "CHANNEL DUMP\n";
    if (const QVChannelFolder* root = getRootChannel())
        for (const QVChannelBase* channel : root->getChildren())
            out << channel->getName().toUTF8() << '\n';
    out.flush();
}

void QVLinkBehavior::dumpChannels() const { dumpChannels(std::cout); }

bool QVLinkBehavior::areChannelsCompatible(QVChannelBase* source, QVChannelBase* target, bool* folderPair)
{
    if (folderPair)
        *folderPair = false;
    if (!source || !target)
        return false;
    // Choices and switches have no scale that an offset or a factor could act on, so they are
    // refused on both sides. Hidden channels are refused as sources only.
    auto refused = [](const QVChannelBase* c) {
        return dynamic_cast<const QVChannelEnum*>(c) || dynamic_cast<const QVChannelBool*>(c);
    };
    if (refused(source) || refused(target) || source->testFlag(kQVChannelFlagHidden))
        return false;
    const bool sourceFolder = source->testFlag(kQVChannelFlagFolder);
    const bool targetFolder = target->testFlag(kQVChannelFlagFolder);
    if (sourceFolder) {
        if (!targetFolder)
            return false;
        // Set before the children are compared, so it says that both sides are folders, not that
        // they fit; callers have to look at the returned value as well.
        if (folderPair)
            *folderPair = true;
        auto* a = dynamic_cast<QVChannelFolder*>(source);
        auto* b = dynamic_cast<QVChannelFolder*>(target);
        // Folders pair child by child, in order. Three components against two are refused, and so
        // are equal counts when the kinds at any place differ.
        if (!a || !b || a->getNumberOfChildren() != b->getNumberOfChildren())
            return false;
        for (std::size_t i = 0; i < a->getNumberOfChildren(); ++i)
            if (lbKindOf(a->getChild(i)) != lbKindOf(b->getChild(i)))
                return false;
    } else if (targetFolder) {
        return false;
    }
    // A link that would feed back into its own source is refused.
    QVManipulatorPath visited{this};
    return !IsChanAAffectedByChanB(source, target, visited);
}

void QVLinkBehavior::setSourceChannelRef(const QVChannelRef& ref, bool notify)
{
    // An equal reference keeps the expressions with their offsets and ranges. Rebuilding them
    // would replace the parameter channels the user has set.
    if (ref == _sourceRef)
        return;
    // Stored before the test, because getSourceChannel and buildExpressions both read the member.
    _sourceRef = ref;
    QVChannelBase* source = getSourceChannel();
    if (areChannelsCompatible(source, getChanBase(), nullptr))
        buildExpressions();
    else
        clearExpressions(notify);
    // A bound (or dropped) source channel enables (or disables) the link.
    validateParamStates();
}

void QVLinkBehavior::sourceObjectChanged()
{
    rebindSource();
    // A source chosen (or lost) enables (or disables) the behaviour.
    validateParamStates();
}

void QVLinkBehavior::rebindSource()
{
    // The calls below take the same lock again on this thread, so it has to be a recursive one.
    std::lock_guard lock(_expressionLock);
    QVObjectManipulator* object = getSourceObject();
    QVChannelBase* target = getChanBase();
    if (!object) {
        clearAll(true);
        return;
    }
    // Without a target there is nothing to compare with; the chosen object stays and didAddToNode
    // checks the link when the behaviour is attached.
    if (!target)
        return;
    // A reference that still leads to a fitting channel under the new object is kept, so changing
    // the source from one object to a similar one preserves the link's settings.
    if (QVChannelBase* found = getSourceChannel()) {
        if (!areChannelsCompatible(found, target, nullptr))
            setSourceChannelRef(QVChannelRef(), true);
    } else {
        QVSceneNode* targetNode = sceneNodeOf(target);
        // Otherwise the target's own path is tried under the new source: a target at "./1/7" looks
        // for "./1/7" there. If nothing fitting is found the reference is emptied, which leaves
        // the link without expressions.
        const QVChannelRef same(target, targetNode ? targetNode->getRootChannel() : nullptr);
        QVSceneNode* node = object->getSceneNode();
        QVChannelBase* candidate = same.getChannel(node ? static_cast<QVChannelBase*>(node->getRootChannel()) : object->getRootChannel());
        if (candidate && areChannelsCompatible(candidate, target, nullptr))
            setSourceChannelRef(same, true);
        else
            setSourceChannelRef(QVChannelRef(), true);
    }
}

void QVLinkBehavior::buildExpressions()
{
    // The old expressions must go first, since addExpression refuses a key that is already taken.
    clearExpressions(true);
    QVChannelBase* target = getChanBase();
    QVChannelBase* source = getSourceChannel();
    if (target && getOwnerScene() && getSourceObject() && source) {
        if (auto* folder = dynamic_cast<QVChannelFolder*>(source); folder && source->testFlag(kQVChannelFlagFolder)) {
            std::uint32_t k = 1;
            for (QVChannelBase* child : folder->getChildren()) {
                if (dynamic_cast<QVChannel*>(child) && !child->testFlag(kQVChannelFlagHidden)) {
                    QVSceneNode* node = sceneNodeOf(child);
                    auto* expression = new QVLinkChannelExpression(
                        this, QVChannelRef(child, node ? node->getRootChannel() : nullptr), true);
                    // The key is the child's place in the folder, counted from 1. getTargetChannel
                    // looks it up as a descendant ID of the target folder, and solveNode gets it
                    // as its index, so the target's component IDs have to follow the same count.
                    addExpression(k, expression);
                    // Called after the expression is in the map, because getTargetChannel finds an
                    // expression's target only there.
                    expression->syncChannelRanges(true);
                }
                // Skipped children count as well: with the second of three hidden, the keys are 1
                // and 3, and the third component still drives the third.
                ++k;
            }
        } else {
            QVSceneNode* node = sceneNodeOf(source);
            auto* expression = new QVLinkChannelExpression(this, QVChannelRef(source, node ? node->getRootChannel() : nullptr), true);
            // A link between single channels has one expression, under the ID of the target rather
            // than that of the source.
            addExpression(target->getID(), expression);
            expression->syncChannelRanges(true);
        }
        // Comes after the loop because it takes the smallest unit and the widest range over all
        // expressions.
        calcInternalScale();
    }
    if (QVScene* scene = getOwnerScene())
        scene->postNotification(kLinkLinkBindingNotification);
}

void QVLinkBehavior::clearExpressions(bool notify)
{
    {
        std::lock_guard lock(_expressionLock);
        // Shared by all the calls below, so that a channel registered for two expressions is
        // deleted once.
        std::set<QVChannelBase*> done;
        for (auto& [id, expression] : _expressions) {
            // Goes before the delete: `_paramChannels` is keyed by the expression's pointer, and
            // the entries must not outlive it.
            deleteExpressionParamChannels(expression, &done);
            delete expression;
        }
        _expressions.clear();
        // An expression being read that was stored went with the others (a
        // file that names the source again after an expression).
        if (_readingStored) {
            _reading = nullptr;
            _readingStored = false;
        }
    }
    // Posted once the lock taken here has been released.
    if (notify)
        if (QVScene* scene = getOwnerScene())
            scene->postNotification(kLinkLinkBindingNotification);
}

void QVLinkBehavior::setSourceObject(QVObjectManipulator* object)
{
    {
        std::lock_guard lock(_expressionLock);
        _sourceObject->setObject(object, false);
    }
    // Runs outside the lock above; rebindSource takes it again for itself.
    sourceObjectChanged();
}

void QVLinkBehavior::clearAll(bool notify)
{
    if (_sourceObject)
        _sourceObject->setObject(nullptr, false);
    // Called here as well as through setSourceChannelRef, because that one returns at once when
    // the reference is already empty and would then leave expressions standing. Clearing twice
    // does no harm, as the second pass finds an empty map.
    clearExpressions(notify);
    setSourceChannelRef(QVChannelRef(), notify);
}

void QVLinkBehavior::validateLinkedChannels()
{
    QVChannelBase* target = getChanBase();
    const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
    // An attribute link has no source channel to check. If the target cannot take the attribute,
    // it falls back to 0, and the channel reference is left as it is.
    if (attribute != 0) {
        if (!isAttributeCompatibleToDestChannel(attribute, target))
            setSourceAttribute(0);
        return;
    }
    bool folderPair = false;
    if (!areChannelsCompatible(getSourceChannel(), target, &folderPair)) {
        setSourceChannelRef(QVChannelRef(), true);
        return;
    }
    if (!folderPair) {
        std::lock_guard lock(_expressionLock);
        // The behaviour may have moved to another channel while its expression is still keyed by
        // the old target. The expression changes its key instead of being rebuilt, so moving from
        // ID 1 to ID 2 keeps the offset and the range.
        if (!_expressions.empty() && _expressions.begin()->first != target->getID()) {
            QVLinkChannelExpression* first = _expressions.begin()->second;
            _expressions.erase(_expressions.begin());
            _expressions.emplace(target->getID(), first);
        }
    }
    calcInternalScale();
}

// --- Expressions ------------------------------------------------------------------------------

void QVLinkBehavior::addExpression(std::uint32_t id, QVLinkChannelExpression* expression)
{
    std::lock_guard lock(_expressionLock);
    // The map takes ownership. When the key is taken the new expression is deleted and the old one
    // stays, so a caller that goes on using its pointer has to know beforehand that the key is
    // free.
    if (!_expressions.emplace(id, expression).second)
        delete expression;
}

QVLinkChannelExpression* QVLinkBehavior::expressionForChannel(std::uint32_t id) const
{
    std::lock_guard lock(_expressionLock);
    auto it = _expressions.find(id);
    return it == _expressions.end() ? nullptr : it->second;
}

std::size_t QVLinkBehavior::getExpressionCount() const
{
    std::lock_guard lock(_expressionLock);
    return _expressions.size();
}

std::uint32_t QVLinkBehavior::getTargetChannelID(const QVLinkChannelExpression* expression) const
{
    std::lock_guard lock(_expressionLock);
    for (const auto& [id, e] : _expressions)
        if (e == expression)
            return id;
    // An ID no channel is expected to have, which getTargetChannel tests for.
    return 0xffffffffu;
}

QVChannelBase* QVLinkBehavior::getTargetChannel(const QVLinkChannelExpression* expression) const
{
    const std::uint32_t id = getTargetChannelID(expression);
    QVChannelBase* target = getChanBase();
    if (id == 0xffffffffu || !target)
        return nullptr;
    // For a folder the key names the component; for a single channel the target itself is the
    // answer, whatever the key.
    if (auto* folder = dynamic_cast<QVChannelFolder*>(target); folder && target->testFlag(kQVChannelFlagFolder))
        return folder->getDescendant(id);
    return target;
}

void QVLinkBehavior::addExpressionParamChannel(QVLinkChannelExpression* expression, QVChannelDouble* channel, bool append)
{
    _paramChannels.emplace(expression, channel);
    // True for a channel just made for the expression, which still has to join the root. False is
    // for one already below the root, where a second push would list it twice.
    if (append) {
        getRootChannel()->push_back(channel);
        _madeParamChannels.insert(channel);
    }
}

void QVLinkBehavior::removeUnclaimedParamChannels()
{
    // A file may declare parameter channels for an expression it then drops
    // (the source named again after it) or never names: no expression owns
    // them, the file written next would keep them without their expression,
    // and reading that file would lose them. They go now.
    std::vector<QVChannelBase*> unclaimed;
    {
        std::lock_guard lock(_expressionLock);
        std::set<const QVChannelBase*> claimed;
        for (const auto& [expression, channel] : _paramChannels)
            claimed.insert(channel);
        // The channels are only collected here, because the deletion below erases from the set
        // being walked.
        for (const QVChannelBase* channel : _madeParamChannels)
            if (!claimed.count(channel))
                unclaimed.push_back(const_cast<QVChannelBase*>(channel));
    }
    for (QVChannelBase* channel : unclaimed) {
        // The owner hears of the channel while it still exists and still has its place, so that
        // its nodes and references can be dropped. After that it leaves the folder, and then it is
        // deleted.
        if (QVSceneNode* node = getOwner())
            node->willDeleteChannel(channel);
        getRootChannel()->removeDescendant(channel);
        _madeParamChannels.erase(channel);
        delete channel;
    }
}

bool QVLinkBehavior::isParamChannel(const QVChannelBase* channel) const
{
    return channel && _madeParamChannels.count(channel) != 0;
}

void QVLinkBehavior::deleteExpressionParamChannels(QVLinkChannelExpression* expression, std::set<QVChannelBase*>* done)
{
    auto [first, last] = _paramChannels.equal_range(expression);
    for (auto it = first; it != last; ++it) {
        QVChannelDouble* channel = it->second;
        // A channel already handled through another expression is passed over before it is
        // touched, as it has been deleted by then.
        if (done && !done->insert(channel).second)
            continue;
        if (QVSceneNode* node = getOwner())
            node->willDeleteChannel(channel);
        getRootChannel()->removeDescendant(channel);
        _madeParamChannels.erase(channel);
        delete channel;
    }
    // The entries go after the loop, since erasing them earlier would invalidate the iterators it
    // runs on.
    _paramChannels.erase(expression);
}

// --- Evaluation -----------------------------------------------------------------------------

bool QVLinkBehavior::allExpressionsWithinLimits(const CMTime& t, const QVLinkChannelExpression* except) const
{
    // The pointers are copied under the lock and the limits tested after it is released, so no
    // source is evaluated while the lock is held here.
    std::vector<QVLinkChannelExpression*> all;
    {
        std::lock_guard lock(_expressionLock);
        for (const auto& [id, e] : _expressions)
            all.push_back(e);
    }
    for (QVLinkChannelExpression* e : all)
        if (e != except && !e->isWithinLimits(t))
            return false;
    return true;
}

double QVLinkBehavior::solveNode(unsigned index, const CMTime& t, double, double v)
{
    const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
    // A source channel that does not resolve leaves v through the
    // expression (its own source is a channel below it), so it is not
    // resolved here once more for every sample.
    if (attribute == 0 && (!getOwnerScene() || !getSourceObject()))
        return v;
    QVChannelBase* target = getChanBase();
    // `t` is the target's local time. Activity and the expressions work in scene time, while
    // solveAttribute gets `t` unchanged.
    const CMTime scene = target ? target->localToGlobalTime(t) : t;
    if (!isActiveAtTime(scene, false, true, true))
        return v;
    // Attribute links measure the source at the target's own time.
    if (attribute != 0)
        return solveAttribute(index, t, v);
    QVLinkChannelExpression* expression = expressionForChannel(index);
    if (!expression)
        return v;
    // A compound link moves no dimension while another one's condition fails.
    if (!allExpressionsWithinLimits(scene, expression))
        return v;
    // Starts as the incoming value, so an expression that writes no result leaves the channel as
    // it was.
    double out = v;
    expression->solve(v, scene, &out, nullptr);
    return out;
}

void QVLinkBehavior::solveNode(unsigned index, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        // Each sample goes through the single form, which repeats the activity and limit tests, so
        // a link that starts or ends inside the run switches at the right sample. The input is
        // read before the output at the same index is written.
        param.output[i] = solveNode(index, t, 0.0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

double QVLinkBehavior::getMixFactor(const CMTime& time) const
{
    const KWTimeRange extent = getTimeExtent();
    const double S = lbSeconds(extent.start);
    const double E = S + lbSeconds(extent.duration);
    // The ramp length in seconds. An extent from 2 to 10 seconds with 15 frames at 30 a second
    // gives 0.5, so the ramps lie at 2 to 2.5 and 9.5 to 10. At 2.25 the eased factor is 0.5.
    const double R = _easeRange->getValueAsDouble(kCMTimeZero) * lbSeconds(getFrameDuration());
    const double t = lbSeconds(time);
    const int mode = static_cast<int>(_mixMode->getValueAsDouble(kCMTimeZero));
    auto both = [&](double (*in)(double, double, double), double (*out)(double, double, double)) {
        const bool inRamp = S <= t && t <= S + R;
        const bool outRamp = E - R < t && t < E;
        // In an extent shorter than two ramps they overlap, and the smaller factor wins. With S 0,
        // E 1 and R 0.8, at 0.4 the way in gives 0.5 and the way out 0.84375, so the result is
        // 0.5.
        if (inRamp && outRamp)
            return std::min(in(t, S, S + R), out(t, E - R, E));
        if (inRamp)
            return in(t, S, S + R);
        if (outRamp)
            return out(t, E - R, E);
        return 1.0;
    };
    switch (mode) {
    case 0:
        return lbEaseIn(t, S, S + R);
    case 1:
        return lbEaseOut(t, E - R, E);
    case 2:
        return both(lbEaseIn, lbEaseOut);
    case 3:
        return lbAccel(t, S, S + R);
    case 4:
        return lbDecel(t, E - R, E);
    case 5:
        return both(lbAccel, lbDecel);
    default:
        // The only factor read at the sample's time, so keyframes on the custom mix shape the link
        // freely.
        return _customMix->getValueAsDouble(time);
    }
}

void QVLinkBehavior::calcInternalScale()
{
    QVChannelBase* source = getSourceChannel();
    QVChannelBase* target = getChanBase();
    const QVScene* scene = getOwnerScene();
    std::vector<QVLinkChannelExpression*> all;
    {
        std::lock_guard lock(_expressionLock);
        for (const auto& [id, e] : _expressions)
            all.push_back(e);
    }
    // Two measures describe each side: U is the size of one unit and Q the width of the whole
    // value range. A kind with a natural unit uses that for both; otherwise they come from the
    // expressions' sliders and limits.
    double Us = lbUnitOf(lbUnitKindOf(source), source, scene);
    double Qs = Us;
    if (Us == 0) {
        for (QVLinkChannelExpression* e : all) {
            const double p = lbPowerOfTen(e->getSourceSliderRange());
            // The smallest unit wins over several components, but the widest range. Zero stands
            // for no unit yet, so the first expression sets it.
            Us = Us == 0 ? p : std::min(Us, p);
            Qs = std::max(Qs, e->getSourceValueRange());
        }
    }
    double Ut = lbUnitOf(lbUnitKindOf(target), target, scene);
    double Qt = Ut;
    if (Ut == 0) {
        for (QVLinkChannelExpression* e : all) {
            auto* channel = dynamic_cast<QVChannel*>(getTargetChannel(e));
            if (!channel)
                continue;
            const QVChannelInfo* info = channel->getInfo();
            const double g = channel->getSliderMax() - (info ? info->getSliderMin() : channel->getSliderMin());
            const double p = lbPowerOfTen(g);
            Qt = std::max(Qt, channel->getMax() - channel->getMin());
            Ut = Ut == 0 ? p : std::min(Ut, p);
        }
    }
    double k = 1.0;
    // Equal measures need no conversion, and a zero range would mean dividing by nothing or a
    // factor of 0; the factor stays 1 in these cases.
    if (!(Us == Ut && Qs == Qt) && Qs != 0 && Qt != 0) {
        // With two limited ranges the source's whole range spans one target unit: an angle driving
        // X in a scene 1920 wide gives 1920 / 6.2832, about 305.6, so a full turn crosses the
        // scene. If one range is unlimited the units are compared: a source unit of 100 driving an
        // angle gives about 0.063.
        if (Qs < kLinkUnbounded && Qt < kLinkUnbounded)
            k = Ut / Qs;
        else if (Us != 0 && Ut != 0)
            k = Ut / Us;
    }
    _internalScale = k;
}

// --- Attribute links ------------------------------------------------------------------------

std::uint32_t QVLinkBehavior::getBoundsType(std::uint32_t attribute)
{
    // Attributes 8 to 12 are dimensions measured in a bounds mode of their own. The others, 13
    // among them, use mode 0.
    switch (attribute) {
    case 8:
        return 6;
    case 9:
        return 1;
    case 10:
        return 2;
    case 11:
        return 4;
    case 12:
        return 5;
    default:
        return 0;
    }
}

bool QVLinkBehavior::isSourceAttributeDimension(std::uint32_t attribute)
{
    // For these attributes computeValue leaves out the source's translation, and the offset comes
    // from the size offsets; the edges, 4 to 7, depend on the position and have their own offset.
    return (attribute >= 1 && attribute <= 3) || (attribute >= 8 && attribute <= 13);
}

bool QVLinkBehavior::isSourceAttributeEdge(std::uint32_t attribute) { return attribute >= 4 && attribute <= 7; }

KWRect<double> QVLinkBehavior::getReferenceBounds() const
{
    std::lock_guard lock(_expressionLock);
    return _referenceBounds;
}

CMTime QVLinkBehavior::getSourceFrame(const CMTime& t) const
{
    auto* source = dynamic_cast<QVSceneNode*>(getSourceObject());
    if (!source || static_cast<int>(_sourceFrameMode->getValueAsDouble(kCMTimeZero)) != 1)
        return t;
    const double f = _sourceFrame->getValueAsDouble(kCMTimeZero);
    const KWTimeRange extent = source->getTimeExtent();
    const QVScene* scene = getOwnerScene();
    const CMTime frame = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    // One frame is taken off so that the fraction 1 lands on the last frame instead of the end
    // behind it. For a source starting at 1 second, 10 seconds long at 25 frames a second, this is
    // 9.96, and a fraction of 0.5 gives 1 + 4.98 = 5.98 seconds.
    const double last = lbSeconds(extent.duration) - lbSeconds(frame);
    return CMTimeMakeWithSeconds(lbSeconds(extent.start) + last * f, 262144);
}

double QVLinkBehavior::getOffset(std::uint32_t id, const CMTime& t) const
{
    const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
    if (isSourceAttributeEdge(attribute))
        return _edgeOffset->getValueAsDouble(t);
    // Mirrors lbPick: the attributes with two components choose the offset by component ID,
    // attribute 2 takes X, and the remaining single dimensions, which lbPick reads as heights,
    // take Y. Attribute 0 has no offset here because its expressions carry their own.
    switch (attribute) {
    case 1:
    case 8:
        return id == 1 ? _sizeOffsetX->getValueAsDouble(t) : id == 2 ? _sizeOffsetY->getValueAsDouble(t) : 0.0;
    case 2:
        return _sizeOffsetX->getValueAsDouble(t);
    case 0:
        return 0.0;
    default:
        return _sizeOffsetY->getValueAsDouble(t);
    }
}

namespace {

// The value an attribute picks from a rectangle for sub-channel `id`.
double lbPick(std::uint32_t attribute, std::uint32_t id, const KWRect<double>& r)
{
    // A rectangle with x 10 and width 30 gives 10 for attribute 4 and 40 for attribute 5; 6 and 7
    // do the same along y. For the attributes with two components an ID other than 1 or 2 gives 0.
    switch (attribute) {
    case 1:
    case 8:
        return id == 1 ? r.width : id == 2 ? r.height : 0.0;
    case 2:
        return r.width;
    case 4:
        return r.x;
    case 5:
        return r.x + r.width;
    case 6:
        return r.y;
    case 7:
        return r.y + r.height;
    default:
        return r.height;
    }
}

// measured / reference; 1 for an empty or unmeasured reference.
double lbRatio(double measured, double reference) { return reference > 0 ? measured / reference : 1.0; }

} // namespace

double QVLinkBehavior::computeValue(QVElement* target, QVElement* source, const KWRect<double>& bounds,
                                    std::uint32_t id, QVRenderState& state) const
{
    const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
    KWRect<double> r = bounds;
    QVRenderState::TransformSet set = state.getTransformSet();
    const bool dimension = isSourceAttributeDimension(attribute);
    if (dimension) {
        // A size does not depend on where the source stands, so its matrix is fetched without the
        // translation. The state belongs to the caller, and the full set is put back before the
        // parent's matrix is read.
        QVRenderState::TransformSet noTranslation = set;
        noTranslation.translation(false);
        state.setTransformSet(noTranslation);
    }
    KWMatrix44Tmpl<double> m;
    source->getTransformMatrix(&m, state);
    m.transformRect(r, r);
    if (dimension)
        state.setTransformSet(set);
    // The rectangle goes from the source's transformed space into that of the target's parent,
    // where the target's channel values are measured. If the parent is no element, the first step
    // alone counts.
    if (auto* parent = dynamic_cast<QVElement*>(target->getParent())) {
        KWMatrix44Tmpl<double> inverse;
        parent->getInvTransformMatrix(&inverse, state);
        inverse.transformRect(r, r);
    }
    return lbPick(attribute, id, r);
}

double QVLinkBehavior::computeScale(QVElement* target, QVElement* source, const KWRect<double>& bounds,
                                    std::uint32_t id, QVRenderState& state)
{
    const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
    KWRect<double> r = bounds;
    KWMatrix44Tmpl<double> toAncestor, fromAncestor;
    // Measures the source as the target sees it: up to the ancestor they share, then down again.
    // The rectangle can then be compared with the target's own bounds.
    source->getCommonAncestorTransforms(target, state, &toAncestor, &fromAncestor);
    toAncestor.transformRect(r, r);
    fromAncestor.transformRect(r, r);
    if (_referenceBounds.width < 0 || _referenceBounds.height < 0) {
        // Measured once, at the behaviour's start, so that the ratio does
        // not depend on which frame happened to be evaluated first.
        QVRenderState at = state;
        at.setTime(getTimeExtent().start);
        _referenceBounds = target->getBoundsForLinkBehavior(at);
    }
    QVChannelBase* channel = getChanBase();
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel); folder && channel->testFlag(kQVChannelFlagFolder))
        channel = folder->getDescendant(id);
    const bool scaleItself = channel && lbKindOf(channel) == kLinkScaleKind;
    // A single number driving the scale as a whole takes the axis the attribute names, whatever
    // the ID. A source 300 wide against a target first measured at 200 gives 1.5.
    if ((attribute == 2 || attribute == 3) && scaleItself)
        return attribute == 2 ? lbRatio(r.width, _referenceBounds.width) : lbRatio(r.height, _referenceBounds.height);
    if (id == 2)
        return lbRatio(r.height, _referenceBounds.height);
    if (id == 1)
        return lbRatio(r.width, _referenceBounds.width);
    // A component that is neither width nor height keeps its size.
    return 1.0;
}

double QVLinkBehavior::solveAttribute(std::uint32_t id, const CMTime& t, double v)
{
    // Measuring takes the source's and the target's locks (their bounds are
    // read under their group's lock). The locking group, which holds both and
    // this link, is locked first and the expressions' lock inside it: the
    // order of a shape that validates its channels under its group's lock
    // and reaches this link.
    std::lock_guard<QVLockingGroupMutex> group(getGroupMutex());
    std::lock_guard lock(_expressionLock);
    // Measuring the bounds may evaluate the very channel this link drives and come back here on
    // the same thread. The inner call hands the incoming value through, which ends the circle;
    // other threads wait at the lock and do not see the flag set.
    if (_measuring)
        return v;
    auto* source = dynamic_cast<QVElement*>(getSourceObject());
    auto* target = dynamic_cast<QVElement*>(getAffectedObject());
    if (!source || !target)
        return v;
    const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
    _measuring = true;
    QVRenderState state(getSourceFrame(t));
    state.setBoundsMode(getBoundsType(attribute));
    QVRenderState::TransformSet set;
    // The bounds are measured without rotation.
    set.rotation(false);
    state.setTransformSet(set);
    const KWRect<double> bounds = source->getBoundsForLinkBehavior(state);
    if (bounds.width < 0 || bounds.height < 0) {
        // Each way out after the flag is set has to clear it, or the link would pass its input
        // through from then on.
        _measuring = false;
        return 0.0;
    }
    QVChannelBase* channel = getChanBase();
    QVChannelBase* driven = channel;
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel); folder && channel->testFlag(kQVChannelFlagFolder))
        driven = folder->getDescendant(id);
    // The driven channel may be the scale folder or one of its components, so its parent is
    // checked too.
    const bool scale = (driven && lbKindOf(driven) == kLinkScaleKind) ||
                       (driven && driven->getParent() && lbKindOf(driven->getParent()) == kLinkScaleKind);
    double val = 0, offset = 0;
    if (scale) {
        val = computeScale(target, source, bounds, id, state);
    } else {
        val = computeValue(target, source, bounds, id, state);
        offset = getOffset(id, t);
    }
    _measuring = false;
    // With val 300, scale 0.5 and offset 10 this is 160. For an incoming v of 40, mode 0 makes it
    // 200, mode 1 makes it 6400, and another mode leaves 160.
    double r = offset + val * _scale->getValueAsDouble(t);
    // A ratio replaces the scale value, so neither the offset nor the apply mode takes part.
    if (!scale) {
        switch (static_cast<int>(_applyMode->getValueAsDouble(t))) {
        case 0:
            r += v;
            break;
        case 1:
            r *= v;
            break;
        default:
            break;
        }
    }
    // Blends from the incoming value to the linked one: 200 over 40 at a factor of 0.25 gives 80.
    // A factor of 0 leaves v unchanged.
    return (r - v) * getMixFactor(t) + v;
}

// --- Reactions ------------------------------------------------------------------------------

namespace {

// Includes the bit of kLinkLinkBindingNotification, so whoever listens for binding changes hears
// of mode changes too.
constexpr std::uint32_t kLinkModesNotification = 0x8080000;

bool lbLiesBelow(const QVChannelBase* channel, const QVChannelBase* folder)
{
    // Starts at the channel itself, so a folder counts as lying below itself.
    for (const QVChannelBase* c = channel; c; c = c->getParent())
        if (c == folder)
            return true;
    return false;
}

// Whether `channel` lies in the transform, four-corner or crop channels of `element`.
bool lbAffectsTransform(const QVChannelBase* channel, QVElement* element)
{
    if (!channel || !element)
        return false;
    return lbLiesBelow(channel, &element->getTransformFolder()) ||
           lbLiesBelow(channel, &element->getFourCornerChannel()) || lbLiesBelow(channel, &element->getCropChannel());
}

void lbShow(QVChannelBase* channel, bool shown)
{
    // Null is allowed because an expression may not have found its parameter channels yet.
    if (channel)
        channel->setFlag(kQVChannelFlagHidden, !shown);
}

} // namespace

bool QVLinkBehavior::checkForRecursion(const QVObjectManipulator* object) const
{
    if (!object)
        return false;
    const QVSceneNode* carrier = getOwner();
    // Only a group can contain its own source. A source inside the group that carries this link
    // would depend on what the link changes.
    if (!dynamic_cast<const QVGroup*>(carrier))
        return false;
    const QVSceneNode* node = nullptr;
    if (auto* behavior = dynamic_cast<const QVBehavior*>(object))
        node = behavior->getOwner();
    else
        node = dynamic_cast<const QVSceneNode*>(object);
    // The group itself is no recursion, since a link between two channels of one object is
    // allowed; only what lies inside it is. A behaviour as source counts by the node that carries
    // it.
    return node && node != carrier && node->isDescendantOf(carrier);
}

bool QVLinkBehavior::canReferenceBehavior(const QVObjectManipulator* object) { return !checkForRecursion(object); }

bool QVLinkBehavior::hasCyclicDependencyWithSource() const
{
    auto* source = dynamic_cast<QVElement*>(getSourceObject());
    auto* target = dynamic_cast<QVElement*>(getAffectedObject());
    if (!source || !target)
        return false;
    // Looks for the opposite dependency: an align behaviour on the source that places the source
    // by this link's target. The two would then wait for each other.
    for (QVBehavior* behavior : source->getBehaviors())
        if (auto* align = dynamic_cast<QVAlignToBehavior*>(behavior))
            if (align->getTargetObject() == source && align->getSourceObject() == target)
                return true;
    return false;
}

bool QVLinkBehavior::destChanAffectsSourceTransform() const
{
    return lbAffectsTransform(getChanBase(), dynamic_cast<QVElement*>(getAffectedObject()));
}

bool QVLinkBehavior::sourceChanAffectsTargetTransform(const QVChannelBase* channel) const
{
    return lbAffectsTransform(channel, dynamic_cast<QVElement*>(getSourceObject()));
}

void QVLinkBehavior::mixModeChanged()
{
    // Mode 6 reads the custom mix and the others the ease range, so exactly one of the two
    // channels shows.
    const bool custom = static_cast<int>(_mixMode->getValueAsDouble(kCMTimeZero)) == 6;
    lbShow(_customMix, custom);
    lbShow(_easeRange, !custom);
    if (QVScene* scene = getOwnerScene())
        scene->postNotification(kLinkModesNotification);
}

void QVLinkBehavior::applyModeChanged()
{
    const bool adds = static_cast<int>(_applyMode->getValueAsDouble(kCMTimeZero)) == 0;
    {
        std::lock_guard lock(_expressionLock);
        for (const auto& [id, e] : _expressions) {
            QVChannelDouble* offset = e->getOffsetChannel();
            if (!offset)
                continue;
            // Offsets are hidden while the link adds, so they are reset as well; otherwise a value
            // nobody can see would go on acting.
            if (adds)
                offset->resetToDefault();
            lbShow(offset, !adds);
        }
    }
    if (QVScene* scene = getOwnerScene())
        scene->postNotification(kLinkModesNotification);
}

void QVLinkBehavior::applyLinkWhenChanged()
{
    const int mode = static_cast<int>(_applyLinkWhen->getValueAsDouble(kCMTimeZero));
    {
        std::lock_guard lock(_expressionLock);
        for (const auto& [id, e] : _expressions) {
            // The minimum applies to modes 1, 3 and 4 and the maximum to 2, 3 and 4, so a mode
            // with one bound shows one channel. Mode 0 sets no condition and hides both, and
            // clamping with them.
            lbShow(e->getRangeMinChannel(), mode == 1 || mode == 3 || mode == 4);
            lbShow(e->getRangeMaxChannel(), mode == 2 || mode == 3 || mode == 4);
        }
    }
    lbShow(_clamp, mode != 0);
    if (QVScene* scene = getOwnerScene())
        scene->postNotification(kLinkModesNotification);
}

void QVLinkBehavior::updateApplyMode()
{
    QVChannelBase* target = getChanBase();
    const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
    const bool converts = attribute != 0 && target &&
                          (lbKindOf(target) == kLinkScaleKind ||
                           (target->getParent() && lbKindOf(target->getParent()) == kLinkScaleKind));
    // Acts only when the answer changes. This method runs at every validation, and going on would
    // overwrite the user's apply mode each time.
    if (converts == _convertsToScale)
        return;
    _convertsToScale = converts;
    if (converts) {
        _applyMode->setStrings(QVLocalizedString("Link Behavior Apply Mode Convert Pixels to Scale"));
        // The other list of choices has its own numbering, so the old selection means nothing in
        // it and starts over at 0. Going back restores the default.
        _applyMode->setValue(kCMTimeZero, 0.0);
    } else {
        _applyMode->setStrings(QVLocalizedString("Link Behavior Apply Mode Enum"));
        _applyMode->resetToDefault();
    }
}

void QVLinkBehavior::validateParamStates()
{
    QVScene* scene = getOwnerScene();
    const QVDocument* document = scene ? scene->getDocument() : nullptr;
    // Switched on or off only in a document that has finished loading (its
    // sources all read), or inside the host editing application.
    if (scene && !scene->isLoading() && ((document && document->isReady()) || QVScene::isEditingApp())) {
        QVObjectManipulator* source = getSourceObject();
        const auto attribute = static_cast<std::uint32_t>(_sourceAttribute->getValueAsDouble(kCMTimeZero));
        // The link is switched off without a source object, without a source channel when no
        // attribute is chosen, and when the source lies inside the group that carries it.
        // Otherwise it is switched on.
        if (!source || (!getSourceChannel() && attribute == 0) || checkForRecursion(source))
            disable(true);
        else
            enable(true);
    }
    mixModeChanged();
    applyModeChanged();
    applyLinkWhenChanged();
    updateApplyMode();
    // Remembered so that notify can tell a real change of the enabled state from a notification
    // that leaves it alone.
    _lockingEnabled = isEnabled(false, true);
}

void QVLinkBehavior::sceneDidChange() { validateParamStates(); }

void QVLinkBehavior::notify(unsigned int flags)
{
    QVSingleChannelBehavior::notify(flags);
    if (flags & 0x10)
        sceneDidChange();
    // Fetched after the base and the validation have reacted, and tested before the document is
    // asked what changed.
    QVScene* scene = getOwnerScene();
    if ((flags & (0x4 | 0x8)) && scene) {
        QVDocument* document = scene->getDocument();
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        if (manager) {
            bool handled = true;
            if (manager->wasChannelModified(_mixMode))
                mixModeChanged();
            else if (manager->wasChannelModified(_applyMode))
                applyModeChanged();
            else if (manager->wasChannelModified(_applyLinkWhen))
                applyLinkWhenChanged();
            else
                handled = false;
            // A mode handler changes which parameters show, so the node is told. A changed
            // attribute reads other geometry of the source instead, so there the source is marked
            // dirty.
            if (handled) {
                if (QVSceneNode* node = getOwner())
                    node->behaviorChangedState(this);
            } else if (manager->wasChannelModified(_sourceAttribute) &&
                       _sourceAttribute->getValueAsDouble(kCMTimeZero) != 0) {
                if (auto* source = dynamic_cast<QVSceneNode*>(getSourceObject()))
                    source->dirty();
            }
            updateApplyMode();
        }
    }
    // Only attribute links take part in the lock graph, and computing it covers the whole scene,
    // so it is done only when the enabled state differs from the one last seen.
    if ((flags & 0x8000) && scene && _sourceAttribute->getValueAsDouble(kCMTimeZero) != 0) {
        const bool enabled = isEnabled(false, true);
        if (enabled != _lockingEnabled) {
            _lockingEnabled = enabled;
            scene->computeLockDependencies();
        }
    }
}

void QVLinkBehavior::willRemove()
{
    // Read before the base call, which forgets the node.
    QVSceneNode* node = getOwner();
    QVSingleChannelBehavior::willRemove();
    if (node)
        node->behaviorChangedState(this);
}

void QVLinkBehavior::willReset() { clearAll(true); }

void QVLinkBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    QVSingleChannelBehavior::willRemoveSceneNodeFromScene(scene);
    // The locking group belongs to the scene being left, so this behaviour's mutex leaves it as
    // well.
    getGroupMutex().removeFromLockingGroup();
}

void QVLinkBehavior::setSourceAttribute(int attribute)
{
    _sourceAttribute->setValue(kCMTimeZero, double(attribute));
    // Whether the attribute is 0 decides if getLockDependencies adds anything for this link, so
    // the graph has to be built again.
    if (QVScene* scene = getOwnerScene())
        scene->computeLockDependencies();
}

// --- Locking --------------------------------------------------------------------------------

std::uint32_t QVLinkBehavior::getLockingID() const { return getObjectID(); }

QVLockingGroupList* QVLinkBehavior::getLockingGroups()
{
    QVScene* scene = getOwnerScene();
    return scene ? &scene->getLockingGroupList() : nullptr;
}

void QVLinkBehavior::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    // Only an attribute link reads its source's geometry while it evaluates.
    if (_sourceAttribute->getValueAsDouble(kCMTimeZero) == 0 || path.count(this))
        return;
    path.insert(this);
    addLockDependency(graph, source, this);
    if (QVScene* scene = getOwnerScene()) {
        // Both ends are followed: measuring reads the source's bounds and transforms, and also the
        // transform of the target's parent or the target's own bounds.
        if (auto* target = dynamic_cast<QVElement*>(getAffectedObject()))
            getLockDependenciesForElement(scene, target, this, graph, path);
        if (auto* from = dynamic_cast<QVElement*>(getSourceObject()))
            getLockDependenciesForElement(scene, from, this, graph, path);
        addLockDependenciesForDependents(this, scene, graph, path);
    }
    // Taken out again, so that another branch of the walk can still pass through this link.
    path.erase(this);
}
