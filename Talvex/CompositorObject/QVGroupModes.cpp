/*
 * Derives a group's behaviour from its dimension type (2D, 3D or 360) and its flatten switch. The
 * small predicates at the top, above all partitionsWorld(), feed the later parts: which channels
 * are shown, whether the group must be precomposed, and which lights and cameras may act in it. A
 * change of type or flatten switch goes through updateHiddenChannels(), which refreshes the
 * channels, then checks cameras and masks, then passes the update on to the members. Questions
 * about light climb the chain of owner groups and end at the first one that partitions the world,
 * or at the scene. Media token requests go to the node itself first and then to the active
 * members.
 */
#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/detail/QVGroupDetail.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWBlend.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <cmath>

using namespace groupdetail;

namespace {

// Both bounds are exclusive: 0.00000005 counts as zero, while 0.0000001 does not.
bool nearZero(double v) { return v > -1e-7 && v < 1e-7; }


// Null both when the node has no parent and when its parent is something other than a group, so
// callers read null as "at root level".
const QVGroup* ownerGroup(const QVSceneNode& node) { return dynamic_cast<const QVGroup*>(node.getParent()); }

// Hides or shows a channel by its mode; answers whether its hidden flag
// changed.
bool showByMode(QVChannelBase* channel, bool show, bool announce)
{
    if (!channel)
        return false;
    // The flag written is kFlagModeHidden but the one compared is kQVChannelFlagHidden, so the
    // answer speaks for the latter alone.
    const bool wasHidden = channel->testFlag(kQVChannelFlagHidden);
    if (show)
        channel->resetFlag(kFlagModeHidden, announce);
    else
        channel->setFlag(kFlagModeHidden);
    return wasHidden != channel->testFlag(kQVChannelFlagHidden);
}

// Unlike showByMode(), this works on kQVChannelFlagHidden directly. A null channel counts as
// unchanged, so the result of a channel lookup can be passed in without a check.
bool setHidden(QVChannelBase* channel, bool hidden)
{
    if (!channel)
        return false;
    const bool was = channel->testFlag(kQVChannelFlagHidden);
    if (hidden)
        channel->setFlag(kQVChannelFlagHidden);
    else
        channel->resetFlag(kQVChannelFlagHidden);
    return was != hidden;
}

// A hidden channel counts as off even if it is still enabled, so a setting that the current mode
// hides has no effect on the tests that use this.
bool isSwitchedOn(const QVChannelBase* channel)
{
    return channel && channel->isEnabled(false, true) && !channel->testFlag(kQVChannelFlagHidden);
}

bool groupHasEnabledMasks(const QVGroup& group)
{
    // The masks-off flag wins over the state of the single masks.
    if (group.testNodeFlag(kQVSceneNodeMasksOff))
        return false;
    for (const QVSceneNode* mask : group.maskList())
        if (mask && mask->isEnabled(false, true))
            return true;
    return false;
}

// Gives null if the scene, the document or the viewer state is missing. A non-null answer
// therefore also proves that the group has a scene, which the lighting and shadow tests below rely
// on.
QVViewerState* currentViewerState(const QVGroup& group)
{
    QVScene* scene = group.getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    return document ? document->getViewerState(0) : nullptr;
}

} // namespace

// --- Dimension type and flattening ------------------------------------------------------------

int QVGroup::getDimensionType() const { return static_cast<int>(_dimensionType.getValueAsInt(kCMTimeZero)); }

bool QVGroup::isFlattened() const
{
    // A 2D group is flattened whatever its switch says. The switch is also read for a 360 group,
    // so this can be true there while partitionsWorld() is false.
    return getDimensionType() == kDimension2D || _isFlattened.getValueAsInt(kCMTimeZero) != 0;
}

bool QVGroup::isFlattened(const QVRenderState& state) const
{
    if (getDimensionType() == kDimension2D)
        return true;
    if (!isFlattened())
        return false;
    // The render state can name this group as its flattenGroup. The group then counts as flattened
    // only if it has enabled masks or a crop or drop shadow that is switched on; for any other
    // flattenGroup the plain answer stands.
    if (state.flattenGroup != this)
        return true;
    return groupHasEnabledMasks(*this) || isSwitchedOn(elementChannel(*this, kCropID)) ||
           isSwitchedOn(elementChannel(*this, kDropShadowID));
}

