/*
 * Maps one source channel's value onto a target value, using limits and settings read from the
 * owning link behaviour. The source is looked up by path at each use, while the offset and the two
 * range ends are channels in the behaviour's folder, held here by pointer and by path. solve finds
 * the source and hands it to solveWith, which checks or clamps the value against the range, then
 * offsets, scales, combines and mixes it. resolveChannelRefs refreshes the pointers from the
 * paths, and syncChannelRanges needs all three pointers set.
 */
#include <Talvex/Behaviors/QVLinkChannelExpression.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <paramlink/QVFactoryIDs.h>

#include <numbers>

namespace {

// The largest finite float. A source slider that reaches this far has no useful end, so
// syncChannelRanges puts 100 in its place.
constexpr double kExprUnbounded = 3.4028234663852886e38;
// Stands in for zero in a "greater than" test: a slider minimum of 0 or below fails it.
constexpr double kExprSmallestNormal = 1.1754943508222875e-38;
const KWUUID kExprAngleKind{0x645630BFu, 0xB46E49B7u, 0x846B64F1u, 0xF24CB140u};
/// The text layer's class (the text framework's) and its margin scale, a
/// channel of the layer's object folder.
const KWUUID kExprTextLayerClass{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
constexpr std::uint32_t kExprTextMarginScaleID = 376;

// Folds the angle and 3D rotation classes into one kind, so a caller needs a single comparison. A
// null channel, or one without a factory, gives a default-constructed ID.
KWUUID lxKindOf(const QVChannelBase* channel)
{
    QVFactory* factory = channel ? const_cast<QVChannelBase*>(channel)->getFactory() : nullptr;
    const KWUUID id = factory ? factory->getClassID() : KWUUID{};
    return (id == QVFactoryIDs::kChannelAngle || id == QVFactoryIDs::kChannelRotation3D) ? kExprAngleKind : id;
}

double lxValueOf(const QVChannelDouble* channel, const CMTime& t, double missing)
{
    return channel ? channel->getValueAsDouble(t) : missing;
}

} // namespace

QVLinkChannelExpression::QVLinkChannelExpression(QVLinkBehavior* behavior, const QVChannelRef& source, bool makeChannels)
    : _behavior(behavior), _sourceRef(source)
{
    if (makeChannels)
        createParamChannels();
}

// The source path is copied as it stands; the parameter paths are built anew by adopt, below the
// new behaviour's root.
QVLinkChannelExpression::QVLinkChannelExpression(const QVLinkChannelExpression& other, QVLinkBehavior* behavior)
    : _behavior(behavior), _sourceRef(other._sourceRef)
{
    copyParamChannels(other);
}

void QVLinkChannelExpression::copyParamChannels(const QVLinkChannelExpression& other)
{
    if (other._offset)
        _offset = adopt(new QVChannelDouble(*other._offset, nullptr), _offsetRef);
    if (other._rangeMin)
        _rangeMin = adopt(new QVChannelDouble(*other._rangeMin, nullptr), _rangeMinRef);
    if (other._rangeMax)
        _rangeMax = adopt(new QVChannelDouble(*other._rangeMax, nullptr), _rangeMaxRef);
}

QVLinkChannelExpression::~QVLinkChannelExpression()
{
    if (_behavior)
        _behavior->deleteExpressionParamChannels(this, nullptr);
}

QVLinkChannelExpression& QVLinkChannelExpression::operator=(const QVLinkChannelExpression& other)
{
    // _behavior stays as it was. The pointers taken over still name the other expression's
    // channels until resolveChannelRefs looks the paths up below this behaviour's root.
    _sourceRef = other._sourceRef;
    _offset = other._offset;
    _rangeMin = other._rangeMin;
    _rangeMax = other._rangeMax;
    _offsetRef = other._offsetRef;
    _rangeMinRef = other._rangeMinRef;
    _rangeMaxRef = other._rangeMaxRef;
    return *this;
}

QVChannelDouble* QVLinkChannelExpression::adopt(QVChannelDouble* channel, QVChannelRef& ref)
{
    // The channel joins the folder first, since the reference is a path from the root channel down
    // to it. True goes with a newly made channel; resolveChannelRefs passes false for one it found
    // in place.
    _behavior->addExpressionParamChannel(this, channel, true);
    ref = QVChannelRef(channel, _behavior->getRootChannel());
    return channel;
}

void QVLinkChannelExpression::createParamChannels()
{
    const char* keys[] = {"Link Behavior Value Offset", "Link Behavior Value Range Min", "Link Behavior Value Range Max"};
    QVChannelDouble** slots[] = {&_offset, &_rangeMin, &_rangeMax};
    QVChannelRef* refs[] = {&_offsetRef, &_rangeMinRef, &_rangeMaxRef};
    for (int i = 0; i < 3; ++i)
        *slots[i] = adopt(new QVChannelDouble(0.0, KWString(keys[i]), nullptr, QVChannelBase::nextID(), 0), *refs[i]);
    fixParamChannelNames();
}

void QVLinkChannelExpression::fixParamChannelNames()
{
    const QVChannel* source = getSourceChannel();
    // The prefix follows the source's present name, so this must run again after the source
    // changes. An unresolved source is called "source".
    const KWString prefix = source ? source->getName() : KWString("source");
    const char* keys[] = {"Link Behavior Value Offset", "Link Behavior Value Range Min", "Link Behavior Value Range Max"};
    QVChannelDouble* channels[] = {_offset, _rangeMin, _rangeMax};
    for (int i = 0; i < 3; ++i)
        if (channels[i])
            channels[i]->setName(prefix + KWString(" ") + QVLocalizedString(keys[i]));
}

QVChannel* QVLinkChannelExpression::getSourceChannel() const
{
    // Nothing is cached, so the result follows a change of source object at once. The caller must
    // allow for null: no object, no scene, or a path that leads to no QVChannel.
    QVObjectManipulator* object = _behavior ? _behavior->getSourceObject() : nullptr;
    if (!object || !_behavior->getScene())
        return nullptr;
    QVSceneNode* node = object->getSceneNode();
    const QVChannelBase* top = node ? static_cast<const QVChannelBase*>(node->getRootChannel()) : object->getRootChannel();
    auto* channel = dynamic_cast<QVChannel*>(_sourceRef.getChannel(top));
    return channel;
}

// An unresolved source gives false here and in sourceIsEnum, so sourceIsAmenableToMath reports
// true for it.
bool QVLinkChannelExpression::sourceIsBool() const { return dynamic_cast<QVChannelBool*>(getSourceChannel()) != nullptr; }

bool QVLinkChannelExpression::sourceIsEnum() const { return dynamic_cast<QVChannelEnum*>(getSourceChannel()) != nullptr; }

double QVLinkChannelExpression::getSourceSliderRange() const
{
    const QVChannel* source = getSourceChannel();
    if (!source)
        return 0;
    const QVChannelInfo* info = source->getInfo();
    return source->getSliderMax() - (info ? info->getSliderMin() : source->getSliderMin());
}

double QVLinkChannelExpression::getSourceSliderScale() const
{
    const QVChannel* source = getSourceChannel();
    if (!source)
        return 1.0;
    const QVChannelInfo* info = source->getInfo();
    return info ? info->getDisplayScale() : source->getDisplayScale();
}

bool QVLinkChannelExpression::isNonNumeric() const
{
    const QVChannel* source = getSourceChannel();
    return source && !dynamic_cast<const QVChannelDouble*>(source) && !dynamic_cast<const QVChannelAngle*>(source)
        && !dynamic_cast<const QVChannelPercent*>(source);
}

int QVLinkChannelExpression::getApplyMode() const
{
    // Settings are read at time zero, so later keyframes on them do not switch the mode during
    // playback. In solveWith 0 adds the target's value, 1 multiplies by it, and other modes leave
    // it out.
    return static_cast<int>(_behavior->getApplyModeChannel()->getValueAsDouble(kCMTimeZero));
}

int QVLinkChannelExpression::getMixMode() const
{
    return static_cast<int>(_behavior->getMixModeChannel()->getValueAsDouble(kCMTimeZero));
}

int QVLinkChannelExpression::getApplyLinkWhenMode() const
{
    return static_cast<int>(_behavior->getApplyLinkWhenChannel()->getValueAsDouble(kCMTimeZero));
}

bool QVLinkChannelExpression::getClampSource() const
{
    return _behavior->getClampChannel()->getValueAsDouble(kCMTimeZero) == 1.0;
}

double QVLinkChannelExpression::getScale(const CMTime& t) const
{
    return _behavior->getScaleChannel()->getValueAsDouble(t) * _behavior->getInternalScale();
}

double QVLinkChannelExpression::getMixFactor(const CMTime& t) const { return _behavior->getMixFactor(t); }

void QVLinkChannelExpression::setOffset(const QVChannelDouble* channel)
{
    if (_offset && channel)
        _offset->assign(channel);
}

void QVLinkChannelExpression::setRangeMin(const QVChannelDouble* channel)
{
    if (_rangeMin && channel)
        _rangeMin->assign(channel);
}

void QVLinkChannelExpression::setRangeMax(const QVChannelDouble* channel)
{
    if (_rangeMax && channel)
        _rangeMax->assign(channel);
}

double QVLinkChannelExpression::getSourceValueRange() const
{
    const QVChannel* source = getSourceChannel();
    return source ? source->getMax() - source->getMin() : 0.0;
}

bool QVLinkChannelExpression::resolveChannelRefs()
{
    QVChannelDouble** slots[] = {&_offset, &_rangeMin, &_rangeMax};
    const QVChannelRef* refs[] = {&_offsetRef, &_rangeMinRef, &_rangeMaxRef};
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        // Only a channel made for a parameter: never one of the link's own
        // settings that happens to carry the ID.
        QVChannelBase* named = refs[i]->getChannel(_behavior->getRootChannel());
        auto* found = _behavior->isParamChannel(named) ? dynamic_cast<QVChannelDouble*>(named) : nullptr;
        // Registers a found channel when the slot was empty, so repeated calls do not record it
        // again.
        if (found && !*slots[i])
            _behavior->addExpressionParamChannel(this, found, false);
        *slots[i] = found;
        all = all && found;
    }
    return all;
}

