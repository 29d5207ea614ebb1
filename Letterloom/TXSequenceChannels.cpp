/*
 * Builds and keeps the channels of a text sequence: six fixed folders, then one list entry per
 * material. Construction goes through build, which makes the folders with defaults or copies those
 * of another set, and fills _channels in a fixed order that the index arithmetic elsewhere depends
 * on. Fixed folders are owned by their own pointers, while material folders are owned through
 * _channels and deleted by index. A material's channels are found by adding an offset to its
 * folder's identifier, and the value getters leave the caller's value alone when nothing is found.
 */
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWSingleton.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveInt.h>
#include <paramlink/QVCurvePercent.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

// --- Value ranges and sliders shared by every set ----------------------------------------------------------

namespace {

// Largest finite double, used as an open bound. The open lower bound is its negation, because
// numeric_limits<double>::min() is the smallest positive normal value.
constexpr double kScDoubleMax = std::numeric_limits<double>::max();

template <class Curve>
QVCurve* scCurve(double defaultValue, double minimum, double maximum)
{
    auto* curve = new Curve(defaultValue);
    curve->setLimits(minimum, maximum);
    return curve;
}

} // namespace

// Each parameter gets a class of its own with its default and limits. The limits go to both the
// curve and the impl, from the same macro arguments, so the two agree.
#define TX_SC_IMPL(Name, Curve, defaultValue, minimum, maximum)                                                     \
    class Name : public QVChannelImpl, public KWSingleton {                                                        \
    public:                                                                                                        \
        Name()                                                                                                     \
            : QVChannelImpl(scCurve<Curve>(defaultValue, minimum, maximum), defaultValue, 1, true, minimum,        \
                            maximum),                                                                              \
              KWSingleton(50)                                                                                      \
        {                                                                                                          \
        }                                                                                                          \
    }
// The slider side of a parameter. Its range may be narrower than the impl's limits: the tracking
// slider spans -1 to 1 while the impl allows -1000 to 1000.
#define TX_SC_INFO(Name, sliderMin, sliderMax, coarse, fine, scale, suffix)                                          \
    class Name : public QVChannelInfo, public KWSingleton {                                                        \
    public:                                                                                                        \
        Name() : QVChannelInfo(sliderMin, sliderMax, coarse, fine, scale, KWString(suffix)), KWSingleton(50) {}    \
    }

TX_SC_IMPL(TXSequenceChannels_glowBlurImpl, QVCurveDouble, 1, 0, kScDoubleMax);
TX_SC_IMPL(TXSequenceChannels_glowBlurObsoleteImpl, QVCurveDouble, 1, -kScDoubleMax, kScDoubleMax);
TX_SC_IMPL(TXSequenceChannels_faceBlurImpl, QVCurveDouble, 0, 0, kScDoubleMax);
TX_SC_IMPL(TXSequenceChannels_outlineBlurImpl, QVCurveDouble, 0, 0, kScDoubleMax);
TX_SC_IMPL(TXSequenceChannels_outlineWidthImpl, QVCurveDouble, 0, 0, kScDoubleMax);
TX_SC_IMPL(TXSequenceChannels_glowRadiusImpl, QVCurveDouble, 0, 0, kScDoubleMax);
TX_SC_IMPL(TXSequenceChannels_dropShadowBlurImpl, QVCurveDouble, 0, 0, kScDoubleMax);
TX_SC_IMPL(TXSequenceChannels_dropShadowDistanceImpl, QVCurveDouble, 0, 0, kScDoubleMax);
// The upper limit is 2^32 - 1, the largest unsigned 32-bit value, matching the QVChannelUint32
// that uses this record.
TX_SC_IMPL(TXSequenceChannels_characterOffsetImpl, QVCurveInt, 0, 0, 4294967295.0);
TX_SC_IMPL(TXSequenceChannels_trackingImpl, QVCurvePercent, 0, -1000, 1000);

TX_SC_INFO(TXSequenceChannels_faceBlurInfo, 0, 10, 1, 0.01, 1, "");
TX_SC_INFO(TXSequenceChannels_outlineBlurInfo, 0, 10, 1, 0.01, 1, "");
TX_SC_INFO(TXSequenceChannels_outlineWidthInfo, 0, 100, 1, 0.01, 1, "");
TX_SC_INFO(TXSequenceChannels_glowBlurInfo, 0, 10, 1, 0.01, 1, "");
TX_SC_INFO(TXSequenceChannels_glowRadiusInfo, 0, 100, 1, 0.01, 1, "");
TX_SC_INFO(TXSequenceChannels_dropShadowBlurInfo, 0, 10, 1, 0.01, 1, "");
TX_SC_INFO(TXSequenceChannels_dropShadowDistanceInfo, 0, 100, 1, 0.01, 1, "");
TX_SC_INFO(TXSequenceChannels_characterOffsetInfo, 0, 100, 1, 1, 1, "");
TX_SC_INFO(TXSequenceChannels_trackingInfo, -1, 1, 0.01, 0.0001, 100, "%");

#undef TX_SC_IMPL
#undef TX_SC_INFO