// True when the group closes off its own world from the one around it. The searches for lights
// stop at such a group, and cameras inside it are disabled by checkCameras(). A 360 group never
// partitions, even with the flatten switch set.
bool QVGroup::partitionsWorld() const
{
    switch (getDimensionType()) {
    case kDimension2D: return true;
    case kDimension3D: return isFlattened();
    default: return false;
    }
}

// The switch is consulted for 3D groups alone; 2D and 360 groups are in layer order regardless of
// the stored value.
bool QVGroup::isLayerOrder() const
{
    if (getDimensionType() != kDimension3D)
        return true;
    return _isLayerOrder.getValueAsInt(kCMTimeZero) != 0;
}

bool QVGroup::isChildOf3DGroup() const
{
    const QVGroup* owner = ownerGroup(*this);
    return owner && owner->getDimensionType() == kDimension3D;
}

bool QVGroup::isAtRootLevel() const { return ownerGroup(*this) == nullptr; }

// A 2D group locks only at root level, so one nested in another group does not. A 360 group locks
// only when the caller is rendering 360.
bool QVGroup::shouldLockToCamera(bool render360) const
{
    const int type = getDimensionType();
    return (type == kDimension2D && isAtRootLevel()) || (type == kDimension360 && render360);
}

bool QVGroup::canFourCorner() const
{
    const int type = getDimensionType();
    if (type == kDimension3D && !isFlattened())
        return false;
    return type != kDimension360;
}

bool QVGroup::canCrop() const { return canFourCorner(); }

// Inside another group the owner's type decides, not this group's own: a 2D group in a 3D group
// can reflect, a 3D group in a 2D group cannot. Under a parent that is not a group anything but
// 360 will do, and with no parent at all the group must be 3D.
bool QVGroup::canReflect()
{
    if (getParent()) {
        if (isMask())
            return false;
        if (const QVGroup* owner = ownerGroup(*this))
            return owner->getDimensionType() == kDimension3D;
        return getDimensionType() != kDimension360;
    }
    return getDimensionType() == kDimension3D;
}

bool QVGroup::areEffectsAppliedInScreenSpace()
{
    return getDimensionType() != kDimension2D && !isFlattened();
}

bool QVGroup::acceptsShapeMasks()
{
    switch (getDimensionType()) {
    case kDimension2D: return true;
    case kDimension3D: return isFlattened();
    default: return false;
    }
}

bool QVGroup::restrictImageMaskToStencil() { return getDimensionType() == kDimension3D && !isFlattened(); }

bool QVGroup::shouldDepthClip() { return isFlattened(); }

bool QVGroup::doesTransformFromLocalToScreenSpace() { return false; }

// With partitionsWorld() excluded, what remains is a precomposed 360 group or a precomposed 3D
// group that is not flattened.
bool QVGroup::producesDepth() { return isPrecomposed(kCMTimeZero) && !partitionsWorld(); }

int QVGroup::getPrecompCameraType(const QVRenderState& state)
{
    switch (getDimensionType()) {
    case kDimension2D: return 2;
    case kDimension360: return 0;
    default: break;
    }
    if (!isFlattened())
        return 0;
    // For a flattened 3D group the answer drops to 0 in one case: the state is flattening this
    // very group, and no mask, crop or drop shadow keeps it flat.
    if (state.flattenGroup != this)
        return 2;
    return isFlattened(state) ? 2 : 0;
}

// The value has to be stored first, since each later step reads it back through
// getDimensionType(). The notification is posted only if channel visibility changed and the caller
// asked for it.
void QVGroup::setDimensionType(int type, bool notify)
{
    _dimensionType.setValue(kCMTimeZero, type, false);
    updateDimensionTypeChannel();
    if (getDimensionType() == kDimension360)
        updateBlendModeFor360();
    if (updateHiddenChannels(false) && notify)
        post(*this, kNotifyChannelsShown);
}

