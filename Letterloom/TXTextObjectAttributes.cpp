// The glyph object's attribute parameters (blurs, outline width, glow and
// drop-shadow offsets, scales, distance and angle), the enable and
// visibility tests, and the attribute colours. Each parameter is the
// style's value, while its folder is enabled, combined with the per-glyph
// value of the layer's sequence channel for it.

#include <Letterloom/TXTextObject.h>

#include "detail/TXGlyphChannels.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWWorkingColor.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveDouble.h>

#include <Talvex/Behaviors/QVBehavior.h>

#include <algorithm>
#include <cmath>

namespace {

using Seq = TXSequenceChannels;
using Style = TXTextStyle;

// A glyphID of 0xffff marks an entry that has no glyph to draw. The visibility tests below return
// false for it even when the attribute is enabled.
constexpr std::uint16_t kNoGlyph = 0xffff;

// A null channel counts as disabled, so the result of a failed child lookup can be passed straight
// in.
bool channelEnabled(const QVChannelBase* channel)
{
    return channel && channel->isEnabled(false, true);
}

// Finds a parameter by its folder and its own ID. A missing folder, or a child that is not a
// folder, gives null. The folder's enabled state is not looked at here, so a caller that wants a
// disabled folder to drop its parameters has to ask styleFolderEnabled as well.
QVChannelBase* styleChild(const TXTextStyle& style, std::uint32_t folderID, std::uint32_t id)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(folderID));
    return folder ? folder->getChildWithID(id) : nullptr;
}

bool styleFolderEnabled(const TXTextStyle& style, std::uint32_t folderID)
{
    return channelEnabled(style.getRootChannel()->getChildWithID(folderID));
}

// The sequence channel when it is enabled, else null.
QVChannelBase* enabledSequence(const TXTextLayout* layer, std::uint32_t id)
{
    QVChannelBase* channel = txglyph::sequenceChannel(layer, id);
    return channelEnabled(channel) ? channel : nullptr;
}

// A two-component parameter: the style's (x, y) under an enabled folder,
// plus (or times) the enabled sequence channel's at the glyph's index.
struct Pair {
    double x, y;
};

// The enabled folder and the enabled sequence channel contribute independently. With a style blur
// of (4, 4) and a sequence value of (2, 2), the sum is (6, 6), and with the folder disabled it is
// (2, 2). When multiplying, a style scale of 2 and a sequence scale of 0.5 give 1.
Pair combined(const TXTextObject& glyph, const TXTextStyle& style, std::uint32_t folderID, std::uint32_t styleID,
              std::uint32_t sequenceID, bool withSequence, bool multiply, const CMTime& time)
{
    // The starting value must leave the other operand unchanged: 1 for a product, 0 for a sum.
    // Starting a scale at 0 would collapse it whenever the style's folder is disabled.
    const double neutral = multiply ? 1.0 : 0.0;
    Pair p{neutral, neutral};
    if (styleFolderEnabled(style, folderID)) {
        QVChannelBase* c = styleChild(style, folderID, styleID);
        p.x = txglyph::componentOf(c, 0, time, 0.0, neutral);
        p.y = txglyph::componentOf(c, 1, time, 0.0, neutral);
    }
    if (!withSequence)
        return p;
    // The style is read at argument 0, but the sequence at the glyph's index. That is what lets
    // one sequence channel give different values to glyphs that share a style.
    if (QVChannelBase* s = enabledSequence(glyph.layout, sequenceID)) {
        const double arg = glyph.charIndex;
        const double sx = txglyph::componentOf(s, 0, time, arg, neutral);
        const double sy = txglyph::componentOf(s, 1, time, arg, neutral);
        if (multiply)
            p.x *= sx, p.y *= sy;
        else
            p.x += sx, p.y += sy;
    }
    return p;
}

// A one-component parameter read from a channel the style names directly.
double combinedScalar(const TXTextObject& glyph, const TXTextStyle& style, std::uint32_t folderID,
                      const QVChannel& styleChannel, std::uint32_t sequenceID, bool withSequence, const CMTime& time)
{
    // A disabled folder contributes 0, yet the sequence is still added. A style distance of 10
    // with a sequence value of 3 gives 13, or 3 when the folder is disabled.
    double v = styleFolderEnabled(style, folderID) ? styleChannel.getValueAsDouble(time) : 0.0;
    if (withSequence)
        if (QVChannelBase* s = enabledSequence(glyph.layout, sequenceID))
            v += txglyph::valueOf(s, time, glyph.charIndex, 0.0);
    return v;
}