namespace {

// Built when the library loads; kept for the process.
struct ScRecords {
    const QVChannelImpl* glowBlur = new TXSequenceChannels_glowBlurImpl;
    const QVChannelImpl* glowBlurObsolete = new TXSequenceChannels_glowBlurObsoleteImpl;
    const QVChannelImpl* faceBlur = new TXSequenceChannels_faceBlurImpl;
    const QVChannelImpl* outlineBlur = new TXSequenceChannels_outlineBlurImpl;
    const QVChannelImpl* outlineWidth = new TXSequenceChannels_outlineWidthImpl;
    const QVChannelImpl* glowRadius = new TXSequenceChannels_glowRadiusImpl;
    const QVChannelImpl* dropShadowBlur = new TXSequenceChannels_dropShadowBlurImpl;
    const QVChannelImpl* dropShadowDistance = new TXSequenceChannels_dropShadowDistanceImpl;
    const QVChannelImpl* characterOffset = new TXSequenceChannels_characterOffsetImpl;
    const QVChannelImpl* tracking = new TXSequenceChannels_trackingImpl;
    const QVChannelInfo* faceBlurInfo = new TXSequenceChannels_faceBlurInfo;
    const QVChannelInfo* outlineBlurInfo = new TXSequenceChannels_outlineBlurInfo;
    const QVChannelInfo* outlineWidthInfo = new TXSequenceChannels_outlineWidthInfo;
    const QVChannelInfo* glowBlurInfo = new TXSequenceChannels_glowBlurInfo;
    const QVChannelInfo* glowRadiusInfo = new TXSequenceChannels_glowRadiusInfo;
    const QVChannelInfo* dropShadowBlurInfo = new TXSequenceChannels_dropShadowBlurInfo;
    const QVChannelInfo* dropShadowDistanceInfo = new TXSequenceChannels_dropShadowDistanceInfo;
    const QVChannelInfo* characterOffsetInfo = new TXSequenceChannels_characterOffsetInfo;
    const QVChannelInfo* trackingInfo = new TXSequenceChannels_trackingInfo;
};

const ScRecords& scRecords()
{
    // Built on the first call, and only once even with several threads, so a static initializer
    // that runs earlier still finds the records. Being held by pointer, they are not destroyed at
    // exit and outlast the channels that refer to them.
    static const ScRecords* const records = new ScRecords;
    return *records;
}

// Binding this reference makes the first call while the library's statics are initialized.
[[maybe_unused]] const ScRecords& kScRecordsAtLoad = scRecords();

constexpr std::uint64_t kScFlags = 2;
// In bits, kScFlags (2) plus 0x8 and 0x400000. Used for the single-value channels that share a
// label with a 2D or 3D channel.
constexpr std::uint64_t kScSingleFlags = 0x40000A;
// kScFlags plus bits 32 and 33. The value does not fit in 32 bits, so flags must stay 64 bits wide
// wherever it is combined.
constexpr std::uint64_t kScMaterialFolderFlags = 0x300000002ull;
constexpr std::uint64_t kScCopiedFolderFlag = 0x100000000ull;

KWString scText(const char* key) { return QVLocalizedString(key); }

QVChannelBase* scChild(const QVChannelFolder& folder, std::uint32_t id) { return folder.getChildWithID(id); }

// After construction: flag 0x10 off and the state saved as the default.
void scReset(QVChannelBase* channel)
{
    if (!channel)
        return;
    // The flag is cleared first so that the saved state is taken without it. For the same reason
    // build sets names, limits, values and the off state before it calls this.
    channel->resetFlag(0x10, false);
    channel->saveStateAsDefault();
}

void scOff(QVChannelBase* channel)
{
    if (channel)
        channel->enable(false, false);
}

// Writes both the default and the value at time zero, so a new color equals its own default. The
// outline's (1, 0, 0) gives red 1 and green and blue 0.
void scColorDefault(QVChannelColorNoAlpha& color, double r, double g, double b)
{
    const double values[] = {r, g, b};
    QVChannelDouble* parts[] = {&color.getRed(), &color.getGreen(), &color.getBlue()};
    for (int i = 0; i < 3; ++i) {
        parts[i]->setDefaultValue(values[i]);
        parts[i]->setValue(kCMTimeZero, values[i]);
    }
}

} // namespace

// --- Construction -----------------------------------------------------------------------------------------------

TXSequenceChannels::TXSequenceChannels(QVChannelFolder* parent, std::uint32_t) : _parent(parent) { build(nullptr); }

// Copies in two stages: build handles the six fixed folders and the tracking channels, then the
// material folders are copied from the source's list. The parent may be null, and the copies then
// join no owner's folder.
TXSequenceChannels::TXSequenceChannels(const TXSequenceChannels& source, QVChannelFolder* parent) : _parent(parent)
{
    // Comes first because it fills the first six entries, behind which the material copies are
    // appended. The cleanup that follows walks a copy of the child list, since deleting changes
    // the live one, and runs before the new copies are added, which carry the same identifiers and
    // would be deleted too.
    build(&source);
    // A copied owner's folder holds copies of the source's material folders
    // already; the set makes its own, so those go.
    if (_parent)
        for (QVChannelBase* child : std::vector<QVChannelBase*>(_parent->getChildren()))
            if (dynamic_cast<QVLayeredMaterialSequenceFolder*>(child) && IsMaterialSequenceFolder(child))
                _parent->deleteDescendant(child);
    std::vector<QVChannelBase*> list;
    list.assign(source._channels.begin(), source._channels.end());
    copyMaterialSequenceFolders(list);
}

