/*
 * Draws one attribute of one glyph as a render node. With a layout, getNimbrel locks it and hands
 * the work to the layout's builder for that attribute; without one it calls drawFromOutline. That
 * path collects the style's values through getAppearance, rasterises the glyph or finds it in the
 * shared cache, and then stacks transform, gradient, blur, glow and texture on the image.
 * getBoundary relies on the same appearance, so the box follows the placement that drawFromOutline
 * uses. The attribute number indexes tables and switches throughout, so a value above 3 has to be
 * refused before it is used.
 */
#include <Letterloom/TXCachedGlyphRender.h>

#include <Letterloom/TXGlyphImageCache.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextureDecal.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/VxCachedGaussianBlur.h>
#include <Letterloom/Nodes/NbcTXAlpha.h>
#include <Letterloom/Nodes/NbcTXGlowMix.h>

#include <Talvex/RenderEngine/QVGradient1D.h>
#include <Talvex/RenderEngine/QVGradientSource.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBBlur.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// The working space of the parameters; linear Rec. 709 when they name none.
KWColorSpaceHandle workingSpaceOf(const QVRenderParams& params)
{
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();
    return space.isNull() ? KWColorSpaceCache::linearRec709() : space;
}

// Indexed by attribute: 0 face, 1 outline, 2 glow, 3 drop shadow. The order must agree with the
// switches below, and canDraw and getAppearance refuse a larger number because it would read past
// the end.
constexpr std::uint32_t kFolders[4] = {TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID,
                                       TXTextStyle::kGlowFolderID, TXTextStyle::kDropShadowFolderID};
constexpr std::uint32_t kOpacities[4] = {TXTextStyle::kFaceOpacityID, TXTextStyle::kOutlineOpacityID,
                                         TXTextStyle::kGlowOpacityID, TXTextStyle::kDropShadowOpacityID};
constexpr std::uint32_t kBlurs[4] = {TXTextStyle::kFaceBlurID, TXTextStyle::kOutlineBlurID, TXTextStyle::kGlowBlurID,
                                     TXTextStyle::kDropShadowBlurID};

// The largest side of a glyph image when no GL context tells the texture
// limit.
constexpr double kImageSideLimit = 16384.0;

const TXTextStyle* styleOf(const TXTextObject& glyph)
{
    // A glyph without a style run gives null, which callers take as nothing to draw. The pointer
    // is borrowed, so something else must keep the style alive while it is used.
    return glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr;
}

QVChannel* attributeChannel(const TXTextStyle& style, unsigned attribute, std::uint32_t id)
{
    // A child of the wrong kind gives null just as an absent one does, and attributeValue then
    // uses its default. The style must have a root channel.
    auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(kFolders[attribute]));
    return folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
}

double attributeValue(const TXTextStyle& style, unsigned attribute, std::uint32_t id, const CMTime& time,
                      double otherwise)
{
    QVChannel* channel = attributeChannel(style, attribute, id);
    return channel ? channel->getValueAsDouble(time) : otherwise;
}

// Where a glyph's gradient runs, in the glyph's own space: across its
// typographic box through the centre at the angle of the gradient's vector
// (a radial gradient from the centre to the top edge's middle).
void gradientVector(const TXTextObject& glyph, const TXTextStyle& style, unsigned attribute, const CMTime& time,
                    KWVector2<double>& start, KWVector2<double>& end)
{
    const KWRect<double>& box = glyph.typographicBounds;
    const double hw = box.width * 0.5, hh = box.height * 0.5;
    const double cx = box.x + hw, cy = box.y + hh;
    QVChannelGradientPositioned* channel = style.getGradientChannel(static_cast<int>(attribute));
    // The type is read at time zero, so it does not change over time, while the end points below
    // are read at the requested time. Any type other than 0 is treated as radial.
    if (channel && channel->getGradientType(kCMTimeZero) != 0) {
        start = KWVector2<double>(cx, cy);
        end = KWVector2<double>(cx, cy + hh);
        return;
    }
    // Without a channel the vector stays (0, 0) to (1, 0), a run from left to right.
    double sx = 0.0, sy = 0.0, ex = 1.0, ey = 0.0;
    if (channel) {
        channel->getStartChannel().getValue(time, sx, sy);
        channel->getEndChannel().getValue(time, ex, ey);
    }
    // Only the direction of the vector counts, not its length or position. Coincident points have
    // no direction and are given angle 0.
    const double angle = (ex == sx && ey == sy) ? 0.0 : std::atan2(ey - sy, ex - sx);
    // For a box 100 wide and 40 high, angle 0 gives dx = 50 and dy = 0, and a quarter turn gives
    // dx = 0 and dy = 20. Angles between these end on the ellipse inscribed in the box.
    const double dx = hw * std::cos(angle), dy = hh * std::sin(angle);
    start = KWVector2<double>(cx - dx, cy - dy);
    end = KWVector2<double>(cx + dx, cy + dy);
}

} // namespace