// Asks whether a sequence behaviour of the layer turns this parameter on at the given time, which
// can enable an attribute whose style folder is off. A glyph without a layer gets false.
bool sequenceSwitches(const TXTextLayout* layer, std::uint32_t id, const CMTime& time)
{
    return layer && layer->isStyleEnabledBySequenceBehavior(id, time);
}

// The same question for the older kind of sequence behaviour, which the layer answers through a
// separate call. Callers that support both kinds have to ask both.
bool oldSequenceSwitches(const TXTextLayout* layer, std::uint32_t id, const CMTime& time)
{
    return layer && layer->isStyleEnabledByOldSequenceBehavior(id, time);
}

// Either pointer may be null when the caller wants one component.
void writePair(const Pair& p, double* x, double* y)
{
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
}

// The bounds are exclusive, so a value equal to the tolerance does not count as zero. Negative
// values are tested by size, which means a scale of -1 still counts as visible.
bool nearZero(double v, double tolerance) { return v > -tolerance && v < tolerance; }

// Indexed by attribute number: 0 face, 1 outline, 2 glow, 3 drop shadow. The colour getters pass
// these numbers as literals, so the order here and in the opacity table below must stay the same
// as theirs.
constexpr std::uint32_t kSequenceColorIDs[4] = {Seq::kFaceColorID, Seq::kOutlineColorID, Seq::kGlowColorID,
                                                Seq::kDropShadowColorID};
constexpr std::uint32_t kSequenceOpacityIDs[4] = {Seq::kFaceOpacityID, Seq::kOutlineOpacityID, Seq::kGlowOpacityID,
                                                  Seq::kDropShadowOpacityID};

// An enabled sequence channel's value for the glyph, or 1.
double sequenceFactor(const TXTextObject& glyph, std::uint32_t id, const CMTime& time)
{
    // Returning 1 for a disabled channel lets callers multiply the result in without testing for
    // the channel first.
    QVChannelBase* s = enabledSequence(glyph.layout, id);
    return s ? txglyph::valueOf(s, time, glyph.charIndex, 1.0) : 1.0;
}

// The layer text's own "Text Face Opacity" (1 without a layer).
double layerFaceOpacity(const TXTextLayout* layer, const CMTime& time)
{
    // Read at argument 0 rather than at a glyph index, so at a given time the whole layer shares
    // one factor.
    return txglyph::valueOf(txglyph::layerChannel(layer, TXTextLayout::kFaceOpacityID), time, 0.0, 1.0);
}