// Fills an empty set, by copying the source or, when it is null, by making every folder and
// channel with its defaults. It may run only once per set, because makeChannelList appends to
// _channels without clearing it.
void TXSequenceChannels::build(const TXSequenceChannels* source)
{
    if (source) {
        // Copies of the source's folders, in declaration order. A copied
        // owner's folder holds them already (its own copy of the source's
        // folders): those are taken over rather than copied again.
        auto copy = [&](const std::unique_ptr<QVChannelFolder>& from) {
            // The child found must not be the source's own folder, as can happen when both sets
            // share a parent: taking it over would give one folder two owners.
            if (_parent)
                if (auto* held = dynamic_cast<QVChannelFolder*>(_parent->getChildWithID(from->getID()));
                    held && held != from.get()) {
                    // Equal child counts are taken as a match. A full Format folder has 11
                    // channels; if the source has one tracking channel taken out, it has 10, so an
                    // owner's copy with 11 is deleted and the source's folder is cloned instead.
                    if (held->getNumberOfChildren() == from->getNumberOfChildren())
                        return std::unique_ptr<QVChannelFolder>(held);
                    _parent->deleteDescendant(held);
                }
            auto* folder = dynamic_cast<QVChannelFolder*>(from->clone());
            if (_parent)
                _parent->push_back(folder);
            return std::unique_ptr<QVChannelFolder>(folder);
        };
        _format = copy(source->_format);
        _face = copy(source->_face);
        _outline = copy(source->_outline);
        _glow = copy(source->_glow);
        _dropShadow = copy(source->_dropShadow);
        _threeD = copy(source->_threeD);
        // The tracking channels out of the Format folder stay out.
        if (source->_trackingOut)
            _trackingOut.reset(source->_trackingOut->clone());
        if (source->_trackingPercentOut)
            _trackingPercentOut.reset(source->_trackingPercentOut->clone());
        // The raw pointer has to refer to this set's own channel: the copy held outside when there
        // is one, otherwise the child of the new Format folder. That is why _format is copied
        // before this.
        _tracking = dynamic_cast<QVChannel*>(_trackingOut ? _trackingOut.get() : scChild(*_format, kTrackingID));
        _trackingPercent = dynamic_cast<QVChannel*>(_trackingPercentOut ? _trackingPercentOut.get()
                                                                        : scChild(*_format, kTrackingPercentID));
        makeChannelList();
        return;
    }

    // Folders of the set's identifiers that the owner's folder holds
    // already (a copied owner's) give way to the new ones.
    if (_parent)
        for (std::uint32_t id :
             {kFormatFolderID, kFaceFolderID, kOutlineFolderID, kGlowFolderID, kDropShadowFolderID, k3DFolderID})
            while (QVChannelBase* old = _parent->getChildWithID(id))
                _parent->deleteDescendant(old);

    const ScRecords& r = scRecords();
    auto folder = [&](const char* key, std::uint32_t id) {
        auto made = std::make_unique<QVChannelFolder>(QVChannelFolder_Factory::getInstance(), scText(key), _parent,
                                                      id, kScFlags);
        return made;
    };
    _format = folder("Text Sequence Channel Format", kFormatFolderID);
    QVChannelFolder& format = *_format;
    // Channels receive their folder as the parent argument and are later found in it by
    // identifier, so some are created without keeping a pointer. Locals exist for those that need
    // further setup below.
    auto* position = new QVChannelPosition3D(scText("Text Sequence Channel Position"), &format, kPositionID, kScFlags, 3);
    auto* formatOpacity =
        new QVChannelPercent(1.0, scText("Text Sequence Channel FaceOpacity"), &format, kFormatOpacityID, kScFlags);
    auto* scale = new QVChannelScale3D(scText("Text Sequence Channel Scale"), &format, kScaleID, kScFlags);
    auto* rotation = new QVChannelRotation3D(scText("Text Sequence Channel Rotation"), &format, kRotationID, kScFlags, 4);
    // Shares its label with the 3D rotation but holds one angle under its own identifier.
    // addTrackingChannel uses it as the anchor behind which the tracking channel is put back.
    auto* rotationObsolete =
        new QVChannelAngle(0.0, scText("Text Sequence Channel Rotation"), &format, kRotationObsoleteID, kScSingleFlags);
    // _tracking and _trackingPercent do not own their channels. They stay valid when a channel is
    // taken out of the folder, since _trackingOut or _trackingPercentOut then holds the same
    // object.
    _tracking = new QVChannelDouble(0.0, scText("Text Sequence Channel Tracking"), &format, kTrackingID, kScFlags);
    _trackingPercent = new QVChannelPercent(0.0, scText("Text Sequence Channel Tracking"), &format,
                                            kTrackingPercentID, kScFlags, r.tracking, r.trackingInfo);
    auto* baseline = new QVChannelDouble(0.0, scText("Text Sequence Channel Baseline"), &format, kBaselineID, kScFlags);
    auto* slant = new QVChannelDouble(0.0, scText("Text Sequence Channel Slant"), &format, kSlantID, kScFlags);

    _face = folder("Text Sequence Channel Face", kFaceFolderID);
    QVChannelFolder& face = *_face;
    auto* faceColor = new QVChannelColorNoAlpha(scText("Text Sequence Channel FaceColor"), &face, kFaceColorID, kScFlags, 5);
    scColorDefault(*faceColor, 1, 1, 1);
    auto* faceOpacity =
        new QVChannelPercent(1.0, scText("Text Sequence Channel FaceOpacity"), &face, kFaceOpacityID, kScFlags);
    auto* faceBlur = new QVChannel2D(scText("Text Sequence Channel FaceBlur"), &face, kFaceBlurID, kScFlags, 2,
                                     r.faceBlur, r.faceBlurInfo);
    // A single blur value beside the 2D one, with the same label and its own identifier. Outline,
    // glow and drop shadow have such a pair too.
    new QVChannelDouble(0.0, scText("Text Sequence Channel FaceBlur"), &face, kFaceBlurObsoleteID, kScSingleFlags);
    new QVChannelQuad(scText("Text Face Four Corner"), &face, kFaceFourCornerID, kScFlags, 4);

    _outline = folder("Text Sequence Channel Outline", kOutlineFolderID);
    QVChannelFolder& outline = *_outline;
    auto* outlineColor =
        new QVChannelColorNoAlpha(scText("Text Sequence Channel OutlineColor"), &outline, kOutlineColorID, kScFlags, 5);
    scColorDefault(*outlineColor, 1, 0, 0);
    auto* outlineOpacity =
        new QVChannelPercent(1.0, scText("Text Sequence Channel OutlineOpacity"), &outline, kOutlineOpacityID, kScFlags);
    auto* outlineBlur = new QVChannel2D(scText("Text Sequence Channel OutlineBlur"), &outline, kOutlineBlurID,
                                        kScFlags, 2, r.outlineBlur, r.outlineBlurInfo);
    new QVChannelDouble(0.0, scText("Text Sequence Channel OutlineBlur"), &outline, kOutlineBlurObsoleteID,
                        kScSingleFlags);
    auto* outlineWidth = new QVChannelDouble(0.0, scText("Text Sequence Channel OutlineWidth"), &outline,
                                             kOutlineWidthID, kScFlags, r.outlineWidth, r.outlineWidthInfo);
    auto* outlineOrder = new QVChannelEnum(scText("Text Outline Layer Order Enum"), scText("Text Outline Layer Order"),
                                           &outline, kOutlineLayerOrderID, kScFlags);
    new QVChannelQuad(scText("Text Outline Four Corner"), &outline, kOutlineFourCornerID, kScFlags, 4);

    _glow = folder("Text Sequence Channel Glow", kGlowFolderID);
    QVChannelFolder& glow = *_glow;
    auto* glowColor = new QVChannelColorNoAlpha(scText("Text Sequence Channel GlowColor"), &glow, kGlowColorID, kScFlags, 5);
    scColorDefault(*glowColor, 1, 1, 0.5);
    auto* glowOpacity =
        new QVChannelPercent(1.0, scText("Text Sequence Channel GlowOpacity"), &glow, kGlowOpacityID, kScFlags);
    auto* glowBlur = new QVChannel2D(scText("Text Sequence Channel GlowBlur"), &glow, kGlowBlurID, kScFlags, 2,
                                     r.glowBlur, r.glowBlurInfo);
    new QVChannelDouble(1.0, scText("Text Sequence Channel GlowBlur"), &glow, kGlowBlurObsoleteID, kScSingleFlags,
                        r.glowBlurObsolete);
    auto* glowRadius = new QVChannelDouble(0.0, scText("Text Sequence Channel GlowRadius"), &glow, kGlowRadiusID,
                                           kScFlags, r.glowRadius, r.glowRadiusInfo);
    auto* glowScale = new QVChannelScale(scText("Text Sequence Channel GlowScale"), &glow, kGlowScaleID, kScFlags, 2);
    auto* glowOffset =
        new QVChannelPosition(scText("Text Sequence Channel GlowOffset"), &glow, kGlowOffsetID, kScFlags, 2);
    auto* glowOrder = new QVChannelEnum(scText("Text Glow Layer Order Enum"), scText("Text Glow Layer Order"), &glow,
                                        kGlowLayerOrderID, kScFlags);
    new QVChannelQuad(scText("Text Glow Four Corner"), &glow, kGlowFourCornerID, kScFlags, 4);

    _dropShadow = folder("Text Sequence Channel Drop Shadow", kDropShadowFolderID);
    QVChannelFolder& shadow = *_dropShadow;
    auto* shadowColor = new QVChannelColorNoAlpha(scText("Text Sequence Channel DropShadowColor"), &shadow,
                                                  kDropShadowColorID, kScFlags, 5);
    scColorDefault(*shadowColor, 0, 0, 0);
    auto* shadowOpacity = new QVChannelPercent(1.0, scText("Text Sequence Channel DropShadowOpacity"), &shadow,
                                               kDropShadowOpacityID, kScFlags);
    auto* shadowBlur = new QVChannel2D(scText("Text Sequence Channel DropShadowBlur"), &shadow, kDropShadowBlurID,
                                       kScFlags, 2, r.dropShadowBlur, r.dropShadowBlurInfo);
    new QVChannelDouble(0.0, scText("Text Sequence Channel DropShadowBlur"), &shadow, kDropShadowBlurObsoleteID,
                        kScSingleFlags);
    auto* shadowScale =
        new QVChannelScale(scText("Text Sequence Channel DropShadowScale"), &shadow, kDropShadowScaleID, kScFlags, 2);
    auto* shadowDistance = new QVChannelDouble(0.0, scText("Text Sequence Channel DropShadowDistance"), &shadow,
                                               kDropShadowDistanceID, kScFlags, r.dropShadowDistance,
                                               r.dropShadowDistanceInfo);
    auto* shadowAngle = new QVChannelAngle(0.0, scText("Text Sequence Channel DropShadowAngle"), &shadow,
                                           kDropShadowAngleID, kScFlags);
    new QVChannelQuad(scText("Text Drop Shadow Four Corner"), &shadow, kDropShadowFourCornerID, kScFlags, 4);

    // Character offset and character set are made this late but belong to Format, as their parent
    // argument shows.
    auto* characterOffset =
        new QVChannelUint32(0u, scText("Text Sequence Channel Character Offset"), &format, kCharacterOffsetID, kScFlags,
                            r.characterOffset, r.characterOffsetInfo);
    auto* characterSet = new QVChannelEnum(scText("Text Sequence Channel Character Set Enum"),
                                           scText("Text Sequence Channel Character Set"), &format, kCharacterSetID,
                                           kScFlags);

    _threeD = folder("Text Sequence Channel 3D", k3DFolderID);
    QVChannelFolder& threeD = *_threeD;
    auto* extrusion =
        new QVChannelDouble(0.0, scText("Text Sequence Channel 3D Extrusion"), &threeD, kExtrusionID, kScFlags);
    auto* frontEdge =
        new QVChannel2D(scText("Text Sequence Channel Front Edge Size"), &threeD, kFrontEdgeSizeID, kScFlags, 2);
    auto* backEdge =
        new QVChannel2D(scText("Text Sequence Channel Back Edge Size"), &threeD, kBackEdgeSizeID, kScFlags, 2);

    // All six folders must exist by now, because the list stores the raw pointers as they are at
    // this moment. Called before _threeD was made, it would keep a null entry for it.
    makeChannelList();

    // Apart from Format, the fixed folders start switched off, along with their colors and the 3D
    // channels. Of Format's own channels, only the opacity is in this list.
    for (QVChannelBase* channel : std::initializer_list<QVChannelBase*>{
             formatOpacity, _face.get(), faceColor, _outline.get(), outlineColor, _glow.get(), glowColor,
             _dropShadow.get(), shadowColor, _threeD.get(), extrusion, frontEdge, backEdge})
        scOff(channel);
    // In both edge sizes x is the width and y the depth. The renaming precedes scReset, so the
    // default state is saved after it.
    for (QVChannel2D* edge : {frontEdge, backEdge}) {
        edge->getX().setName(scText("Bevel Properties Edge Width"), false);
        edge->getY().setName(scText("Bevel Properties Edge Depth"), false);
    }
    for (QVChannelBase* channel : std::initializer_list<QVChannelBase*>{
             position, scale, rotation, rotationObsolete, _tracking, _trackingPercent, baseline, slant, _threeD.get(),
             extrusion, frontEdge, backEdge, faceColor, faceOpacity, faceBlur, outlineColor, outlineOpacity,
             outlineBlur})
        scReset(channel);
    outlineWidth->setMin(0.0);
    scReset(outlineWidth);
    // Off first, then reset, so the default state is saved with the layer order already off. The
    // glow's layer order is treated the same way below.
    scOff(outlineOrder);
    scReset(outlineOrder);
    for (QVChannelBase* channel :
         std::initializer_list<QVChannelBase*>{glowColor, glowOpacity, glowBlur, glowRadius, glowScale, glowOffset})
        scReset(channel);
    scOff(glowOrder);
    scReset(glowOrder);
    for (QVChannelBase* channel : std::initializer_list<QVChannelBase*>{
             shadowColor, shadowOpacity, shadowBlur, shadowScale, shadowDistance, shadowAngle, characterOffset,
             characterSet})
        scReset(channel);
}