TXCachedGlyphRender::TXCachedGlyphRender(TXTextLayout* l, std::shared_ptr<TXTextObject> object,
                                         const QVRenderParams& p, unsigned a)
    : layout(l), textObject(std::move(object)), params(p), attribute(a)
{
    setImageSpace(kImageSpaceObject);
}

TXCachedGlyphRender::~TXCachedGlyphRender() = default;

KWPtr<VxImageSource> TXCachedGlyphRender::clone() const
{
    auto* copy = new TXCachedGlyphRender(layout, textObject, params, attribute);
    // The constructor has just set object space, so any other space of this source must be copied
    // after it.
    copy->setImageSpace(const_cast<TXCachedGlyphRender*>(this)->imageSpace());
    return KWPtr<VxImageSource>(copy);
}

// The result holds neither resolution nor display scale; getBoundary and drawFromOutline multiply
// those in themselves.
double TXCachedGlyphRender::blurRadiusOf(double amount)
{
    return VxCachedGaussianBlur::radiusFor(amount, 1.0, 1.0);
}

// The answer is true even when there is nothing to measure. Without a text object the output is
// left untouched, and without an appearance it is the plain typographic box.
bool TXCachedGlyphRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (!out || !textObject)
        return true;
    *out = textObject->typographicBounds;
    Appearance look;
    if (!getAppearance(*textObject, params, attribute, look))
        return true;
    // The box where the glow or the shadow stands, grown by the stroke and
    // by three blur radii (the blur's reach) in the glyph's own units.
    const KWRect<double>& box = textObject->typographicBounds;
    // The limits start inside out, so the first corner replaces all four of them.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const double x : {box.x, box.x + box.width})
        for (const double y : {box.y, box.y + box.height}) {
            // The bottom row and a division by w can be left out because the placement is made of
            // translations and scales alone.
            const KWMatrix44Tmpl<double>& m = look.placement;
            const double px = m[0][0] * x + m[0][1] * y + m[0][3], py = m[1][0] * x + m[1][1] * y + m[1][3];
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    const KWVector2<double>& resolution = params.getResolution();
    // The larger axis, at least 1, serves both directions, so unequal resolutions make the box too
    // large and not too small.
    const double res = std::max({resolution.x, resolution.y, 1.0});
    // A blur radius of 2 at resolution 1 with a stroke of 4 adds 6 + 4 + 2 = 12 units on each
    // side. The last 2 remain when there is neither blur nor stroke.
    const double gx = 3.0 * blurRadiusOf(look.blurX) * res + look.strokeWidth + 2.0;
    const double gy = 3.0 * blurRadiusOf(look.blurY) * res + look.strokeWidth + 2.0;
    *out = KWRect<double>(x0 - gx, y0 - gy, x1 - x0 + 2.0 * gx, y1 - y0 + 2.0 * gy);
    return true;
}

int TXCachedGlyphRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return parameters.fixedScale ? 0 : 6;
}

uint64_t TXCachedGlyphRender::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

