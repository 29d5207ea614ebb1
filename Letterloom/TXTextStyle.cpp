// The text style: its channel tree and records, construction, copying,
// the font, the fills, the project-file form and the hashes.

#include <Letterloom/TXTextStyle.h>

#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXCollectionEnum.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXKerningUndo.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle_Factory.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCurrentThread.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/RenderEngine/QVGradient1D.h>
#include <Talvex/RenderEngine/QVGradientGroupShader.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>

#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWSingleton.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCurveAngle.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurvePercent.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBObservableFolder.h>
#include <rasterine/RSInfo.h>
#include <runtime/Log.h>

#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <typeinfo>
#include <algorithm>
#include <vector>

// create() passes this ID to the application to get a text style made.
const KWUUID TXTextStyle::kFactoryID{0x044BEBA5u, 0xAD3211D7u, 0xAC9B0003u, 0x93833F6Au};

// Pairs names with an element tag and an attribute number. A row whose last number is 0 names an
// element, the others name an attribute of the element with that tag: {"type", 1000, 2} is the
// attribute parseElement asks for as kTxsFontType on a font element. The numbers must agree with
// the kTxs tag constants further down, and the null row ends the table. parseElement recognises
// the style's own elements by this table's address, so the table must stay a single object.
const KWScope TXStyleScope[] = {
    {"font", 1000, 0},
    {"name", 1000, 110},
    {"type", 1000, 2},
    {"copyFlags", 1002, 0},
    {"previewWidth", 1003, 0},
    {"previewHeight", 1004, 0},
    {"presetName", 1005, 0},
    {"material", 81, 0},
    {"factoryID", 81, 113},
    {"name", 81, 110},
    {"id", 81, 111},
    {"pluginName", 81, 118},
    {nullptr, 0, 0},
};

// --- Value ranges and sliders shared by every style's channels -------------------------------------

namespace {

constexpr double kTxsDoubleMax = std::numeric_limits<double>::max();

// Builds a curve with its limits already set inside one expression. TXS_IMPL needs that form
// because the curve is an argument of the QVChannelImpl base constructor, before any statement of
// the constructor body can run.
template <class Curve>
QVCurve* txsCurve(double defaultValue, double minimum, double maximum)
{
    auto* curve = new Curve(defaultValue);
    curve->setLimits(minimum, maximum);
    return curve;
}

} // namespace

// Defines one class per kind of value. The default and the limits go both to the curve and to the
// QVChannelImpl, and passing them through the macro keeps the two sets equal.
#define TXS_IMPL(Name, Curve, defaultValue, word, minimum, maximum)                                                   \
    class Name : public QVChannelImpl, public KWSingleton {                                                        \
    public:                                                                                                        \
        Name()                                                                                                     \
            : QVChannelImpl(txsCurve<Curve>(defaultValue, minimum, maximum), defaultValue, word, true, minimum,    \
                            maximum),                                                                              \
              KWSingleton(50)                                                                                      \
        {                                                                                                          \
        }                                                                                                          \
    }
// The slider range given here is separate from the limits in TXS_IMPL: the tracking slider runs
// from -1 to 1 while the value itself may lie between -1000 and 1000. The percent rows combine a
// scale of 100 with the suffix "%", so a stored 0.25 stands for 25%.
#define TXS_INFO(Name, sliderMin, sliderMax, coarse, fine, scale, suffix)                                             \
    class Name : public QVChannelInfo, public KWSingleton {                                                        \
    public:                                                                                                        \
        Name() : QVChannelInfo(sliderMin, sliderMax, coarse, fine, scale, KWString(suffix)), KWSingleton(100) {}   \
    }

// The defaults in this list are repeated as start values in bindChannels, for example 0.8 for the
// all-caps size and 0.75 for the drop shadow opacity. Changing one means changing the other as
// well, or a new channel starts at a value that differs from its record's default.
TXS_IMPL(TXTextStyle_allCapsSizeImpl, QVCurvePercent, 0.8, 1, 0, 1);
TXS_IMPL(TXTextStyle_dropShadowOpacityImpl, QVCurvePercent, 0.75, 1, 0, 1);
TXS_IMPL(TXTextStyle_dropShadowDistanceImpl, QVCurveDouble, 5, 1, 0, kTxsDoubleMax);
// 7π/4 radians is 315 degrees. The limits are the whole double range, so an angle may go past a
// full turn in either direction.
TXS_IMPL(TXTextStyle_dropShadowAngleImpl, QVCurveAngle, 7.0 * M_PI / 4.0, 1, -kTxsDoubleMax, kTxsDoubleMax);
TXS_IMPL(TXTextStyle_outlineWidthImpl, QVCurveDouble, 1, 1, 0, kTxsDoubleMax);
TXS_IMPL(TXTextStyle_glowBlurImpl, QVCurveDouble, 1, 1, 0, kTxsDoubleMax);
TXS_IMPL(TXTextStyle_trackingImpl, QVCurvePercent, 0, 1, -1000, 1000);
TXS_IMPL(TXTextStyle_V4TrackingImpl, QVCurvePercent, 0, 1, -1000, 1000);
TXS_IMPL(TXTextStyle_kerningImpl, QVCurveDouble, 0, 0, -kTxsDoubleMax, kTxsDoubleMax);
TXS_IMPL(TXTextStyle_slantImpl, QVCurveDouble, 0, 1, -60, 60);
TXS_IMPL(TXTextStyle_faceBlurImpl, QVCurveDouble, 0, 1, 0, kTxsDoubleMax);
TXS_IMPL(TXTextStyle_outlineBlurImpl, QVCurveDouble, 0, 1, 0, kTxsDoubleMax);
TXS_IMPL(TXTextStyle_dropShadowBlurImpl, QVCurveDouble, 0, 1, 0, kTxsDoubleMax);
TXS_IMPL(TXTextStyle_glowRadiusImpl, QVCurveDouble, 0, 1, 0, kTxsDoubleMax);

TXS_INFO(TXTextStyle_sizeInfo, 6, 288, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_oldTrackingInfo, -10, 10, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_trackingInfo, -1, 1, 0.01, 0.0001, 100, "%");
TXS_INFO(TXTextStyle_V4TrackingInfo, -1, 1, 0.01, 0.0001, 100, "%");
TXS_INFO(TXTextStyle_kerningInfo, -100, 100, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_baselineInfo, -100, 100, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_slantInfo, -60, 60, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_outlineWidthInfo, 0, 15, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_faceBlurInfo, 0, 10, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_glowBlurInfo, 0, 10, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_outlineBlurInfo, 0, 10, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_dropShadowBlurInfo, 0, 10, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_dropShadowDistanceInfo, 0, 100, 1, 0.01, 1, "");
TXS_INFO(TXTextStyle_glowRadiusInfo, 0, 100, 1, 0.01, 1, "");

#undef TXS_IMPL
#undef TXS_INFO

namespace {

// Built when the library loads; kept for the process.
struct TxsRecords {
    // Every style hands these same pointers to its channels, so one set serves them all and has to
    // outlive each of them. That is why the records are not tied to the life of a style.
    const QVChannelImpl* allCapsSize = new TXTextStyle_allCapsSizeImpl;
    const QVChannelImpl* dropShadowOpacity = new TXTextStyle_dropShadowOpacityImpl;
    const QVChannelImpl* dropShadowDistance = new TXTextStyle_dropShadowDistanceImpl;
    const QVChannelImpl* dropShadowAngle = new TXTextStyle_dropShadowAngleImpl;
    const QVChannelImpl* outlineWidth = new TXTextStyle_outlineWidthImpl;
    const QVChannelImpl* glowBlur = new TXTextStyle_glowBlurImpl;
    const QVChannelImpl* tracking = new TXTextStyle_trackingImpl;
    const QVChannelImpl* V4Tracking = new TXTextStyle_V4TrackingImpl;
    const QVChannelImpl* kerning = new TXTextStyle_kerningImpl;
    const QVChannelImpl* slant = new TXTextStyle_slantImpl;
    const QVChannelImpl* faceBlur = new TXTextStyle_faceBlurImpl;
    const QVChannelImpl* outlineBlur = new TXTextStyle_outlineBlurImpl;
    const QVChannelImpl* dropShadowBlur = new TXTextStyle_dropShadowBlurImpl;
    const QVChannelImpl* glowRadius = new TXTextStyle_glowRadiusImpl;