// Fixes the index of each folder: Format 0, Face 1, Outline 2, Glow 3, Drop Shadow 4, 3D 5.
// Material 0 is therefore entry 6. Code that adds kFixedFolderCount to a material index relies on
// these six staying in front.
void TXSequenceChannels::makeChannelList()
{
    for (const auto* folder : {&_format, &_face, &_outline, &_glow, &_dropShadow, &_threeD})
        _channels.push_back(folder->get());
}

// Writes into the existing channels instead of replacing them, so pointers to this set's folders
// and channels stay valid. It covers the six fixed folders and tracking channels held outside;
// material entries keep what they have.
TXSequenceChannels& TXSequenceChannels::operator=(const TXSequenceChannels& source)
{
    if (&source == this)
        return *this;
    // Folders take their own state; channels (compound ones with their
    // parts) are assigned one by one, so the lists and parents stay.
    const std::pair<QVChannelFolder*, QVChannelFolder*> folders[] = {
        {_format.get(), source._format.get()},         {_face.get(), source._face.get()},
        {_outline.get(), source._outline.get()},       {_glow.get(), source._glow.get()},
        {_dropShadow.get(), source._dropShadow.get()}, {_threeD.get(), source._threeD.get()},
    };
    // Children are paired by identifier, not by position, because the two sets may differ in which
    // tracking channels are in place. A child without a counterpart is skipped.
    for (const auto& [to, from] : folders) {
        to->enable(from->isEnabled(), false);
        to->setFlags(from->getFlags());
        for (QVChannelBase* child : to->getChildren())
            if (QVChannelBase* counterpart = from->getChildWithID(child->getID()))
                child->assign(counterpart);
    }
    // A channel held outside the folder is not reached by the loop above. The source's _tracking
    // can be read directly, as it points at the channel whether that is inside or outside its
    // Format folder.
    if (_trackingOut && source._tracking)
        _trackingOut->assign(source._tracking);
    if (_trackingPercentOut && source._trackingPercent)
        _trackingPercentOut->assign(source._trackingPercent);
    return *this;
}

