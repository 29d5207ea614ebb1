#include <Letterloom/TXCachedGlyphRender.h>

#include <Letterloom/TXGlyphImageCache.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVGradient1D.h>
#include <Talvex/RenderEngine/QVGradientSource.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The working space of the parameters; linear Rec. 709 when they name none.
KWColorSpaceHandle workingSpaceOf(const QVRenderParams& params)
{
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();
    return space.isNull() ? KWColorSpaceCache::linearRec709() : space;
}

constexpr std::uint32_t kFolders[4] = {TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID,
                                       TXTextStyle::kGlowFolderID, TXTextStyle::kDropShadowFolderID};
constexpr std::uint32_t kOpacities[4] = {TXTextStyle::kFaceOpacityID, TXTextStyle::kOutlineOpacityID,
                                         TXTextStyle::kGlowOpacityID, TXTextStyle::kDropShadowOpacityID};
constexpr std::uint32_t kBlurs[4] = {TXTextStyle::kFaceBlurID, TXTextStyle::kOutlineBlurID, TXTextStyle::kGlowBlurID,
                                     TXTextStyle::kDropShadowBlurID};
const char* const kAttributeNames[4] = {"face", "outline", "glow", "drop shadow"};

// The largest side of a glyph image when no GL context tells the texture
// limit.
constexpr double kImageSideLimit = 16384.0;

const TXTextStyle* styleOf(const TXTextObject& glyph)
{
    return glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr;
}

QVChannel* attributeChannel(const TXTextStyle& style, unsigned attribute, std::uint32_t id)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(kFolders[attribute]));
    return folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
}

double attributeValue(const TXTextStyle& style, unsigned attribute, std::uint32_t id, const CMTime& time,
                      double otherwise)
{
    QVChannel* channel = attributeChannel(style, attribute, id);
    return channel ? channel->getValueAsDouble(time) : otherwise;
}

// A blur channel holds one or two amounts: any above 0 blurs.
bool blurred(const TXTextStyle& style, unsigned attribute, const CMTime& time)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(kFolders[attribute]));
    QVChannelBase* blur = folder ? folder->getChildWithID(kBlurs[attribute]) : nullptr;
    if (!blur)
        return false;
    if (auto* channel = dynamic_cast<QVChannel*>(blur))
        return channel->getValueAsDouble(time) > 0.0;
    if (auto* compound = dynamic_cast<QVChannelFolder*>(blur))
        for (std::size_t i = 0; i < compound->getNumberOfChildren(); ++i)
            if (auto* channel = dynamic_cast<QVChannel*>(compound->getChild(i)))
                if (channel->getValueAsDouble(time) > 0.0)
                    return true;
    return false;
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
    if (channel && channel->getGradientType(kCMTimeZero) != 0) {
        start = KWVector2<double>(cx, cy);
        end = KWVector2<double>(cx, cy + hh);
        return;
    }
    double sx = 0.0, sy = 0.0, ex = 1.0, ey = 0.0;
    if (channel) {
        channel->getStartChannel().getValue(time, sx, sy);
        channel->getEndChannel().getValue(time, ex, ey);
    }
    const double angle = (ex == sx && ey == sy) ? 0.0 : std::atan2(ey - sy, ex - sx);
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
    copy->setImageSpace(const_cast<TXCachedGlyphRender*>(this)->imageSpace());
    return KWPtr<VxImageSource>(copy);
}

bool TXCachedGlyphRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (out && textObject)
        *out = textObject->typographicBounds;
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

bool TXCachedGlyphRender::canDraw(const TXTextObject& glyph, const QVRenderParams& params, unsigned attribute)
{
    const TXTextStyle* style = styleOf(glyph);
    if (!style || attribute > 3)
        return false;
    if (attribute == 2 || attribute == 3) {
        TXTextLayout::noteNotDrawn(std::string("the ") + kAttributeNames[attribute] + " of a glyph");
        return false;
    }
    const CMTime& time = params.getTime();
    if (blurred(*style, attribute, time)) {
        TXTextLayout::noteNotDrawn(std::string("a blurred ") + kAttributeNames[attribute] + " of a glyph");
        return false;
    }
    if (style->getFillType(static_cast<int>(attribute)) == TXTextStyle::kFillTexture) {
        TXTextLayout::noteNotDrawn(std::string("a texture fill of a glyph's ") + kAttributeNames[attribute]);
        return false;
    }
    return true;
}

bool TXCachedGlyphRender::getAppearance(const TXTextObject& glyph, const QVRenderParams& params, unsigned attribute,
                                        Appearance& out)
{
    const TXTextStyle* style = styleOf(glyph);
    if (!style || attribute > 3)
        return false;
    const CMTime& time = params.getTime();
    out = Appearance();
    out.size = style->getSize(time);
    const KWString name = glyph.substituteFontName.utf16().empty() ? style->getFontName() : glyph.substituteFontName;
    // The file the layout shaped the glyph from, so that the glyph
    // identifier is that file's.
    out.font = TSTypesetter::glyphFontData(name);
    if (!out.font)
        return false;
    out.glyph = glyph.glyphID;
    if (attribute == 1) {
        const double width = attributeValue(*style, 1, TXTextStyle::kOutlineWidthID, time, 1.0);
        out.strokeWidth = std::max(1.0, out.size * width * 0.01);
    }
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    if (const QVChannelColorNoAlpha* channel = style->getColorChannel(static_cast<int>(attribute))) {
        const KWColor color = channel->getColorInColorSpace(time, workingSpaceOf(params));
        r = color.getRed(), g = color.getGreen(), b = color.getBlue();
    }
    const double opacity = std::clamp(attributeValue(*style, attribute, kOpacities[attribute], time, 1.0), 0.0, 1.0) *
                           std::clamp(glyph.opacity, 0.0, 1.0);
    a = static_cast<float>(opacity);
    out.ownColors = glyph.isEmoji && attribute == 0;
    if (style->getFillType(static_cast<int>(attribute)) == TXTextStyle::kFillGradient && !out.ownColors) {
        // White coverage: the gradient colours it.
        r = g = b = 1.0f;
        out.gradient = const_cast<TXTextStyle*>(style)->getGradient(static_cast<int>(attribute), time);
        gradientVector(glyph, *style, attribute, time, out.gradientStart, out.gradientEnd);
    }
    out.rgba[0] = r * a, out.rgba[1] = g * a, out.rgba[2] = b * a, out.rgba[3] = a;
    return true;
}