void QVGroup::updateDimensionTypeChannel()
{
    const bool is360 = getDimensionType() == kDimension360;
    // Value and default are read before the list of names is swapped and written back afterwards,
    // so the current choice survives the change of list.
    const double value = _dimensionType.getCurveValue(kCMTimeZero);
    const double defaultValue = _dimensionType.getDefaultValue();
    const KWString items = dimensionItems(is360);
    if (_dimensionType.getStrings() != items) {
        _dimensionType.setStrings(items);
        _dimensionType.setDefaultValue(defaultValue);
        _dimensionType.setInitialValue(value);
    }
    if (is360)
        _dimensionType.setFlag(kFlag360Dimension);
    else
        _dimensionType.resetFlag(kFlag360Dimension);
}

void QVGroup::updateBlendModeFor360()
{
    applyElementBlendModes(*this);
    QVChannel* blend = blendModeChannel(*this);
    // A blend mode that has been modified is left alone. Otherwise 0 becomes the default first, so
    // that reset() lands on it, and that state is then saved as the default.
    if (blend && !blend->isModified(true)) {
        blend->setDefaultValue(0);
        blend->reset();
        blend->saveStateAsDefault();
    }
}

// Picks the type in this order: an explicit 2D or 3D preference, the owner group's type, 2D if
// there is no scene, 3D if the scene has 3D objects, and last the types of the other root groups.
void QVGroup::setToDefaultDimensionType(bool ignorePreference)
{
    using GroupType = QVPreferenceManager::QVDefaultGroupType;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const GroupType preference =
        preferences ? preferences->getDefaultGroupType() : QVPreferenceManager::kQVDefaultGroupAutomatic;
    const GroupType p = ignorePreference ? QVPreferenceManager::kQVDefaultGroupAutomatic : preference;
    int v = 0;
    QVScene* scene = getScene();
    if (p == QVPreferenceManager::kQVDefaultGroup2D) {
        v = kDimension2D;
    } else if (p == QVPreferenceManager::kQVDefaultGroup3D) {
        v = kDimension3D;
    } else if (const QVGroup* owner = ownerGroup(*this)) {
        v = owner->getDimensionType();
        // A new group does not inherit 360 from its owner; it becomes 3D or 2D instead.
        if (v == kDimension360)
            v = preference == QVPreferenceManager::kQVDefaultGroup3D ? kDimension3D : kDimension2D;
    } else if (!scene) {
        v = kDimension2D;
    } else if (scene->has3DObjects(false)) {
        v = kDimension3D;
    } else {
        // The remaining case compares the other root groups. With none, the result is 2D; if they
        // share one type, that type is taken; if they differ, 3D. For example, 2D and 2D give 2D,
        // while 2D and 3D give 3D.
        std::vector<const QVGroup*> roots;
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* group = dynamic_cast<const QVGroup*>(node))
                roots.push_back(group);
        const QVGroup* first = nullptr;
        std::size_t firstAt = 0;
        for (std::size_t i = 0; i < roots.size() && !first; ++i)
            if (roots[i] != this) {
                first = roots[i];
                firstAt = i;
            }
        if (!first) {
            v = kDimension2D;
        } else {
            int b = first->getDimensionType();
            if (b == kDimension360)
                b = kDimension2D;
            const bool thisIsFirst = !roots.empty() && roots.front() == this;
            v = b;
            for (std::size_t i = thisIsFirst ? firstAt : firstAt + 1; i < roots.size(); ++i) {
                if (roots[i] == this)
                    continue;
                if (roots[i]->getDimensionType() != b) {
                    v = kDimension3D;
                    break;
                }
            }
        }
    }
    _dimensionType.setDefaultValue(v);
    _dimensionType.reset();
    // In a 360 project a group without a parent does not default to 2D, so a 2D result from the
    // steps above is replaced by 3D.
    if (!getParent() && scene && scene->getSettings().is360Project() && getDimensionType() == kDimension2D) {
        _dimensionType.setDefaultValue(kDimension3D);
        _dimensionType.reset();
    }
    // The value is already in place. Setting it again runs the follow-up work on the name list,
    // the blend mode and the hidden channels, without a notification.
    setDimensionType(getDimensionType(), false);
}