    // The two groups do not pair up completely. Size, old tracking and baseline have an info but
    // no impl, and bindChannels passes null for theirs; the all-caps size, the shadow's opacity
    // and the shadow's angle have an impl but no info.
    const QVChannelInfo* sizeInfo = new TXTextStyle_sizeInfo;
    const QVChannelInfo* oldTrackingInfo = new TXTextStyle_oldTrackingInfo;
    const QVChannelInfo* trackingInfo = new TXTextStyle_trackingInfo;
    const QVChannelInfo* V4TrackingInfo = new TXTextStyle_V4TrackingInfo;
    const QVChannelInfo* kerningInfo = new TXTextStyle_kerningInfo;
    const QVChannelInfo* baselineInfo = new TXTextStyle_baselineInfo;
    const QVChannelInfo* slantInfo = new TXTextStyle_slantInfo;
    const QVChannelInfo* outlineWidthInfo = new TXTextStyle_outlineWidthInfo;
    const QVChannelInfo* faceBlurInfo = new TXTextStyle_faceBlurInfo;
    const QVChannelInfo* glowBlurInfo = new TXTextStyle_glowBlurInfo;
    const QVChannelInfo* outlineBlurInfo = new TXTextStyle_outlineBlurInfo;
    const QVChannelInfo* dropShadowBlurInfo = new TXTextStyle_dropShadowBlurInfo;
    const QVChannelInfo* dropShadowDistanceInfo = new TXTextStyle_dropShadowDistanceInfo;
    const QVChannelInfo* glowRadiusInfo = new TXTextStyle_glowRadiusInfo;
};

// The function-local static is built by the first caller, so a style constructed while another
// source file's globals are being initialised still finds complete records. The language also
// makes that first call safe when several threads arrive together.
const TxsRecords& txsRecords()
{
    static const TxsRecords* const records = new TxsRecords;
    return *records;
}

// Forces the records to be built at load time even if no style is made. Nothing reads the
// reference itself, hence maybe_unused; the code goes through txsRecords().
[[maybe_unused]] const TxsRecords& kTxsRecordsAtLoad = txsRecords();

// Flags of the channel library used by the tree.
constexpr std::uint64_t kTxsNotSaved = kQVChannelFlagNotSaved;
constexpr std::uint64_t kTxsHidden = kQVChannelFlagHidden;
// Kerning gets this flag in parseEnd. A channel with it is left out of the channel hashes, so both
// state hashes at the end of the file write the kerning value themselves.
constexpr std::uint64_t kTxsNotHashed = kQVChannelFlagNotHashed;
constexpr std::uint64_t kTxsForceRasterize = 0x800;
constexpr std::uint64_t kTxsRootFlag = 0x4000000;
// parseEnd puts this in place of the plain hidden flag on the colour source channels of glow and
// drop shadow.
constexpr std::uint64_t kTxsHiddenForNow = kQVChannelFlagHiddenForNow;
constexpr std::uint64_t kTxsKerningFlags = 0x88;
constexpr std::uint64_t kTxsLinkFlags = 0xA;
constexpr std::uint32_t kTxsFoldStyles = 0x80000;
constexpr std::uint32_t kTxsFoldNoRecompute = 0x40000;
constexpr std::uint32_t kTxsFoldEnableCheckBox = 0x20000;
// initNewStyle clears these bits from the fold flags of the four texture channels.
constexpr std::uint32_t kTxsFoldDisplayMask = 0xF;
constexpr std::uint32_t kTxsFoldAdvanced = 0x800004;

// Element tags of the style's own elements.
constexpr std::uint32_t kTxsFontTag = 1000;
constexpr std::uint32_t kTxsFontType = 2;
constexpr std::uint32_t kTxsCopyFlagsTag = 1002;
constexpr std::uint32_t kTxsPreviewWidthTag = 1003;
constexpr std::uint32_t kTxsPreviewHeightTag = 1004;
constexpr std::uint32_t kTxsPresetNameTag = 1005;
constexpr std::uint32_t kTxsMaterialTag = 81;
constexpr std::uint32_t kTxsMaterialFactoryID = 113;
constexpr std::uint32_t kTxsMaterialName = 110;
constexpr std::uint32_t kTxsMaterialID = 111;
constexpr std::uint32_t kTxsMaterialPluginName = 118;

KWString txsText(const char* key) { return QVLocalizedString(key); }

/// The child of folder with this identifier when it is a T, else what
/// make() creates (a copy's folders hold their channels already).
template <class T, class Make>
T* txsAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    // A new style's folders are empty, so make() runs; in a copy the base class has already cloned
    // the tree and the clone is adopted, which keeps its copied value. A child with the right ID
    // but another type fails the cast and counts as absent, so T must stay the type the channel
    // was first made with.
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

/// The size limit of the GL layer, or 16384 (the 8-bit figure of llvmpipe)
/// while no context was made in the process: clamping every size to 0 in
/// headless runs would lose every text.
double txsMaximumSize()
{
    // A reported limit above 0 is used as it is, so 8192 gives a maximum size of 8192; 0 or less
    // selects the fallback.
    const int limit = RSInfo::getMaxTextureSize(0, 8);
    return limit > 0 ? static_cast<double>(limit) : TXTextStyle::kSizeMaximumWithoutContext;
}

// One row per attribute, which lets makeAttribute build four folders with the same code. The blur
// key has two IDs because the 2D blur and the obsolete single blur share one display name.
struct TxsAttributeKeys {
    const char* folder;
    std::uint32_t folderID;
    const char* colorSource;
    std::uint32_t colorSourceID;
    const char* color;
    std::uint32_t colorID;
    const char* gradient;
    std::uint32_t gradientID;
    const char* texture;
    std::uint32_t textureID;
    const char* opacity;
    std::uint32_t opacityID;
    const char* blur;
    std::uint32_t blurID;
    std::uint32_t blurObsoleteID;
};

// In attribute-index order: face, outline, glow, drop shadow.
constexpr TxsAttributeKeys kTxsAttributeKeys[] = {
    {"Text Face", TXTextStyle::kFaceFolderID, "Text Face Color Source", TXTextStyle::kFaceColorSourceID,
     "Text Face Color", TXTextStyle::kFaceColorID, "Text Face Gradient", TXTextStyle::kFaceGradientID,
     "Text Face Texture", TXTextStyle::kFaceTextureID, "Text Face Opacity", TXTextStyle::kFaceOpacityID,
     "Text Face Blur", TXTextStyle::kFaceBlurID, TXTextStyle::kFaceBlurObsoleteID},
    {"Text Outline", TXTextStyle::kOutlineFolderID, "Text Outline Color Source", TXTextStyle::kOutlineColorSourceID,
     "Text Outline Color", TXTextStyle::kOutlineColorID, "Text Outline Gradient", TXTextStyle::kOutlineGradientID,
     "Text Outline Texture", TXTextStyle::kOutlineTextureID, "Text Outline Opacity", TXTextStyle::kOutlineOpacityID,
     "Text Outline Blur", TXTextStyle::kOutlineBlurID, TXTextStyle::kOutlineBlurObsoleteID},
    {"Text Glow", TXTextStyle::kGlowFolderID, "Text Glow Color Source", TXTextStyle::kGlowColorSourceID,
     "Text Glow Color", TXTextStyle::kGlowColorID, "Text Glow Gradient", TXTextStyle::kGlowGradientID,
     "Text Glow Texture", TXTextStyle::kGlowTextureID, "Text Glow Opacity", TXTextStyle::kGlowOpacityID,
     "Text Glow Blur", TXTextStyle::kGlowBlurID, TXTextStyle::kGlowBlurObsoleteID},
    {"Text Drop Shadow", TXTextStyle::kDropShadowFolderID, "Text Drop Shadow Color Source",
     TXTextStyle::kDropShadowColorSourceID, "Text Drop Shadow Color", TXTextStyle::kDropShadowColorID,
     "Text Drop Shadow Gradient", TXTextStyle::kDropShadowGradientID, "Text Drop Shadow Texture",
     TXTextStyle::kDropShadowTextureID, "Text Drop Shadow Opacity", TXTextStyle::kDropShadowOpacityID,
     "Text Drop Shadow Blur", TXTextStyle::kDropShadowBlurID, TXTextStyle::kDropShadowBlurObsoleteID},
};

void txsSetColor(QVChannelColorNoAlpha& color, double r, double g, double b)
{
    // The colour is stored both as the default and as the value at time zero. Setting just the
    // value would let a reset bring back the channel's old default, and setting just the default
    // would leave the present colour unchanged.
    QVChannelDouble* parts[] = {&color.getRed(), &color.getGreen(), &color.getBlue()};
    const double values[] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        parts[i]->setDefaultValue(values[i]);
        parts[i]->setValue(kCMTimeZero, values[i]);
    }
}

} // namespace

// --- Construction ---------------------------------------------------------------------------------

std::shared_ptr<TXTextStyle> TXTextStyle::create(const KWString& name, std::uint32_t id)
{
    // The application is asked first. Without an application, or when it makes nothing, the style
    // factory is used directly, so styles can also be created outside a running application.
    QVStyle* made = theApp ? theApp->createStyle(kFactoryID, name, id) : nullptr;
    if (!made)
        made = TXTextStyle_Factory::getInstance()->createStyle(name, id);
    auto* style = dynamic_cast<TXTextStyle*>(made);
    // The maker returns a general QVStyle. One of another type has no owner at this point, so it
    // is deleted here; when made is null, the delete does nothing.
    if (!style) {
        delete made;
        return nullptr;
    }
    // The shared_ptr takes over the raw object. Being owned this way is also what lets
    // fromObjectManipulator get back to the same style through shared_from_this.
    return std::shared_ptr<TXTextStyle>(style);
}

TXTextStyle::TXTextStyle(const KWString& name, std::uint32_t id)
    : TXTextStyle(TXTextStyle_Factory::getInstance(), name, id)
{
}

TXTextStyle::TXTextStyle(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVStyle(factory, name, id), _presetName(txsText("Text Style Preview Default Text"))
{
    // bindChannels creates the tree and fills the member pointers, and initNewStyle writes through
    // those pointers, so the order cannot be swapped.
    bindChannels();
    initNewStyle();
}

// The null scene node makes the constructor below take the source's own node, and the copy mode is
// 0.
TXTextStyle::TXTextStyle(const TXTextStyle& source) : TXTextStyle(source, nullptr, 0)
{
}

// The base class clones the channel tree, and bindChannels then points the members at those clones
// instead of at the source's channels. initNewStyle is not run, since its defaults would overwrite
// the copied values. The layer pointer is copied but _adoptedBy is not, and the destructor uses
// that difference to tell a copy from the style its layer really holds. The cached font face is
// not copied either; getFontFace looks it up again when asked.
TXTextStyle::TXTextStyle(const TXTextStyle& source, QVSceneNode* sceneNode, std::uint32_t copyMode)
    : QVStyle(source, sceneNode ? sceneNode : const_cast<TXTextStyle&>(source).getSceneNode(), copyMode),
      _fontID(source._fontID),
      _fontFace(source._fontFace),
      _textLayer(source._textLayer),
      _copyFlags(source._copyFlags),
      _previewWidth(source._previewWidth),
      _previewHeight(source._previewHeight),
      _isPreviewStyle(source._isPreviewStyle),
      _loadedFromPreset(source._loadedFromPreset),
      _presetName(source._presetName)
{
    bindChannels();
    // The host's reference channels are the host's: the copied tree must not
    // hold clones of them; the copy takes references of its own below.
    for (const Attribute& a : source._attributes) {
        // A reference without a channel, or whose channel sits in no folder, was not part of the
        // source's tree, so there is no clone to take out.
        const QVChannelBase* sourceChannel = a.mediaRef ? a.mediaRef->qvChannel() : nullptr;
        if (!sourceChannel || !sourceChannel->getParent())
            continue;
        // The element's address minus the array's start gives the attribute index: the third
        // element yields 2, which selects the same attribute in this style.
        const int index = static_cast<int>(&a - source._attributes.data());
        if (QVChannelBase* clone = _attributes[index].folder->getChildWithID(sourceChannel->getID()))
            _attributes[index].folder->deleteDescendant(clone);
    }
    // New styles get their callbacks in initNewStyle, which a copy skips, so they are installed
    // here.
    installResetCallbacks();
    // Each material is copied by the factory that made it. One without a material factory, or
    // whose factory returns null, is left out, and those after it move down: if B of A, B and C
    // cannot be copied, C has index 1 in the copy instead of 2.
    for (QVMaterialBase* material : source.getMaterials()) {
        auto* factory = dynamic_cast<QVMaterialFactory*>(material->getFactory());
        QVMaterialBase* copy = factory ? factory->createMaterialCopy(material, copyMode) : nullptr;
        if (copy)
            addMaterial(copy);
    }
    // Needs the folders and texture channels bound above, because each copied reference is placed
    // right after its attribute's texture.
    copyMediaRefs(source);
}

TXTextStyle::~TXTextStyle()
{
    // Only a style its layer adopted reaches the render queue, the layer's
    // behaviours and the editor; a copy still naming its source's layer may
    // outlive that layer and touches nothing.
    if (_textLayer && _adoptedBy == _textLayer) {
        // For an adopted style, outside users are dealt with first: render jobs are cancelled
        // unless _noAbort is set, then behaviours are told. The shaders, references and materials
        // are released after that, so the behaviours are called while the style is still whole.
        QVScene* scene = _textLayer->getScene();
        if (!_noAbort)
            RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_evalQueueID, true);
        // The loop runs over a copy of the layer's list, so a behaviour that leaves the layer
        // while being told does not invalidate the iteration.
        for (QVBehavior* behavior : std::vector<QVBehavior*>(_textLayer->getBehaviors().begin(),
                                                              _textLayer->getBehaviors().end()))
            behavior->willDeleteObject(this);
        // Posted for an unhosted application on the thread QVCurrentThread recognises, for a scene
        // without a host, and not for preview styles. The null tests stand before the calls that
        // need them, so a missing application or scene just skips the notice.
        if (theApp && !theApp->hosted && QVCurrentThread::getInstance()->isCurrentThread() && scene &&
            scene->getHost() == 0 && !_isPreviewStyle)
            scene->postNotification(kQVNotifyTextEdit);
    }
    // getGradientShader builds the shaders on this style's gradient channels, so they go while
    // those channels still exist; the base class takes the tree down afterwards.
    for (auto& shader : _gradientShaders)
        shader.reset();
    // Takes the host's channels out of the folders before the tree is destroyed. Left inside, they
    // would go down with a tree that does not own them.
    releaseMediaRefs();
    // The materials go without telling behaviours: the scene node a copy
    // names may be gone.
    unregisterAllMaterials();
    // Each pass shortens the list, so index 0 is the next material until none is left.
    while (getNumberOfMaterials() > 0)
        eraseMaterialAtIndex(0);
}

