/*
 * Gives a scene node that shows an image its common properties: blending, light wrap, reflection,
 * drop shadow, four-corner pin, crop, masks and a render cache. Most channels are members, linked
 * into the properties folder at construction or, in a copy, by adoptOwnChannels, which swaps them
 * in for the clones the base class made. Assignment copies channels with their whole state, while
 * copyAtTime takes their values at one moment. The last part holds plain answers to render and
 * media questions, which a subclass can replace. The cached texture is guarded by a spin lock, and
 * the two cache flags are atomic.
 */
#include <Talvex/CompositorObject/QVElement.h>

#include <kernwell/KWURL.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveAngle.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVCurvePercent.h>

#include <iterator>
#include <limits>
#include <mutex>
#include <typeinfo>

namespace {

// The largest finite double, used where a descriptor should set no practical limit.
constexpr double kElMax = std::numeric_limits<double>::max();
// Fold flags of option folders with an on/off switch.
constexpr std::uint32_t kElDisplayFoldFlags = 0xF;
// Set only on the five folders in the constructor's last loop; the lighting and element-shadow
// folders get the display flags without it.
constexpr std::uint32_t kElSwitchFoldFlag = 0x20000;
constexpr std::uint64_t kElAnimatableFlag = 0x10;
// One constant serves the curve, the descriptor and the constructor's starting value, so the three
// cannot drift apart.
constexpr double kElDefaultDropShadowAngle = 5.497787143782138;

} // namespace

// --- Shared descriptors ------------------------------------------------------------------------------

const KWUUID QVElement::kShapeFactoryID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u};

// These descriptors are built once, at static initialization, and shared by all elements. Each
// starting value is written in the curve, in the descriptor and again in the constructor's
// initializer list (10 for _lrAmount, 0.8 for _reflectivity, 500 for _reflectionEndFalloff), so a
// new value has to go into all three.
const QVChannelImpl* QVElement::_QVElement_lrSize = new QVChannelImpl(new QVCurveDouble(10), 10, 1, true, 0, 200);
const QVChannelInfo* QVElement::_QVElement_lrSizeInfo = new QVChannelInfo(0, 50, 1, 0.01, 1, "");
const QVChannelImpl* QVElement::_QVElement_lrIntensity =
    new QVChannelImpl(new QVCurvePercent(1.0), 1.0, 1, true, 0.001, 1);
const QVChannelImpl* QVElement::_QVElement_lrOpacity = new QVChannelImpl(new QVCurvePercent(1.0), 1.0, 1, true, 0, 1);
const QVChannelImpl* QVElement::_QVElement_reflectivity =
    new QVChannelImpl(new QVCurvePercent(0.8), 0.8, 1, true, 0, 1);
const QVChannelImpl* QVElement::_QVElement_reflectionBlur =
    new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0, kElMax);
const QVChannelImpl* QVElement::_QVElement_reflectionBeginFalloff =
    new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0, kElMax);
const QVChannelInfo* QVElement::_QVElement_reflectionBeginFalloffInfo = new QVChannelInfo(0, 1000, 1, 0.01, 1, "");
const QVChannelImpl* QVElement::_QVElement_reflectionEndFalloff =
    new QVChannelImpl(new QVCurveDouble(500), 500, 1, true, 0, kElMax);
const QVChannelInfo* QVElement::_QVElement_reflectionEndFalloffInfo = new QVChannelInfo(0, 1000, 1, 0.01, 1, "");
const QVChannelImpl* QVElement::_QVElement_reflectionFalloffExponent =
    new QVChannelImpl(new QVCurveDouble(1.8), 1.8, 1, true, 0, kElMax);
const QVChannelInfo* QVElement::_QVElement_reflectionFalloffExponentInfo = new QVChannelInfo(0, 8, 0.1, 0.01, 1, "");
// The upper number, 4294967295, is the largest 32-bit unsigned value, so it puts no real limit on
// the enum.
const QVChannelImpl* QVElement::_QVElement_castsReflection =
    new QVChannelImpl(new QVCurveEnum(0), 0, 0, true, 0, 4294967295.0);
const QVChannelImpl* QVElement::_QVElement_dropShadowOpacity =
    new QVChannelImpl(new QVCurvePercent(0.75), 0.75, 1, true, 0, 1);
const QVChannelImpl* QVElement::_QVElement_dropShadowBlur = new QVChannelImpl(new QVCurveDouble(5), 5, 1, true, 0, kElMax);
const QVChannelInfo* QVElement::_QVElement_dropShadowBlurInfo = new QVChannelInfo(0, 100, 1, 0.01, 1, "");
const QVChannelImpl* QVElement::_QVElement_dropShadowDistance =
    new QVChannelImpl(new QVCurveDouble(5), 5, 1, true, -kElMax, kElMax);
const QVChannelImpl* QVElement::_QVElement_dropShadowAngle =
    new QVChannelImpl(new QVCurveAngle(kElDefaultDropShadowAngle), kElDefaultDropShadowAngle, 1, true, -kElMax, kElMax);
// The crop has only this info object: its constructor gets a null descriptor, which is why _crop
// is not among the channels passed to elApplyHardRange.
const QVChannelInfo* QVElement::_QVElement_cropInfo = new QVChannelInfo(0, 200, 1, 0.01, 1, "");