// The attribute's colour in linear Rec. 709, without alpha: white for a
// gradient or texture fill (the image then carries coverage only), else the
// style's colour, run per glyph through the nodes of the enabled sequence
// colour channel with the style's colour as the glyph's own value (read
// against it, nothing stored: render threads call this). The sequence
// works in its channel's colour space. `given` stands for the style's
// colour when the caller has read it already.
KWColor attributeRGB(const TXTextObject& glyph, const TXTextStyle& style, int attribute, const CMTime& time,
                     const KWColor* given = nullptr)
{
    const KWColorSpaceHandle space = KWColorSpaceCache::linearRec709();
    // This return comes before the sequence is looked up, so a sequence colour does not tint a
    // gradient or texture fill. The attribute number must be 0 to 3, because it also indexes the
    // sequence table below.
    if (style.getColorSourceChannel(attribute).getValueAsInt(kCMTimeZero) != 0)
        return KWColor(1.0f, 1.0f, 1.0f, 1.0f, space);
    // The components are reached as children, so the channel has to be a folder. A disabled
    // channel or one of another type gives null here, and the style's colour is then used as it
    // is.
    auto* sequence = dynamic_cast<QVChannelFolder*>(enabledSequence(glyph.layout, kSequenceColorIDs[attribute]));
    const auto* sequenceColor = dynamic_cast<const QVChannelColorNoAlpha*>(sequence);
    // The style's colour is brought into the sequence channel's space first, so that the nodes
    // combine numbers from the same space. If there is no sequence colour, or its space is null,
    // the work is done in linear Rec. 709.
    const KWColorSpaceHandle work =
        sequenceColor && !sequenceColor->getColorSpace().isNull() ? sequenceColor->getColorSpace() : space;
    // White stays in place if the caller gave no usable colour and the style has no colour channel
    // for this attribute.
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    // A given colour with a null colour space cannot be converted, so it is passed over and the
    // style's channel is read instead.
    if (given && !given->getColorSpace().isNull())
        given->getRGB(work, rgb[0], rgb[1], rgb[2]);
    else if (const QVChannelColorNoAlpha* channel = style.getColorChannel(attribute)) {
        const KWColor c = channel->getColorInColorSpace(time, work);
        rgb[0] = c.getRed(), rgb[1] = c.getGreen(), rgb[2] = c.getBlue();
    }
    // No conversion is needed on this path: without a sequence, the working space chosen above is
    // already linear Rec. 709.
    if (!sequence)
        return KWColor(rgb[0], rgb[1], rgb[2], 1.0f, space);
    // A behaviour blends from the glyph's own value towards its target: the
    // channel's own value (white by default) is not where it starts.
    for (std::size_t k = 0; k < 3 && k < sequence->getNumberOfChildren(); ++k)
        if (auto* component = dynamic_cast<QVChannel*>(sequence->getChild(k))) {
            // The component's value is wrapped in a temporary curve, and its snapshot is the input
            // to the channel's node chain at this glyph's index. Red, green and blue each go
            // through their own child's chain; children after the third are ignored.
            QVCurveDouble base(static_cast<double>(rgb[k]));
            const std::shared_ptr<const QVCurveData> data = base.snapshot();
            rgb[k] = static_cast<float>(component->getCurveChain().evaluate(*data, time, glyph.charIndex));
        }
    float out[3] = {rgb[0], rgb[1], rgb[2]};
    // Converts the result from the sequence's space back to linear Rec. 709, the space that
    // callers of this function are promised.
    KWColor(rgb[0], rgb[1], rgb[2], 1.0f, work).getRGB(space, out[0], out[1], out[2]);
    return KWColor(out[0], out[1], out[2], 1.0f, space);
}

// Joins the attribute's colour with its opacity. For the face, getFaceOpacity supplies the whole
// opacity, so opacityID and folderID have no effect when the attribute is 0.
KWColor attributeColor(const TXTextObject& glyph, const TXTextStyle& style, int attribute, std::uint32_t opacityID,
                       std::uint32_t folderID, const CMTime& time, const KWColor* given = nullptr)
{
    const KWColor rgb = attributeRGB(glyph, style, attribute, time, given);
    // The opacities multiply, so a factor of 0 hides the attribute whatever the others are. For
    // example, a style opacity of 0.5 and a sequence opacity of 0.5, with the other factors at 1,
    // give 0.25. For attributes 1 to 3 the style's opacity is read without testing its folder,
    // since a sequence may have enabled the attribute while the folder is off.
    double opacity = attribute == 0 ? glyph.getFaceOpacity(time)
                                    : txglyph::valueOf(styleChild(style, folderID, opacityID), time, 0.0, 1.0) *
                                          sequenceFactor(glyph, Seq::kFormatOpacityID, time) *
                                          sequenceFactor(glyph, kSequenceOpacityIDs[attribute], time) * glyph.getOpacityFactor(time) *
                                          layerFaceOpacity(glyph.layout, time);
    // A sequence can push the product outside the range, so it is clamped here: a product of 1.5
    // becomes an alpha of 1.
    return KWColor(rgb.getRed(), rgb.getGreen(), rgb.getBlue(), static_cast<float>(std::clamp(opacity, 0.0, 1.0)),
                   KWColorSpaceCache::linearRec709());
}

} // namespace

// --- Parameters -----------------------------------------------------------------------------------