void QVGroup::setIsFlattened(bool flattened)
{
    _isFlattened.setValue(kCMTimeZero, flattened ? 1 : 0, false);
    if (updateHiddenChannels(false))
        post(*this, kNotifyChannelsShown);
}

void QVGroup::setIsLayerOrder(bool layerOrder) { _isLayerOrder.setValue(kCMTimeZero, layerOrder ? 1 : 0, false); }

bool QVGroup::updateRasterizationFlags()
{
    QVChannelBase* reflection = elementChannel(*this, kReflectionID);
    if (!reflection)
        return false;
    const bool was = reflection->testFlag(kQVChannelFlagForceRasterize);
    // The flag is wanted in every mode except an unflattened 3D group, so it has to be refreshed
    // when either the type or the flatten switch changes.
    const bool want = !(getDimensionType() == kDimension3D && !isFlattened());
    if (want)
        reflection->setFlag(kQVChannelFlagForceRasterize);
    else
        reflection->resetFlag(kQVChannelFlagForceRasterize);
    return was != want;
}

// Brings channel visibility in line with the type and the flatten switch, here and in the members.
// The results of showByMode() are not collected, so "changed" comes from the base step, the two
// checks before the showByMode() calls, and the members.
bool QVGroup::updateHiddenChannels(bool saveState)
{
    const int type = getDimensionType();
    const bool flat = isFlattened();
    QVSceneNode* root = getRootAncestor();
    auto* rootGroup = dynamic_cast<QVGroup*>(root ? root : this);
    const bool root2D = rootGroup && rootGroup->getDimensionType() == kDimension2D;

    // The element's step first: the lighting folders (through the group's
    // own rule), the reflection folder, four corner, crop and casts reflection.
    bool changed = QVElement::updateHiddenChannels(saveState);
    // Must run before showByMode() touches _isFlattened below, because it compares the old hidden
    // flag with the one the type now calls for.
    if (_isFlattened.testFlag(kQVChannelFlagHidden) != (type != kDimension3D))
        changed = true;

    const bool fixedOn = _fixedResolution.getValueAsInt(kCMTimeZero) != 0;
    const bool widthOff = _fixedWidth.testFlag(kFlagFixedSizeOff);
    const bool heightOff = _fixedHeight.testFlag(kFlagFixedSizeOff);
    // Keeps the off flags of width and height in step with the fixed resolution switch. If the
    // switch is on and either flag is set, both are cleared; if it is off and neither is set, both
    // are set.
    if ((widthOff || heightOff) && fixedOn) {
        _fixedWidth.resetFlag(kFlagFixedSizeOff, saveState);
        _fixedHeight.resetFlag(kFlagFixedSizeOff, saveState);
        changed = true;
    } else if (!widthOff && !heightOff && !fixedOn) {
        _fixedWidth.setFlag(kFlagFixedSizeOff);
        _fixedHeight.setFlag(kFlagFixedSizeOff);
        changed = true;
    }

    showByMode(&_isFlattened, type == kDimension3D, saveState);
    showByMode(&_isLayerOrder, type == kDimension3D, saveState);
    showByMode(elementChannel(*this, kDropShadowID), flat, saveState);

    QVChannelBase* transform = &getTransformFolder();
    QVChannelBase* castsReflection = elementChannel(*this, kCastsReflectionID);
    QVChannelBase* lighting = elementChannel(*this, kLightingID);
    QVChannelBase* shadows = elementChannel(*this, kElementShadowsID);
    if (type == kDimension360) {
        for (QVChannelBase* channel : {transform, castsReflection, lighting, shadows})
            showByMode(channel, false, saveState);
    } else {
        showByMode(transform, true, saveState);
        showByMode(castsReflection, true, saveState);
        // Lighting and shadows stay hidden in the whole tree below a 2D root group, whatever the
        // type of the nested group.
        if (root2D) {
            showByMode(lighting, false, saveState);
            showByMode(shadows, false, saveState);
        } else {
            showByMode(lighting, true, saveState);
            // A group with a parent shows its shadows folder when flattened, which includes any 2D
            // group. A group without one must also be 3D.
            const bool showShadows = getParent() ? flat : (type == kDimension3D && flat);
            showByMode(shadows, showShadows, saveState);
        }
    }

    showByMode(&_fixedResolution, type == kDimension2D, saveState);
    showByMode(&_fixedWidth, type == kDimension2D, saveState);
    showByMode(&_fixedHeight, type == kDimension2D, false);

    // The camera and mask checks can disable things in the group, so they are run only after a
    // real change.
    if (changed) {
        checkCameras();
        // An unflattened 3D group takes no shape masks.
        if (!flat)
            checkMasks();
    }

    // Members follow the group's mode too: a layer's Reflection folder is
    // there only inside a 3D group, whichever came first.
    for (QVSceneNode* child : _descendants)
        if (auto* element = dynamic_cast<QVElement*>(child))
            changed = element->updateHiddenChannels(saveState) || changed;
    return changed;
}