namespace {

// A channel's value range is its descriptor's hard range.
void elApplyHardRange(QVChannel& channel)
{
    // A channel without a descriptor keeps the range it has.
    if (const QVChannelImpl* impl = channel.getImpl()) {
        channel.setMin(impl->getHardMin());
        channel.setMax(impl->getHardMax());
    }
}

// Finds the `occurrence`-th child of `folder` with the ID (not `own`) and
// puts `own` in its place, deleting it; appends `own` when there is none.
void elReplaceClone(QVChannelFolder& folder, QVChannelBase& own, std::uint32_t id)
{
    // Skips `own`, which may already sit in the folder, and stops at the first other child with
    // the ID; further children with the same ID stay where they are.
    QVChannelBase* clone = nullptr;
    for (QVChannelBase* child : folder.getChildren())
        if (child != &own && child->getID() == id) {
            clone = child;
            break;
        }
    if (clone) {
        // The clone marks the position, so `own` has to go in before the clone is deleted. The
        // other way round the channel would lose its place among its siblings.
        folder.insertDescendantBefore(&own, clone);
        folder.deleteDescendant(clone);
    } else if (own.getParent() != &folder) {
        // There is nothing to replace, so the channel goes to the end, unless it already hangs in
        // this folder and would be listed twice.
        folder.push_back(&own);
    }
}

// The property channels an element holds as members (adoptOwnChannels puts
// them in place); the lighting and element-shadow folders are not: their
// copies are kept.
constexpr std::uint32_t kElOwnPropertyIDs[] = {
    QVElement::kBlendingFolderID, QVElement::kReflectionFolderID, QVElement::kDropShadowFolderID,
    QVElement::kFourCornerID,     QVElement::kCropID,             QVElement::kTimingFolderID,
    QVElement::kFreezeMediaID};

} // namespace

// --- Construction ----------------------------------------------------------------------------------