// A true answer does not promise an image, since getAppearance can still fail when no font data is
// found.
bool TXCachedGlyphRender::canDraw(const TXTextObject& glyph, const QVRenderParams&, unsigned attribute)
{
    const TXTextStyle* style = styleOf(glyph);
    if (!style || attribute > 3)
        return false;
    return true;
}

// The output may be used only when this returns true: without a style it keeps its old content,
// and without a font it is partly filled.
bool TXCachedGlyphRender::getAppearance(const TXTextObject& glyph, const QVRenderParams& params, unsigned attribute,
                                        Appearance& out)
{
    const TXTextStyle* style = styleOf(glyph);
    if (!style || attribute > 3)
        return false;
    const CMTime& time = params.getTime();
    out = Appearance();
    out.size = style->getSize(time);
    // A substitute font named on the glyph wins over the font of the style.
    const KWString name = glyph.substituteFontName.utf16().empty() ? style->getFontName() : glyph.substituteFontName;
    // The file the layout shaped the glyph from, so that the glyph
    // identifier is that file's.
    out.font = TSTypesetter::glyphFontData(name);
    if (!out.font)
        return false;
    out.glyph = glyph.glyphID;
    if (attribute == 1) {
        const double width = attributeValue(*style, 1, TXTextStyle::kOutlineWidthID, time, 1.0);
        // The width is a percentage of the font size: size 200 with width 3 gives a stroke of 6.
        // Without a width channel 1 percent is taken, and the stroke is never thinner than 1.
        out.strokeWidth = std::max(1.0, out.size * width * 0.01);
    }
    // White stands when the style has no colour channel for the attribute.
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    if (const QVChannelColorNoAlpha* channel = style->getColorChannel(static_cast<int>(attribute))) {
        const KWColor color = channel->getColorInColorSpace(time, workingSpaceOf(params));
        r = color.getRed(), g = color.getGreen(), b = color.getBlue();
    }
    // Each factor is clamped before the product, so an excess in one cannot make up for the other:
    // 1.5 and 0.5 give 0.5, not 0.75.
    const double opacity = std::clamp(attributeValue(*style, attribute, kOpacities[attribute], time, 1.0), 0.0, 1.0) *
                           std::clamp(glyph.getOpacityFactor(time), 0.0, 1.0);
    a = static_cast<float>(opacity);
    // This holds for an emoji's face alone, and it also turns off the gradient and texture fills
    // below.
    out.ownColors = glyph.isEmoji && attribute == 0;
    if (style->getFillType(static_cast<int>(attribute)) == TXTextStyle::kFillGradient && !out.ownColors) {
        // White coverage: the gradient colours it.
        r = g = b = 1.0f;
        out.gradient = const_cast<TXTextStyle*>(style)->getGradient(static_cast<int>(attribute), time);
        gradientVector(glyph, *style, attribute, time, out.gradientStart, out.gradientEnd);
    }
    if (style->getFillType(static_cast<int>(attribute)) == TXTextStyle::kFillTexture && !out.ownColors) {
        // White coverage: the texture is cut out by it.
        r = g = b = 1.0f;
        out.texture = true;
    }
    // Premultiplication waits until the fill type has settled the colour, because gradient and
    // texture fills replace it with white. The glow stage later divides by alpha to get the
    // straight colour back.
    out.rgba[0] = r * a, out.rgba[1] = g * a, out.rgba[2] = b * a, out.rgba[3] = a;

    switch (attribute) {
    case 0: glyph.getFaceBlur(time, &out.blurX, &out.blurY); break;
    case 1: glyph.getOutlineBlur(time, &out.blurX, &out.blurY); break;
    case 2: glyph.getGlowBlur(time, &out.blurX, &out.blurY); break;
    default: glyph.getDropShadowBlur(time, &out.blurX, &out.blurY); break;
    }
    if (attribute >= 2) {
        // The glow and the drop shadow draw the face's shape scaled about
        // the glyph's pivot and moved in the glyph's space.
        double sx = 1.0, sy = 1.0, ox = 0.0, oy = 0.0;
        if (attribute == 2) {
            glyph.getGlowScale(time, sx, sy, true);
            glyph.getGlowOffset(time, ox, oy, true);
            glyph.getGlowRadius(time, out.glowRadius);
            out.glow = true;
        } else {
            glyph.getDropShadowScale(time, sx, sy, true);
            const double distance = glyph.getDropShadowDistance(time, true);
            const double angle = glyph.getDropShadowAngle(time, true);
            // The angle goes straight into cos and sin, so it is in radians: distance 10 at angle
            // 0 moves the shadow by (10, 0).
            ox = distance * std::cos(angle), oy = distance * std::sin(angle);
        }
        double px = 0.0, py = 0.0, pz = 0.0;
        glyph.getPivot(&px, &py, &pz, time);
        out.placement = KWMatrix44Tmpl<double>();
        // Each step multiplies on the right, so a point meets them in reverse: pivot to the
        // origin, scale, then back with the offset added. With pivot 50, scale 2 and offset 10, x
        // = 60 lands on (60 - 50) * 2 + 50 + 10 = 80. The offset is not scaled, as it belongs to
        // the outermost step.
        out.placement.rightTranslate(ox + px, oy + py, 0.0);
        out.placement.rightScale(sx, sy, 1.0);
        out.placement.rightTranslate(-px, -py, 0.0);
    }
    return true;
}