void TXTextObject::getFaceBlur(const CMTime& time, double* x, double* y) const
{
    // The local shared pointer keeps the style alive for the length of the call. A glyph without a
    // run, or a run without a style, yields the neutral pair.
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    writePair(style ? combined(*this, *style, Style::kFaceFolderID, Style::kFaceBlurID, Seq::kFaceBlurID, true,
                               false, time)
                    : Pair{0.0, 0.0},
              x, y);
}

void TXTextObject::getOutlineBlur(const CMTime& time, double* x, double* y) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    writePair(style ? combined(*this, *style, Style::kOutlineFolderID, Style::kOutlineBlurID, Seq::kOutlineBlurID,
                               true, false, time)
                    : Pair{0.0, 0.0},
              x, y);
}

// Not built on combinedScalar, because the style's width can also be let in by a sequence
// behaviour while the outline folder is disabled.
double TXTextObject::getOutlineWidth(const CMTime& time) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style)
        return 0.0;
    double width = 0.0;
    if (styleFolderEnabled(*style, Style::kOutlineFolderID) ||
        sequenceSwitches(layout, Seq::kOutlineFourCornerID, time))
        width = style->getOutlineWidthChannel().getValueAsDouble(time);
    // The sequence's part is cut towards zero to a whole number before it is added, while the
    // style's part keeps its fraction. A style width of 3.5 with a sequence value of 2.7 gives
    // 5.5, and with -2.7 it gives 1.5.
    if (QVChannelBase* s = enabledSequence(layout, Seq::kOutlineWidthID))
        width += std::trunc(txglyph::valueOf(s, time, charIndex, 0.0));
    return width;
}

void TXTextObject::getGlowBlur(const CMTime& time, double* x, double* y) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style) {
        writePair({0.0, 0.0}, x, y);
        return;
    }
    // The sequence blur has two gates. One of these glow parameters must be switched on by a
    // behaviour of the layer, and combined() then also requires the blur channel itself to be
    // enabled. If either fails, the style's blur stands alone.
    const bool sequence = sequenceSwitches(layout, Seq::kGlowRadiusID, time) ||
                          sequenceSwitches(layout, Seq::kGlowScaleID, time) ||
                          sequenceSwitches(layout, Seq::kGlowFourCornerID, time) ||
                          sequenceSwitches(layout, Seq::kGlowBlurID, time) ||
                          oldSequenceSwitches(layout, Seq::kGlowBlurID, time);
    writePair(combined(*this, *style, Style::kGlowFolderID, Style::kGlowBlurID, Seq::kGlowBlurID, sequence, false,
                       time),
              x, y);
}

void TXTextObject::getGlowOffset(const CMTime& time, double& x, double& y, bool withSequence) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    const Pair p = style ? combined(*this, *style, Style::kGlowFolderID, Style::kGlowOffsetID, Seq::kGlowOffsetID,
                                    withSequence, false, time)
                         : Pair{0.0, 0.0};
    x = p.x, y = p.y;
}

// Scales multiply, so the neutral result is (1, 1), also for a glyph without a style. Passing
// false for withSequence gives the style's scale alone.
void TXTextObject::getGlowScale(const CMTime& time, double& x, double& y, bool withSequence) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    const Pair p = style ? combined(*this, *style, Style::kGlowFolderID, Style::kGlowScaleID, Seq::kGlowScaleID,
                                    withSequence, true, time)
                         : Pair{1.0, 1.0};
    x = p.x, y = p.y;
}

void TXTextObject::getDropShadowBlur(const CMTime& time, double* x, double* y) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style) {
        writePair({0.0, 0.0}, x, y);
        return;
    }
    // For the drop shadow, the blur's own switch decides, from either kind of behaviour. Its scale
    // is not consulted, unlike in getGlowBlur.
    const bool sequence = sequenceSwitches(layout, Seq::kDropShadowBlurID, time) ||
                          oldSequenceSwitches(layout, Seq::kDropShadowBlurID, time);
    writePair(combined(*this, *style, Style::kDropShadowFolderID, Style::kDropShadowBlurID, Seq::kDropShadowBlurID,
                       sequence, false, time),
              x, y);
}