QVElement::QVElement(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformNode(factory, name, objectID),
      _blendingFolder(nullptr, QVLocalizedString("Channel Blending"), &getPropertiesFolder(), kBlendingFolderID, 0),
      _opacity(1.0, QVLocalizedString("Channel Opacity"), &_blendingFolder, kOpacityID, 0),
      _blendMode(0, KWBlend::modeMenuString(false), QVLocalizedString("Channel Blend Mode"), &_blendingFolder,
                 kBlendModeID, 0),
      _lightWrapFolder(nullptr, QVLocalizedString("Channel Light Wrap"), &_blendingFolder, kLightWrapFolderID,
                       kQVChannelFlagHidden),
      _lrAmount(10.0, QVLocalizedString("Channel LR Amount"), &_lightWrapFolder, kLightWrapAmountID,
                kQVChannelFlagHidden, _QVElement_lrSize, _QVElement_lrSizeInfo),
      _lrIntensity(1.0, QVLocalizedString("Channel LR Intensity"), &_lightWrapFolder, kLightWrapIntensityID,
                   kQVChannelFlagHidden, _QVElement_lrIntensity),
      _lrOpacity(1.0, QVLocalizedString("Channel LR Opacity"), &_lightWrapFolder, kLightWrapOpacityID,
                 kQVChannelFlagHidden, _QVElement_lrOpacity),
      _lrBlendMode(0, KWBlend::lightWrapModeMenuString(), QVLocalizedString("Channel LR Blend Mode"),
                   &_lightWrapFolder, kLightWrapBlendModeID, kQVChannelFlagHidden),
      _hiddenReflectivity(0.0, QVLocalizedString("Channel Reflectivity"), &_blendingFolder, kHiddenReflectivityID,
                          kQVChannelFlagHidden | kQVChannelFlagNotSaved),
      _preserveTransparency(false, QVLocalizedString("Channel Preserve Transparency"), &_blendingFolder,
                            kPreserveTransparencyID, 0),
      _reflectionFolder(nullptr, QVLocalizedString("Channel Reflection"), &getPropertiesFolder(), kReflectionFolderID,
                        0),
      _reflectivity(0.8, QVLocalizedString("Channel Reflectivity"), &_reflectionFolder, kReflectivityID, 0,
                    _QVElement_reflectivity),
      _reflectionBlur(0.0, QVLocalizedString("Channel Reflection Blur"), &_reflectionFolder, kReflectionBlurID, 0,
                      _QVElement_reflectionBlur),
      _reflectionFalloffFolder(nullptr, QVLocalizedString("Channel Reflection Falloff"), &_reflectionFolder,
                               kReflectionFalloffFolderID, 0),
      _reflectionBeginFalloff(0.0, QVLocalizedString("Channel Reflection Begin Falloff"), &_reflectionFalloffFolder,
                              kReflectionBeginFalloffID, 0, _QVElement_reflectionBeginFalloff,
                              _QVElement_reflectionBeginFalloffInfo),
      _reflectionEndFalloff(500.0, QVLocalizedString("Channel Reflection End Falloff"), &_reflectionFalloffFolder,
                            kReflectionEndFalloffID, 0, _QVElement_reflectionEndFalloff,
                            _QVElement_reflectionEndFalloffInfo),
      _reflectionFalloffExponent(1.8, QVLocalizedString("Channel Reflection Falloff Exponent"),
                                 &_reflectionFalloffFolder, kReflectionFalloffExponentID, 0,
                                 _QVElement_reflectionFalloffExponent, _QVElement_reflectionFalloffExponentInfo),
      _reflectionBlendMode(KWBlend::reflectionModeMenuString(), QVLocalizedString("Channel Reflection Blend Mode"),
                           &_reflectionFolder, kReflectionBlendModeID, 0),
      _castsReflection(0, QVLocalizedString("Channel Casts Reflection Enum"),
                       QVLocalizedString("Channel Casts Reflection"), &_blendingFolder, kCastsReflectionID, 0,
                       _QVElement_castsReflection),
      _dropShadowFolder(nullptr, QVLocalizedString("Channel Drop Shadow"), &getPropertiesFolder(),
                        kDropShadowFolderID, 0),
      _dropShadowColor(QVLocalizedString("Channel Drop Shadow Color"), &_dropShadowFolder, kDropShadowColorID, 0, 5),
      _dropShadowOpacity(0.75, QVLocalizedString("Channel Drop Shadow Opacity"), &_dropShadowFolder,
                         kDropShadowOpacityID, 0, _QVElement_dropShadowOpacity),
      _dropShadowBlur(5.0, QVLocalizedString("Channel Drop Shadow Blur"), &_dropShadowFolder, kDropShadowBlurID, 0,
                      _QVElement_dropShadowBlur, _QVElement_dropShadowBlurInfo),
      _dropShadowDistance(5.0, QVLocalizedString("Channel Drop Shadow Distance"), &_dropShadowFolder,
                          kDropShadowDistanceID, 0, _QVElement_dropShadowDistance),
      _dropShadowAngle(kElDefaultDropShadowAngle, QVLocalizedString("Channel Drop Shadow Angle"), &_dropShadowFolder,
                       kDropShadowAngleID, 0, _QVElement_dropShadowAngle),
      _dropShadowFixedSource(QVLocalizedString("Channel Drop Shadow Fixed Source"), &_dropShadowFolder,
                             kDropShadowFixedSourceID, 0),
      _fourCorner(QVLocalizedString("Channel Four Corner"), &getPropertiesFolder(), kFourCornerID, 0, 4),
      _crop(QVLocalizedString("Channel Crop"), &getPropertiesFolder(), kCropID, 0, 4, nullptr, _QVElement_cropInfo),
      _timingFolder(nullptr, QVLocalizedString("Channel Timing Group"), &getPropertiesFolder(), kTimingFolderID,
                    kQVChannelFlagHidden),
      _override(0),
      _masksFolder(nullptr, QVLocalizedString("Channel Masks"), getRootChannel(), kMasksFolderID, 0),
      _freezeMedia(KWString("Channel Freeze Media"), &getPropertiesFolder(), kFreezeMediaID,
                   kQVChannelFlagHidden | kQVChannelFlagNotSaved)
{
    // These are the channels built with one of the descriptors above. A new channel with its own
    // descriptor has to be added here too, or its range is not taken from that descriptor.
    // Channels without one, such as _opacity, are left out on purpose.
    for (QVChannel* channel : {static_cast<QVChannel*>(&_lrAmount), static_cast<QVChannel*>(&_lrIntensity),
                               static_cast<QVChannel*>(&_lrOpacity), static_cast<QVChannel*>(&_reflectivity),
                               static_cast<QVChannel*>(&_reflectionBlur),
                               static_cast<QVChannel*>(&_reflectionBeginFalloff),
                               static_cast<QVChannel*>(&_reflectionEndFalloff),
                               static_cast<QVChannel*>(&_reflectionFalloffExponent),
                               static_cast<QVChannel*>(&_castsReflection),
                               static_cast<QVChannel*>(&_dropShadowOpacity), static_cast<QVChannel*>(&_dropShadowBlur),
                               static_cast<QVChannel*>(&_dropShadowDistance),
                               static_cast<QVChannel*>(&_dropShadowAngle)})
        elApplyHardRange(*channel);

    // The lighting and element-shadow folders sit right after the blending
    // folder.
    _lightingFolder = new QVLightingFolder(QVLocalizedString("Channel Lighting"), nullptr, kLightingFolderID, 0);
    // The folder is made without a parent and then inserted by position: the member folders joined
    // the properties folder while the initializer list ran, so the reflection and drop-shadow
    // folders already follow the blending folder.
    getPropertiesFolder().insertDescendantAfter(_lightingFolder, &_blendingFolder);
    _elementShadowsFolder =
        new QVFolderElementShadows(QVLocalizedString("Folder Element Shadows"), nullptr, kElementShadowsFolderID, 0);
    // Relies on the lighting folder being in place already, which gives the order blending,
    // lighting, element shadows.
    getPropertiesFolder().insertDescendantAfter(_elementShadowsFolder, _lightingFolder);

    // Both blend menus exist by now; without the tags their entries would not be tied to the
    // KWBlendMode values.
    setBlendModeTags();

    // The optional looks start switched off, so a new element shows its plain image until a folder
    // is enabled.
    _reflectionFolder.enable(false, false);
    _reflectionFolder.setFoldFlag(kElDisplayFoldFlags);
    _reflectionFolder.saveStateAsDefault();
    _reflectionFalloffFolder.enable(false, false);
    _reflectionFalloffFolder.setFoldFlag(kElDisplayFoldFlags);
    _reflectionFalloffFolder.saveStateAsDefault();

    _dropShadowFolder.setFoldFlag(kElDisplayFoldFlags);
    _dropShadowFolder.saveStateAsDefault();
    _dropShadowFolder.enable(false, false);

    // The flag is cleared before the state is saved, so that the saved default already holds the
    // change.
    _fourCorner.resetFlag(kElAnimatableFlag);
    _fourCorner.saveStateAsDefault();
    _fourCorner.enable(false, false);

    _crop.enable(false, false);

    // Freeze footage is managed by the element itself: the channel is hidden, is not written to
    // files and may not be deleted.
    _freezeMedia.setAllowsDelete(false);
    _freezeMedia.setRequiresImageLayers(true);

    _lightingFolder->setFoldFlag(kElDisplayFoldFlags);
    _lightingFolder->saveStateAsDefault();
    _elementShadowsFolder->setFoldFlag(kElDisplayFoldFlags);
    _elementShadowsFolder->saveStateAsDefault();

    // Each of these five folders has been disabled above. Saving once more after the switch flag
    // is set replaces the defaults saved earlier, which for the drop shadow and the four corners
    // were taken while the folder was still enabled.
    for (QVChannelFolder* folder : {&_reflectionFolder, &_reflectionFalloffFolder, &_dropShadowFolder,
                                    static_cast<QVChannelFolder*>(&_fourCorner),
                                    static_cast<QVChannelFolder*>(&_crop)}) {
        folder->setFoldFlag(kElSwitchFoldFlag);
        folder->saveStateAsDefault();
    }
}

// The base class copies the properties folder and is told the IDs this class holds as members.
// Top-level members are copied with a null parent and stay loose until adoptOwnChannels links
// them, while nested channels get their own folder as parent at once. The masks folder and the
// freeze channel are made anew, not copied, and the cached texture is not taken along.
QVElement::QVElement(const QVElement& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags, kElOwnPropertyIDs, std::size(kElOwnPropertyIDs)),
      QVImageNode(source),
      _blendingFolder(source._blendingFolder, nullptr, false),
      _opacity(source._opacity, &_blendingFolder),
      _blendMode(source._blendMode, &_blendingFolder),
      _lightWrapFolder(source._lightWrapFolder, &_blendingFolder, false),
      _lrAmount(source._lrAmount, &_lightWrapFolder),
      _lrIntensity(source._lrIntensity, &_lightWrapFolder),
      _lrOpacity(source._lrOpacity, &_lightWrapFolder),
      _lrBlendMode(source._lrBlendMode, &_lightWrapFolder),
      _hiddenReflectivity(source._hiddenReflectivity, &_blendingFolder),
      _preserveTransparency(source._preserveTransparency, &_blendingFolder),
      _reflectionFolder(source._reflectionFolder, nullptr, false),
      _reflectivity(source._reflectivity, &_reflectionFolder),
      _reflectionBlur(source._reflectionBlur, &_reflectionFolder),
      _reflectionFalloffFolder(source._reflectionFalloffFolder, &_reflectionFolder, false),
      _reflectionBeginFalloff(source._reflectionBeginFalloff, &_reflectionFalloffFolder),
      _reflectionEndFalloff(source._reflectionEndFalloff, &_reflectionFalloffFolder),
      _reflectionFalloffExponent(source._reflectionFalloffExponent, &_reflectionFalloffFolder),
      _reflectionBlendMode(source._reflectionBlendMode, &_reflectionFolder),
      _castsReflection(source._castsReflection, &_blendingFolder),
      _dropShadowFolder(source._dropShadowFolder, nullptr, false),
      _dropShadowColor(source._dropShadowColor, &_dropShadowFolder),
      _dropShadowOpacity(source._dropShadowOpacity, &_dropShadowFolder),
      _dropShadowBlur(source._dropShadowBlur, &_dropShadowFolder),
      _dropShadowDistance(source._dropShadowDistance, &_dropShadowFolder),
      _dropShadowAngle(source._dropShadowAngle, &_dropShadowFolder),
      _dropShadowFixedSource(source._dropShadowFixedSource, &_dropShadowFolder),
      _fourCorner(source._fourCorner, nullptr),
      _crop(source._crop, nullptr),
      _timingFolder(source._timingFolder, nullptr),
      _override(source._override),
      _masksFolder(nullptr, QVLocalizedString("Channel Masks"), getRootChannel(), kMasksFolderID, 0),
      _freezeMedia(KWString("Channel Freeze Media"), nullptr, kFreezeMediaID,
                   kQVChannelFlagHidden | kQVChannelFlagNotSaved),
      _loadedMajorVersion(source._loadedMajorVersion),
      _loadedMinorVersion(source._loadedMinorVersion),
      _cacheRenders(source._cacheRenders.load()),
      _cachedRenderDirty(source._cachedRenderDirty.load())
{
    // Has to come before any use of the lighting and element-shadow pointers, which the
    // initializer list does not set.
    adoptOwnChannels();
    _masksFolder.setFlag(kQVChannelFlagNotSaved);
    setBlendModeTags();

    // Bit 0x1 of the flags asks for a copy without masks. Otherwise masks A, B, C are visited as
    // C, B, A, and each goes to the front, which gives C, then B C, then A B C. A mask that cannot
    // be copied is left out and the others still follow.
    if (!(copyFlags & 0x1)) {
        for (auto it = source._masks.rbegin(); it != source._masks.rend(); ++it) {
            QVSceneNode* original = *it;
            auto* copy = QVFactoryCopyAs<QVSceneNode>(original, copyFlags);
            if (!copy)
                continue;
            // Visited last to first: each copy goes to the front of both the
            // list and the masks folder, so both keep the originals' order.
            placeMask(copy, _masks.begin(), nullptr, true);
        }
    }

    // A mask has no drop shadow. The folder is removed and not deleted, because it is a member of
    // this element and not a heap object.
    if (isMask())
        getPropertiesFolder().removeDescendant(&_dropShadowFolder);

    // True when bit 0x8 is set and bit 0x2 is clear: flags 0x8 and 0x9 both give 8 and keep the
    // freeze footage, while 0xA gives 10 and 0x1 gives 0, and both fall through. In those cases a
    // frozen copy is unfrozen, and one that is not frozen but has a locked root channel is
    // unlocked.
    if ((copyFlags & 0xA) == 8) {
        // The const_cast is needed because getNode is called on the const source; the copy then
        // refers to the same footage node as the original.
        _freezeMedia.setNode(const_cast<QVChanFootageRef&>(source._freezeMedia).getNode());
        _freezeKey = source._freezeKey;
    } else if (isFrozen()) {
        unfreeze();
    } else if (getRootChannel()->testFlag(kQVChannelFlagLocked)) {
        unlock();
    }
}

void QVElement::adoptOwnChannels()
{
    // The scene node's copy cloned the source's properties; the element's
    // member channels take the places of their clones. The lighting and
    // element-shadow folders are the clones themselves (each of its class).
    QVChannelFolder& properties = getPropertiesFolder();
    // The order matters: the blending folder must be in place first, since a new lighting folder
    // is inserted after it, and a new element-shadow folder is in turn inserted after the lighting
    // folder.
    elReplaceClone(properties, _blendingFolder, kBlendingFolderID);
    // Null when the source had no such child or the child is not a folder; then a fresh folder
    // with default values is made. After this function both pointers are set, which the assignment
    // operator relies on.
    _lightingFolder = dynamic_cast<QVChannelFolder*>(properties.getChildWithID(kLightingFolderID));
    if (!_lightingFolder) {
        _lightingFolder = new QVLightingFolder(QVLocalizedString("Channel Lighting"), nullptr, kLightingFolderID, 0);
        properties.insertDescendantAfter(_lightingFolder, &_blendingFolder);
    }
    _elementShadowsFolder = dynamic_cast<QVChannelFolder*>(properties.getChildWithID(kElementShadowsFolderID));
    if (!_elementShadowsFolder) {
        _elementShadowsFolder =
            new QVFolderElementShadows(QVLocalizedString("Folder Element Shadows"), nullptr, kElementShadowsFolderID, 0);
        properties.insertDescendantAfter(_elementShadowsFolder, _lightingFolder);
    }
    // Each of these takes the position of its clone, so the copy lists its properties in the order
    // of the source.
    elReplaceClone(properties, _reflectionFolder, kReflectionFolderID);
    elReplaceClone(properties, _dropShadowFolder, kDropShadowFolderID);
    elReplaceClone(properties, _fourCorner, kFourCornerID);
    elReplaceClone(properties, _crop, kCropID);
    elReplaceClone(properties, _timingFolder, kTimingFolderID);
    elReplaceClone(properties, _freezeMedia, kFreezeMediaID);
}

void QVElement::setBlendModeTags()
{
    // A tag ties a menu entry to a KWBlendMode value, so the mode does not depend on its place in
    // the menu. The count is asked for with the same `false` as the menu string of _blendMode, and
    // the two must stay in step.
    const KWBlendMode* modes = KWBlend::getElementBlendModes();
    const auto count = static_cast<std::size_t>(KWBlend::modeCount(false));
    // The table of modes is handed over as 32-bit integers, which works only while the enum has
    // exactly that size; another underlying type stops the build here.
    static_assert(sizeof(KWBlendMode) == sizeof(std::int32_t));
    _blendMode.setTags(reinterpret_cast<const std::int32_t*>(modes), count);
    _reflectionBlendMode.setTags(reinterpret_cast<const std::int32_t*>(modes), count);
}

QVElement::~QVElement()
{
    // Done first, while the channels that behaviors are attached to still exist.
    detachBehaviorsFromChannels();
    // The element owns its masks and takes them apart one by one. Each leaves the list before
    // anything else happens to it, so the loop ends even when an entry is null, and calls made
    // during the teardown no longer find the mask in the list.
    while (!_masks.empty()) {
        QVSceneNode* mask = _masks.front();
        _masks.pop_front();
        if (!mask)
            continue;
        // Takes the mask's root channel out of the folder without deleting it, as the channel
        // belongs to the mask and goes with it.
        _masksFolder.removeDescendant(mask->getRootChannel());
        // The scene must forget the mask before it is deleted, or it would keep a pointer to a
        // dead node. An element outside a scene has nothing to unregister.
        if (QVScene* scene = getScene()) {
            scene->unregisterNode(mask);
            scene->removeAllDependencies(mask);
        }
        // The mask must not climb back into this element while it dies.
        mask->QVSceneNode::setOwner(nullptr);
        // The stored iterator pointed at the list entry that pop_front removed, so it is cleared
        // before the mask's own destructor runs.
        mask->setListPosition(QVSceneNodeList::iterator{});
        delete mask;
    }
    // The guard is released at the end of the body, before the lock itself is destroyed as a
    // member.
    std::lock_guard<KWSpinLock> hold(_cachedTextureLock);
    _cachedTexture.reset();
}

// --- Assignment and copy at a time ---------------------------------------------------------------

QVSceneNode& QVElement::operator=(const QVSceneNode& other)
{
    // The folders take their children's state too (the scene node's part
    // assigns the properties folder): the casts-reflection channel keeps
    // this element's.
    const std::unique_ptr<QVChannelBase> castsReflection(_castsReflection.clone());
    // Runs before the type of `other` is checked: a node that is not an element makes the
    // reference cast below throw std::bad_cast, with the base part already assigned.
    QVTransformNode::operator=(other);
    const auto& source = dynamic_cast<const QVElement&>(other);
    // Assigning an element to itself stops here, before the channels are assigned to themselves.
    if (&source == this)
        return *this;
    // Each channel is assigned one by one, into this element's own objects, so pointers to its
    // channels stay valid. A new member channel has to be added to this list and also to the copy
    // constructor and copyAtTime.
    for (auto [to, from] : std::initializer_list<std::pair<QVChannelBase*, const QVChannelBase*>>{
             {&_blendingFolder, &source._blendingFolder},
             {&_opacity, &source._opacity},
             {&_blendMode, &source._blendMode},
             {&_lightWrapFolder, &source._lightWrapFolder},
             {&_lrBlendMode, &source._lrBlendMode},
             {&_lrAmount, &source._lrAmount},
             {&_lrIntensity, &source._lrIntensity},
             {&_lrOpacity, &source._lrOpacity},
             {&_hiddenReflectivity, &source._hiddenReflectivity},
             {&_preserveTransparency, &source._preserveTransparency},
             {&_reflectivity, &source._reflectivity},
             {&_reflectionFolder, &source._reflectionFolder},
             {&_reflectionBlur, &source._reflectionBlur},
             {&_reflectionFalloffFolder, &source._reflectionFalloffFolder},
             {&_reflectionBeginFalloff, &source._reflectionBeginFalloff},
             {&_reflectionEndFalloff, &source._reflectionEndFalloff},
             {&_reflectionFalloffExponent, &source._reflectionFalloffExponent},
             {&_reflectionBlendMode, &source._reflectionBlendMode},
             {&_dropShadowFolder, &source._dropShadowFolder},
             {&_dropShadowColor, &source._dropShadowColor},
             {&_dropShadowOpacity, &source._dropShadowOpacity},
             {&_dropShadowBlur, &source._dropShadowBlur},
             {&_dropShadowDistance, &source._dropShadowDistance},
             {&_dropShadowAngle, &source._dropShadowAngle},
             {&_dropShadowFixedSource, &source._dropShadowFixedSource},
             {&_fourCorner, &source._fourCorner},
             {&_crop, &source._crop},
             {&_timingFolder, &source._timingFolder}})
        to->assign(from);
    // Puts back the value cloned at the start, which the folder assignments above may have
    // overwritten.
    _castsReflection.assign(castsReflection.get());
    _override = source._override;
    _freezeMedia.assign(&source._freezeMedia);
    _freezeKey = source._freezeKey;
    // The contents are assigned and not the pointers: each element keeps its own two folders. Both
    // are non-null after either constructor.
    _lightingFolder->assign(source._lightingFolder);
    _elementShadowsFolder->assign(source._elementShadowsFolder);
    // Atomics cannot be assigned from one another, so each flag is loaded and stored. The two are
    // copied separately, not as one snapshot. The cached texture itself stays as it is.
    _cacheRenders.store(source._cacheRenders.load());
    _cachedRenderDirty.store(source._cachedRenderDirty.load());
    return *this;
}

void QVElement::copyAtTime(QVSceneNode* sourceNode, const CMTime& time)
{
    QVTransformNode::copyAtTime(sourceNode, time);
    auto* source = dynamic_cast<QVElement*>(sourceNode);
    if (!source)
        return; // only the transform part can be taken from another kind
    // `time` is a global time, and the two elements may map it to different local times. Values
    // are read from the source at `t` and written to this element at `own`; mixing them up would
    // sample or set the wrong moment.
    const CMTime t = source->globalToLocalTime(time);
    const CMTime own = globalToLocalTime(time);

    _crop.enable(source->isCropped(), false);
    _fourCorner.enable(source->isFourCornerPinned(), false);
    // Takes the global time, unlike the channel writes below, which need the local one.
    setDropShadowEnable(source->isDropShadowEnabled(), time);
    _reflectionFolder.enable(source->_reflectionFolder.isEnabled(false, true), false);

    // The reset comes before any value is taken; afterwards it would wipe what was just written.
    // _castsReflection is neither in this list nor taken below, so this element keeps its own, as
    // it does on assignment.
    QVChannelBase* resets[] = {&_opacity,
                               &_blendMode,
                               &_lrBlendMode,
                               &_lrAmount,
                               &_lrIntensity,
                               &_lrOpacity,
                               &_hiddenReflectivity,
                               &_preserveTransparency,
                               &_reflectivity,
                               &_reflectionBlur,
                               &_reflectionBeginFalloff,
                               &_reflectionEndFalloff,
                               &_reflectionFalloffExponent,
                               &_reflectionBlendMode,
                               &_dropShadowColor,
                               &_dropShadowOpacity,
                               &_dropShadowBlur,
                               &_dropShadowDistance,
                               &_dropShadowAngle,
                               &_dropShadowFixedSource,
                               &_fourCorner,
                               &_crop,
                               _lightingFolder};
    for (QVChannelBase* channel : resets)
        channel->reset();

    // Moves one value, read as a double whatever the channel's type: a blend mode travels as its
    // number and a switch as a number too. The whole curve is not copied, so an opacity animated
    // from 0 to 1 that reads 0.4 at `t` arrives as 0.4.
    auto take = [&](QVChannel& to, const QVChannel& from) { to.setValue(own, from.getValueAsDouble(t), false); };
    take(_opacity, source->_opacity);
    take(_blendMode, source->_blendMode);
    take(_lrBlendMode, source->_lrBlendMode);
    take(_lrAmount, source->_lrAmount);
    take(_lrIntensity, source->_lrIntensity);
    take(_lrOpacity, source->_lrOpacity);
    take(_hiddenReflectivity, source->_hiddenReflectivity);
    take(_preserveTransparency, source->_preserveTransparency);
    take(_reflectivity, source->_reflectivity);
    take(_reflectionBlur, source->_reflectionBlur);
    // The falloff folder has its own switch inside the reflection folder, so it is carried over
    // separately.
    _reflectionFalloffFolder.enable(source->_reflectionFalloffFolder.isEnabled(true, true), false);
    take(_reflectionBeginFalloff, source->_reflectionBeginFalloff);
    take(_reflectionEndFalloff, source->_reflectionEndFalloff);
    take(_reflectionFalloffExponent, source->_reflectionFalloffExponent);
    _reflectionBlendMode.setValue(own, source->_reflectionBlendMode.getValueAsInt(t), false);
    // The colour is taken as a whole and not through `take`, which moves one number.
    _dropShadowColor.setColor(own, source->_dropShadowColor.getColor(t), false);
    take(_dropShadowOpacity, source->_dropShadowOpacity);
    take(_dropShadowBlur, source->_dropShadowBlur);
    take(_dropShadowDistance, source->_dropShadowDistance);
    take(_dropShadowAngle, source->_dropShadowAngle);
    take(_dropShadowFixedSource, source->_dropShadowFixedSource);
    // A corner is a pair of coordinates, so the x and y of each corner are read together at the
    // source's time and set together at this element's.
    for (std::uint32_t corner = 0; corner < QVChannelQuad::kNumberOfCorners; ++corner) {
        double x = 0, y = 0;
        source->_fourCorner.getCorner(corner, t, x, y);
        _fourCorner.setCorner(corner, own, x, y, false);
    }
    double left = 0, right = 0, bottom = 0, top = 0;
    // All four sides are read and written in the same order, left, right, bottom, top; swapping
    // two of them in one call would compile and crop the wrong edge.
    source->_crop.getValue(t, left, right, bottom, top);
    _crop.setValue(own, left, right, bottom, top, false);

    // These have no value at a time, so they are taken over as they stand.
    _override = source->_override;
    _freezeMedia.assign(&source->_freezeMedia);
    _freezeKey = source->_freezeKey;

    // The lighting and element-shadow folders copy themselves from the
    // source's at the time.
    auto* lighting = dynamic_cast<QVLightingFolder*>(_lightingFolder);
    auto* sourceLighting = dynamic_cast<const QVLightingFolder*>(source->_lightingFolder);
    // The members are typed as plain folders, and adoptOwnChannels accepts any folder, so both
    // sides are checked for the concrete class. If either is something else, the lighting keeps
    // the state it got from the reset above.
    if (lighting && sourceLighting)
        lighting->copy(*sourceLighting, t);
    auto* shadows = dynamic_cast<QVFolderElementShadows*>(_elementShadowsFolder);
    auto* sourceShadows = dynamic_cast<const QVFolderElementShadows*>(source->_elementShadowsFolder);
    // The element shadows were not reset above, so they keep their former state when one side is
    // not of the concrete class.
    if (shadows && sourceShadows)
        shadows->copy(*sourceShadows, t);
}

// --- Scene-node operations ---------------------------------------------------------------------------

void QVElement::setOwner(QVSceneNode* owner)
{
    // The base goes first, so that the two updates below run with the new owner in place.
    QVTransformNode::setOwner(owner);
    setLightChannels();
    updateHiddenChannels(false);
}

void QVElement::dirty() { QVSceneNode::dirty(); }

bool QVElement::canIsolateInViewer()
{
    // Isolating makes sense only in a scene with 3D objects. An element outside a scene answers
    // false, and so does a mask.
    QVScene* scene = getScene();
    return scene && scene->has3DObjects(false) && !isMask();
}

bool QVElement::canBeExported() { return true; }
bool QVElement::isFreezable() { return false; }
bool QVElement::hasValidFreezeFootage() { return false; }
void QVElement::reloadResources(RSContext*) {}

QVObjectManipulator* QVElement::getObjectManipulator() { return this; }
QVImageNode* QVElement::getImageNode() { return this; }
// The argument is ignored, because an element is its own image node, as getImageNode above
// answers.
void QVElement::setImageNode(QVImageNode*) {}
KWColorSpaceHandle QVElement::getWorkingColorSpace() const { return QVSceneNode::getWorkingColorSpace(); }
double QVElement::getBlendingGamma() const { return QVSceneNode::getBlendingGamma(); }

// --- Lighting switch --------------------------------------------------------------------------------

bool QVElement::isLit(const QVRenderParams& params) const
{
    // Lighting that is switched off for the render overrides every element's own setting, so it is
    // tested before any channel is read.
    if (!params.getShowLighting())
        return false;
    const auto* folder = dynamic_cast<const QVLightingFolder*>(_lightingFolder);
    // The channel is read at this element's local time. Without a lighting folder the element
    // behaves as if set to follow its parent.
    const int value =
        folder ? folder->lighting().getValueAsInt(globalToLocalTime(params.getTime())) : kLightingAsParent;
    switch (value) {
    case kLightingNotLit: return false;
    case kLightingLit: return true;
    // Climbs until an element has a setting of its own. An element that follows a group that
    // follows an unlit group is itself unlit. The render parameters are passed on with their
    // global time, so each level converts it to its own local time. At the top, or under a parent
    // that is not an element, the answer is lit.
    case kLightingAsParent:
        if (const auto* parent = dynamic_cast<const QVElement*>(getParent()))
            return parent->isLit(params);
        return true;
    // A value outside the three known settings counts as not lit.
    default: return false;
    }
}

void QVElement::setIsLit(const CMTime& time, eLighting lighting)
{
    // `time` is global and converted here, as in isLit. Nothing happens when the folder is not a
    // lighting folder.
    if (auto* folder = dynamic_cast<QVLightingFolder*>(_lightingFolder))
        folder->lighting().setValue(globalToLocalTime(time), static_cast<double>(lighting), false);
}

// --- Switches ---------------------------------------------------------------------------------------------

void QVElement::setCrop(bool on) { _crop.enable(on, false); }
void QVElement::setFourCorner(bool on) { _fourCorner.enable(on, false); }
// These switches only enable or disable the folder; the values inside stay and come back when it
// is switched on again.
void QVElement::setReflectionEnable(bool on) { _reflectionFolder.enable(on, false); }
bool QVElement::isReflectionEnabled() const { return _reflectionFolder.isEnabled(false, true); }

// --- Render cache ------------------------------------------------------------------------------------------

void QVElement::cacheRenders(bool on)
{
    // The exchange sets the flag and fetches the old value in one step, so of two threads
    // switching it on at once only one sees the change. Only the step from off to on marks the
    // cache dirty: off, on, on marks it once, and on, off, on marks it again. Switching off leaves
    // the texture in place.
    const bool was = _cacheRenders.exchange(on, std::memory_order_acq_rel);
    if (on && !was)
        _cachedRenderDirty.store(true, std::memory_order_release);
}

void QVElement::setCachedTexture(const std::shared_ptr<RSTexture>& texture)
{
    // Declared outside the inner block so that it outlives the lock. Dropping the last reference
    // may destroy the texture, and other threads would spin for as long as that takes if it
    // happened under the lock.
    std::shared_ptr<RSTexture> previous;
    {
        std::lock_guard<KWSpinLock> hold(_cachedTextureLock);
        previous = std::exchange(_cachedTexture, texture);
        // Cleared under the same lock that swaps the texture, so no other caller of cachedTexture
        // gets in between the swap and the flag.
        _cachedRenderDirty.store(false, std::memory_order_release);
    }
    // The previous texture is released outside the lock.
}

std::shared_ptr<RSTexture> QVElement::cachedTexture() const
{
    // The pointer is copied under the lock, so the caller holds its own reference and the texture
    // stays alive even if another thread replaces it right afterwards. It may be null.
    std::lock_guard<KWSpinLock> hold(_cachedTextureLock);
    return _cachedTexture;
}

// --- Render interface defaults ----------------------------------------------------------------

void QVElement::getBorderSize(const QVRenderState&, double*, double*) {}
bool QVElement::shouldDoLocalRender() { return false; }
void QVElement::prepareForRender(const QVRenderParams&) {}
double QVElement::getPixelAspectRatioRN() { return getPixelAspectRatio(); }

KWHash128 QVElement::getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params, ObjectList& visited)
{
    // By default this gives the same hash as the plain version, so a subclass that changes only
    // getHashForState changes both. The same holds for the static hash below.
    return getHashForState(stream, params, visited);
}

