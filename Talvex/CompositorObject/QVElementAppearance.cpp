// The element's appearance parameters: opacity, blend mode and options,
// feature switches, drop shadow, which channels show, and the lighting
// channels.

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWLightWrapOptions.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

#include <cmath>

namespace {

// Light wrap is the one blend mode here with parameter channels of its own. setBlendMode shows or
// hides those channels on entering or leaving it, and getBlendOptions builds wrap options just for
// it.
constexpr int kElaLightWrapMode = kKWBlendModeLightWrap;
constexpr std::uint32_t kElaNotificationChannelsShown = 32;

// Modes that setBlendMode does not store: a request for 41, say, is written to the channel as
// kKWBlendModeNormal.
bool elaIsRefusedBlendMode(int mode) { return mode == 40 || mode == 41 || mode == 43 || mode == 45 || mode == 50; }

} // namespace

// --- Opacity, reflectivity, preserve transparency --------------------------------------------------

double QVElement::getOpacity(const CMTime& time) const
{
    // The generation is taken before the channel is evaluated, and the same number goes with the
    // write below. A value computed while some channel changes is therefore filed under the older
    // generation, not passed off as current.
    const std::uint64_t generation = QVChannel::valueGeneration();
    double opacity = 0;
    if (_constantOpacity.read(generation, &opacity))
        return opacity;
    opacity = _opacity.getValueAsDouble(globalToLocalTime(time));
    // The cached number carries no time, so it may be kept just when the channel gives the same
    // answer at every time: no animation and no curve processing nodes. Caching an animated
    // opacity would return one frame's value for all the others.
    if (!_opacity.isAnimated() && _opacity.getNumberOfCurveProcessingNodes() == 0)
        _constantOpacity.write(generation, &opacity);
    return opacity;
}

void QVElement::setOpacity(double opacity, const CMTime& time)
{
    // Callers pass global time, while the channels are keyed in the element's local time. The
    // getters and setters here convert in the same way, so a value set at a given time is read
    // back at that same time.
    _opacity.setValue(globalToLocalTime(time), opacity, false);
}

double QVElement::getReflectivity(const CMTime& time) const
{
    return _reflectivity.getValueAsDouble(globalToLocalTime(time));
}

void QVElement::setReflectivity(double reflectivity, const CMTime& time)
{
    _reflectivity.setValue(globalToLocalTime(time), reflectivity, false);
}

bool QVElement::getPreserveTransparency(const CMTime& time) const
{
    // The switch is stored as a number: the setter writes 1.0 or 0.0, and anything other than
    // exactly zero reads as on.
    return _preserveTransparency.getValueAsDouble(globalToLocalTime(time)) != 0.0;
}

void QVElement::setPreserveTransparency(bool on, const CMTime& time)
{
    _preserveTransparency.setValue(globalToLocalTime(time), on ? 1.0 : 0.0, false);
}

// --- Blend mode ---------------------------------------------------------------------------------------

namespace {

// The element that the current thread reads as normal, or null outside any scope. Being per
// thread, it leaves what other threads read for the same element unchanged.
thread_local const QVElement* tNormalBlendElement = nullptr;

} // namespace

// Scopes nest by remembering the element they displace. With a scope for A and one for B inside
// it, B alone reads as normal until the inner scope ends, then A does again. They must end in
// reverse order and on the thread that opened them.
QVElement::NormalBlendScope::NormalBlendScope(const QVElement* element) : _previous(tNormalBlendElement)
{
    tNormalBlendElement = element;
}

QVElement::NormalBlendScope::~NormalBlendScope() { tNormalBlendElement = _previous; }

// The null test matters because the thread's slot is null when no scope is open; without it a null
// element would match.
bool QVElement::readsAsNormalBlend(const QVElement* element) { return element && element == tNormalBlendElement; }

// The stored mode is untouched by a NormalBlendScope; this getter alone masks it. setBlendMode and
// getBlendOptions read the channel directly, so they still see the real mode inside a scope.
int QVElement::getBlendMode(const CMTime& time)
{
    if (readsAsNormalBlend(this))
        return kKWBlendModeNormal;
    return _blendMode.getValueAsInt(globalToLocalTime(time));
}

bool QVElement::hasBlendMode(const CMTime& time) { return getBlendMode(time) != 0; }