void TXTextObject::getDropShadowScale(const CMTime& time, double& x, double& y, bool withSequence) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    const Pair p = style ? combined(*this, *style, Style::kDropShadowFolderID, Style::kDropShadowScaleID,
                                    Seq::kDropShadowScaleID, withSequence, true, time)
                         : Pair{1.0, 1.0};
    x = p.x, y = p.y;
}

// The style's distance counts while the drop-shadow folder is enabled. The sequence's share is
// added on top if the caller asks for it, even when the folder is disabled.
double TXTextObject::getDropShadowDistance(const CMTime& time, bool withSequence) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    return style ? combinedScalar(*this, *style, Style::kDropShadowFolderID, style->getDropShadowDistanceChannel(),
                                  Seq::kDropShadowDistanceID, withSequence, time)
                 : 0.0;
}

double TXTextObject::getDropShadowAngle(const CMTime& time, bool withSequence) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    return style ? combinedScalar(*this, *style, Style::kDropShadowFolderID, style->getDropShadowAngleChannel(),
                                  Seq::kDropShadowAngleID, withSequence, time)
                 : 0.0;
}

// --- Enable and visibility tests ------------------------------------------------------------------

bool TXTextObject::isFaceEnabled(const CMTime& time) const
{
    // A sequence behaviour of either kind can turn the face on while the style's folder is off.
    // Without a style the answer is false, whatever the behaviours say.
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    return style && (styleFolderEnabled(*style, Style::kFaceFolderID) ||
                     sequenceSwitches(layout, Seq::kFaceFolderID, time) ||
                     oldSequenceSwitches(layout, Seq::kFaceFolderID, time));
}

bool TXTextObject::isOutlineEnabled(const CMTime& time) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    return style && (styleFolderEnabled(*style, Style::kOutlineFolderID) ||
                     sequenceSwitches(layout, Seq::kOutlineFolderID, time) ||
                     oldSequenceSwitches(layout, Seq::kOutlineFolderID, time));
}

bool TXTextObject::isGlowEnabled(const CMTime& time) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    return style && (styleFolderEnabled(*style, Style::kGlowFolderID) ||
                     sequenceSwitches(layout, Seq::kGlowFolderID, time) ||
                     oldSequenceSwitches(layout, Seq::kGlowFolderID, time));
}

bool TXTextObject::isAttributeEnabled(unsigned attribute, const CMTime& time) const
{
    // Answered before the style is looked up, so attribute 5 is enabled even for a glyph without a
    // style run.
    if (attribute == 5)
        return true;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style)
        return false;
    switch (attribute) {
    case 0: return isFaceEnabled(time) && glyphID != kNoGlyph;
    case 1: return isOutlineEnabled(time) && glyphID != kNoGlyph;
    case 2: {
        if (!isGlowEnabled(time) || glyphID == kNoGlyph)
            return false;
        // A glow scaled to nothing on either axis covers no area, so it counts as disabled. The
        // per-glyph sequence is included, which means glyphs of the same style can differ here.
        double sx = 1.0, sy = 1.0;
        getGlowScale(time, sx, sy, true);
        return !nearZero(sx, 1e-7) && !nearZero(sy, 1e-7);
    }
    // With a null colour the call stops after the enable, glyph and scale tests, so no colour is
    // worked out.
    case 3: return isDropShadowVisible(time, nullptr);
    default: return true;
    }
}

bool TXTextObject::isFaceVisible(const CMTime& time) const
{
    return isFaceEnabled(time) && glyphID != kNoGlyph;
}

// With a null colour this is a cheap test that ignores width and opacity, and the width pointer is
// not written. With a colour, the outline must also have a width and an alpha that are not near
// zero.
bool TXTextObject::isOutlineVisible(const CMTime& time, KWColor* color, double* width) const
{
    if (!isOutlineEnabled(time) || glyphID == kNoGlyph)
        return false;
    if (!color)
        return true;
    // The colour and width are stored before they are judged, so a caller can receive both and
    // still get false. If the first test fails, neither is touched.
    getOutlineColor(time, 0.0, *color);
    const double w = getOutlineWidth(time);
    if (width)
        *width = w;
    if (nearZero(w, 1e-7))
        return false;
    return !nearZero(color->getAlpha(), 1e-5);
}