bool QVLinkChannelExpression::isTextMarginScale(const QVChannel* source) const
{
    QVObjectManipulator* object = _behavior ? _behavior->getSourceObject() : nullptr;
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    auto* base = dynamic_cast<QVFactoryBase*>(node);
    QVFactory* factory = base ? base->getFactory() : nullptr;
    // The ID alone is not enough: the node's class and the channel's place directly in the object
    // folder are checked as well.
    return source && node && factory && factory->isKindOfClass(kExprTextLayerClass) &&
           source->getID() == kExprTextMarginScaleID && source->getParent() == &node->getObjectFolder();
}

void QVLinkChannelExpression::syncChannelRanges(bool reset)
{
    QVChannel* source = getSourceChannel();
    // All three parameters are needed; with one missing, none is changed.
    if (!source || !_offset || !_rangeMin || !_rangeMax)
        return;
    const double M = source->getSliderMax();
    const QVChannelInfo* info = source->getInfo();
    const double infoSliderMin = info ? info->getSliderMin() : source->getSliderMin();
    const double displayScale = info ? info->getDisplayScale() : 1.0;
    // The parent folder decides the kind: the X of a 3D rotation counts as an angle through its
    // folder.
    const QVChannelBase* kindSource = source->getParent() ? static_cast<const QVChannelBase*>(source->getParent()) : source;
    if (lxKindOf(kindSource) == kExprAngleKind) {
        _offset->setSliderMin(-2 * std::numbers::pi);
        _offset->setSliderMax(2 * std::numbers::pi);
    } else {
        // The offset may go either way, so its slider is symmetric: a source maximum of 500 gives
        // -500 to 500, an unbounded one -100 to 100.
        const double span = M >= kExprUnbounded ? 100.0 : M;
        _offset->setSliderMin(-span);
        _offset->setSliderMax(span);
    }
    _offset->setDefaultValue(0.0);
    _offset->setScale(displayScale);
    _offset->setCoarseStep(info ? info->getCoarseStep() : source->getCoarseStep());
    _offset->setFineStep(info ? info->getFineStep() : source->getFineStep());
    if (isTextMarginScale(source)) {
        // A margin scale runs from 0 to 1: so does what is added to it.
        _offset->setMin(0.0);
        _offset->setSliderMax(1.0);
    }
    // A source slider of 0 to 500 gives -100 to 500 here, while one starting at 5 keeps its 5.
    const double sliderLo = infoSliderMin > kExprSmallestNormal ? infoSliderMin : -100.0;
    const double sliderHi = M >= kExprUnbounded ? 100.0 : M;
    for (QVChannelDouble* range : {_rangeMin, _rangeMax}) {
        range->setMin(source->getMin());
        range->setMax(source->getMax());
        range->setSliderMin(sliderLo);
        range->setSliderMax(sliderHi);
        range->setScale(displayScale);
    }
    // The defaults are the slider ends, so a reset range covers the whole slider. The reset has to
    // come after these lines to pick them up.
    _rangeMin->setDefaultValue(sliderLo);
    _rangeMax->setDefaultValue(sliderHi);
    if (reset) {
        _offset->reset();
        _rangeMin->reset();
        _rangeMax->reset();
    }
}