void QVElement::setBlendMode(int mode, const CMTime& time)
{
    if (elaIsRefusedBlendMode(mode))
        mode = kKWBlendModeNormal;
    // The old mode has to be read before the write below replaces it, since it decides whether the
    // light wrap channels must be hidden again.
    const int previous = _blendMode.getValueAsInt(globalToLocalTime(time));
    _blendMode.setValue(globalToLocalTime(time), static_cast<double>(mode), false);
    QVChannelBase* lightWrap[] = {&_lightWrapFolder, &_lrBlendMode, &_lrAmount, &_lrIntensity, &_lrOpacity};
    // Three cases: the new mode is light wrap, so show its channels; the old one was, so hide
    // them; neither was, so return without a notification. Setting light wrap over light wrap
    // takes the first case and still posts.
    if (mode == kElaLightWrapMode) {
        for (QVChannelBase* channel : lightWrap)
            channel->resetFlag(kQVChannelFlagHidden);
    } else if (previous == kElaLightWrapMode) {
        for (QVChannelBase* channel : lightWrap)
            channel->setFlag(kQVChannelFlagHidden);
    } else {
        return;
    }
    // An element that is not yet in a scene, or whose scene has no document, has its flags changed
    // with nobody told.
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(kElaNotificationChannelsShown);
}

// Finds the menu position whose tag equals the mode, since tags need not match positions: with
// tags 0, 7, 12, mode 12 gives index 2. A mode that is not in the list also gives 0, so 0 does not
// prove that the first entry is set.
int QVElement::getBlendModeIndex(const CMTime& time)
{
    const int mode = getBlendMode(time);
    const std::uint32_t count = _blendMode.getNumberOfStrings();
    for (std::uint32_t i = 0; i < count; ++i)
        if (_blendMode.getTag(i) == mode)
            return static_cast<int>(i);
    return 0;
}

void QVElement::setBlendModeIndex(int index, const CMTime& time)
{
    if (index < 0)
        return;
    // The channel holds the tag, not the menu position, so the index is translated before it is
    // stored.
    _blendMode.setValue(globalToLocalTime(time), static_cast<double>(_blendMode.getTag(static_cast<std::uint32_t>(index))),
                        false);
}

KWPtr<KWBlendOptions> QVElement::getBlendOptions(const QVRenderParams& params)
{
    // An active effect that supplies blend options decides, the last one of
    // the list first.
    const QVEffectList effects = getEffectListForGeode();
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        QVEffect* effect = *it;
        if (!effect || !effect->isActiveAtTime(params.getTime(), false, true, true))
            continue;
        // An active effect that returns null does not end the search; the effects before it in the
        // list still get their turn.
        if (KWPtr<KWBlendOptions> options = effect->getBlendOptions(params))
            return options;
    }
    const CMTime t = globalToLocalTime(params.getTime());
    // Without an effect's options, a mode other than light wrap yields a null pointer, which
    // callers must expect.
    if (_blendMode.getValueAsInt(t) != kElaLightWrapMode)
        return KWPtr<KWBlendOptions>();
    // The amount is halved on its way into the options, so a channel value of 0.8 arrives as 0.4.
    // Intensity and opacity pass through unscaled.
    KWPtr<KWLightWrapOptions> wrap(new KWLightWrapOptions(
        KWBlend::lrBlendToKWBlend(_lrBlendMode.getValueAsInt(t)), static_cast<float>(_lrAmount.getValueAsDouble(t) * 0.5),
        static_cast<float>(_lrIntensity.getValueAsDouble(t)), static_cast<float>(_lrOpacity.getValueAsDouble(t))));
    return KWPtr<KWBlendOptions>(new KWBlendOptions(wrap));
}

// --- Feature switches ------------------------------------------------------------------------------------

namespace {

// A disabled or hidden channel answers from its own switches, without the
// solo test of its folder (the usual case: both features start off).
bool elaFeatureOn(const QVChannelBase& channel)
{
    return (channel.getFlags() & (kQVChannelFlagDisabled | kQVChannelFlagHidden)) == 0 &&
           channel.isEnabled(false, true);
}

} // namespace

bool QVElement::isFourCornerPinned() const { return elaFeatureOn(_fourCorner); }

bool QVElement::isCropped() const { return elaFeatureOn(_crop); }

bool QVElement::isDropShadowEnabled() const
{
    // A hidden folder counts as off even while its enable switch is on.
    return _dropShadowFolder.isEnabled(false, true) && !_dropShadowFolder.testFlag(kQVChannelFlagHidden);
}