// Material folders have no unique_ptr, so they are deleted here, from the front, until just the
// fixed entries remain. Null entries are erased by the same call, so the loop also ends with
// materials that have no folder.
TXSequenceChannels::~TXSequenceChannels()
{
    while (_channels.size() > kFixedFolderCount)
        removeMaterialChannelsAtIndex(0);
    // The folders leave the owner's folder as they go.
}

QVChannelFolder* TXSequenceChannels::getFolder(std::size_t index) const
{
    // An index past the end throws std::out_of_range, while null means an entry without a folder.
    return dynamic_cast<QVChannelFolder*>(_channels.at(index));
}

// Appends to the caller's list in an order of its own: 3D comes second here but is entry 5 of
// _channels. Positions of fixed folders in the result are therefore no indices into this set. Null
// material entries are passed on as well.
void TXSequenceChannels::getChannelList(std::vector<QVChannelBase*>& channels) const
{
    for (QVChannelFolder* folder : {_format.get(), _threeD.get(), _face.get(), _outline.get(), _glow.get(),
                                    _dropShadow.get()})
        channels.push_back(folder);
    for (std::size_t i = kFixedFolderCount; i < _channels.size(); ++i)
        channels.push_back(_channels[i]);
}

void TXSequenceChannels::pushChannelIntoChannelListAtPosition(QVChannelBase* channel, std::size_t position)
{
    // The position counts from the start of the whole list, not from the first material. One
    // inside the fixed block is raised, so 2 becomes 6 and the fixed folders keep their indices.
    position = std::max(position, kFixedFolderCount);
    if (position >= _channels.size())
        _channels.push_back(channel);
    else
        _channels.insert(_channels.begin() + static_cast<std::ptrdiff_t>(position), channel);
}

// Later entries move down by one, so material indices that a caller has kept are out of date after
// this call.
void TXSequenceChannels::removeMaterialChannelsAtIndex(std::size_t materialIndex)
{
    const std::size_t at = kFixedFolderCount + materialIndex;
    if (at >= _channels.size())
        throw std::out_of_range("the sequence channels hold no such material");
    QVChannelBase* folder = _channels[at];
    // Erased before the folder is deleted, so the list holds no pointer to a destroyed channel.
    _channels.erase(_channels.begin() + static_cast<std::ptrdiff_t>(at));
    if (!folder)
        return;
    if (QVChannelFolder* parent = folder->getParent())
        parent->removeDescendant(folder);
    delete folder;
}

// Takes a whole channel list, fixed folders included, and appends copies of the entries behind
// them to this set. The copies join _parent if there is one.
void TXSequenceChannels::copyMaterialSequenceFolders(const std::vector<QVChannelBase*>& source)
{
    if (source.size() < kFixedFolderCount)
        throw std::out_of_range("a channel list holds the six fixed folders first");
    for (std::size_t i = kFixedFolderCount; i < source.size(); ++i) {
        const QVChannelBase* entry = source[i];
        if (!entry) {
            // A material without a folder keeps its empty entry; dropping it would shift the index
            // of each later material.
            _channels.push_back(nullptr);
            continue;
        }
        // The folder alone, then a copy of each child in order.
        QVChannelBase* copy = nullptr;
        if (const auto* folder = dynamic_cast<const QVChannelFolder*>(entry)) {
            // Whatever children the clone brings along are deleted and then rebuilt from the
            // source folder, which leaves one copy of each child in source order.
            auto* bare = dynamic_cast<QVChannelFolder*>(entry->clone());
            if (bare)
                bare->deleteAllDescendants();
            if (bare)
                for (QVChannelBase* child : folder->getChildren())
                    bare->push_back(child->clone());
            copy = bare;
        } else {
            copy = entry->clone();
        }
        if (!copy)
            continue;
        if (_parent)
            _parent->push_back(copy);
        // Identifier and enabled state are set once the copy is in its parent, so they end up
        // equal to the entry's whatever cloning or insertion did to them. Lookups compute channel
        // identifiers from this one.
        copy->setID(entry->getID());
        copy->enable(entry->isEnabled(true, true), false);
        copy->setFlag(kScCopiedFolderFlag, true);
        _channels.push_back(copy);
    }
}