KWHash128 QVElement::getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited)
{
    return getStaticHash(stream, visited);
}

bool QVElement::alwaysCrop(const QVRenderParams&) { return false; }
bool QVElement::isFlattened() const { return true; }
int QVElement::getDimensionType() const { return QVGroup::kDimension2D; }
bool QVElement::isPrecomposed(const CMTime&) { return false; }
bool QVElement::shouldDepthClip() { return true; }
int QVElement::getPrecompCameraType(const QVRenderState&) { return 0; }
bool QVElement::producesDepth() { return false; }

double QVElement::castShadowMaxScale(const QVRenderParams& params) { return params.getRenderQuality() == 6 ? 5.0 : 2.0; }

KWVector2<double> QVElement::getFilmback(const QVRenderState&)
{
    // The size goes through float on its way to double; whole numbers up to 16777216 stay exact.
    // Without a scene the size is zero, so a caller that divides by it has to check.
    if (QVScene* scene = getScene())
        return KWVector2<double>(static_cast<float>(scene->getSettings().width),
                                 static_cast<float>(scene->getSettings().height));
    return KWVector2<double>(0.0, 0.0);
}

bool QVElement::isDescendantOfRootLevel3DGroup()
{
    QVSceneNode* owner = getParent();
    // A node without a parent is judged by itself: true only for a group that is 3D.
    if (!owner) {
        auto* self = dynamic_cast<QVGroup*>(this);
        return self && self->getDimensionType() == QVGroup::kDimension3D;
    }
    // Climbs to the topmost group and asks only that one. An element in a 2D group inside a 3D
    // root group gives true, and one in a 3D group inside a 2D root group gives false. The
    // dimension of the groups in between is not looked at.
    while (owner) {
        auto* group = dynamic_cast<QVGroup*>(owner);
        // An ancestor that is not a group ends the climb with true, before the root is reached.
        if (!group)
            return true;
        if (!group->getParent())
            return group->getDimensionType() == QVGroup::kDimension3D;
        owner = group->getParent();
    }
    return true;
}

