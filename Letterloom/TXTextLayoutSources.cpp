// The image sources of a glyph's attributes: the glyph's render object,
// stroked for outlines, painted in the attribute's colour and put under
// the attribute's fill.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXShaderRender.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXGlowFilter.h>
#include <Letterloom/TXOutlineFilter.h>
#include <Letterloom/TXTextureDecal.h>
#include <Letterloom/VxCachedGaussianBlur.h>
#include <Letterloom/detail/TXGlyphChannels.h>

#include <Vantrix/VxImageTransform.h>

#include <Talvex/RenderEngine/QVGradient1D.h>
#include <Talvex/RenderEngine/QVGradientSource.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <algorithm>
#include <cmath>

namespace {

// The layer's version from which a glow's scale reaches its fill.
constexpr double kScaledFillVersion = 4.0;

// Answers null both when the glyph has no style run and when the run holds no style, so callers
// test one pointer for the two cases. The pointer owns nothing: the style has to be kept alive by
// whoever else holds it.
TXTextStyle* styleOf(const TXTextObject& glyph)
{
    return glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr;
}

// Read at time zero, so animating the channel has no effect on the way the outline is made. A
// missing folder, a missing channel or one of another class gives 0, which picks the filter in
// getVxImageSourceForOutline, not the stroke.
double outlineMethod(const TXTextStyle& style)
{
    auto* folder = style.getAttributeFolder(TXTextStyle::kOutline);
    auto* channel = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(TXTextStyle::kOutlineMethodID)) : nullptr;
    return channel ? channel->getValueAsDouble(kCMTimeZero) : 0.0;
}

} // namespace

KWPtr<TXTextObjectRender> makeTextObjectRender(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params)
{
    // At best quality glyphs wider or taller than 512 pixels are drawn from
    // their outlines; the curve shader's source draws the others as the
    // standard one does.
    if (params.getTextRenderQuality() == 6)
        return KWPtr<TXTextObjectRender>(new TXShaderRender(glyph, params));
    // Both kinds are handed back as the base type, so callers set the same fields whichever one
    // was made.
    return KWPtr<TXTextObjectRender>(new TXTextObjectRender(glyph, params));
}

// Builds a chain in which the glyph's render feeds an optional blur, and that feeds the optional
// fill. The last link is returned. ok is set on entry and not changed afterwards.
KWPtr<VxImageSource> TXTextLayout::getVxImageSourceForFace(QVRenderParams& params,
                                                           const std::shared_ptr<TXTextObject>& glyph,
                                                           const KWColor& color, bool* ok, bool colorize)
{
    if (ok)
        *ok = true;
    KWPtr<TXTextObjectRender> render = makeTextObjectRender(glyph, params);
    // With colorize false, none of these flags is touched and the render keeps the values its
    // constructor gave it.
    if (colorize) {
        if (glyph->getIsEmoji()) {
            render->colorize = false;
            render->colorGlyph = true;
            render->disableBestMode = true;
        } else {
            render->colorize = true;
        }
    }
    render->color = color;
    KWPtr<VxImageSource> source(render);
    double bx = 0.0, by = 0.0;
    glyph->getFaceBlur(params.getTime(), &bx, &by);
    // One blurred axis is enough: a blur of 4 by 0 still builds the filter.
    if (bx > 0.0 || by > 0.0) {
        KWPtr<VxCachedGaussianBlur> blur = makeGaussianBlur(glyph, params, bx, by);
        blur->setInput(render.get());
        // The render is already the blur's input, yet the flag still reaches it, because the chain
        // and this pointer share one object.
        render->disableBestMode = true;
        source = KWPtr<VxImageSource>(blur);
    }
    return addFillSource(source, glyph.get(), params, 0, false, 1.0, 1.0, 0.0, 0.0);
}