// --- Precomposition ------------------------------------------------------------------------------

bool QVGroup::forcedPrecompose(const CMTime& time, const QVChannelBase* excluded)
{
    if (groupHasEnabledMasks(*this))
        return true;
    if (doEffectsForcePrecomp(time))
        return true;
    if (checkForForcedPrecompose(*getRootChannel(), excluded))
        return true;
    QVChannelBase* reflection = elementChannel(*this, kReflectionID);
    if (reflection && reflection->isEnabled(false, true) && isFlattened())
        return true;
    return lightingForcesPrecomp() || shadowForcesPrecomp();
}

bool QVGroup::isForcedPrecompose(const CMTime& time, bool ignoreBlendMode)
{
    // Passing the blend mode channel as the excluded one asks whether anything else forces
    // precomposition.
    return forcedPrecompose(time, ignoreBlendMode ? elementChannel(*this, kBlendModeID) : nullptr);
}

bool QVGroup::calcIsForcedPrecompose(const CMTime& time, bool ignoreBlendMode)
{
    return isForcedPrecompose(time, ignoreBlendMode);
}

int QVGroup::getBlendMode(const CMTime& time)
{
    if (readsAsNormalBlend(this))
        return kKWBlendModeNormal;
    const QVChannel* blend = blendModeChannel(*this);
    const int m = blend ? blend->getValueAsInt(time) : kPassThroughBlendMode;
    // A pass-through group that is forced to precompose reports 0, the same value
    // changeBlendModeToNormal() stores. isPrecomposed() and hasBlendMode() build on this, so they
    // cover forced precomposition too.
    if (m == kPassThroughBlendMode && forcedPrecompose(time, nullptr))
        return 0;
    return m;
}

bool QVGroup::hasBlendMode(const CMTime& time) { return getBlendMode(time) != kPassThroughBlendMode; }

bool QVGroup::isPrecomposed(const CMTime& time) { return getBlendMode(time) != kPassThroughBlendMode; }

void QVGroup::changeBlendModeToNormal()
{
    // Tests the effective mode, not the stored one: a pass-through group already forced to
    // precompose reads as 0 here and keeps its stored value.
    if (getBlendMode(kCMTimeZero) == kPassThroughBlendMode)
        if (QVChannel* blend = blendModeChannel(*this))
            blend->setValue(kCMTimeZero, 0, false);
}

bool QVGroup::lightingForcesPrecomp()
{
    // Outside light matters only if it may reach the group, the group partitions its world, and
    // such a light exists. Without partitioning, the members are lit as part of the surrounding
    // world.
    if (!isValidToLightOutside() || !partitionsWorld() || !hasExternalLight())
        return false;
    const QVViewerState* viewer = currentViewerState(*this);
    if (!viewer)
        return false;
    // Lit at the scene time as the viewer shows it: the group's own lighting
    // switch, and its owners' where it follows them.
    QVRenderParams params;
    // getScene() needs no check of its own, since a viewer state was found through it.
    params.setTime(getScene()->getCurrentTime());
    params.setShowLighting(viewer->getShowLighting());
    return isLit(params);
}