// Used on a style that lives on, before a file is read and before copyStyle replaces the
// materials. It goes through removeMaterialAtIndex, where the destructor uses eraseMaterialAtIndex
// to keep the behaviours out of it. Unregistering comes first because it needs the materials still
// in the list.
void TXTextStyle::removeAllMaterials()
{
    unregisterAllMaterials();
    while (getNumberOfMaterials() > 0)
        removeMaterialAtIndex(0);
}

// Runs for new styles and for copies and must leave the same set of member pointers in both cases.
// In a new style the order of the calls is also the order of the channels within their folder,
// while lookups go by ID. A folder has to be bound before the channels it holds, as with the
// spacing folder before kerning and tracking.
void TXTextStyle::bindChannels()
{
    QVChannelFolder& root = *getRootChannel();
    const TxsRecords& r = txsRecords();
    QVFactory* folderFactory = QVChannelFolder_Factory::getInstance();

    // These helpers differ in the channel type they make. A new channel is given its parent in its
    // constructor, and no separate step adds it to the folder.
    auto folder = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, std::uint64_t flags) {
        return txsAdopt<QVChannelFolder>(parent, id, [&] {
            return new QVChannelFolder(folderFactory, txsText(key), &parent, id, flags);
        });
    };
    auto real = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, std::uint64_t flags, double value,
                    const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr) {
        return txsAdopt<QVChannelDouble>(parent, id, [&] {
            return new QVChannelDouble(value, txsText(key), &parent, id, flags, impl, info);
        });
    };
    auto percent = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, std::uint64_t flags, double value,
                       const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr) {
        return txsAdopt<QVChannelPercent>(parent, id, [&] {
            return new QVChannelPercent(value, txsText(key), &parent, id, flags, impl, info);
        });
    };
    auto boolean = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, std::uint64_t flags) {
        return txsAdopt<QVChannelBool>(parent, id,
                                       [&] { return new QVChannelBool(false, txsText(key), &parent, id, flags); });
    };
    auto enumeration = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, const KWString& items,
                           std::uint64_t flags) {
        return txsAdopt<QVChannelEnum>(parent, id,
                                       [&] { return new QVChannelEnum(0, items, txsText(key), &parent, id, flags); });
    };
    auto quad = [&](QVChannelFolder& parent, std::uint32_t id, const char* key) {
        return txsAdopt<QVChannelQuad>(parent, id,
                                       [&] { return new QVChannelQuad(txsText(key), &parent, id, 0, 4); });
    };

    // The collection, family and typeface channels carry the not-saved flag. The font channel
    // below is marked in initNewStyle to be saved in every case, so the file carries the font
    // through that one.
    _collection = txsAdopt<TXCollectionEnum>(root, kCollectionID, [&] {
        return new TXCollectionEnum(0, KWString(), txsText("Text Format Collection"), &root, kCollectionID,
                                    kTxsNotSaved);
    });
    _formatFamily = enumeration(root, kFormatFamilyID, "Text Format Family", KWString(), kTxsNotSaved);
    _formatTypeface = enumeration(root, kFormatTypefaceID, "Text Format Typeface", KWString(), kTxsNotSaved);
    _font = txsAdopt<TXChannelFont>(root, kFontID,
                                    [&] { return new TXChannelFont(txsText("Text Font Folder"), &root, kFontID, 0); });
    // 48 is a start value for new styles. initNewStyle replaces it with the font manager's default
    // size, if there is a manager, and sets the limits.
    _size = real(root, kSizeID, "Text Format Size", 0, 48.0, nullptr, r.sizeInfo);
    _spacingFolder = folder(root, kSpacingFolderID, "Text Spacing Folder", 0);
    _kerning = real(*_spacingFolder, kKerningID, "Text Format Kerning", kTxsKerningFlags, 0.0, r.kerning,
                    r.kerningInfo);
    // Three channels share this display name: the percent tracking here in the spacing folder, the
    // old tracking in the root, and the hidden V4 tracking made at the end. parseEnd copies the V4
    // value into this one when a file brings it in unhidden.
    _tracking = percent(*_spacingFolder, kTrackingID, "Text Format Tracking", 0, 0.0, r.tracking, r.trackingInfo);
    _oldTracking = real(root, kOldTrackingID, "Text Format Tracking", 0, 0.0, nullptr, r.oldTrackingInfo);
    _baseline = real(root, kBaselineID, "Text Format Baseline", 0, 0.0, nullptr, r.baselineInfo);
    _slant = real(root, kSlantID, "Text Format Slant", 0, 0.0, r.slant, r.slantInfo);
    _scale = txsAdopt<QVChannelScale3D>(
        root, kScaleID, [&] { return new QVChannelScale3D(txsText("Text Format Scale"), &root, kScaleID, 0); });
    _offset = txsAdopt<QVChannelPosition3D>(root, kOffsetID, [&] {
        return new QVChannelPosition3D(txsText("Text Format Offset"), &root, kOffsetID, 0, 3);
    });
    _rotation3D = txsAdopt<QVChannelRotation3D>(root, kRotation3DID, [&] {
        return new QVChannelRotation3D(txsText("Text Format Rotation"), &root, kRotation3DID, 0, 4);
    });
    _rotation = txsAdopt<QVChannelAngle>(root, kRotationID, [&] {
        return new QVChannelAngle(0.0, txsText("Text Format Rotation"), &root, kRotationID, 0);
    });
    _monospace = boolean(root, kMonospaceID, "Text Format Monospace", 0);
    _allCaps = boolean(root, kAllCapsID, "Text Format All Caps", 0);
    _allCapsSize = percent(root, kAllCapsSizeID, "Text Format All Caps Size", 0, 0.8, r.allCapsSize);
    _stylePreview = real(root, kStylePreviewID, "Text Style Preview", kTxsHidden, 0.0);

    // The attribute folders in the tree's order: face, drop shadow, outline,
    // glow.
    const QVChannelImpl* blurImpls[] = {r.faceBlur, r.outlineBlur, r.glowBlur, r.dropShadowBlur};
    // These arrays are indexed by attribute number (face, outline, glow, drop shadow) and not by
    // the order in which the folders are made. The 0.75 in the fourth place of the opacities
    // therefore belongs to the drop shadow, although that folder is created second.
    const QVChannelInfo* blurInfos[] = {r.faceBlurInfo, r.outlineBlurInfo, r.glowBlurInfo, r.dropShadowBlurInfo};
    const double opacities[] = {1.0, 1.0, 1.0, 0.75};
    const double obsoleteBlurs[] = {0.0, 0.0, 1.0, 0.0};
    auto makeAttribute = [&](int index) {
        const TxsAttributeKeys& k = kTxsAttributeKeys[index];
        Attribute& a = _attributes[index];
        // The folder comes first because the channels below name it as their parent.
        a.folder = folder(root, k.folderID, k.folder, 0);
        QVChannelFolder& f = *a.folder;
        // The key of the menu items is the key of the channel name plus " Enum", so "Text Face
        // Color Source" reads its items from "Text Face Color Source Enum". A new attribute needs
        // both texts.
        const std::string itemsKey = std::string(k.colorSource) + " Enum";
        a.colorSource = enumeration(f, k.colorSourceID, k.colorSource, txsText(itemsKey.c_str()), 0);
        a.color = txsAdopt<QVChannelColorNoAlpha>(
            f, k.colorID, [&] { return new QVChannelColorNoAlpha(txsText(k.color), &f, k.colorID, 0, 5); });
        a.gradient = txsAdopt<QVChannelGradientWithAngle>(f, k.gradientID, [&] {
            return new QVChannelGradientWithAngle(txsText(k.gradient), &f, k.gradientID, 0);
        });
        a.texture = txsAdopt<QVChannelImageWithOptions>(
            f, k.textureID, [&] { return new QVChannelImageWithOptions(txsText(k.texture), &f, k.textureID, 0); });
        a.opacity = percent(f, k.opacityID, k.opacity, 0, opacities[index],
                            index == kDropShadow ? r.dropShadowOpacity : nullptr);
        a.blur = txsAdopt<QVChannel2D>(f, k.blurID, [&] {
            return new QVChannel2D(txsText(k.blur), &f, k.blurID, 0, 2, blurImpls[index], blurInfos[index]);
        });
        // The single blur is hidden but stays in the tree, so that a file with one blur value has
        // a channel to read it into; parseEnd then copies it to both halves of the 2D blur.
        a.blurObsolete = real(f, k.blurObsoleteID, k.blur, kTxsHidden, obsoleteBlurs[index],
                              index == kGlow ? r.glowBlur : nullptr);
    };

    makeAttribute(kFace);
    // The four-corner channels are made outside makeAttribute because their place differs: here it
    // follows the shared channels directly, while in the drop shadow it comes after scale,
    // distance, angle and the fixed source switch.
    _attributes[kFace].fourCorner = quad(*_attributes[kFace].folder, kFaceFourCornerID, "Text Face Four Corner");

    makeAttribute(kDropShadow);
    QVChannelFolder& shadow = *_attributes[kDropShadow].folder;
    _dropShadowScale = txsAdopt<QVChannelScale>(shadow, kDropShadowScaleID, [&] {
        return new QVChannelScale(txsText("Text Drop Shadow Scale"), &shadow, kDropShadowScaleID, 0, 2);
    });
    _dropShadowDistance = real(shadow, kDropShadowDistanceID, "Text Drop Shadow Distance", 0, 5.0,
                               r.dropShadowDistance, r.dropShadowDistanceInfo);
    _dropShadowAngle = txsAdopt<QVChannelAngle>(shadow, kDropShadowAngleID, [&] {
        return new QVChannelAngle(7.0 * M_PI / 4.0, txsText("Text Drop Shadow Angle"), &shadow, kDropShadowAngleID, 0,
                                  r.dropShadowAngle);
    });
    _dropShadowFixedSource = boolean(shadow, kDropShadowFixedSourceID, "Text Drop Shadow Fixed Source", 0);
    _attributes[kDropShadow].fourCorner = quad(shadow, kDropShadowFourCornerID, "Text Drop Shadow Four Corner");
    _linkDropShadowFourCorner =
        boolean(shadow, kLinkDropShadowFourCornerID, "Text Link Drop Shadow Four Corner To Face", kTxsLinkFlags);

    makeAttribute(kOutline);
    QVChannelFolder& outline = *_attributes[kOutline].folder;
    _outlineWidth = real(outline, kOutlineWidthID, "Text Outline Width", 0, 1.0, r.outlineWidth, r.outlineWidthInfo);
    _outlineLayerOrder = enumeration(outline, kOutlineLayerOrderID, "Text Outline Layer Order",
                                     txsText("Text Outline Layer Order Enum"), 0);
    _attributes[kOutline].fourCorner = quad(outline, kOutlineFourCornerID, "Text Outline Four Corner");
    _outlineMethod = boolean(outline, kOutlineMethodID, "Text Outline Method", kTxsHidden);
    _linkOutlineFourCorner =
        boolean(outline, kLinkOutlineFourCornerID, "Text Link Outline Four Corner To Face", kTxsLinkFlags);

    makeAttribute(kGlow);
    QVChannelFolder& glow = *_attributes[kGlow].folder;
    _glowRadius = real(glow, kGlowRadiusID, "Text Glow Radius", 0, 0.0, r.glowRadius, r.glowRadiusInfo);
    _glowScale = txsAdopt<QVChannelScale>(
        glow, kGlowScaleID, [&] { return new QVChannelScale(txsText("Text Glow Scale"), &glow, kGlowScaleID, 0, 2); });
    _glowOffset = txsAdopt<QVChannelPosition>(glow, kGlowOffsetID, [&] {
        return new QVChannelPosition(txsText("Text Glow Offset"), &glow, kGlowOffsetID, 0, 2);
    });
    _glowLayerOrder =
        enumeration(glow, kGlowLayerOrderID, "Text Glow Layer Order", txsText("Text Glow Layer Order Enum"), 0);
    _attributes[kGlow].fourCorner = quad(glow, kGlowFourCornerID, "Text Glow Four Corner");

    _extrusionProperties = txsAdopt<QV3DExtrusionProperties>(root, kExtrusionPropertiesID, [&] {
        return new QV3DExtrusionProperties(txsText("Text Style 3D Extrusion Properties"), &root,
                                           kExtrusionPropertiesID, 0, 0);
    });
    _linkGlowFourCorner = boolean(glow, kLinkGlowFourCornerID, "Text Link Glow Four Corner To Face", kTxsLinkFlags);

    // Hidden from the start, which parseEnd relies on: if the channel is found unhidden after
    // reading, the file has changed it and its value counts.
    _V4Tracking =
        percent(root, kV4TrackingID, "Text Format Tracking", kTxsHidden, 0.0, r.V4Tracking, r.V4TrackingInfo);
    _advancedFormatting = folder(root, kAdvancedFormattingID, "Text Advanced Formatting", kTxsHidden);
}