void QVLinkChannelExpression::getParamChannels(std::vector<QVChannelDouble*>& list) const
{
    for (QVChannelDouble* channel : {_offset, _rangeMin, _rangeMax})
        if (channel)
            list.push_back(channel);
}

void QVLinkChannelExpression::getParamChannelRefs(std::vector<QVChannelRef*>& list)
{
    list.push_back(&_offsetRef);
    list.push_back(&_rangeMinRef);
    list.push_back(&_rangeMaxRef);
}

void QVLinkChannelExpression::deleteParamChannels()
{
    if (_behavior)
        _behavior->deleteExpressionParamChannels(this, nullptr);
    // The deleted channels must not be reached through the old pointers. The paths are kept.
    _offset = _rangeMin = _rangeMax = nullptr;
}

bool QVLinkChannelExpression::isWithinLimits(const CMTime& t) const
{
    // "Always" has no condition to test: nothing need be resolved or read.
    if (static_cast<int>(_behavior->getApplyLinkWhenChannel()->getValueAsDouble(kCMTimeZero)) == 0)
        return true;
    // The target value of 0 is a dummy: the condition looks at the source alone. within starts
    // true because solve leaves it untouched when there is no source to map.
    double out = 0;
    bool within = true;
    solve(0.0, t, &out, &within);
    return within;
}