// The colour must be premultiplied and already in the working space. An image without pixels gives
// a null node, which drawFromOutline tests for at each later stage.
NBRef<NBNode> TXCachedGlyphRender::makeGlyphNode(const TSGlyphImage& image, const float rgba[4], bool ownColors,
                                                 const KWColorSpaceHandle& working, int moveX, int moveY)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    if (image.empty())
        return NBRef<NBNode>();
    // The whole-pixel move changes only the rectangle, so one cached image can serve a glyph at
    // several positions.
    const NBRect rect{image.x + moveX, image.y + moveY, image.x + moveX + image.width, image.y + moveY + image.height};
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(rect, kNBFormatRGBAFloat);
    auto* out = static_cast<float*>(pixels->GetData());
    // The bitmap's rows are stepped by their own size in floats, which may exceed four per pixel
    // of width. The source rows are packed without padding.
    const std::size_t stride = pixels->GetRowBytes() / sizeof(float);
    for (int row = 0; row < image.height; ++row) {
        float* line = out + static_cast<std::size_t>(row) * stride;
        const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(row) * image.width * image.bytesPerPixel();
        for (int col = 0; col < image.width; ++col) {
            if (image.color) {
                // Colour glyphs keep their own colours (premultiplied sRGB),
                // brought into the working space and faded by the
                // attribute's opacity.
                const float fade = ownColors ? rgba[3] : 1.0f;
                const float alpha = in[4 * col + 3] / 255.0f;
                float rgb[3] = {0.0f, 0.0f, 0.0f};
                // Conversion works on the straight colour, so the pixel is divided by its alpha
                // first and multiplied again below. At zero alpha the colour stays black, which
                // avoids dividing by zero.
                if (alpha > 0.0f) {
                    // The cap at 1 catches a colour byte larger than its alpha byte. Bytes of 64
                    // under an alpha of 128 give a straight value of 0.5.
                    const KWColor straight(std::min(1.0f, in[4 * col] / 255.0f / alpha),
                                           std::min(1.0f, in[4 * col + 1] / 255.0f / alpha),
                                           std::min(1.0f, in[4 * col + 2] / 255.0f / alpha), srgb);
                    straight.getRGB(working, rgb[0], rgb[1], rgb[2]);
                }
                for (int c = 0; c < 3; ++c)
                    line[4 * col + c] = rgb[c] * alpha * fade;
                line[4 * col + 3] = alpha * fade;
            } else {
                // Coverage scales all four lanes alike, so the pixel stays premultiplied: a byte
                // of 51 gives 0.2 of the colour and of its alpha.
                const float coverage = in[col] / 255.0f;
                for (int c = 0; c < 4; ++c)
                    line[4 * col + c] = rgba[c] * coverage;
            }
        }
    }
    return NBRef<NBNode>(new NBBitmapLoader(pixels.get(), false));
}