void TXTextStyle::initNewStyle()
{
    QVChannelObjectRoot& root = *getRootChannel();
    // saveStateAsDefault makes the present state the one a reset returns to, so it has to follow
    // the changes it should cover. Here it is called after each of the two flag changes on the
    // root.
    root.setFlag(kTxsRootFlag);
    root.saveStateAsDefault();
    root.setFoldFlag(kTxsFoldStyles);
    root.saveStateAsDefault();

    // Without a font manager the font name comes from TXTextStyleManager and the size falls back
    // to 48. Passing true to setFont also sets the collection, family and typeface channels to
    // match the name.
    TXFontManager* fonts = TXFontManager::getInstance();
    setFont(fonts ? fonts->getDefaultFont() : TXTextStyleManager::getDefaultFontName(), true);
    _font->setFlag(kQVChannelFlagAlwaysSave);
    const double size = fonts ? static_cast<double>(fonts->getDefaultFontSize()) : 48.0;
    // The default is set before reset(), so the reset brings the value to the new default instead
    // of the 48 the channel was made with.
    _size->setDefaultValue(size);
    _size->reset();
    _size->setMin(6.0);
    // The upper limit is the largest texture the graphics layer reports for the process, so it can
    // differ from one machine to another.
    _size->setMax(txsMaximumSize());

    installResetCallbacks();

    // Textures: face, drop shadow, outline, glow.
    for (int index : {kFace, kDropShadow, kOutline, kGlow}) {
        QVChannelImageWithOptions& texture = *_attributes[index].texture;
        texture.resetFoldFlag(kTxsFoldDisplayMask);
        // Set before the state is saved, so a reset of the texture also brings back this wrap
        // mode.
        texture.getWrapMode().setValue(kCMTimeZero, 1.0);
        texture.saveStateAsDefault();
    }
    txsSetColor(*_attributes[kFace].color, 1.0, 1.0, 1.0);
    // Outline, glow and drop shadow are switched off and the face is not. Their colours are set
    // all the same, so they are ready when an attribute is switched on.
    _attributes[kOutline].folder->disable(false);
    txsSetColor(*_attributes[kOutline].color, 1.0, 0.0, 0.0);
    _attributes[kGlow].folder->disable(false);
    _attributes[kGlow].folder->setFlag(kTxsForceRasterize);
    _attributes[kGlow].folder->saveStateAsDefault();
    // The green and blue parts are float literals widened to double. Writing the same digits as
    // doubles would store slightly different numbers.
    txsSetColor(*_attributes[kGlow].color, 1.0, static_cast<double>(0.8784314f), static_cast<double>(0.2627451f));
    _attributes[kDropShadow].folder->disable(false);
    txsSetColor(*_attributes[kDropShadow].color, 0.0, 0.0, 0.0);

    // Saves the folders once more after they were disabled and given their check box, so that a
    // reset attribute goes back to being switched off where it starts that way.
    for (int index : {kFace, kDropShadow, kOutline, kGlow}) {
        _attributes[index].folder->setFoldFlag(kTxsFoldEnableCheckBox);
        _attributes[index].folder->saveStateAsDefault();
    }
    _extrusionProperties->setFoldFlag(kTxsFoldEnableCheckBox);
    _extrusionProperties->resetFoldFlag(kQVFoldFlagDisplayState);
    _advancedFormatting->setFoldFlags(_advancedFormatting->getFoldFlags() | kTxsFoldAdvanced);
    // Comes after bindChannels has set the folders and textures, since each reference is placed
    // behind its texture channel.
    makeMediaRefs();
    root.setFoldFlag(kTxsFoldNoRecompute);
    addDefaultMaterial();
}

// Resetting one of these two channels also concerns data kept by the text layer, which a plain
// channel reset does not reach. The callbacks lead from the channel to its style and on to the
// layer.
void TXTextStyle::installResetCallbacks()
{
    _kerning->setResetCallback(&TXKerningResetCallback, nullptr);
    _extrusionProperties->setResetCallback(&TX3DExtrusionPropertiesChannelResetCallback, nullptr);
}

void TXTextStyle::addDefaultMaterial()
{
    QVLayeredMaterial_Factory* factory = QVLayeredMaterial_Factory::getInstance();
    QVMaterialBase* material = factory->createMaterial(txsText("Material Default Name"), QVChannelBase::nextID());
    // When the factory makes nothing, the style simply starts without a material, so code that
    // works on materials has to cope with an empty list.
    if (!material)
        return;
    addMaterial(material);
    material->select();
}

std::shared_ptr<TXTextStyle> TXTextStyle::fromObjectManipulator(QVObjectManipulator* object)
{
    auto* style = dynamic_cast<TXTextStyle*>(object);
    if (!style)
        return nullptr;
    // A style owned by a shared_ptr comes back as itself. For one without such an owner
    // shared_from_this throws bad_weak_ptr, and the caller gets a temporary copy on the same scene
    // node instead. The callbacks below use the result just to reach the layer; changing channels
    // through it would alter the copy and not the original in that second case.
    try {
        return std::dynamic_pointer_cast<TXTextStyle>(style->shared_from_this());
    } catch (const std::bad_weak_ptr&) {
        return std::make_shared<TXTextStyle>(*style, style->getSceneNode(), 0);
    }
}

void TXKerningResetCallback(QVChannelBase* channel, void*)
{
    if (!channel)
        return;
    // Done before the style and layer are looked up, so the channel is reset even when there is no
    // layer whose pairs have to be cleared.
    channel->resetToDefault();
    std::shared_ptr<TXTextStyle> style = TXTextStyle::fromObjectManipulator(channel->getObjectManipulator());
    if (!style)
        return;
    auto* layer = dynamic_cast<TXTextLayout*>(style->getSceneNode());
    if (!layer)
        return;
    // The layer's manual kerning lives outside the channels: the reset's
    // undo step takes each pair back with the channel values it resets.
    if (QVScene* scene = layer->getScene())
        if (QVDocument* document = scene->getDocument())
            for (const auto& [offset, value] : layer->getKernings())
                document->addToUndo(
                    new TXKerningUndo(scene, layer->getObjectID(), static_cast<std::uint32_t>(offset), value), KWString());
    // Has to follow the loop above, which reads the pairs this call clears. Without a scene or
    // document the pairs are still cleared, but no undo entries are made for them.
    layer->resetKernings();
}

void TX3DExtrusionPropertiesChannelResetCallback(QVChannelBase* channel, void*)
{
    if (!channel)
        return;
    // Unlike the kerning callback, this one does not reset the channel itself but leaves the work
    // to the layer. For a style that is not on a text layer it does nothing.
    std::shared_ptr<TXTextStyle> style = TXTextStyle::fromObjectManipulator(channel->getObjectManipulator());
    if (!style)
        return;
    if (auto* layer = dynamic_cast<TXTextLayout*>(style->getSceneNode()))
        layer->doReset3DExtrusionProperties();
}

// --- Object -----------------------------------------------------------------------------------------

bool TXTextStyle::canAddToSceneNode(QVSceneNode* node) { return dynamic_cast<TXTextLayout*>(node) != nullptr; }

// The flags take effect when this style is the source of copyStyle: they select the parts the
// other style takes over.
void TXTextStyle::setCopyFlags(std::uint32_t flags) { _copyFlags = flags; }

QV3DExtrusionProperties* TXTextStyle::getQV3DExtrusionProperties() { return _extrusionProperties; }

std::uint32_t TXTextStyle::getIndexOfMaterial(QVMaterialBase* material) { return indexOfMaterial(material); }

QVChannelBase* TXTextStyle::getSequenceChannelsForMaterialLayer(int layerIndex, int materialIndex) const
{
    // Negative indices are refused before the casts below, where -1 would turn into 4294967295.
    // The layer expects the two indices the other way round, material first and material layer
    // second.
    if (!_textLayer || layerIndex < 0 || materialIndex < 0)
        return nullptr;
    return _textLayer->getSequenceChannelsForMaterialLayer(static_cast<std::uint32_t>(materialIndex),
                                                           static_cast<std::uint32_t>(layerIndex));
}

// This and the next two methods pass the three stages of a material reset on to the text layer. A
// style without a layer has nobody to tell and does nothing.
void TXTextStyle::willResetMaterial(std::uint32_t index)
{
    if (_textLayer)
        _textLayer->willResetMaterial(index);
}

void TXTextStyle::doResetMaterial(std::uint32_t index)
{
    if (_textLayer)
        _textLayer->doResetMaterial(index);
}

void TXTextStyle::didResetMaterial(std::uint32_t index)
{
    if (_textLayer)
        _textLayer->didResetMaterial(index);
}