bool QVGroup::shadowForcesPrecomp()
{
    if (!isValidToLightOutside() || !partitionsWorld() || !hasExternalShadow())
        return false;
    const QVViewerState* viewer = currentViewerState(*this);
    if (!viewer || !viewer->getShowShadows())
        return false;
    auto* shadows = dynamic_cast<QVChannelFolder*>(elementChannel(*this, kElementShadowsID));
    if (!shadows)
        return false;
    const CMTime now = getScene()->getCurrentTime();
    // One value that is not near zero at the current scene time is enough to force precomposition.
    for (std::uint32_t id : {2u, 1u, 3u})
        if (const auto* channel = dynamic_cast<const QVChannel*>(shadows->getChildWithID(id)))
            if (!nearZero(channel->getValueAsDouble(now)))
                return true;
    return false;
}

// --- Lights and cameras ----------------------------------------------------------------------------

bool QVGroup::containsLights(const QVGroup* excluded, bool shadowLightsOnly) const
{
    QVScene* scene = getScene();
    const CMTime now = scene ? scene->getCurrentTime() : kCMTimeZero;
    // The group's own lights are tried before any nested group is searched.
    for (QVSceneNode* child : _descendants) {
        auto* light = dynamic_cast<QVLight*>(child);
        if (!light || !light->isActiveAtTime(now, true, true, true))
            continue;
        if (!shadowLightsOnly || light->getShadowFolder().hasShadows(kCMTimeZero))
            return true;
    }
    for (QVSceneNode* child : _descendants) {
        auto* group = dynamic_cast<const QVGroup*>(child);
        // Nested groups that partition their world are skipped, because their lights do not shine
        // out of them. "excluded" keeps a search that came up from a nested group from going back
        // into it.
        if (group && group != excluded && !group->partitionsWorld() && group->containsLights(excluded, shadowLightsOnly))
            return true;
    }
    return false;
}

bool QVGroup::containsActiveLights(const QVGroup* excluded) const { return containsLights(excluded, false); }

bool QVGroup::containsActiveShadowLights(const QVGroup* excluded) const { return containsLights(excluded, true); }

namespace {

// Climbs from the group through its owners, looking at each level for lights outside the branch it
// came from. If no owner partitions the world, the scene is asked last, with the topmost group as
// the one to exclude.
bool externalLights(const QVGroup& group, bool shadows)
{
    const QVSceneNode* node = &group;
    while (auto* owner = dynamic_cast<const QVGroup*>(node->getParent())) {
        const auto* asking = dynamic_cast<const QVGroup*>(node);
        if (shadows ? owner->containsActiveShadowLights(asking) : owner->containsActiveLights(asking))
            return true;
        // Tested after the owner's lights, not before: lights inside a partitioning owner still
        // reach this group, but those further out do not.
        if (owner->partitionsWorld())
            return false;
        node = owner;
    }
    QVScene* scene = node->getScene();
    if (!scene)
        return false;
    const auto* asking = dynamic_cast<const QVGroup*>(node);
    return shadows ? scene->containsActiveShadowLights(asking) : scene->containsActiveLights(asking);
}

} // namespace

bool QVGroup::hasExternalLight() const { return externalLights(*this, false); }

bool QVGroup::hasExternalShadow() const { return externalLights(*this, true); }

// With an owner group, this group's own type does not matter; the owners must be 3D up to the
// first one that partitions the world, or up to the root. An unflattened 3D owner inside a 2D
// group gives false, but if that 3D owner is flattened the walk ends there with true.
bool QVGroup::isValidToLightOutside()
{
    if (const QVGroup* parent = ownerGroup(*this)) {
        if (parent->getDimensionType() != kDimension3D)
            return false;
        for (const QVGroup* g = parent;;) {
            if (g->partitionsWorld())
                return true;
            const QVGroup* up = ownerGroup(*g);
            if (!up)
                return true;
            if (up->getDimensionType() != kDimension3D)
                return false;
            g = up;
        }
    }
    return getDimensionType() == kDimension3D;
}

bool QVGroup::isValidLightClipPlane() { return isValidToLightOutside() && isFlattened(); }

// The same walk as isValidToLightOutside(), but starting at the group itself. A flattened 3D group
// therefore answers true at once, whatever it is nested in.
bool QVGroup::isValidToLightInside() const
{
    if (getDimensionType() != kDimension3D)
        return false;
    for (const QVGroup* g = this;;) {
        if (g->partitionsWorld())
            return true;
        const QVGroup* up = ownerGroup(*g);
        if (!up)
            return true;
        if (up->getDimensionType() != kDimension3D)
            return false;
        g = up;
    }
}