// Makes the outline in one of two ways: the render strokes the glyph itself, or it draws the plain
// glyph and a TXOutlineFilter makes the outline from that. A glyph without a style gives a null
// source while ok stays true, so callers have to test the source itself.
KWPtr<VxImageSource> TXTextLayout::getVxImageSourceForOutline(QVRenderParams& params,
                                                              const std::shared_ptr<TXTextObject>& glyph,
                                                              bool& outlineFlag,
                                                              const KWColor& color, double width, bool* ok,
                                                              bool colorize)
{
    if (ok)
        *ok = true;
    TXTextStyle* style = styleOf(*glyph);
    if (!style)
        return KWPtr<VxImageSource>();
    // Emoji go through the filter whatever the style's method says.
    const bool stroke = outlineMethod(*style) != 0.0 && !glyph->getIsEmoji();
    KWPtr<TXTextObjectRender> render = makeTextObjectRender(glyph, params);
    render->colorize = colorize;
    render->color = color;
    render->strokeOutline = stroke;
    // The width is a percentage of the text size. Size 48 and width 5 give 48 * 5 * 0.01 = 2.4;
    // size 10 and width 5 give 0.5, which is raised to the floor of 1.
    if (stroke)
        render->strokeWidth = std::max(1.0, style->getSize(params.getTime()) * width * 0.01);
    KWPtr<VxImageSource> source(render);
    if (!stroke) {
        // The filter gets the width as the caller passed it; the percentage and the floor above
        // apply to the stroke alone.
        KWPtr<TXOutlineFilter> filter(new TXOutlineFilter(glyph, params, outlineFlag));
        filter->outlineWidth = width;
        filter->outlineColor = color;
        filter->layoutFlag = isFontMenuOpen();
        filter->setInput(render.get());
        source = KWPtr<VxImageSource>(filter);
    }
    double bx = 0.0, by = 0.0;
    glyph->getOutlineBlur(params.getTime(), &bx, &by);
    if (bx > 0.0 || by > 0.0) {
        KWPtr<VxCachedGaussianBlur> blur = makeGaussianBlur(glyph, params, bx, by);
        // The input is source, not render: on the filter path the blur has to soften the finished
        // outline, not the bare glyph.
        blur->setInput(source.get());
        render->disableBestMode = true;
        source = KWPtr<VxImageSource>(blur);
    } else if (_disableMipMapsForOutlines) {
        render->disableBestMode = true;
    }
    return addFillSource(source, glyph.get(), params, 1, false, 1.0, 1.0, 0.0, 0.0);
}

// The render is scaled about the glyph's pivot by a transform, then blurred and coloured by the
// glow filter if there is a blur. A glyph without a style is not turned away here: its colour
// source counts as 0 and addFillSource passes the chain through unchanged.
KWPtr<VxImageSource> TXTextLayout::getVxImageSourceForGlow(QVRenderParams& params,
                                                           const std::shared_ptr<TXTextObject>& glyph,
                                                           const KWColor& color, double blurX, double blurY, bool* ok,
                                                           bool)
{
    if (ok)
        *ok = true;
    TXTextStyle* style = styleOf(*glyph);
    const CMTime& time = params.getTime();
    KWPtr<TXTextObjectRender> render = makeTextObjectRender(glyph, params);
    render->applyGlowScale = true;
    double sx = 1.0, sy = 1.0, ox = 0.0, oy = 0.0, px = 0.0, py = 0.0, pz = 0.0;
    glyph->getGlowScale(time, sx, sy, true);
    glyph->getGlowOffset(time, ox, oy, true);
    glyph->getPivot(&px, &py, &pz, time);
    double colorSource = 0.0;
    if (style)
        if (auto* folder = style->getAttributeFolder(TXTextStyle::kGlow))
            if (auto* channel = dynamic_cast<QVChannel*>(folder->getChildWithID(TXTextStyle::kGlowColorSourceID)))
                colorSource = channel->getValueAsDouble(kCMTimeZero);
    // The offset enters the matrix only for a non-zero colour source in a layer older than
    // kScaledFillVersion. From that version on, addFillSource is the one to act, by applying the
    // glow's scale to a gradient.
    KWMatrix44Tmpl<double> m;
    if (colorSource != 0.0 && _version->getValueAsDouble(kCMTimeZero) < kScaledFillVersion)
        m.rightTranslate(ox, oy, 0.0);
    // Scales about the pivot, reading from the last call to the first: move the pivot to the
    // origin, scale, move back. With px 10 and sx 2, a point at 15 goes to 5, then 10, then 20,
    // while a point at 10 stays put. Changing the order would make the glow drift away from its
    // glyph.
    m.rightTranslate(px, py, 0.0);
    m.rightScale(sx, sy, 1.0);
    m.rightTranslate(-px, -py, 0.0);
    KWPtr<VxImageTransform> transform(new VxImageTransform());
    transform->setMatrix(m);
    transform->setInput(render.get());
    KWPtr<VxImageSource> source(transform);
    if (blurX > 0.0 || blurY > 0.0) {
        KWPtr<TXGlowFilter> glow(new TXGlowFilter(glyph, params));
        glow->blurX = blurX;
        glow->blurY = blurY;
        glow->baseFlag = false;
        glyph->getGlowRadius(time, glow->glowRadius);
        // Alpha is fixed at 1, so the alpha of the colour passed in does not reach the filter.
        glow->glowColor = KWWorkingColorVector(color.getRed(), color.getGreen(), color.getBlue(), 1.0f);
        glow->setInput(transform.get());
        render->disableBestMode = true;
        source = KWPtr<VxImageSource>(glow);
    }
    // White: the glow filter colours the result.
    render->color = KWColor(1.0f, 1.0f, 1.0f, 1.0f, color.getColorSpace());
    // The glow is the one attribute that passes on its scale and pivot; face and outline pass the
    // neutral 1 and 0.
    return addFillSource(source, glyph.get(), params, 2, true, sx, sy, px, py);
}