// Tells whether some corner has been moved, judged at time zero. One coordinate at or beyond 1e-7
// in either direction is enough: offsets of (0, 0.5) on a single corner give true, while four
// corners at zero give false.
bool QVElement::isFourCornerInitialized() const
{
    for (std::uint32_t corner = 0; corner < QVChannelQuad::kNumberOfCorners; ++corner) {
        double x = 0, y = 0;
        _fourCorner.getCorner(corner, kCMTimeZero, x, y);
        if (std::fabs(x) >= 1e-7 || std::fabs(y) >= 1e-7)
            return true;
    }
    return false;
}

// --- Drop shadow ---------------------------------------------------------------------------------------------

void QVElement::setDropShadowEnable(bool on, const CMTime&) { _dropShadowFolder.enable(on, false); }

double QVElement::getDropShadowDistance(const CMTime& time) const
{
    return _dropShadowDistance.getValueAsDouble(globalToLocalTime(time));
}

double QVElement::getDropShadowBlur(const CMTime& time) const
{
    return _dropShadowBlur.getValueAsDouble(globalToLocalTime(time));
}

double QVElement::getDropShadowAngle(const CMTime& time) const
{
    return _dropShadowAngle.getValueAsDouble(globalToLocalTime(time));
}

double QVElement::getDropShadowOpacity(const CMTime& time) const
{
    return _dropShadowOpacity.getValueAsDouble(globalToLocalTime(time));
}

KWColor QVElement::getDropShadowColor(const CMTime& time) const
{
    return _dropShadowColor.getColor(globalToLocalTime(time));
}

void QVElement::setDropShadowDistance(double distance, const CMTime& time)
{
    _dropShadowDistance.setValue(globalToLocalTime(time), distance, false);
}

void QVElement::setDropShadowBlur(double blur, const CMTime& time)
{
    _dropShadowBlur.setValue(globalToLocalTime(time), blur, false);
}

void QVElement::setDropShadowAngle(double angle, const CMTime& time)
{
    _dropShadowAngle.setValue(globalToLocalTime(time), angle, false);
}

void QVElement::setDropShadowColor(const KWColor& color, const CMTime& time)
{
    _dropShadowColor.setColor(globalToLocalTime(time), color, false);
}

// Rests on the enabled effects alone; the element's own channels are not searched for keyframes
// here.
bool QVElement::variesOverTime() { return hasEnabledEffects(); }

// --- Where features are available ------------------------------------------------------------------------

bool QVElement::canReflect()
{
    if (isMask())
        return false;
    // When the parent is a group, its dimension type decides and the element's own is not asked.
    // Under any other parent, or none, the element's own type decides, and all but 360 pass.
    if (const auto* group = dynamic_cast<const QVGroup*>(getParent()))
        return group->getDimensionType() == QVGroup::kDimension3D;
    return getDimensionType() != QVGroup::kDimension360;
}

bool QVElement::canFourCorner() const { return !isDescendantOf360Group(); }
bool QVElement::canCrop() const { return !isDescendantOf360Group(); }
bool QVElement::canCastReflection() { return !isMask() && !isDescendantOf360Group(); }

// Brings the hidden flag into line with availability and returns true just when it had to change,
// so callers can tell whether anything needs refreshing.
bool QVElement::showWhereAvailable(QVChannelBase& channel, bool available, bool announce)
{
    const bool hidden = channel.testFlag(kQVChannelFlagHidden);
    // Hidden and available should be opposites. Hidden with unavailable, or shown with available,
    // is already right and returns here; equal values mean that the flag must flip. The announce
    // argument reaches the showing branch but not the hiding one.
    if (hidden != available)
        return false;
    if (available)
        channel.resetFlag(kQVChannelFlagHidden, announce);
    else
        channel.setFlag(kQVChannelFlagHidden);
    return true;
}

bool QVElement::setReflectionChannels() { return showWhereAvailable(_reflectionFolder, canReflect(), false); }

bool QVElement::updateHiddenFourCornerChannels(bool announce)
{
    return showWhereAvailable(_fourCorner, canFourCorner(), announce);
}

bool QVElement::updateHiddenCropChannels(bool announce) { return showWhereAvailable(_crop, canCrop(), announce); }