bool QVGroup::mayHoldLights() const { return isValidToLightInside(); }

// Disables the enabled lights in a group that may not hold any, and answers whether one was
// disabled. Nothing is touched while the scene is loading.
bool QVGroup::checkLights()
{
    QVScene* scene = getScene();
    if (!scene || scene->isLoading() || mayHoldLights())
        return false;
    bool disabled = false;
    for (QVSceneNode* child : _descendants)
        if (auto* light = dynamic_cast<QVLight*>(child); light && light->isEnabled(false, false)) {
            light->disable(false);
            disabled = true;
        }
    // Each nested group applies its own test, so a flattened 3D group inside a 2D one keeps its
    // lights. The recursive call comes before || so that no group is skipped.
    for (QVSceneNode* child : _descendants)
        if (auto* group = dynamic_cast<QVGroup*>(child))
            disabled = group->checkLights() || disabled;
    return disabled;
}

namespace {

// Goes through members and masks at every depth. "found" is shared by the whole recursion, so the
// alert appears once however many cameras are disabled.
void disableCameras(QVGroup& group, QVSceneNodeList& list, bool& found)
{
    for (QVSceneNode* node : list) {
        if (!node)
            continue;
        if (auto* camera = dynamic_cast<QVCamera*>(node); camera && camera->isEnabled(false, false)) {
            camera->disable(false);
            if (!found)
                group.displayCameraAlert();
            found = true;
        }
        disableCameras(group, node->maskList(), found);
        disableCameras(group, node->descendantList(), found);
    }
}

} // namespace

void QVGroup::displayLightAlert()
{
    displayDocumentAlert("Disabled lights title", "Disabled lights OK",
                         QVLocalizedString("Disabled lights information"));
}

void QVGroup::displayCameraAlert()
{
    displayDocumentAlert("Disabled cameras title", "Disabled cameras OK",
                         QVLocalizedString("Disabled cameras information"));
}

void QVGroup::checkCameras()
{
    QVScene* scene = getScene();
    if (scene && scene->isLoading())
        return;
    // Cameras may stay enabled only in a group that belongs to the root world and does not
    // partition it.
    if (isInRootWorld() && !partitionsWorld())
        return;
    bool found = false;
    disableCameras(*this, _descendants, found);
}

void QVGroup::sceneDidChange() { checkCameras(); }

// Hides or shows the lighting and shadows folders and, when something changed or lights were
// disabled, passes the update on to the members. Returning false means the members were not
// visited.
bool QVGroup::setLightChannels()
{
    bool changed = false;
    const bool valid = isValidToLightOutside();
    changed = setHidden(elementChannel(*this, kLightingID), !valid) || changed;
    QVChannelBase* shadows = elementChannel(*this, kElementShadowsID);
    changed = setHidden(shadows, !valid) || changed;
    // Shininess and specularity live in the lighting folder; their IDs are
    // reused elsewhere below the properties folder (the timing folder is 233).
    QVChannelFolder& lightingFolder = getLightingFolder();
    QVChannelBase* shininess = lightingFolder.getChildWithID(QVLightingFolder::kShininessID);
    QVChannelBase* specularity = lightingFolder.getChildWithID(QVLightingFolder::kSpecularityID);
    if (valid) {
        // Even where outside light is allowed, shininess, specularity and shadows are shown only
        // if the group partitions its world.
        const bool hide = !partitionsWorld();
        for (QVChannelBase* channel : {shininess, specularity, shadows})
            changed = setHidden(channel, hide) || changed;
    } else {
        // The lighting folder is hidden as a whole in this case, so the flags of these two are
        // cleared and do not count as a change.
        setHidden(shininess, false);
        setHidden(specularity, false);
    }
    // checkLights() has to run before the early return: disabling lights alerts the user and
    // updates the members even if no flag here changed.
    if (!mayHoldLights() && checkLights()) {
        displayLightAlert();
    } else if (!changed) {
        return false;
    }
    for (QVSceneNode* child : _descendants)
        if (auto* element = dynamic_cast<QVElement*>(child))
            element->setLightChannels();
    return true;
}