// The blur comes back without an input. The caller has to set one, since what gets blurred
// differs: the render for a face, the render or the outline filter for an outline.
KWPtr<VxCachedGaussianBlur> TXTextLayout::makeGaussianBlur(const std::shared_ptr<TXTextObject>& glyph,
                                                          QVRenderParams& params, double blurX, double blurY)
{
    KWPtr<VxCachedGaussianBlur> blur(new VxCachedGaussianBlur(glyph, params));
    blur->blurX = blurX;
    blur->blurY = blurY;
    blur->baseFlag = false;
    return blur;
}

// Puts the attribute's fill on top of the chain, with source as its input. Without a style, a
// source or a decal, or for a fill that is neither texture nor gradient, the source comes back as
// it was. The callers number the attributes 0 for face, 1 for outline and 2 for glow.
KWPtr<VxImageSource> TXTextLayout::addFillSource(KWPtr<VxImageSource> source, TXTextObject* glyph,
                                                 QVRenderParams& params, int attribute, bool applyScale,
                                                 double scaleX, double scaleY, double pivotX, double pivotY)
{
    TXTextStyle* style = glyph ? styleOf(*glyph) : nullptr;
    if (!style || !source)
        return source;
    const int fill = style->getFillType(attribute);
    if (fill == TXTextStyle::kFillTexture) {
        KWPtr<TXTextureDecal> decal =
            makeTextureDecal(*glyph, params, attribute, applyScale, scaleX, scaleY, pivotX, pivotY);
        if (!decal)
            return source;
        decal->setInput(source.get());
        return KWPtr<VxImageSource>(decal);
    }
    if (fill != TXTextStyle::kFillGradient)
        return source;
    const CMTime& time = params.getTime();
    double sx = 1.0, sy = 1.0;
    if (applyScale && _version->getValueAsDouble(kCMTimeZero) >= kScaledFillVersion)
        sx = scaleX, sy = scaleY;
    // The glyph's render stands in its unscaled space where the format scale
    // is laid out: the box is taken back by that scale to match it.
    KWRect<double> box = glyph->typographicBounds;
    // A box 200 wide under a format scale of 2 goes back to 100. If either factor is 0 the box is
    // left alone on both axes, which avoids dividing by zero.
    if (scaleAffectsLayout()) {
        const double fx = txglyph::componentOf(&style->getScaleChannel(), 0, time, 0.0, 1.0);
        const double fy = txglyph::componentOf(&style->getScaleChannel(), 1, time, 0.0, 1.0);
        if (fx != 0.0 && fy != 0.0)
            box = KWRect<double>(box.x / fx, box.y / fy, box.width / fx, box.height / fy);
    }
    QVChannelGradientPositioned* channel = style->getGradientChannel(attribute);
    // These stand in when there is no gradient channel: a line from (0, 0) to (1, 0), so an angle
    // of 0.
    double px = 0.0, py = 0.0, ex = 1.0, ey = 0.0;
    if (channel) {
        channel->getStartChannel().getValue(time, px, py);
        channel->getEndChannel().getValue(time, ex, ey);
    }
    // Only the direction of the line counts, not its place or length: an end at (1, 1) or at (2,
    // 2) from a start at (0, 0) gives the same 45 degrees. Coinciding points have no direction and
    // count as horizontal.
    const double angle = (ex == px && ey == py) ? 0.0 : std::atan2(ey - py, ex - px);
    // The box is scaled from the origin, position included: x 10, width 100 and sx 2 give hw 100
    // and cx 20 + 100 = 120.
    const double hw = box.width * sx * 0.5, hh = box.height * sy * 0.5;
    const double cx = box.x * sx + hw, cy = box.y * sy + hh;
    KWPtr<QVGradientSource> gradient(new QVGradientSource());
    gradient->setInput(source.get());
    gradient->gradient = style->getGradient(attribute, time);
    gradient->mode = channel ? channel->getGradientType(kCMTimeZero) : 0;
    // Any mode but 0 runs from the centre of the box to its edge in y, so half the height sets its
    // reach and the angle plays no part.
    if (gradient->mode != 0) {
        gradient->start = KWVector2<double>(cx, cy);
        gradient->end = KWVector2<double>(cx, cy + hh);
    } else {
        // The ends lie on the ellipse inscribed in the box, opposite each other about the centre.
        // At 0 degrees they span the full width, at 90 the full height; at 45 with hw 100 and hh
        // 20 they lie about 70.7 and 14.1 from the centre.
        const double dx = hw * std::cos(angle), dy = hh * std::sin(angle);
        gradient->start = KWVector2<double>(cx - dx, cy - dy);
        gradient->end = KWVector2<double>(cx + dx, cy + dy);
    }
    return KWPtr<VxImageSource>(gradient);
}