// Called before the new value is stored: the channel still gives the old state while flag carries
// the new one. When the two differ, the map transform is told the size the text is set at, so that
// it can adjust its scale to the switch.
void TXTextStyle::materialChannelValueWillBeSet(QVChannel* channel, const CMTime& t, bool flag)
{
    // Only the map scale's own switch, in a map transform, switching: not
    // while a material is read or built (its values then arrive as saved).
    if (!channel || channel->getID() != QVChannelMaterialMapScale::kScaleWithFontSizeID)
        return;
    // The ID alone does not settle it. The parent must be a map scale, and this channel must be
    // that scale's own switch and not another channel with the same number.
    auto* scale = dynamic_cast<QVChannelMaterialMapScale*>(channel->getParent());
    if (!scale || &scale->getScaleWithFontSize() != channel)
        return;
    if (auto* root = dynamic_cast<QVChannelMaterialRoot*>(channel->getChannelRoot()))
        if (QVMaterialBase* material = root->getMaterial(); !material || material->isReading())
            return;
    QVChannelMaterialMapTransform* transform = nullptr;
    // Climbs from the scale's parent to the nearest map transform and stops at the top of the tree
    // when there is none.
    for (QVChannelFolder* folder = scale->getParent(); folder && !transform; folder = folder->getParent())
        transform = dynamic_cast<QVChannelMaterialMapTransform*>(folder);
    // The transform found must hold this very scale under its scale ID; a scale sitting elsewhere
    // below a transform is ignored.
    if (!transform || transform->getChildWithID(QVChannelMaterialMapTransform::kScaleID) != scale)
        return;
    // The old value counts as on for anything but 0. Setting the switch to the state it already
    // has would otherwise adjust the scale a second time.
    if ((channel->getValueAsDouble(t) != 0.0) == flag)
        return; // no switch: the visible size stays as it is
    // The same size that getSize computes: the channel's value times the layer's margin scale, or
    // times 1 without a layer.
    const float margin = _textLayer ? static_cast<float>(_textLayer->getBothMarginScale(t)) : 1.0f;
    const float size = static_cast<float>(_size->getValueAsDouble(t, 0.0) * static_cast<double>(margin));
    transform->willSetScaleWithFontSize(t, flag, size);
}

// Material layers are deleted by way of the text layer, which gets the material's index and the
// layer's index within it; other channels go to the base class. For a material layer the result is
// true even when no text layer or no owning material was found and nothing was deleted.
bool TXTextStyle::deleteThis(QVChannelBase* channel)
{
    auto* layer = dynamic_cast<QVMaterialLayerBase*>(channel);
    if (!layer)
        return QVStyle::deleteThis(channel);
    auto* folder = dynamic_cast<QVMaterialLayersFolder*>(layer->getParent());
    // A channel that is no child of the folder gets the number of layers.
    const std::uint32_t layerIndex = folder ? folder->indexOfDescendant(layer) : 0;
    // In a folder of three layers the valid indices are 0 to 2, and 3 is the answer for a channel
    // that is not in it. The comparison with the number of children tells the two cases apart.
    const bool inStack = folder && layerIndex < folder->getNumberOfChildren();
    // The largest 32-bit value stands for "no material found" and is tested before the layer is
    // called.
    std::uint32_t materialIndex = 0xffffffffu;
    const auto& materials = getMaterials();
    // The owning material is recognised by the address of its layers folder. Materials that are
    // not layered fail the cast and are passed over, but still count in the index.
    for (std::size_t i = 0; i < materials.size() && folder; ++i)
        if (auto* layered = dynamic_cast<QVLayeredMaterial*>(materials[i]);
            layered && &layered->getLayersFolder() == folder)
            materialIndex = static_cast<std::uint32_t>(i);
    if (_textLayer && inStack && materialIndex != 0xffffffffu)
        _textLayer->deleteMaterialLayer(materialIndex, layerIndex);
    return true;
}

QVSceneNode* TXTextStyle::getPreviewSceneNode()
{
    // Each call makes a new text layer with a fresh ID. The sample text is set before
    // didFinishInitializing, so the layer already has its text when initialisation ends; the
    // result is null if no layer could be made.
    TXTextInput* layer = TXTextInput::create(KWString(), QVChannelBase::nextID());
    if (layer) {
        layer->setText(kCMTimeZero, txsText("Text Style Preview Text"));
        layer->didFinishInitializing(true);
    }
    return layer;
}

void TXTextStyle::setPreviewSize(std::uint32_t width, std::uint32_t height)
{
    _previewWidth = width;
    _previewHeight = height;
}

// Runs fn under the layer's group mutex, or without a lock when there is no layer. calcStaticHash
// calls writeBody from inside it and writeBody comes here again, so on that path one thread takes
// the mutex twice; the code depends on the mutex allowing that.
template <class Fn>
void TXTextStyle::underLayerLock(Fn&& fn) const
{
    if (_textLayer) {
        std::lock_guard<QVLockingGroupMutex> lock(_textLayer->getGroupMutex());
        fn();
    } else {
        fn();
    }
}

void TXTextStyle::copyStyle(const TXTextStyle& source)
{
    underLayerLock([&] {
        // The source's flags decide what is copied; this style's own flags play no part and are
        // not changed.
        const std::uint32_t f = source._copyFlags;
        _isPreviewStyle = source._isPreviewStyle;
        // The font as the source keeps it (the asked name, which a stand-in
        // face's save name would replace), else its face's save name.
        if ((f & kCopyFont) && !source.isMissingFont())
            setFont(source._font->getFontName(), true);
        else if ((f & kCopyFont) && source._fontFace)
            setFont(source._fontFace->getSaveName(), true);
        if (f & kCopySize)
            _size->assign(source._size);
        if (f & kCopyFormat) {
            // Must be compared before the assignments below, after which the two switches are
            // equal and no change could be seen.
            const bool capsChange = !_allCaps->compare(source._allCaps);
            _oldTracking->assign(source._oldTracking);
            _tracking->assign(source._tracking);
            _V4Tracking->assign(source._V4Tracking);
            _baseline->assign(source._baseline);
            _slant->assign(source._slant);
            _scale->assign(source._scale);
            _scale->getX().assign(&source._scale->getX());
            _scale->getY().assign(&source._scale->getY());
            _scale->getZ().assign(&source._scale->getZ());
            _offset->assign(source._offset);
            _rotation3D->assign(source._rotation3D);
            _rotation->assign(source._rotation);
            _monospace->assign(source._monospace);
            _allCaps->assign(source._allCaps);
            _allCapsSize->assign(source._allCapsSize);
            // Switching all caps changes the characters that are set, so the paragraphs have to be
            // laid out again. An unchanged switch leaves them alone.
            if (capsChange && _textLayer)
                _textLayer->setAllParagraphsDirty();
        }
        // Listed in attribute-index order, so the bit at position 1 belongs to the outline folder
        // at _attributes[1]. A new attribute needs its bit at the matching place.
        const std::uint32_t folderBits[] = {kCopyFace, kCopyOutline, kCopyGlow, kCopyDropShadow};
        for (int index = 0; index < kNumberOfAttributes; ++index)
            if (f & folderBits[index])
                _attributes[index].folder->assign(source._attributes[index].folder);
        if (f & kCopyAttributeFolders) {
            // Asked before anything below changes, because the answer depends on both styles' 3D
            // state and present materials. Removing the materials or assigning the extrusion first
            // would change what is being compared.
            if (StyleWillReplaceMaterial(source, *this)) {
                removeAllMaterials();
                for (QVMaterialBase* material : source.getMaterials()) {
                    auto* factory = dynamic_cast<QVMaterialFactory*>(material->getFactory());
                    if (QVMaterialBase* copy = factory ? factory->createMaterialCopy(material, 0) : nullptr) {
                        // The copy is added to the list before it is registered, the same order
                        // parseElement follows.
                        addMaterial(copy);
                        registerMaterial(copy);
                    }
                }
            } else {
                // Paired by index; surplus materials of this style stay as
                // they are.
                const auto& mine = getMaterials();
                const auto& theirs = source.getMaterials();
                for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
                    mine[i]->copyMaterialAndParts(*theirs[i]);
            }
            // is3D() reads the enabled state of this folder, so it is assigned last, once the
            // choice between replacing and pairing the materials has been made.
            _extrusionProperties->assign(source._extrusionProperties);
        } else {
            // Without the attribute-folders flag the materials are still copied pairwise, but the
            // set is not replaced and the extrusion stays as it was. With two materials here and
            // three in the source, the first two are copied and the third is ignored.
            const auto& mine = getMaterials();
            const auto& theirs = source.getMaterials();
            for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
                mine[i]->copyMaterialAndParts(*theirs[i]);
        }
    });
}

// Tells whether copyStyle must swap the whole set of materials instead of copying them pair by
// pair. That is so when just one of the styles is 3D, or when the materials are not similar enough
// to be paired. Without the attribute-folders flag the answer is false, since the target then
// keeps its own materials.
bool StyleWillReplaceMaterial(const TXTextStyle& source, const TXTextStyle& target)
{
    if (!(source.getCopyFlags() & TXTextStyle::kCopyAttributeFolders))
        return false;
    if (source.is3D() != target.is3D())
        return true;
    return !target.sharesSimilarMaterials(source);
}

float TXTextStyle::getSize(const CMTime& t, double d) const
{
    // The size the text is set at: the channel's, times the layer's
    // both-margins scale (1 for a style of no layer).
    const float margin = _textLayer ? static_cast<float>(_textLayer->getBothMarginScale(t)) : 1.0f;
    // A channel value of 48 with a margin scale of 0.5 gives 24. The product is formed in double
    // and rounded to float once, at the end.
    return static_cast<float>(_size->getValueAsDouble(t, d) * static_cast<double>(margin));
}

// Sets the channel's own value at time zero. On a layer whose margin scale is not 1, getSize then
// returns a different number from the one passed here.
void TXTextStyle::setSize(double size) { _size->setValue(kCMTimeZero, size); }

// The 3D state is not stored on its own: it is whether the extrusion folder is enabled. Whatever
// replaces or assigns that folder, such as copyStyle or an undo, can therefore change it.
bool TXTextStyle::is3D() const { return _extrusionProperties->isEnabled(); }

void TXTextStyle::set3D(bool on) { _extrusionProperties->enable(on, false); }

// Undo brackets the replacement of a channel with this call and the next. The layer's 3D state is
// noted here, while the old channel is still in place, because it can no longer be read
// afterwards. Clearing the note first keeps one from an earlier replacement from being used for
// this channel.
void TXTextStyle::undoWillReplaceChannel(QVChannelBase& channel)
{
    QVStyle::undoWillReplaceChannel(channel);
    _3DBeforeUndo.reset();
    if (_textLayer && _extrusionProperties && &channel == static_cast<QVChannelBase*>(_extrusionProperties))
        _3DBeforeUndo = _textLayer->is3D();
}

void TXTextStyle::undoDidReplaceChannel(QVChannelBase& channel)
{
    QVStyle::undoDidReplaceChannel(channel);
    // Reads the note and empties it in one step, so it serves a single replacement. It is empty
    // when the replaced channel was not the extrusion folder, and the layer is then left alone.
    const std::optional<bool> was = std::exchange(_3DBeforeUndo, std::nullopt);
    if (was && _textLayer)
        _textLayer->followRestored3D(*was);
}

// --- Font -------------------------------------------------------------------------------------------