// --- Size and aperture -------------------------------------------------------------------------------

bool QVGroup::isFixedSize2D() const
{
    return _fixedResolution.getValueAsInt(kCMTimeZero) != 0 && getDimensionType() == kDimension2D;
}

void QVGroup::fixedSize(std::uint32_t* width, std::uint32_t* height) const
{
    *width = _fixedWidth.getValueAsUint(kCMTimeZero);
    *height = _fixedHeight.getValueAsUint(kCMTimeZero);
}

void QVGroup::didAddToScene(QVScene* scene)
{
    QVElement::didAddToScene(scene);
    if (!scene)
        return;
    // Two nonzero defaults mean the size has been set before, so adding the group to a scene again
    // does not overwrite it. If either is zero, all four size and aperture channels take the
    // scene's size.
    if (_fixedWidth.getDefaultValue() != 0 && _fixedHeight.getDefaultValue() != 0)
        return;
    const QVSceneSettings& settings = scene->getSettings();
    const double width = settings.width;
    const double height = settings.height;
    _fixedWidth.setDefaultValue(width);
    _fixedHeight.setDefaultValue(height);
    _apertureWidth.setDefaultValue(width);
    _apertureHeight.setDefaultValue(height);
    for (QVChannel* channel : {static_cast<QVChannel*>(&_fixedWidth), static_cast<QVChannel*>(&_fixedHeight),
                               static_cast<QVChannel*>(&_apertureWidth), static_cast<QVChannel*>(&_apertureHeight)})
        channel->reset();
}

void QVGroup::setFixedSizeDefaults(std::uint32_t width, std::uint32_t height)
{
    // The defaults are set before reset(), so that the current values take the new size as well.
    _fixedWidth.setDefaultValue(width);
    _fixedHeight.setDefaultValue(height);
    _fixedWidth.reset();
    _fixedHeight.reset();
}

void QVGroup::setAperture(int width, int height)
{
    _apertureWidth.setDefaultValue(width);
    _apertureHeight.setDefaultValue(height);
    _apertureWidth.reset();
    _apertureHeight.reset();
}

// --- Media scheduling tokens -----------------------------------------------------------------------

namespace {

template <class Ask>
std::int64_t askMembers(QVGroup& group, const QVRenderParams& params, const QVTokenRequestList& requests, Ask ask)
{
    // A group without effects answers 0 here and does not ask its members.
    if (group.getEffects().empty())
        return 0;
    // Tokens are remapped in a copy, so the caller's list stays as it was and the members see
    // times as the group maps them.
    QVTokenRequestList remapped = requests;
    for (QVTokenRequest& request : remapped)
        group.remapTokens(request.second);
    for (QVSceneNode* child : group.descendantList()) {
        if (!child || !child->isActiveAtTime(params.getTime(), true, true, true))
            continue;
        // The first nonzero answer ends the search, and later members are not asked.
        if (const std::int64_t answer = ask(*child, remapped))
            return answer;
    }
    return 0;
}

} // namespace

std::int64_t QVGroup::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    // The node's own answer comes first; the members are asked only if it is 0.
    if (const std::int64_t answer = QVSceneNode::scheduleTokens(params, requests, request, tokens))
        return answer;
    return askMembers(*this, params, requests, [&](QVSceneNode& child, const QVTokenRequestList& remapped) {
        return child.scheduleTokens(params, remapped, request, tokens);
    });
}

std::int64_t QVGroup::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                          FLFrameRequest& request)
{
    if (const std::int64_t answer = QVSceneNode::hintTokensWillImage(params, requests, request))
        return answer;
    return askMembers(*this, params, requests, [&](QVSceneNode& child, const QVTokenRequestList& remapped) {
        return child.hintTokensWillImage(params, remapped, request);
    });
}

std::int64_t QVGroup::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request)
{
    if (QVSceneNode::getTokensImage(params, requests, request) != 0)
        return 0;
    askMembers(*this, params, requests, [&](QVSceneNode& child, const QVTokenRequestList& remapped) {
        return child.getTokensImage(params, remapped, request);
    });
    return 0;
}