bool TXTextObject::isGlowVisible(const CMTime& time, KWColor* color, double* blurX, double* blurY) const
{
    if (!isGlowEnabled(time) || glyphID == kNoGlyph)
        return false;
    // The scale is tested before the null-colour return, so a collapsed glow is reported as
    // invisible in the cheap form of the call too.
    double sx = 1.0, sy = 1.0;
    getGlowScale(time, sx, sy, true);
    if (nearZero(sx, 1e-7) || nearZero(sy, 1e-7))
        return false;
    if (!color)
        return true;
    getGlowColor(time, 0.0, *color);
    double bx = 0.0, by = 0.0;
    getGlowBlur(time, &bx, &by);
    if (blurX)
        *blurX = bx;
    if (blurY)
        *blurY = by;
    if (nearZero(color->getAlpha(), 1e-5))
        return false;
    // A glow without blur on either axis counts as invisible. The blur outputs have been written
    // by then, so they hold the values that led to the answer.
    return !nearZero(bx, 1e-7) && !nearZero(by, 1e-7);
}

bool TXTextObject::isDropShadowVisible(const CMTime& time, KWColor* color) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style)
        return false;
    // This is the same condition as in isDropShadowEnabled, so the two need to change together.
    const bool counts = styleFolderEnabled(*style, Style::kDropShadowFolderID) ||
                        sequenceSwitches(layout, Seq::kDropShadowFolderID, time);
    if (!counts || glyphID == kNoGlyph)
        return false;
    double sx = 1.0, sy = 1.0;
    getDropShadowScale(time, sx, sy, true);
    if (nearZero(sx, 1e-7) || nearZero(sy, 1e-7))
        return false;
    if (!color)
        return true;
    getDropShadowColor(time, 0.0, *color);
    return !nearZero(color->getAlpha(), 1e-5);
}

// --- Colours and bevels ---------------------------------------------------------------------------

void TXTextObject::getOutlineColor(const CMTime& time, double, KWColor& color) const
{
    // Without a style the caller's colour is left untouched. The KWWorkingColor overload relies on
    // this to notice that nothing was set.
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (style)
        color = attributeColor(*this, *style, 1, Style::kOutlineOpacityID, Style::kOutlineFolderID, time);
}

void TXTextObject::getGlowColor(const CMTime& time, double, KWColor& color) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (style)
        color = attributeColor(*this, *style, 2, Style::kGlowOpacityID, Style::kGlowFolderID, time);
}

void TXTextObject::getDropShadowColor(const CMTime& time, double, KWColor& color) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (style)
        color = attributeColor(*this, *style, 3, Style::kDropShadowOpacityID, Style::kDropShadowFolderID, time);
}

// Side 0 reads the front corner and any other value the back. Both results are 0 for a glyph
// without a style, and either pointer may be null.
void TXTextObject::getBevelSize(double* width, double* depth, int side, const CMTime& time) const
{
    double w = 0.0, d = 0.0;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (style) {
        const QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
        const std::pair<double, double> size =
            side == 0 ? extrusion.getFrontCornerSize(time) : extrusion.getBackCornerSize(time);
        w = size.first, d = size.second;
        // An enabled sequence value is assigned over the style's size, not added to it. A channel
        // with components sets width and depth separately, while a single value sets both: a
        // corner of (8, 4) with a sequence value of 5 becomes (5, 5).
        if (QVChannelBase* s = enabledSequence(layout, side == 0 ? Seq::kFrontEdgeSizeID : Seq::kBackEdgeSizeID)) {
            if (dynamic_cast<QVChannelFolder*>(s)) {
                w = txglyph::componentOf(s, 0, time, charIndex, w);
                d = txglyph::componentOf(s, 1, time, charIndex, d);
            } else {
                w = d = txglyph::valueOf(s, time, charIndex, w);
            }
        }
    }
    if (width)
        *width = w;
    if (depth)
        *depth = d;
}

void TXTextObject::getFaceColor(const CMTime& time, double, KWColor& color) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (style)
        color = attributeColor(*this, *style, 0, Style::kFaceOpacityID, Style::kFaceFolderID, time);
}