void TXTextStyle::setFont(const KWString& name, bool updateChannels)
{
    // The file keeps the name as asked: a stand-in or a family match found
    // here must not rename the project's font. Render threads read the name
    // under fontMutex while they resolve the face.
    KWString validated;
    {
        std::lock_guard<KWMutex> lock(_fontMutex);
        _font->validateAndSetFontName(name);
        // For a font that was found, the asked name is written back over what the validation
        // stored. A missing font keeps what the validation set.
        if (!_font->isMissing())
            _font->setFontName(name);
        // Copied out under the lock so that the face can be looked up without holding it. The
        // block has to end before setFont(face) is called, because that takes the same mutex.
        validated = _font->getValidatedFontName();
    }
    TXFontManager* fonts = TXFontManager::getInstance();
    std::shared_ptr<QVFontFace> face = fonts ? fonts->getFontFace(validated) : nullptr;
    // When no face is found, the font channel already has its new name, but the earlier face, font
    // ID and menu channels stay as they were.
    if (!face)
        return;
    setFont(face);
    QVFontFamily* family = face->getFamily();
    if (!updateChannels || !family || !fonts)
        return;
    // Stays 0, the first family, when the font manager has no system collection.
    std::size_t familyIndex = 0;
    {
        std::lock_guard<KWRecursiveMutex> lock(fonts->getFontMutex());
        if (QVFontCollection* all = fonts->getSystemFonts())
            familyIndex = all->getFontFamilyIndex(family->getName());
    }
    const std::size_t typefaceIndex = family->getTypefaceIndex(face->getName());
    // The family index was looked up in the system fonts, so the collection channel is set along
    // with it; the same index could mean another family in a different collection.
    _collection->setValue(kCMTimeZero, 0.0);
    _font->getFamilyChannel().setValue(kCMTimeZero, static_cast<double>(familyIndex));
    _font->getTypefaceChannel().setValue(kCMTimeZero, static_cast<double>(typefaceIndex));
}

void TXTextStyle::setFont(const std::shared_ptr<QVFontFace>& face)
{
    // Stores the face and drops the cached one, so the next getFontFace looks the name up again. A
    // null face, or one that is not a Core Text typeface, leaves the font ID at 0.
    _fontFace = face;
    {
        std::lock_guard<KWMutex> lock(_fontMutex);
        _cachedFontFace.reset();
    }
    auto* typeface = dynamic_cast<QVCoreTextTypeface*>(face.get());
    _fontID = typeface ? typeface->getFontID() : 0;
}

std::shared_ptr<QVFontFace> TXTextStyle::getFontFace()
{
    // Looks the face up on the first call and keeps it until setFont or clearCachedFontFace drops
    // it. A lookup that fails leaves the cache empty, so the next call tries again. The result
    // comes from the validated name and can differ from _fontFace, which is the face last handed
    // to setFont.
    std::lock_guard<KWMutex> lock(_fontMutex);
    if (!_cachedFontFace)
        if (TXFontManager* fonts = TXFontManager::getInstance())
            _cachedFontFace = fonts->getFontFace(_font->getValidatedFontName());
    return _cachedFontFace;
}

bool TXTextStyle::behaviorChangedState(QVBehavior* behavior)
{
    // A rig on the font channel: the font of the snapshot the widget shows
    // now goes into the channel (names and state are not curves the rig
    // could blend), then the face is looked up again.
    auto* rig = dynamic_cast<QVRigBehavior*>(behavior);
    // Other behaviours, and rigs on other channels, change nothing here. The result is true on
    // every path.
    if (!rig || rig->getChanBase() != _font)
        return true;
    if (QVRigWidget* widget = rig->getWidget()) {
        const QVScene* scene = dynamic_cast<const QVScene*>(getScene());
        const CMTime now = scene ? scene->getCurrentTime() : kCMTimeZero;
        std::uint32_t lower = 0, upper = 0;
        double mix = 0.0;
        // Fills in two snapshots and their mix, but just the lower one is used, because a font
        // cannot be blended: between two snapshots the lower one's font stays in force.
        widget->getCurrentSnapshotIDs(now, lower, upper, mix);
        if (auto* snapshot = dynamic_cast<TXChannelFont*>(rig->getChannelForSnapshot(lower));
            snapshot && snapshot != _font) {
            // The name is replaced under the mutex that getFontFace holds while it resolves the
            // name, so a render thread sees either the old font or the new one.
            std::lock_guard<KWMutex> lock(_fontMutex);
            _font->assign(snapshot);
        }
    }
    // Comes after the assignment and outside its lock, since clearing the cache takes the same
    // mutex. updateFont would otherwise get the face of the previous name from the cache.
    clearCachedFontFace();
    updateFont();
    return true;
}

void TXTextStyle::clearCachedFontFace()
{
    std::lock_guard<KWMutex> lock(_fontMutex);
    _cachedFontFace.reset();
}

void TXTextStyle::updateFont()
{
    // When the name leads to no face, the previous face and font ID are kept.
    if (std::shared_ptr<QVFontFace> face = getFontFace())
        setFont(face);
}

// This is the validated name, the one faces are looked up by. getMissingFontName returns the
// channel's own font name instead, which can differ when another face stands in.
KWString TXTextStyle::getFontName() const { return _font->getValidatedFontName(); }

QVFontFamily* TXTextStyle::getFontFamily() const
{
    TXFontManager* fonts = TXFontManager::getInstance();
    if (!fonts)
        return nullptr;
    // The name is read before the font manager's mutex is taken; the mutex then covers the walk
    // through the collection.
    const KWString name = getFontName();
    std::lock_guard<KWRecursiveMutex> lock(fonts->getFontMutex());
    QVFontCollection* all = fonts->getSystemFonts();
    if (!all)
        return nullptr;
    // Returns the first family that contains the font. The pointer belongs to the font collection,
    // so the caller must not delete it. A font outside the system collection gives null.
    for (const auto& [familyName, family] : all->getFamilies())
        if (family && family->containsFont(name))
            return family;
    return nullptr;
}

bool TXTextStyle::isMissingFont() const { return _font->isMissing(); }

KWString TXTextStyle::getMissingFontName() const { return _font->getFontName(); }

// --- Fills ------------------------------------------------------------------------------------------

int TXTextStyle::getFillType(int index) const
{
    // An index out of range counts as a plain colour fill, so callers need no check of their own.
    // The channel is read at time zero, which makes the fill type independent of the time being
    // rendered.
    if (index < 0 || index >= kNumberOfAttributes)
        return kFillColor;
    return _attributes[index].colorSource->getValueAsInt(kCMTimeZero);
}

// This getter and the three after it answer null for an index below 0 or not below
// kNumberOfAttributes, so the result has to be tested unless the index is known to be good.
QVChannelColorNoAlpha* TXTextStyle::getColorChannel(int index) const
{
    return index >= 0 && index < kNumberOfAttributes ? _attributes[index].color : nullptr;
}

QVChannelGradientWithAngle* TXTextStyle::getGradientChannel(int index) const
{
    return index >= 0 && index < kNumberOfAttributes ? _attributes[index].gradient : nullptr;
}

QVChannelImageWithOptions* TXTextStyle::getTextureChannel(int index) const
{
    return index >= 0 && index < kNumberOfAttributes ? _attributes[index].texture : nullptr;
}

QVChannelFolder* TXTextStyle::getAttributeFolder(int index) const
{
    return index >= 0 && index < kNumberOfAttributes ? _attributes[index].folder : nullptr;
}

bool TXTextStyle::hasTexture(int index) const
{
    // An index out of range yields a null texture and so ends in false.
    const QVChannelImageWithOptions* texture = getTextureChannel(index);
    return texture && hasTexture(*texture);
}

// The texture channel exists even when nothing has been put in it. What counts is whether its
// object ID leads to an image node of the scene, so a deleted node, a node of another kind or a
// style outside a scene gives false.
bool TXTextStyle::hasTexture(const QVChannelImageWithOptions& texture) const
{
    auto* scene = dynamic_cast<QVScene*>(getScene());
    if (!scene)
        return false;
    // The cast is needed because the image is fetched through a non-const reference; nothing is
    // changed here.
    auto& well = const_cast<QVChannelImageWithOptions&>(texture);
    QVSceneNode* node = scene->getNode(well.getImage().getObjectID());
    return dynamic_cast<QVImageNode*>(node) != nullptr;
}

bool TXTextStyle::hasMediaRef(int index) const
{
    // makeMediaRefs gives the attributes a reference before any medium is chosen, so having a
    // reference is not enough: it must also have an anchored object.
    const RBMediaRefChannel* reference = getMediaRef(index);
    return reference && reference->anchoredObject() != nullptr;
}

// The slot keeps ownership of the reference. The pointer is good until the slot is released or
// filled anew.
RBMediaRefChannel* TXTextStyle::getMediaRef(int index) const
{
    return index >= 0 && index < kNumberOfAttributes ? _attributes[index].mediaRef.get() : nullptr;
}

// --- Host media references ------------------------------------------------------------------------

namespace {

/// Takes the reference's channel out of whatever folder holds it.
void txsDetachMediaRefChannel(RBMediaRefChannel& reference)
{
    // removeDescendant takes the channel out without destroying it, which txsPlaceMediaRefChannel
    // depends on when it inserts the same channel again.
    if (QVChannelBase* channel = reference.qvChannel())
        if (QVChannelFolder* parent = channel->getParent())
            parent->removeDescendant(channel);
}

/// Moves the reference's channel into `folder` right after `after`.
void txsPlaceMediaRefChannel(RBMediaRefChannel& reference, QVChannelFolder& folder, QVChannelBase* after)
{
    QVChannelBase* channel = reference.qvChannel();
    if (!channel)
        return;
    // The reference may already have a parent, for instance the folder it was created for.
    // Detaching it first keeps the channel from being listed twice.
    txsDetachMediaRefChannel(reference);
    folder.insertDescendantAfter(channel, after);
}

} // namespace

// The channel leaves its folder before the slot lets go of the reference. In the other order the
// folder could be left pointing at a channel that no longer exists.
void TXTextStyle::releaseMediaRef(MediaRefSlot& slot)
{
    if (!slot)
        return;
    txsDetachMediaRefChannel(*slot);
    slot.reset();
}

void TXTextStyle::releaseMediaRefs()
{
    for (int index : {kFace, kOutline, kGlow, kDropShadow})
        releaseMediaRef(_attributes[index].mediaRef);
}

void TXTextStyle::makeMediaRef(MediaRefSlot& slot, QVChannelFolder* folder, std::uint32_t channelID,
                               QVChannelBase* after)
{
    // An existing reference goes first, so the folder does not hold two at once. With a null
    // folder the call does no more than empty the slot.
    releaseMediaRef(slot);
    if (!folder)
        return;
    const std::shared_ptr<HostBridge> host = HostBridge::current();
    slot = host->newMediaRefChannel(folder, txsText("Channel Image Element Reelbase Media Ref").toUTF8(),
                                    channelID);
    // The host may supply no reference. The slot is then left empty, which getMediaRef reports as
    // null and hasMediaRef as false.
    if (!slot)
        return;
    txsPlaceMediaRefChannel(*slot, *folder, after);
    // In a scene the host observes, the hosted effect hears of the
    // reference's changes.
    QVScene* scene = _textLayer ? _textLayer->getScene() : nullptr;
    // In a hosted scene the folder above the scene's root belongs to the effect. The delegate is
    // set just when that folder is one the host observes; without a layer, a scene or such a
    // folder the reference stays without a delegate.
    const QVChannelFolder* effectFolder = scene ? scene->getRootChannel()->getParent() : nullptr;
    if (dynamic_cast<const RBObservableFolder*>(effectFolder))
        slot->setMediaRefChannelDelegate(host->plexaEffectFor(effectFolder));
}