const QVChannel* QVLinkChannelExpression::resolveMappedSource() const
{
    const QVChannel* source = getSourceChannel();
    if (!source || dynamic_cast<const QVChannelBool*>(source) || dynamic_cast<const QVChannelEnum*>(source))
        return nullptr;
    return source;
}

void QVLinkChannelExpression::solve(double v, const CMTime& t, double* out, bool* withinLimits) const
{
    solveWith(resolveMappedSource(), v, t, out, withinLimits);
}

void QVLinkChannelExpression::solveWith(const QVChannel* source, double v, const CMTime& t, double* out,
                                        bool* withinLimits) const
{
    if (!out)
        return;
    // Pass-through: the target keeps its value, and withinLimits stays as the caller set it.
    if (!source) {
        *out = v;
        return;
    }
    const double m = _behavior->getMixFactor(t);
    const bool clamp = _behavior->getClampChannel()->getValueAsDouble(kCMTimeZero) == 1.0;
    double s = source->getValueAsDouble(t);
    const int mode = static_cast<int>(_behavior->getApplyLinkWhenChannel()->getValueAsDouble(kCMTimeZero));
    // Without range channels the limits are 0 and 1.
    const double lo = lxValueOf(_rangeMin, t, 0.0);
    const double hi = lxValueOf(_rangeMax, t, 1.0);
    bool applied = true;
    // With clamping on, a value out of range is moved and the link still applies; without it the
    // link is dropped for this time.
    auto atLeastLo = [&] {
        if (lo <= s)
            return;
        if (clamp)
            s = lo;
        else
            applied = false;
    };
    // With limits 10 and 20, a source of 25 passes modes 1 and 4 but fails modes 2 and 3, or
    // becomes 20 there when clamped. Mode 0 reaches the default and has no condition.
    switch (mode) {
    case 1:
        atLeastLo();
        break;
    case 2:
        if (!(s <= hi)) {
            if (clamp)
                s = hi;
            else
                applied = false;
        }
        break;
    case 3:
        // The upper limit is tested first, so with a minimum of 20 and a maximum of 10 a clamped
        // 15 becomes 10.
        if (s > hi) {
            if (clamp)
                s = hi;
            else
                applied = false;
        } else {
            atLeastLo();
        }
        break;
    case 4:
        if (!(s > hi || s < lo)) {
            // Inside the excluded range the value moves to the nearer end: 17 between 10 and 20
            // becomes 20, and the tie at 15 goes to 10.
            if (clamp)
                s = (hi - s < s - lo) ? hi : lo;
            else
                applied = false;
        }
        break;
    default:
        break;
    }
    if (!applied) {
        *out = v;
        if (withinLimits)
            *withinLimits = false;
        return;
    }
    const double o = lxValueOf(_offset, t, 0.0);
    // The offset is added before scaling: source 10, offset 5 and a total scale of 2 give 30. With
    // a target value of 4, mode 0 makes 34, mode 1 makes 120, and other modes keep 30. A mix of
    // 0.5 then turns 34 into 19, halfway back to 4.
    double r = _behavior->getScaleChannel()->getValueAsDouble(t) * _behavior->getInternalScale() * (s + o);
    switch (static_cast<int>(_behavior->getApplyModeChannel()->getValueAsDouble(kCMTimeZero))) {
    case 0:
        r = r + v;
        break;
    case 1:
        r = r * v;
        break;
    default:
        break;
    }
    *out = r * m + (1 - m) * v;
    if (withinLimits)
        *withinLimits = true;
}