void TXTextObject::getFaceColor(const CMTime& time, double unused, KWWorkingColor& out) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style)
        return;
    // Reads the style's colour in its own space, or takes white if there is no channel, and passes
    // it to the overload below along with the IDs of both spaces. The working ID is taken from
    // out, so out must carry its target colour space before the call.
    const QVChannelColorNoAlpha* channel = style->getColorChannel(0);
    const KWColor face = channel ? channel->getColor(time) : KWColor::WHITE();
    getFaceColor(time, unused, out, face, KWColorSpaceCache::identifyColorSpace(out.getColorSpace()),
                 KWColorSpaceCache::identifyColorSpace(face.getColorSpace()));
}

void TXTextObject::getFaceColor(const CMTime& time, double, KWWorkingColor& out, const KWColor& faceColor,
                                KWColorSpaceCache::ID workingID, KWColorSpaceCache::ID colorID) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style)
        return;
    // The caller's faceColor stands in for the style's colour, which saves a second channel read.
    // A gradient or texture fill still comes out white, and the sequence and opacities are still
    // applied.
    const KWColor color = attributeColor(*this, *style, 0, Style::kFaceOpacityID, Style::kFaceFolderID, time, &faceColor);
    // Scrolling and crawling text converts the same few colours frame after
    // frame: those go through the layer's conversion cache.
    const int method = layout ? layout->getLayoutMethod() : 0;
    // The colour handed on is the attribute's (linear Rec. 709 with the
    // sequence's part), not the style's: it is keyed under its own space,
    // not under colorID, the style colour's.
    if (method == 3 || method == 4)
        setWorkingColor(out, color, workingID, KWColorSpaceCache::identifyColorSpace(color.getColorSpace()));
    else
        out = color;
    out.setAlpha(color.getAlpha());
}

void TXTextObject::getOutlineColor(const CMTime& time, double unused, KWWorkingColor& out) const
{
    // The colour is built in a local first. If its space is still null afterwards there was no
    // style to read, and out keeps the value the caller had in it.
    KWColor color;
    getOutlineColor(time, unused, color);
    if (!color.getColorSpace().isNull())
        out = color;
}

void TXTextObject::getGlowColor(const CMTime& time, double unused, KWWorkingColor& out) const
{
    KWColor color;
    getGlowColor(time, unused, color);
    if (!color.getColorSpace().isNull())
        out = color;
}

void TXTextObject::getDropShadowColor(const CMTime& time, double unused, KWWorkingColor& out) const
{
    KWColor color;
    getDropShadowColor(time, unused, color);
    if (!color.getColorSpace().isNull())
        out = color;
}

bool TXTextObject::isFaceVisible(const CMTime& time, KWWorkingColor* color, const KWColor& faceColor,
                                 KWColorSpaceCache::ID workingID, KWColorSpaceCache::ID colorID) const
{
    // The cheap test comes first, so a glyph that draws no face does not cost a colour conversion,
    // and its colour output is not written.
    if (!isFaceVisible(time))
        return false;
    if (!color)
        return true;
    getFaceColor(time, 0.0, *color, faceColor, workingID, colorID);
    return !nearZero(color->getAlpha(), 1e-5f);
}

// Converts a colour into out's colour space through the layer's cache. workingID has to identify
// the space out already carries, since a cached vector is put back together with that space. A
// glyph without a layer converts directly.
void TXTextObject::setWorkingColor(KWWorkingColor& out, const KWColor& color, KWColorSpaceCache::ID workingID,
                                   KWColorSpaceCache::ID colorID) const
{
    TXColorConversionCache* cache = layout ? &layout->getColorConversionCache() : nullptr;
    if (cache)
        if (const std::optional<KWWorkingColorVector> hit = cache->workingColorFromColor(color, workingID, colorID)) {
            out = KWWorkingColor(*hit, out.getColorSpace());
            out.setAlpha(color.getAlpha());
            return;
        }
    // On a miss, the assignment does the conversion. The resulting vector is stored under the
    // colour and both space IDs, the same key the lookup above uses, so the next equal colour
    // finds it.
    out = color;
    if (cache)
        cache->cacheColorConversion(color, out.getVector(), workingID, colorID);
    out.setAlpha(color.getAlpha());
}