NBRef<NBNode> TXCachedGlyphRender::getNimbrel(VxAgent& agent)
{
    if (!textObject)
        return NBRef<NBNode>();
    if (!layout)
        return drawFromOutline(agent);
    // The lock is held until return and so covers both the corner lookup and the builder. It can
    // be taken only after the null test, because the mutex belongs to the layout.
    std::lock_guard<QVLockingGroupMutex> lock(layout->getGroupMutex());
    // F pins the attribute by its four corners (the identity when nothing
    // is pinned); the glyph's transform is in the agent's pixel transform.
    // Corners that no projection reaches (a quad pinned flat) show nothing.
    KWMatrix44Tmpl<double> F, G, unscale;
    if (!textObject->getFourCornerMatrixForAttribute(&F, params.getRenderState(), attribute))
        return NBRef<NBNode>();
    KWMatrix44Tmpl<double> A = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    // The builder gets its own parameters and agent, so setting the requested colour space below
    // does not alter the caller's agent.
    QVRenderParams copy(params);
    VxAgent inner(agent);
    const KWColorSpaceHandle& working = params.getWorkingColorSpace();
    if (!working.isNull())
        inner.setRequestedColorSpace(working);
    NBRef<NBNode> node;
    switch (attribute) {
    case 0: {
        TXTextObjectRenderProperties properties;
        properties.colorAnimated = textObject->isColorAnimated(0);
        node = layout->buildNBNodeForFace(textObject, copy, inner, nullptr, 0, false, F, G, A, unscale, properties,
                                          false);
        break;
    }
    case 1:
        node = layout->buildNBNodeForOutline(textObject, copy, inner, nullptr, 0, false, F, G, A, unscale,
                                             outlineDrawn, false);
        break;
    case 2:
        node = layout->buildNBNodeForGlow(textObject, copy, inner, nullptr, 0, false, F, G, A, unscale, false);
        break;
    case 3:
        node = layout->buildNBNodeForDropShadow(textObject, copy, inner, nullptr, 0, false, F, G, A, unscale, false);
        break;
    default: return NBRef<NBNode>();
    }
    // The caller's agent is told the output space only when the parameters named a working space;
    // otherwise its setting is left as it was.
    if (!working.isNull())
        agent.setActualColorSpace(inner.getRequestedColorSpace());
    return node;
}