NBRef<NBNode> TXCachedGlyphRender::makeGlyphNode(const TSGlyphImage& image, const float rgba[4], bool ownColors,
                                                 const KWColorSpaceHandle& working, int moveX, int moveY)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    if (image.empty())
        return NBRef<NBNode>();
    const NBRect rect{image.x + moveX, image.y + moveY, image.x + moveX + image.width, image.y + moveY + image.height};
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(rect, kNBFormatRGBAFloat);
    auto* out = static_cast<float*>(pixels->GetData());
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
                if (alpha > 0.0f) {
                    const KWColor straight(std::min(1.0f, in[4 * col] / 255.0f / alpha),
                                           std::min(1.0f, in[4 * col + 1] / 255.0f / alpha),
                                           std::min(1.0f, in[4 * col + 2] / 255.0f / alpha), srgb);
                    straight.getRGB(working, rgb[0], rgb[1], rgb[2]);
                }
                for (int c = 0; c < 3; ++c)
                    line[4 * col + c] = rgb[c] * alpha * fade;
                line[4 * col + 3] = alpha * fade;
            } else {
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
    Appearance look;
    if (!getAppearance(*textObject, params, attribute, look))
        return NBRef<NBNode>();
    const KWMatrix44Tmpl<double> A = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();

    // An affine pixel transform is rasterised directly; one with perspective
    // is rasterised at its scale at the glyph's origin and transformed.
    const bool affine = std::abs(A[3][0]) < 1e-12 && std::abs(A[3][1]) < 1e-12 && std::abs(A[3][3]) > 1e-12;
    TSRasterRequest request;
    request.emSize = look.size;
    request.strokeWidth = look.strokeWidth;
    KWMatrix44Tmpl<double> rest;
    bool transformed = false;
    if (affine) {
        const double w = A[3][3];
        request.matrix[0][0] = A[0][0] / w, request.matrix[0][1] = A[0][1] / w;
        request.matrix[1][0] = A[1][0] / w, request.matrix[1][1] = A[1][1] / w;
        request.tx = A[0][3] / w, request.ty = A[1][3] / w;
    } else {
        const double sx = std::hypot(A[0][0], A[1][0], A[3][0]);
        const double sy = std::hypot(A[0][1], A[1][1], A[3][1]);
        const double s = std::max({sx, sy, 1e-3}) / std::max(std::abs(A[3][3]), 1e-12);
        request.matrix[0][0] = request.matrix[1][1] = s;
        rest = A;
        rest.rightScale(1.0 / s, 1.0 / s, 1.0);
        transformed = true;
    }

    // Keep each side of the image within the texture limit: shrink by 0.9
    // steps (never below one pixel) and scale the image back up.
    const KWRect<double> box = look.font->glyphBounds(look.glyph, look.size);
    double shrink = 1.0;
    auto side = [&](double k) {
        const double w = (std::abs(request.matrix[0][0]) * box.width + std::abs(request.matrix[0][1]) * box.height) * k;
        const double h = (std::abs(request.matrix[1][0]) * box.width + std::abs(request.matrix[1][1]) * box.height) * k;
        return std::max(w, h) + 2.0 * request.margin;
    };
    while (side(shrink) > kImageSideLimit && side(shrink) * 0.9 >= 1.0)
        shrink *= 0.9;
    if (shrink != 1.0) {
        for (auto& row : request.matrix)
            for (double& v : row)
                v *= shrink;
        request.tx *= shrink, request.ty *= shrink;
        KWMatrix44Tmpl<double> grow;
        grow.rightScale(1.0 / shrink, 1.0 / shrink, 1.0);
        rest = transformed ? rest * grow : grow;
        transformed = true;
    }

    // From the process's glyph images: the fraction of a pixel the origin
    // lands on names the image, whole pixels move it.
    int wholeX = 0, wholeY = 0;
    const TXGlyphImageCache::Key key =
        TXGlyphImageCache::keyFor(look.font->file(), look.font->index(), look.glyph, request, wholeX, wholeY);
    TXGlyphImageCache& cache = TXGlyphImageCache::shared();
    std::shared_ptr<const TSGlyphImage> cached = cache.find(key);
    if (!cached) {
        cached = std::make_shared<const TSGlyphImage>(look.font->rasterize(look.glyph, request));
        cache.store(key, cached);
    }
    NBRef<NBNode> node = makeGlyphNode(*cached, look.rgba, look.ownColors, workingSpaceOf(params), wholeX, wholeY);
    if (node && transformed)
        node = VxNimbrel::createTransformNode(rest, node, true, false, KWVector2<float>(0.0f, 0.0f), false);
    if (node && look.gradient) {
        // Output pixels to the glyph's plane.
        KWMatrix44Tmpl<double> toGlyph;
        if (toGlyph.planarInverseZ(A, 0.0))
            node = QVGradientSource::applyGradient(node, toGlyph, look.gradient.get(), look.gradientStart,
                                                   look.gradientEnd, workingSpaceOf(params));
    }
    return node;
}