void TXTextStyle::makeMediaRefs()
{
    // The IDs are in attribute-index order because the loop uses index for both this array and
    // _attributes.
    const std::uint32_t ids[] = {kFaceMediaRefID, kOutlineMediaRefID, kGlowMediaRefID, kDropShadowMediaRefID};
    for (int index : {kFace, kOutline, kGlow, kDropShadow}) {
        Attribute& a = _attributes[index];
        makeMediaRef(a.mediaRef, a.folder, ids[index], a.texture);
    }
}

void TXTextStyle::copyMediaRef(const RBMediaRefChannel* source, MediaRefSlot& slot, QVChannelFolder* folder,
                               QVChannelBase* after)
{
    // A null source leaves the present reference in its slot; otherwise the slot is released and
    // takes the copy, which may itself be null.
    if (!source)
        return;
    releaseMediaRef(slot);
    slot = source->copyWithZone();
    if (slot && folder)
        txsPlaceMediaRefChannel(*slot, *folder, after);
}

// Used by the copying constructor after it has deleted the cloned channels. Each copied reference
// goes to the place its channel has in a new style, right after the texture.
void TXTextStyle::copyMediaRefs(const TXTextStyle& source)
{
    for (int index : {kFace, kOutline, kGlow, kDropShadow}) {
        Attribute& a = _attributes[index];
        copyMediaRef(source._attributes[index].mediaRef.get(), a.mediaRef, a.folder, a.texture);
    }
}

KWPtr<VxImageSource> TXTextStyle::getTextureVxImageSource(const QVRenderParams& params,
                                                          const QVChannelImageWithOptions* texture) const
{
    // No texture, no image node behind it, or a node already being resolved on this thread all end
    // in an empty source, which the caller has to accept as nothing to draw.
    if (!texture)
        return KWPtr<VxImageSource>();
    auto* image = dynamic_cast<QVImageNode*>(getTextureNode(*texture));
    if (!image)
        return KWPtr<VxImageSource>();
    // A texture showing a layer whose own texture is being made here (the
    // text layer itself, or two layers showing each other) draws nothing.
    thread_local std::vector<const QVImageNode*> resolving;
    if (std::find(resolving.begin(), resolving.end(), image) != resolving.end())
        return KWPtr<VxImageSource>();
    // The list is per thread, so two threads may render the same node side by side; just a nested
    // request on one thread is refused.
    resolving.push_back(image);
    // Takes the entry off again on each way out, including an exception from makeRender. A
    // leftover entry would make this thread treat the node as still being resolved and draw
    // nothing for it from then on.
    struct Pop {
        ~Pop() { resolving.pop_back(); }
    } pop;
    // Works on a copy because the time is moved to the frame the texture shows, which may differ
    // from the time being rendered. The hashes carried along were for the original time and are
    // cleared with the change.
    QVRenderParams local(params);
    local.setImageType(2);
    local.setTime(texture->getFrame(params.getTime()));
    local.clearHashes();
    VxAASettings settings;
    params.getVxAASettings(&settings);
    // The builder collects into a fresh group of its own but uses the caller's antialiasing
    // settings.
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState state;
    state.graphBuilder = &builder;
    // A 360 group shows its equirectangular picture on the glyphs.
    Render360GroupAsEquirectSentry equirect(image, local);
    // The sentry and the builder that state points to are locals, so they have to stay in scope
    // until this call is done.
    return image->makeRender(local, state, true);
}

// --- Media of texture layers ------------------------------------------------------------------------

QVSceneNode* TXTextStyle::getTextureNode(const QVChannelImageWithOptions& texture) const
{
    // Returns whatever node the texture's object ID names, of any kind, or null without a scene.
    // The media calls below work with that general node; code that draws narrows it to an image
    // node itself.
    auto* scene = dynamic_cast<QVScene*>(getScene());
    if (!scene)
        return nullptr;
    return scene->getNode(const_cast<QVChannelImageWithOptions&>(texture).getImage().getObjectID());
}

namespace {

QVRenderParams txsAtFrame(const QVRenderParams& params, const QVChannelImageWithOptions& texture)
{
    // Translates the time of the text layer into the time of the texture's medium. If getFrame
    // maps second 4 to second 1, the node is asked for second 1; the caller's params stay as they
    // are.
    QVRenderParams copy(params);
    copy.setTime(texture.getFrame(params.getTime()));
    return copy;
}

QVTokenRequestList txsAtFrames(const QVTokenRequestList& requests, const QVChannelImageWithOptions& texture)
{
    // The same translation for a list of token requests. Just the times in the second half of each
    // request are mapped; the first half is passed on unchanged.
    QVTokenRequestList mapped(requests);
    for (QVTokenRequest& request : mapped)
        for (CMTime& time : request.second)
            time = texture.getFrame(time);
    return mapped;
}

} // namespace

bool TXTextStyle::openMedia()
{
    // Without a scene the textures cannot lead to any node, so there is nothing to open. The
    // result is false either way and does not tell whether a medium was opened.
    if (!getScene())
        return false;
    for (int index : {kFace, kDropShadow, kOutline, kGlow})
        if (QVSceneNode* node = getTextureNode(*_attributes[index].texture))
            node->openMedia();
    return false;
}

std::int64_t TXTextStyle::prerollBeginForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                              FLFrameRequest& request, double rate, RBPrerollSync* sync)
{
    // The helpers from here to getTokensImageForNode share one pattern: find the texture's node,
    // move the times to the texture's frame and pass the call on. A texture without a node gives
    // 0.
    QVSceneNode* node = getTextureNode(texture);
    return node ? node->prerollBegin(txsAtFrame(params, texture), request, rate, sync) : 0;
}

std::int64_t TXTextStyle::prerollEndForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                            FLFrameRequest& request)
{
    QVSceneNode* node = getTextureNode(texture);
    return node ? node->prerollEnd(txsAtFrame(params, texture), request) : 0;
}

std::int64_t TXTextStyle::setRateForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                         FLFrameRequest& request, double rate)
{
    QVSceneNode* node = getTextureNode(texture);
    return node ? node->setRate(txsAtFrame(params, texture), request, rate) : 0;
}

std::int64_t TXTextStyle::scheduleTokensForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                                const QVTokenRequestList& requests, FLFrameRequest& request,
                                                QVScheduleTokenList* tokens)
{
    QVSceneNode* node = getTextureNode(texture);
    // Both the params and the requests are moved to the texture's time. Mapping one without the
    // other would ask the node for frames that do not fit its render time.
    return node ? node->scheduleTokens(txsAtFrame(params, texture), txsAtFrames(requests, texture), request, tokens)
                : 0;
}

std::int64_t TXTextStyle::hintTokensWillImageForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                                     const QVTokenRequestList& requests, FLFrameRequest& request)
{
    QVSceneNode* node = getTextureNode(texture);
    return node ? node->hintTokensWillImage(txsAtFrame(params, texture), txsAtFrames(requests, texture), request) : 0;
}

std::int64_t TXTextStyle::getTokensImageForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                                const QVTokenRequestList& requests, FLFrameRequest& request)
{
    QVSceneNode* node = getTextureNode(texture);
    return node ? node->getTokensImage(txsAtFrame(params, texture), txsAtFrames(requests, texture), request) : 0;
}

void TXTextStyle::pruneTokensAtTimeForNode(QVChannelImageWithOptions& texture, const CMTime& time,
                                           const char* reason)
{
    // The pruning helpers have no result; a texture without a node is passed over.
    if (QVSceneNode* node = getTextureNode(texture))
        node->pruneTokensAtTime(time, reason);
}

void TXTextStyle::pruneTokensExceptAtTimeForNode(QVChannelImageWithOptions& texture, const CMTime& time,
                                                 const char* reason)
{
    if (QVSceneNode* node = getTextureNode(texture))
        node->pruneTokensExceptAtTime(time, reason);
}

void TXTextStyle::pruneAllTokensForNode(QVChannelImageWithOptions& texture, const char* reason)
{
    if (QVSceneNode* node = getTextureNode(texture))
        node->pruneAllTokens(reason);
}

// Visits the four textures whether or not their attribute is switched on or filled with a texture.
// The helpers called from here skip those without a node, so the callers need no check.
template <class Fn>
void TXTextStyle::forEachTexture(Fn&& fn)
{
    for (int index : {kFace, kOutline, kGlow, kDropShadow})
        fn(*_attributes[index].texture);
}

std::int64_t TXTextStyle::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                       RBPrerollSync* sync)
{
    forEachTexture([&](QVChannelImageWithOptions& texture) { prerollBeginForNode(texture, params, request, rate, sync); });
    // What the single nodes returned is dropped: the result is 0 whatever they reported. The same
    // holds for the other transport and token calls below.
    return 0;
}

std::int64_t TXTextStyle::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    forEachTexture([&](QVChannelImageWithOptions& texture) { prerollEndForNode(texture, params, request); });
    return 0;
}

std::int64_t TXTextStyle::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    forEachTexture([&](QVChannelImageWithOptions& texture) { setRateForNode(texture, params, request, rate); });
    return 0;
}

std::int64_t TXTextStyle::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    forEachTexture(
        [&](QVChannelImageWithOptions& texture) { scheduleTokensForNode(texture, params, requests, request, tokens); });
    return 0;
}

std::int64_t TXTextStyle::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                              FLFrameRequest& request)
{
    forEachTexture(
        [&](QVChannelImageWithOptions& texture) { hintTokensWillImageForNode(texture, params, requests, request); });
    return 0;
}

std::int64_t TXTextStyle::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request)
{
    forEachTexture(
        [&](QVChannelImageWithOptions& texture) { getTokensImageForNode(texture, params, requests, request); });
    return 0;
}

void TXTextStyle::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    forEachTexture([&](QVChannelImageWithOptions& texture) { pruneTokensAtTimeForNode(texture, time, reason); });
}

void TXTextStyle::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    forEachTexture([&](QVChannelImageWithOptions& texture) { pruneTokensExceptAtTimeForNode(texture, time, reason); });
}

void TXTextStyle::pruneAllTokens(const char* reason)
{
    forEachTexture([&](QVChannelImageWithOptions& texture) { pruneAllTokensForNode(texture, reason); });
}

QVGradientGroupShader* TXTextStyle::getGradientShader(int index)
{
    if (index < 0 || index >= kNumberOfAttributes)
        return nullptr;
    // The shader is made on first use, under the mutex, so two render threads asking together get
    // the same one. It stays owned by the style, and the destructor releases it, so the pointer
    // must not be kept beyond the style's life.
    std::lock_guard<std::mutex> lock(_gradientMutex);
    std::unique_ptr<QVGradientGroupShader>& shader = _gradientShaders[index];
    if (!shader)
        shader = std::make_unique<QVGradientGroupShader>(_attributes[index].gradient, getWorkingColorSpace(), 1.0);
    return shader.get();
}

std::shared_ptr<QVGradient1D> TXTextStyle::getGradient(int index, const CMTime& t)
{
    // An index out of range gives no shader and so a null gradient. The gradient is asked for
    // after the mutex has been released.
    QVGradientGroupShader* shader = getGradientShader(index);
    return shader ? shader->gradientAt(t) : nullptr;
}