// Puts back a tracking channel that removeTrackingChannel took out. False means a channel with
// this identifier is already in the folder.
bool TXSequenceChannels::addTrackingChannel(std::uint32_t id)
{
    if (_format->getDescendant(id))
        return false;
    if (id == kTrackingID && _trackingOut) {
        // release() hands ownership to the folder and leaves _trackingOut empty, which marks the
        // channel as being inside. The percent channel is anchored on kTrackingID, so with both
        // out, tracking goes back first.
        _format->insertDescendantAfter(_trackingOut.release(), _format->getChildWithID(kRotationObsoleteID));
    } else if (id == kTrackingPercentID && _trackingPercentOut) {
        _format->insertDescendantAfter(_trackingPercentOut.release(), _format->getChildWithID(kTrackingID));
    }
    return true;
}

// Takes a tracking channel out without destroying it: the object moves to _trackingOut or
// _trackingPercentOut and keeps its state until it is put back. The result is false for an
// identifier that is absent or belongs to another channel.
bool TXSequenceChannels::removeTrackingChannel(std::uint32_t id)
{
    QVChannelBase* channel = _format->getDescendant(id);
    if (!channel)
        return false;
    _format->removeDescendant(channel);
    if (channel == _tracking)
        _trackingOut.reset(channel);
    else if (channel == _trackingPercent)
        _trackingPercentOut.reset(channel);
    else
        _format->push_back(channel); // not a tracking channel: it stays
    return channel == _tracking || channel == _trackingPercent;
}

// --- Lookups -------------------------------------------------------------------------------------------------

QVChannelBase* TXSequenceChannels::findChannel(std::uint32_t id, std::uint32_t materialID, std::uint32_t layerID) const
{
    // Entries are tried in list order, each one's own identifier before its contents. With
    // materialID 0 the fixed folders are thus searched before the material folders.
    for (QVChannelBase* entry : _channels) {
        if (!entry)
            continue;
        if (entry->getID() == id)
            return entry;
        auto* folder = dynamic_cast<QVChannelFolder*>(entry);
        if (!folder)
            continue;
        // With a material given, just the folder with that identifier is searched, first directly
        // and then through the layer. For id 2204 and material 2200, the contents of the fixed
        // folders and of material 2000 are passed over.
        if (materialID != 0) {
            if (entry->getID() != materialID)
                continue;
            if (QVChannelBase* found = folder->getDescendant(id))
                return found;
            if (auto* layer = dynamic_cast<QVChannelFolder*>(folder->getDescendant(layerID)))
                if (QVChannelBase* found = layer->getDescendant(id))
                    return found;
        } else if (QVChannelBase* found = folder->getDescendant(id)) {
            return found;
        }
    }
    return nullptr;
}

// Depth-first in child order: a child is compared before its own children, and the first match
// ends the search. A child that is not a folder casts to null, which the check at the top turns
// into "not found", so the recursion needs no special case for it.
QVChannelBase* TXSequenceChannels::getDescendantInMaterialFolder(const QVChannelFolder* folder, std::uint32_t id)
{
    if (!folder)
        return nullptr;
    for (QVChannelBase* child : folder->getChildren()) {
        if (child->getID() == id)
            return child;
        if (QVChannelBase* found = getDescendantInMaterialFolder(dynamic_cast<QVChannelFolder*>(child), id))
            return found;
    }
    return nullptr;
}

// Gives null for an index past the end as well as for a material without a folder. Renaming and
// the value methods rely on that, while the methods that edit layers use materialFolderAt, which
// throws instead.
QVChannelFolder* TXSequenceChannels::materialSequenceFolder(std::size_t materialIndex) const
{
    const std::size_t at = kFixedFolderCount + materialIndex;
    return at < _channels.size() ? dynamic_cast<QVChannelFolder*>(_channels[at]) : nullptr;
}

QVChannelFolder& TXSequenceChannels::materialFolderAt(std::size_t materialIndex) const
{
    if (kFixedFolderCount + materialIndex >= _channels.size())
        throw std::out_of_range("the sequence channels hold no such material");
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    if (!folder)
        throw std::out_of_range("the material has no sequence folder");
    return *folder;
}

// The layer index comes first and the material index second; both are std::size_t, so swapping
// them compiles without an error. Either one out of range gives null.
QVChannelBase* TXSequenceChannels::materialLayerSequenceFolder(std::size_t layerIndex, std::size_t materialIndex) const
{
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    if (!folder || layerIndex >= folder->getNumberOfChildren())
        return nullptr;
    return folder->getChild(layerIndex);
}

bool TXSequenceChannels::isMaterialEnabled(std::size_t materialIndex) const
{
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    return folder && folder->isEnabled();
}

bool TXSequenceChannels::isMaterialChannelEnabled(std::size_t materialIndex, std::uint32_t offset) const
{
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    if (!folder)
        return false;
    // Channels are addressed relative to their folder: offset 4 in folder 2200 means channel 2204.
    // The same offset therefore works for each material.
    QVChannelBase* channel = folder->getDescendant(folder->getID() + offset);
    return channel && channel->isEnabled();
}

void TXSequenceChannels::renameMaterialAtIndex(const KWString& name, std::size_t materialIndex, bool withUndo)
{
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    if (!folder)
        return;
    // Registered before setName, so undo sees the folder while it still has its old name. A folder
    // without a channel root is renamed with no undo entry.
    if (withUndo)
        if (const QVChannelObjectRootBase* root = folder->getChannelRoot())
            root->addToUndo(folder, QVLocalizedString("Undo Name Change"));
    folder->setName(name, false);
}

// --- Material folders --------------------------------------------------------------------------------------------

void TXSequenceChannels::addMaterialChannels(QVMaterialBase* material, std::size_t materialIndex)
{
    // An index equal to the number of materials appends; a larger one throws before anything is
    // made. With two materials the list has 8 entries, so index 2 (entry 8) is accepted and index
    // 3 (entry 9) is not.
    const std::size_t at = kFixedFolderCount + materialIndex;
    if (at > _channels.size())
        throw std::out_of_range("the sequence channels hold fewer materials");
    // Stays null for a material that is not layered. The null is inserted all the same, so list
    // positions keep matching material indices.
    QVChannelBase* folder = nullptr;
    if (auto* layered = dynamic_cast<QVLayeredMaterial*>(material)) {
        // The material's "Sequence ID" (channel 2 of its root) names the
        // folder.
        std::uint32_t id = 0;
        // The stored double is cut to a whole number, 2200.0 giving 2200. Without such a channel
        // the identifier stays 0.
        if (auto* sequenceID = dynamic_cast<QVChannel*>(layered->getRootChannel()->getChildWithID(2)))
            id = static_cast<std::uint32_t>(sequenceID->getValueAsDouble(kCMTimeZero));
        QVLayeredMaterialSequenceFolder* made = layered->makeSequenceChannelFolder(_parent, id);
        made->enable(false, false);
        made->setFlags(made->getFlags() | kScMaterialFolderFlags);
        folder = made;
    }
    _channels.insert(_channels.begin() + static_cast<std::ptrdiff_t>(at), folder);
}