// The order of the stages matters. The gradient maps output pixels back to the glyph, so it
// follows the transform; the blur comes after it so that the fill is softened too; and the glow
// mix reads the blurred alpha. No lock is taken here.
NBRef<NBNode> TXCachedGlyphRender::drawFromOutline(VxAgent& agent)
{
    if (!textObject)
        return NBRef<NBNode>();
    Appearance look;
    if (!getAppearance(*textObject, params, attribute, look))
        return NBRef<NBNode>();
    const KWMatrix44Tmpl<double> shown = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    // The placement acts first, in the glyph's space, and the pixel transform after it. The pixel
    // transform is also kept alone, because the blur is measured without the placement.
    const KWMatrix44Tmpl<double> A = shown * look.placement;

    // An affine pixel transform is rasterised directly; one with perspective
    // is rasterised at its scale at the glyph's origin and transformed.
    const bool affine = std::abs(A[3][0]) < 1e-12 && std::abs(A[3][1]) < 1e-12 && std::abs(A[3][3]) > 1e-12;
    TSRasterRequest request;
    request.emSize = look.size;
    request.strokeWidth = look.strokeWidth;
    KWMatrix44Tmpl<double> rest;
    bool transformed = false;
    if (affine) {
        // An affine matrix may still carry a constant w, which is divided out: an entry of 4 with
        // w = 2 is a scale of 2.
        const double w = A[3][3];
        request.matrix[0][0] = A[0][0] / w, request.matrix[0][1] = A[0][1] / w;
        request.matrix[1][0] = A[1][0] / w, request.matrix[1][1] = A[1][1] / w;
        request.tx = A[0][3] / w, request.ty = A[1][3] / w;
    } else {
        const double sx = std::hypot(A[0][0], A[1][0], A[3][0]);
        const double sy = std::hypot(A[0][1], A[1][1], A[3][1]);
        // The larger of the two axis lengths is used, so neither axis is rasterised below its
        // scale at the origin. The lower bounds keep s above zero, since the next steps divide by
        // it.
        const double s = std::max({sx, sy, 1e-3}) / std::max(std::abs(A[3][3]), 1e-12);
        request.matrix[0][0] = request.matrix[1][1] = s;
        rest = A;
        // This takes back the scale already in the raster: with s = 4 the image is first reduced
        // to a quarter, so raster and transform together equal A.
        rest.rightScale(1.0 / s, 1.0 / s, 1.0);
        transformed = true;
    }

    // Keep each side of the image within the texture limit: shrink by 0.9
    // steps (never below one pixel) and scale the image back up.
    const KWRect<double> box = look.font->glyphBounds(look.glyph, look.size);
    double shrink = 1.0;
    auto side = [&](double k) {
        // Absolute values give the extent of the box under rotation or mirroring. The margin is
        // added on both sides and does not shrink with k.
        const double w = (std::abs(request.matrix[0][0]) * box.width + std::abs(request.matrix[0][1]) * box.height) * k;
        const double h = (std::abs(request.matrix[1][0]) * box.width + std::abs(request.matrix[1][1]) * box.height) * k;
        return std::max(w, h) + 2.0 * request.margin;
    };
    // Leaving the margin aside, a side of 20000 goes to 18000 and then 16200, which is under
    // 16384, so shrink ends at 0.81.
    while (side(shrink) > kImageSideLimit && side(shrink) * 0.9 >= 1.0)
        shrink *= 0.9;
    if (shrink != 1.0) {
        for (auto& row : request.matrix)
            for (double& v : row)
                v *= shrink;
        // The origin shrinks with the matrix because the enlargement is about the output's origin;
        // left alone, the glyph would land in the wrong place.
        request.tx *= shrink, request.ty *= shrink;
        KWMatrix44Tmpl<double> grow;
        grow.rightScale(1.0 / shrink, 1.0 / shrink, 1.0);
        // The enlargement stands on the right so that it acts on the image first, before any
        // perspective transform.
        rest = transformed ? rest * grow : grow;
        transformed = true;
    }

    // From the process's glyph images: the fraction of a pixel the origin
    // lands on names the image, whole pixels move it.
    int wholeX = 0, wholeY = 0;
    // The key is made from the request, so it must come after the shrink has changed it. The call
    // also fills in the whole-pixel move.
    const TXGlyphImageCache::Key key =
        TXGlyphImageCache::keyFor(look.font->file(), look.font->index(), look.glyph, request, wholeX, wholeY);
    TXGlyphImageCache& cache = TXGlyphImageCache::shared();
    // The local shared pointer keeps the image alive until its pixels are copied, whatever becomes
    // of the cache entry.
    std::shared_ptr<const TSGlyphImage> cached = cache.find(key);
    if (!cached) {
        cached = std::make_shared<const TSGlyphImage>(look.font->rasterize(look.glyph, request));
        cache.store(key, cached);
    }
    // A glow is drawn as white coverage that the glow mix colours.
    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The glow's colour and opacity are held back here, because the mix clamps and squares the
    // alpha it is given.
    NBRef<NBNode> node = makeGlyphNode(*cached, look.glow ? kWhite : look.rgba, look.ownColors && !look.glow,
                                       workingSpaceOf(params), wholeX, wholeY);
    if (node && transformed)
        node = VxNimbrel::createTransformNode(rest, node, true, false, KWVector2<float>(0.0f, 0.0f), false);
    if (node && look.gradient) {
        // Output pixels to the glyph's plane.
        KWMatrix44Tmpl<double> toGlyph;
        // The inverse is that of A, placement included, so the gradient is scaled and moved along
        // with a glow or shadow. If the plane cannot be inverted, the white coverage is left
        // without a gradient.
        if (toGlyph.planarInverseZ(A, 0.0))
            node = QVGradientSource::applyGradient(node, toGlyph, look.gradient.get(), look.gradientStart,
                                                   look.gradientEnd, workingSpaceOf(params));
    }
    if (node && (look.blurX > 0.0 || look.blurY > 0.0)) {
        // The blur follows the scale the glyph is shown at beyond its own
        // (not the glow's or the shadow's scale), so it looks the same at
        // every render scale.
        double gx = 1.0, gy = 1.0, gz = 1.0;
        textObject->getScale(params, gx, gy, gz, true, true);
        const double w = std::max(std::abs(shown[3][3]), 1e-12);
        // The glyph's own scale is divided out: shown at 4 with a scale of 2 of its own, it leaves
        // a factor of 2 for the blur.
        const double ax = std::hypot(shown[0][0], shown[1][0]) / w / std::max(std::abs(gx), 1e-12);
        const double ay = std::hypot(shown[0][1], shown[1][1]) / w / std::max(std::abs(gy), 1e-12);
        const KWVector2<double>& resolution = params.getResolution();
        // A resolution of zero or less counts as 1, so that it cannot cancel the blur.
        const double resX = resolution.x > 0.0 ? resolution.x : 1.0, resY = resolution.y > 0.0 ? resolution.y : 1.0;
        const float rx = static_cast<float>(blurRadiusOf(look.blurX) * ax * resX);
        const float ry = static_cast<float>(blurRadiusOf(look.blurY) * ay * resY);
        NBRef<NBNode> blur(new NBBlur(rx, ry));
        blur->SetInput(0, node);
        node = blur;
    }
    if (node && look.glow) {
        // Every lane of the strength, so the mix's clamp acts on the
        // coverage in each channel alike.
        const float strength = static_cast<float>(1.0 + 0.1 * look.glowRadius);
        const float a = look.rgba[3];
        // The mix multiplies by alpha itself, so it needs the straight colour. At zero alpha black
        // is used to avoid the division, and the fade below then clears the result.
        const float straight[3] = {a > 0.0f ? look.rgba[0] / a : 0.0f, a > 0.0f ? look.rgba[1] / a : 0.0f,
                                   a > 0.0f ? look.rgba[2] / a : 0.0f};
        NBRef<NBNode> mix(new NbcTXGlowMix());
        mix->SetParameter(0, strength, strength, strength, strength);
        // Alpha is 1 here and the opacity follows in a separate fade, because the mix squares its
        // alpha: an opacity of 0.5 would show as 0.25.
        mix->SetParameter(1, straight[0], straight[1], straight[2], 1.0f);
        mix->SetInput(0, node);
        node = mix;
        if (a != 1.0f) {
            NBRef<NBNode> fade(new NbcTXAlpha());
            fade->SetParameter(0, 0.0f, 0.0f, 0.0f, a);
            fade->SetInput(0, node);
            node = fade;
        }
    }
    // The texture comes last, so it is blended with coverage that is already blurred and faded.
    // The decal is made by the layout, so without one the coverage stays white.
    if (node && look.texture && layout) {
        // The glow's texture is scaled with it about the pivot.
        double sx = 1.0, sy = 1.0, px = 0.0, py = 0.0, pz = 0.0;
        if (attribute == 2) {
            textObject->getGlowScale(params.getTime(), sx, sy, true);
            textObject->getPivot(&px, &py, &pz, params.getTime());
        }
        // Attributes other than the glow pass a scale of 1 and a pivot of 0. A null decal leaves
        // the node as it is.
        if (KWPtr<TXTextureDecal> decal = layout->makeTextureDecal(*textObject, params, static_cast<int>(attribute),
                                                                   attribute == 2, sx, sy, px, py))
            node = decal->blend(agent, node);
    }
    return node;
}