double TXTextObject::getFaceOpacity(const CMTime& time) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // A disabled face folder counts as opacity 1, not 0, because a sequence may have enabled the
    // face without it. The product is not clamped here; attributeColor does that when it builds
    // the alpha.
    const double styleOpacity =
        style && styleFolderEnabled(*style, Style::kFaceFolderID)
            ? txglyph::valueOf(styleChild(*style, Style::kFaceFolderID, Style::kFaceOpacityID), time, 0.0, 1.0)
            : 1.0;
    return getOpacityFactor(time) * styleOpacity * sequenceFactor(*this, Seq::kFormatOpacityID, time) *
           sequenceFactor(*this, Seq::kFaceOpacityID, time) * layerFaceOpacity(layout, time);
}

bool TXTextObject::isFaceVisible(const CMTime& time, KWColor* color) const
{
    if (!isFaceVisible(time))
        return false;
    if (!color)
        return true;
    getFaceColor(time, 0.0, *color);
    return !nearZero(color->getAlpha(), 1e-5f);
}

void TXTextObject::getGlowRadius(const CMTime& time, double& out) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // The style's radius is read without testing the glow folder, unlike the blur, offset and
    // scale. An enabled sequence channel is added even when there is no style, starting from 0.
    out = style ? style->getGlowRadiusChannel().getValueAsDouble(time) : 0.0;
    if (QVChannelBase* s = enabledSequence(layout, Seq::kGlowRadiusID))
        out += txglyph::valueOf(s, time, charIndex, 0.0);
}

bool TXTextObject::isDropShadowEnabled(const CMTime& time) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    return style && (styleFolderEnabled(*style, Style::kDropShadowFolderID) ||
                     sequenceSwitches(layout, Seq::kDropShadowFolderID, time));
}

bool TXTextObject::isColorAnimated(int attribute) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // The range test comes before the attribute number is used for any lookup. A fill type other
    // than 0 returns false, in line with attributeRGB, where a fill without a solid colour ignores
    // the sequence colour.
    if (!style || attribute < 0 || attribute > 3 || style->getFillType(attribute) != 0)
        return false;
    const QVChannelColorNoAlpha* channel = style->getColorChannel(attribute);
    if (!channel)
        return false;
    for (std::size_t k = 0; k < channel->getNumberOfChildren(); ++k) {
        const auto* component = dynamic_cast<const QVChannel*>(channel->getChild(k));
        // One component with keyframes or an affecting behaviour is enough, so a colour with
        // animation on red alone counts as animated.
        if (component && (component->getNumberOfKeyframes() > 0 ||
                          QVBehavior::IsChannelAffectedByBehaviors(component, false)))
            return true;
    }
    // A sequence behaviour of the layer that animates the attribute's
    // sequence colour colours each glyph its own way.
    if (!layout)
        return false;
    const std::uint32_t id = TXSequenceChannels::getColorChannelID(static_cast<std::uint32_t>(attribute));
    // Both kinds of sequence behaviour are checked, each through its own query, and the first one
    // that enables the attribute's colour settles the answer.
    for (QVBehavior* behavior : layout->getBehaviors()) {
        if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
            if (sequence->isTextSequenceChannelEnabled(id, 0, 0))
                return true;
        if (const auto* old = dynamic_cast<const TXTextSequenceBehavior*>(behavior))
            if (old->isChannelEnabled(id))
                return true;
    }
    return false;
}

bool TXTextObject::isDropShadowFixedSource(const CMTime&) const
{
    // The time argument is ignored: the setting is read at time zero, so it cannot vary during the
    // animation. Any non-zero value means true, and the folder's enabled state plays no part.
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    return style && txglyph::valueOf(styleChild(*style, Style::kDropShadowFolderID, Style::kDropShadowFixedSourceID),
                                     kCMTimeZero, 0.0, 0.0) != 0.0;
}

bool TXTextObject::getSolidFilled() const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // A face colour source of 0 means a solid fill, the same test by which attributeRGB chooses
    // between the style's colour and white. A glyph without a style reports false.
    return style && style->getColorSourceChannel(0).getValueAsInt(kCMTimeZero) == 0;
}