bool QVElement::updateHiddenCastsReflectionChannel(bool announce)
{
    return showWhereAvailable(_castsReflection, canCastReflection(), announce);
}

bool QVElement::updateHiddenChannels(bool announce)
{
    // In the lines that follow, the call stands to the left of the "or". Written the other way
    // round, an earlier change would short-circuit the later calls and leave their channels with
    // stale flags.
    bool changed = setLightChannels();
    changed = setReflectionChannels() || changed;
    changed = updateHiddenFourCornerChannels(announce) || changed;
    changed = updateHiddenCropChannels(announce) || changed;
    changed = updateHiddenCastsReflectionChannel(announce) || changed;
    return changed;
}

// --- Lighting channels -------------------------------------------------------------------------------------

bool QVElement::setLightChannels()
{
    const bool show = isValidToLightOutside();
    bool changed = false;
    // Both folders follow the same decision. They are held by pointer and either may be null, in
    // which case it is skipped.
    for (QVChannelFolder* folder : {_lightingFolder, _elementShadowsFolder}) {
        if (!folder)
            continue;
        const bool hidden = folder->testFlag(kQVChannelFlagHidden);
        if (show && hidden) {
            folder->resetFlag(kQVChannelFlagHidden);
            changed = true;
        } else if (!show && !hidden) {
            folder->setFlag(kQVChannelFlagHidden);
            changed = true;
        }
    }
    return changed;
}

bool QVElement::isValidToLightOutside()
{
    // An element with no parent, or whose parent is not a group, gets false, so its lighting
    // folders end up hidden.
    auto* group = dynamic_cast<QVGroup*>(getParent());
    return group != nullptr && group->isValidToLightInside();
}

bool QVElement::isValidLightClipPlane() { return isValidToLightOutside(); }

// Walks up from the parent, so the nearest partitioning group wins and a group never reports
// itself. The first owner that is not a group ends the walk with null, even if a partitioning
// group lies above it.
QVGroup* QVElement::isInWorldPartition() const
{
    for (QVSceneNode* owner = getParent(); owner; owner = owner->getParent()) {
        auto* group = dynamic_cast<QVGroup*>(owner);
        if (!group)
            return nullptr;
        if (group->partitionsWorld())
            return group;
    }
    return nullptr;
}

QVGroup* QVElement::isInPrecomposedWorld() const
{
    for (QVSceneNode* owner = getParent(); owner; owner = owner->getParent()) {
        auto* group = dynamic_cast<QVGroup*>(owner);
        if (!group)
            return nullptr;
        // The same walk as isInWorldPartition, with the precomposed state sampled at time zero,
        // whatever the current time.
        if (group->isPrecomposed(kCMTimeZero))
            return group;
    }
    return nullptr;
}

// --- Rigs --------------------------------------------------------------------------------------------------

bool QVElement::isVisibleInRig()
{
    // Rig behaviours hide an element by holding its opacity at zero; any
    // other behaviour on the opacity may bring it back.
    if (std::fabs(static_cast<float>(_opacity.getValueAsDouble(kCMTimeZero))) >= 1e-5f ||
        _opacity.getNumberOfKeyframes() > 1)
        return true;
    // Reached when the opacity at time zero is below 1e-5 in size and has at most one keyframe;
    // otherwise the element has already been reported visible.
    static constexpr KWUUID kRigBehaviorClass{0xDD0036F9u, 0x6C9E4BFDu, 0xADB82F71u, 0xFBF5C9D8u};
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(&_opacity, behaviors, false);
    bool hiddenByRig = false;
    bool animated = false;
    for (QVBehavior* behavior : behaviors) {
        if (!behavior)
            continue;
        const QVFactory* factory = behavior->getFactory();
        const auto* single = dynamic_cast<const QVSingleChannelBehavior*>(behavior);
        // A behaviour counts as the rig's hold when it is of the rig class and drives this very
        // opacity channel. Any other one counts as animation, unless the node's behaviours are
        // switched off.
        if (factory && factory->isKindOfClass(kRigBehaviorClass) && single && single->getChanBase() == &_opacity)
            hiddenByRig = true;
        else if (!testNodeFlag(kQVSceneNodeBehaviorsOff))
            animated = true;
    }
    // Zero opacity alone does not make an element invisible in the rig: with no rig behaviour the
    // answer is true. A rig behaviour on its own gives false, and a rig behaviour beside another
    // live one gives true.
    return !hiddenByRig || animated;
}