void TXSequenceChannels::setMaterialLayerFoldersWritten(bool written)
{
    for (std::size_t i = kFixedFolderCount; i < _channels.size(); ++i)
        if (auto* folder = dynamic_cast<QVLayeredMaterialSequenceFolder*>(_channels[i]))
            folder->setWritesLayerFolders(written);
}

// Places the folder before the layer now at this position, or at the end if there is none. With 3
// layers, position 1 makes it the second and 3 or more the last. A bad material index throws even
// if layerFolder is null.
void TXSequenceChannels::addMaterialLayerChannels(QVChannelFolder* layerFolder, std::size_t position,
                                                  std::size_t materialIndex)
{
    QVChannelFolder& folder = materialFolderAt(materialIndex);
    if (!layerFolder)
        return;
    if (position >= folder.getNumberOfChildren())
        folder.push_back(layerFolder);
    else
        folder.insertDescendantBefore(layerFolder, folder.getChild(position));
    layerFolder->enable(false, false);
    layerFolder->setFlags(layerFolder->getFlags() | kScMaterialFolderFlags);
}

void TXSequenceChannels::appendMaterialLayerChannels(QVChannelFolder* layerFolder, std::size_t materialIndex)
{
    addMaterialLayerChannels(layerFolder, materialFolderAt(materialIndex).getNumberOfChildren(), materialIndex);
}

// Both indices are meant as they are before the move. With layers A, B, C, from 0 and to 2, a
// where of 2 gives B, A, C and a where of 3 gives B, C, A.
void TXSequenceChannels::moveMaterialLayerChannels(std::size_t from, std::size_t to, std::uint32_t where,
                                                   std::size_t materialIndex)
{
    QVChannelFolder& folder = materialFolderAt(materialIndex);
    const std::size_t count = folder.getNumberOfChildren();
    if (from >= count || to >= count)
        throw std::out_of_range("no such material layer");
    // Only before (2) and after (3) move anything: a layer taken out for any
    // other placement would be lost.
    if (where != 2 && where != 3)
        return;
    // Both pointers are fetched before the removal, which shifts the indices of the layers behind
    // it.
    QVChannelBase* moving = folder.getChild(from);
    QVChannelBase* anchor = folder.getChild(to);
    // A layer cannot be its own anchor: once removed, it would no longer be in the folder to
    // insert beside.
    if (moving == anchor)
        return;
    folder.removeDescendant(moving);
    if (where == 2)
        folder.insertDescendantBefore(moving, anchor);
    else
        folder.insertDescendantAfter(moving, anchor);
}

void TXSequenceChannels::removeMaterialLayerChannelsAtIndex(std::size_t layerIndex, std::size_t materialIndex)
{
    QVChannelFolder& folder = materialFolderAt(materialIndex);
    if (layerIndex >= folder.getNumberOfChildren())
        throw std::out_of_range("no such material layer");
    // Destroys the layer's folder, unlike removeDescendant in the move above, which detaches it
    // for reuse.
    folder.deleteDescendant(folder.getChild(layerIndex));
}

// --- Values of material channels --------------------------------------------------------------------------------

QVChannelBase* TXSequenceChannels::colorFolderForMaterialColorComponent(std::size_t materialIndex,
                                                                        std::uint32_t component) const
{
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    if (!folder)
        return nullptr;
    const std::uint32_t base = folder->getID();
    QVChannelBase* outer = getDescendantInMaterialFolder(folder, base + component);
    if (!outer)
        return nullptr;
    // Components 1 and 7 are containers whose color has the next identifier. In folder 2000,
    // component 1 finds 2001 and then 2002 inside it, and 7 finds 2007 and then 2008, while
    // component 3 gives 2003 itself. A container that is no folder gives null.
    if (component != 1 && component != 7)
        return outer;
    return getDescendantInMaterialFolder(dynamic_cast<QVChannelFolder*>(outer), base + component + 1);
}

void TXSequenceChannels::setMaterialColor(std::size_t materialIndex, std::uint32_t component, const CMTime& t,
                                          const KWColor& color)
{
    if (auto* channel = dynamic_cast<QVChannelColorNoAlpha*>(colorFolderForMaterialColorComponent(materialIndex, component)))
        channel->setColor(t, color);
}

// If there is no such color channel, color stays as it came in, so the caller must fill it with a
// fallback first.
void TXSequenceChannels::getMaterialColor(std::size_t materialIndex, std::uint32_t component, const CMTime& t,
                                          KWColor& color, double glyph) const
{
    if (auto* channel = dynamic_cast<QVChannelColorNoAlpha*>(colorFolderForMaterialColorComponent(materialIndex, component)))
        channel->getColor(t, color, glyph);
}

// Reads a percentage inside the folder at offset 9 and gives it as a fraction, 75 becoming 0.75.
// If a step finds nothing, value keeps what the caller put there. In folder 2000, intensity is
// channel 2010 and reflectivity 2011.
void TXSequenceChannels::environment(std::size_t materialIndex, std::uint32_t offset, const CMTime& t, double& value,
                                     double glyph) const
{
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    if (!folder)
        return;
    const std::uint32_t base = folder->getID();
    auto* inner = dynamic_cast<QVChannelFolder*>(getDescendantInMaterialFolder(folder, base + 9));
    if (auto* channel = dynamic_cast<QVChannel*>(getDescendantInMaterialFolder(inner, base + offset)))
        value = channel->getValueAsDouble(t, glyph) / 100.0;
}

void TXSequenceChannels::getEnvironmentIntensity(std::size_t materialIndex, const CMTime& t, double& value,
                                                 double glyph) const
{
    environment(materialIndex, 10, t, value, glyph);
}

void TXSequenceChannels::getEnvironmentReflectivity(std::size_t materialIndex, const CMTime& t, double& value,
                                                    double glyph) const
{
    environment(materialIndex, 11, t, value, glyph);
}