void TXTextStyle::updateGradient(const CMTime& t)
{
    // Refreshes just the shaders that getGradientShader has already made, and of those the ones
    // whose attribute is filled with a gradient at present. A gradient not drawn so far costs
    // nothing here.
    for (int index : {kFace, kOutline, kGlow, kDropShadow}) {
        QVGradientGroupShader* shader = nullptr;
        {
            // The lock covers reading the pointer and nothing more, so other threads can fetch
            // shaders while an update runs.
            std::lock_guard<std::mutex> lock(_gradientMutex);
            shader = _gradientShaders[index].get();
        }
        if (shader && getFillType(index) == kFillGradient)
            shader->update(t);
    }
}

// --- File -------------------------------------------------------------------------------------------

void TXTextStyle::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    // The style's own elements are written inside its scope, which is closed before the base class
    // writes its part. A new element needs a row in TXStyleScope, a tag constant, a write here and
    // a case in parseElement. calcStaticHash also runs through this method, so whatever is written
    // here becomes part of that hash. The font element parseElement understands is not among those
    // written.
    underLayerLock([&] {
        stream.pushScope(TXStyleScope);
        stream.startElement(kTxsCopyFlagsTag);
        stream.writeValue(_copyFlags);
        stream.endElement();
        stream.startElement(kTxsPreviewWidthTag);
        stream.writeValue(_previewWidth);
        stream.endElement();
        stream.startElement(kTxsPreviewHeightTag);
        stream.writeValue(_previewHeight);
        stream.endElement();
        stream.startElement(kTxsPresetNameTag);
        stream.writeValue(KWString(_presetName));
        stream.endElement();
        stream.popScope();
        QVStyle::writeBody(stream, a, b, c);
    });
}

void TXTextStyle::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVStyle::markFactoriesForSerialization(stream, flag);
    for (int index : {kFace, kOutline, kGlow, kDropShadow})
        _attributes[index].gradient->markFactoriesForSerialization(stream, false);
}

bool TXTextStyle::parseBegin(KWSerializerReadStream& stream)
{
    // A style being read already has the default material from its construction. It is removed
    // first, so the file's materials take its place instead of joining it.
    removeAllMaterials();
    QVStyle::parseBegin(stream);
    // Puts the style's names in force for the elements that follow; parseElement looks for this
    // table on each of them.
    stream.pushScope(TXStyleScope);
    return true;
}

bool TXTextStyle::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Elements of other scopes, such as the channel tree, belong to the base class.
    if (element.getScopeTable() != TXStyleScope)
        return QVStyle::parseElement(stream, element);
    // Each case ends by skipping the rest of its element, with one exception: a material that
    // could be made gets a handler pushed, which reads the element's content. Skipping there would
    // lose that content.
    switch (element.getTag()) {
    case kTxsFontTag: {
        std::int32_t type = 0;
        KWString name;
        // The name is used just when the type attribute can be read too; the value of type itself
        // plays no further part.
        if (stream.getAttributeAsInt32(element, kTxsFontType, type) && stream.getAsString(element, name))
            setFont(name, true);
        stream.skip();
        break;
    }
    case kTxsCopyFlagsTag: stream.getAsUInt32(element, _copyFlags); stream.skip(); break;
    case kTxsPreviewWidthTag: stream.getAsUInt32(element, _previewWidth); stream.skip(); break;
    case kTxsPreviewHeightTag: stream.getAsUInt32(element, _previewHeight); stream.skip(); break;
    case kTxsPresetNameTag: stream.getAsString(element, _presetName); stream.skip(); break;
    case kTxsMaterialTag: {
        std::uint32_t factoryNumber = 0, id = 0;
        KWString name, pluginName;
        stream.getAttributeAsUInt32(element, kTxsMaterialFactoryID, factoryNumber);
        stream.getAttributeAsString(element, kTxsMaterialName, name);
        stream.getAttributeAsUInt32(element, kTxsMaterialID, id);
        // An element without a plug-in name falls back to the material's own name for the
        // creation.
        if (!stream.getAttributeAsString(element, kTxsMaterialPluginName, pluginName))
            pluginName = name;
        auto* factory = dynamic_cast<QVMaterialFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber));
        // An unknown factory number, or a factory of another kind, drops the whole element with
        // its contents. The style is then read on without that material.
        if (!factory) {
            stream.skip();
            break;
        }
        try {
            QVMaterialBase* material = factory->createMaterial(pluginName, id);
            if (!material) {
                stream.skip();
                break;
            }
            // The material was created under its plug-in name, so the saved name, which may have
            // been changed since, is set afterwards.
            material->setName(name, false);
            addMaterial(material);
            registerMaterial(material);
            // Done last, once the material is named, added and registered, since what follows in
            // the stream is then read by the material itself.
            stream.pushHandler(material->getSerializer());
        } catch (const std::exception& error) {
            // The reading goes on without this material: the stream's own
            // failure notice would end it. The scene being read takes the
            // element into the document's load report instead.
            rt::Log::writef(rt::LogLevel::Warning, "text style: material \"%s\" not read (line %llu): %s",
                            name.toUTF8().c_str(), static_cast<unsigned long long>(element.getLineNumber()),
                            error.what());
            if (QVScene* scene = QVScene::getSceneBeingRead())
                scene->noteSkippedElement(element.getLineNumber(),
                                          KWString::ssprintf("a text style's material \"%s\" could not be read: %s",
                                                             name.toUTF8().c_str(), error.what()));
            stream.skip();
        }
        break;
    }
    default: stream.skip(); break;
    }
    return true;
}

bool TXTextStyle::parseEnd(KWSerializerReadStream& stream)
{
    QVStyle::parseEnd(stream);
    // The conversions run from the oldest version up, and an old file passes through several. A
    // single blur of 4 in a version 2 file is doubled to 8 and then copied to both halves of the
    // 2D blur; the same 4 in a version 3 file is copied as 4. From version 4 on the 2D blur is
    // used as read.
    const int v = stream.getMajorVersion();
    if (v <= 2)
        for (const Attribute& a : _attributes)
            a.blurObsolete->scaleChannel(2.0);
    if (v <= 3) {
        for (int index : {kFace, kDropShadow, kOutline, kGlow}) {
            const Attribute& a = _attributes[index];
            // Has to follow the doubling above, or files up to version 2 would end up with half
            // their blur.
            a.blur->getX().assign(a.blurObsolete);
            a.blur->getY().assign(a.blurObsolete);
        }
        for (const Attribute& a : _attributes)
            a.blurObsolete->setFlag(kTxsHidden);
    }
    _outlineMethod->setFlag(kTxsHidden);
    // bindChannels makes the V4 channel hidden, so finding it unhidden means that the file uses it
    // and its value is the tracking to keep. The test must come before the flag is set again two
    // steps below.
    if (!_V4Tracking->testFlag(kTxsHidden))
        _tracking->copy(_V4Tracking, false);
    _V4Tracking->setFlag(kTxsHidden);
    // Set after each load because the flags read from the file may lack it. With the channel
    // hashed as well, kerning would enter the state hashes twice.
    _kerning->setFlag(kTxsNotHashed);
    // The face and outline colours are shown whatever the file says about them.
    _attributes[kFace].color->resetFlag(kTxsHidden);
    _attributes[kOutline].color->resetFlag(kTxsHidden);
    for (int index : {kGlow, kDropShadow}) {
        QVChannelEnum& source = *_attributes[index].colorSource;
        // Exchanges the lasting hidden flag of the glow's and shadow's colour source for the
        // temporary one. Channels the file does not hide are left as they are.
        if (source.testFlag(kTxsHidden)) {
            source.resetFlag(kTxsHidden);
            source.setFlag(kTxsHiddenForNow);
        }
    }
    getRootChannel()->setFoldFlag(kTxsFoldNoRecompute);
    // Comes last, when the font channel has its final name, and brings the face and font ID in
    // line with it.
    updateFont();
    return true;
}

// --- Hashes -----------------------------------------------------------------------------------------

void TXTextStyle::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    underLayerLock([&] {
        // A stream that does not hash is refused with std::bad_cast, since the steps below depend
        // on resetting and reading its hash.
        KWHashWriteStream* hash = stream.asHashWriteStream();
        if (!hash)
            throw std::bad_cast();
        hash->reset();
        // The style is hashed in the form in which it is saved, so whatever writeBody writes
        // counts here.
        writeBody(stream, false, false, true);
        // Taken out before the same stream is passed to the scene, which may overwrite it while
        // hashing the other nodes. The sum is put back into the stream at the end.
        KWHash128 h = hash->getHash();
        auto* scene = dynamic_cast<QVScene*>(getScene());
        if (scene)
            h += scene->getReferencedNodesStaticHash(getInstanceID(), stream, visited);
        hash->setHash(h);
    });
}

void TXTextStyle::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                   QVObjectList& visited)
{
    underLayerLock([&] {
        KWHashWriteStream* hash = stream.asHashWriteStream();
        if (!hash)
            throw std::bad_cast();
        // Unlike calcStaticHash, this adds to what the stream already holds and does not reset it
        // first.
        getRootChannel()->calcHashForState(stream, params.getTime());
        // Kerning is kept out of the channel walk (its flag); its value
        // still changes what is drawn.
        stream.writeValue(_kerning->getValueAsDouble(params.getTime()));
        // Read before the loop because the referenced nodes are given the same stream. The setHash
        // at the end replaces whatever they leave in it with the sum.
        KWHash128 h = hash->getHash();
        auto* scene = dynamic_cast<QVScene*>(getScene());
        if (scene) {
            std::set<std::uint32_t> referenced;
            // The set gives each directly referenced node once, in ascending ID order. Nodes
            // further away enter through the hashes of these.
            scene->getImmediatelyReferencedNodes(getInstanceID(), &referenced);
            for (std::uint32_t id : referenced) {
                QVSceneNode* node = scene->getNode(id);
                // Leaving out nodes already on the list is what stops two nodes that refer to each
                // other, such as a text layer and a layer shown in its texture, from hashing one
                // another without end.
                if (node && !node->isInObjectList(visited))
                    h += node->getHashForState(stream, params, visited);
            }
        }
        hash->setHash(h);
    });
}

void TXTextStyle::calcHashForStateAffectingLayout(KWSerializerWriteStream& stream, const CMTime& t)
{
    // Covers the font and the channels listed below and leaves out colours, opacities and blurs,
    // so a change of colour gives the same layout hash. A new channel that affects the position or
    // shape of glyphs has to be added to one of the lists, or an old layout could pass for
    // current.
    stream.writeValue(getFontName());
    QVChannelBase* parts[] = {_collection, &_font->getFamilyChannel(), &_font->getTypefaceChannel(), _size,
                              _oldTracking, _tracking, _baseline};
    for (QVChannelBase* channel : parts)
        channel->calcHashForState(stream, t);
    // Kerning's flag keeps it out of channel hashes; its value moves glyphs.
    stream.writeValue(_kerning->getValueAsDouble(t));
    // The values enter the stream one after another, so the order of the two lists and of the
    // kerning between them is part of the result. Of the extrusion just the weight is included.
    QVChannelBase* rest[] = {_scale, _monospace, _allCaps, _allCapsSize, &_extrusionProperties->getWeightChannel()};
    for (QVChannelBase* channel : rest)
        channel->calcHashForState(stream, t);
}