bool QVElement::doEffectsForcePrecomp(const CMTime& time)
{
    // In 2D every enabled effect needs the picture as one image; otherwise
    // only one that cannot be applied to the members one by one.
    const bool flat = getDimensionType() == 0;
    // Null entries and disabled effects do not count, not even in 2D. One effect that needs the
    // single image is enough; an element that is not flat and whose enabled effects can all be
    // applied to the children gives false.
    for (QVEffect* effect : getEffects())
        if (effect && effect->isEnabled(false, true) && (flat || !effect->canBeAppliedToChildren(time)))
            return true;
    return false;
}

QVImageNode* QVElement::getImageSource() { return this; }
void QVElement::setAsImageSource(bool) {}
QVEffectList QVElement::getEffectListForGeode() { return getEffects(); }

QVImageNode* QVElement::getEffectsRoot()
{
    // The front of the list is the effect through which the image is fetched. The emptiness test
    // must come before front(), which is undefined on an empty list, and a null entry falls back
    // to the bare image source.
    if (hasEnabledEffects() && !getEffects().empty() && getEffects().front())
        return getEffects().front();
    return getImageSource();
}

// These defaults answer no and leave the output arguments untouched, so a caller may read them
// only after a true result.
bool QVElement::isRLTEditable() { return false; }
int QVElement::getNumberOfMissingFonts() { return 0; }
bool QVElement::getMissingFontName(int, int&, KWString&) { return false; }
bool QVElement::getMissingFontKind(int, int&, KWString&) { return false; }
bool QVElement::isMissingFile(KWString&) { return false; }

KWURL QVElement::getLoadedFileURL() const { return KWURL(); }

// The URL is dropped, and the getter above returns an empty one. A subclass that loads a file has
// to override both for the URL to be kept.
void QVElement::setLoadedFileURL(const KWURL&) {}