// Here value is input and output: it comes in as the glyph's own value and goes out as the result
// of the channel's curve chain. Without a folder or channel it is unchanged.
void TXSequenceChannels::throughNodes(std::size_t materialIndex, std::uint32_t offset, const CMTime& t, double& value,
                                      double glyph) const
{
    QVChannelFolder* folder = materialSequenceFolder(materialIndex);
    if (!folder)
        return;
    auto* channel = dynamic_cast<QVChannel*>(getDescendantInMaterialFolder(folder, folder->getID() + offset));
    if (!channel)
        return;
    // The glyph's own value goes through the channel's sequence nodes as
    // the curve's value would; the channel is not written (this runs per
    // glyph, on render threads).
    QVCurveDouble base(value);
    // The base curve is local to the call, so calls on different threads do not share it. The
    // shared pointer keeps the snapshot alive while the chain reads it.
    const std::shared_ptr<const QVCurveData> data = base.snapshot();
    value = channel->getCurveChain().evaluate(*data, t, glyph);
}

// This and the next three methods differ in the offset they pass on; in folder 2000, offset 4
// means channel 2004.
void TXSequenceChannels::diffuseIntensity(std::size_t m, const CMTime& t, double& value, double glyph) const
{
    throughNodes(m, 4, t, value, glyph);
}

void TXSequenceChannels::specularIntensity(std::size_t m, const CMTime& t, double& value, double glyph) const
{
    throughNodes(m, 6, t, value, glyph);
}

void TXSequenceChannels::specularMetallic(std::size_t m, const CMTime& t, double& value, double glyph) const
{
    throughNodes(m, 4, t, value, glyph);
}

void TXSequenceChannels::specularShininess(std::size_t m, const CMTime& t, double& value, double glyph) const
{
    throughNodes(m, 5, t, value, glyph);
}

// Slots follow the order of the fixed folders from Face to Drop Shadow. A slot above 3 gives 0,
// which stands for no color channel.
std::uint32_t TXSequenceChannels::getColorChannelID(std::uint32_t slot)
{
    switch (slot) {
    case 0: return kFaceColorID;
    case 1: return kOutlineColorID;
    case 2: return kGlowColorID;
    case 3: return kDropShadowColorID;
    default: return 0;
    }
}

bool TXSequenceChannels::ChanCanBeSequenced(const QVChannelBase*) { return false; }

// Distance between the folder identifiers of neighboring materials. Channels are numbered from
// their folder, so offsets must stay below 200: folder 2000 has 2001 to 2199 for its contents.
std::uint32_t MaterialSequenceIDIncrement() { return 200; }

// Accepts 2000, 2200 and so on up to 9800, 40 identifiers in all. 2100 fails the remainder test,
// 1800 and 10000 the range test.
bool IsMaterialSequenceFolderID(std::uint32_t id) { return id >= 2000 && id <= 9999 && id % 200 == 0; }

bool IsMaterialSequenceFolder(const QVChannelBase* folder) { return folder && IsMaterialSequenceFolderID(folder->getID()); }

// Finds the lowest free identifier from 2000 up in steps of 200. With 2000, 2200 and 2600 taken,
// the candidate moves to 2200 and then 2400, which 2600 does not match, so 2400 is returned.
std::uint32_t NextAvailableMaterialSequenceID(const TXSequenceChannels& channels)
{
    // The identifiers from index 5 on: the last fixed folder's counts too,
    // as it always has in material numbering.
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 5; i < channels.getNumberOfFolders(); ++i)
        if (const QVChannelBase* entry = channels.getChannels()[i])
            ids.push_back(entry->getID());
    // The single pass below needs ascending order. Read as 2200, 2000, the same identifiers would
    // end at 2200, which is taken.
    std::sort(ids.begin(), ids.end());
    std::uint32_t candidate = 2000;
    for (std::uint32_t id : ids)
        if (candidate == id)
            candidate += MaterialSequenceIDIncrement();
    return candidate;
}

void AddMaterialToSequenceChannels(TXSequenceChannels& channels, QVMaterialBase* material, std::size_t materialIndex)
{
    channels.addMaterialChannels(material, materialIndex);
}

// The material index comes first here but last in the method, so the two are swapped in the call.
// RemoveMaterialLayerFromSequenceChannels does the same.
void AddMaterialLayerToMaterialSequenceChannels(TXSequenceChannels& channels, QVChannelFolder* layerFolder,
                                                std::size_t materialIndex, std::size_t layerIndex)
{
    channels.addMaterialLayerChannels(layerFolder, layerIndex, materialIndex);
}

void AppendMaterialLayerToMaterialSequenceChannels(TXSequenceChannels& channels, QVChannelFolder* layerFolder,
                                                   std::size_t materialIndex)
{
    channels.appendMaterialLayerChannels(layerFolder, materialIndex);
}

// from and to are layer indices within one material; a layer does not change material this way.
void MoveMaterialLayerInSequenceChannels(TXSequenceChannels& channels, std::size_t from, std::size_t to,
                                         std::uint32_t where, std::size_t materialIndex)
{
    channels.moveMaterialLayerChannels(from, to, where, materialIndex);
}

void RemoveMaterialFromSequenceChannels(TXSequenceChannels& channels, std::size_t materialIndex)
{
    channels.removeMaterialChannelsAtIndex(materialIndex);
}

void RemoveMaterialLayerFromSequenceChannels(TXSequenceChannels& channels, std::size_t materialIndex,
                                             std::size_t layerIndex)
{
    channels.removeMaterialLayerChannelsAtIndex(layerIndex, materialIndex);
}

// Appends an entry per material in the style's order, behind those already there. It does not
// clear the set, so a second run adds each material again unless
// RemoveAllMaterialsFromSequenceChannels is called in between.
void AddAllMaterialsToSequenceChannels(const std::shared_ptr<TXTextStyle>& style, TXSequenceChannels& channels)
{
    if (!style)
        return;
    for (QVMaterialBase* material : style->getMaterials())
        channels.addMaterialChannels(material, channels.getNumberOfMaterialFolders());
}

// Index 0 is removed on each pass because the remaining entries move down. The count is read once,
// at the start, so the shrinking list does not cut the loop short.
void RemoveAllMaterialsFromSequenceChannels(TXSequenceChannels& channels)
{
    for (std::size_t n = channels.getNumberOfMaterialFolders(); n > 0; --n)
        channels.removeMaterialChannelsAtIndex(0);
}
