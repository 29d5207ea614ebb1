/*
 * Turns one glyph into a node graph placed in the agent's pixels. getNimbrel is the entry: it
 * draws the glyph at its final scale as a texture or a bitmap, then wraps it in a flip and a
 * shift. In the best mode it hands turned, skewed, mirrored and projected glyphs to
 * getNimbrelBestMode, which samples a cached mipmap instead. fixPixelTransform and getNimbrel both
 * take a translation's fraction from subpixelPhase, so they round it the same way. Mipmaps live in
 * a cache shared between objects, together with the scale they were built at, and are rebuilt when
 * a larger scale is needed.
 */
#include <Letterloom/TXTextObjectRender.h>

#include <Letterloom/Nodes/NbcTXColor.h>
#include <Letterloom/TXCachedMipmap.h>
#include <Letterloom/TXCachedMipmapLevel.h>
#include <Letterloom/TXNBCachedMipmap.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBAnisotropicXForm.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>
#include <rasterine/RSTexture.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

// Held over the lookup, the build and the store as one step, so two threads that miss on the same
// key do not both build the chain.
std::mutex TXTextObjectRender::_mipmapDataMutex;

namespace {

std::atomic<unsigned> gMipmapBuilds{0};

bool sharpText(const QVRenderParams& params)
{
    return params.getRenderingTechnology().getSharpText();
}

bool onCPU(const QVRenderParams& params)
{
    return params.getRenderingTechnology().getIsCPU();
}

// The colour as the colour node takes it: (r, g, b, 1), the colour's alpha
// left out.
NBRef<NBNode> colorNode(const NBRef<NBNode>& input, const KWColor& color)
{
    NBRef<NbcTXColor> node = NBMakeRef<NbcTXColor>();
    node->SetInput(0, input.get());
    node->SetParameter(0, color.getRed(), color.getGreen(), color.getBlue(), 1.0f);
    return NBRef<NBNode>(node.get());
}

// Alpha is not compared, because colorNode never passes it on.
bool isWhite(const KWColor& c)
{
    return c.getRed() == 1.0f && c.getGreen() == 1.0f && c.getBlue() == 1.0f;
}

} // namespace

TXTextObjectRender::TXTextObjectRender(std::shared_ptr<TXTextObject> object, const QVRenderParams& p)
    : params(p),
      color(1.0f, 1.0f, 1.0f,
            p.getWorkingColorSpace().isNull() ? KWColorSpaceCache::linearRec709() : p.getWorkingColorSpace()),
      textObject(std::move(object))
{
}

TXTextObjectRender::~TXTextObjectRender() = default;

KWPtr<VxImageSource> TXTextObjectRender::clone() const
{
    auto* copy = new TXTextObjectRender(textObject, params);
    copySettingsTo(*copy);
    return KWPtr<VxImageSource>(copy);
}

// clone depends on this list: a setting added to the class but not copied here would be lost in
// clones.
void TXTextObjectRender::copySettingsTo(TXTextObjectRender& copy) const
{
    copy.colorGlyph = colorGlyph;
    copy.strokeOutline = strokeOutline;
    copy.strokeWidth = strokeWidth;
    copy.applyDropShadowScale = applyDropShadowScale;
    copy.applyGlowScale = applyGlowScale;
    copy.disableBestMode = disableBestMode;
    copy.color = color;
    copy.colorize = colorize;
    copy.dropShadow = dropShadow;
    copy.colorBaked = colorBaked;
    copy.blurred = blurred;
    copy.setImageSpace(const_cast<TXTextObjectRender*>(this)->imageSpace());
}

TXMipmapCache& TXTextObjectRender::getMipmapCache()
{
    return TXMipmapCache::shared();
}

std::shared_ptr<TXCachedMipmap> TXTextObjectRender::getCachedMipmap(const KWHash128& key, TXMipmapCache::Info* info)
{
    return getMipmapCache().find(key, info);
}

void TXTextObjectRender::cacheMipmap(std::shared_ptr<TXCachedMipmap> mipmap, const KWHash128& key,
                                     const TXMipmapCache::Info& info)
{
    getMipmapCache().store(key, std::move(mipmap), info);
}

// Gives the translation's fraction to the nearest 1/64 pixel, in [0, 1). A shift of 10.3 gives
// 19/64 = 0.296875, and -0.25 gives 0.75 because floor rounds down. A projective matrix gives (0,
// 0).
KWVector2<double> TXTextObjectRender::subpixelPhase(const KWMatrix44Tmpl<double>& m)
{
    if (std::abs(m(3, 0)) > 1e-7 || std::abs(m(3, 1)) > 1e-7 || std::abs(m(3, 3) - 1.0) > 1e-7)
        return KWVector2<double>(0.0, 0.0);
    auto phase = [](double t) {
        const double f = std::round((t - std::floor(t)) * 64.0) / 64.0;
        // A fraction of 0.995 rounds to 64/64 and wraps to 0; getNimbrel's whole part then takes
        // up the pixel, as round(10.995 - 0) = 11.
        return f >= 1.0 ? 0.0 : f;
    };
    return KWVector2<double>(phase(m(0, 3)), phase(m(1, 3)));
}

// The tolerance between the two scales grows with scales above 1, while the other entries use a
// fixed one. A mirrored glyph fails because s must be positive. Translation is not looked at.
bool TXTextObjectRender::isUprightAtOneScale(const KWMatrix44Tmpl<double>& m)
{
    const double s = m(0, 0);
    return s > 1e-7 && std::abs(m(1, 1) - s) < 1e-9 * std::max(1.0, s) && std::abs(m(0, 1)) < 1e-9 &&
           std::abs(m(1, 0)) < 1e-9 && std::abs(m(3, 0)) < 1e-9 && std::abs(m(3, 1)) < 1e-9 &&
           std::abs(m(3, 3) - 1.0) < 1e-9;
}

KWMatrix44Tmpl<double> TXTextObjectRender::levelToLevelZero(const TXCachedMipmap& mipmap, int level,
                                                            const KWRect<double>& levelZero)
{
    KWMatrix44Tmpl<double> L;
    if (level <= 0 || level >= mipmap.getNumMips() || !mipmap.levels[0] || !mipmap.levels[level])
        return L;
    // Each level is the glyph drawn at half the scale of the one before over
    // its own rectangle, rounded outward to whole pixels: its pixels meet
    // level 0's by the ratio of the two scales and the two rectangles'
    // corners. The ratio of the rounded sizes instead shrinks the glyph
    // towards its image's corner by up to a pixel of the level.
    const TXCachedMipmapLevel& zero = *mipmap.levels[0];
    const TXCachedMipmapLevel& here = *mipmap.levels[level];
    const double s0x = zero.request.transform(0, 0), s0y = zero.request.transform(1, 1);
    const double snx = here.request.transform(0, 0), sny = here.request.transform(1, 1);
    const KWRect<int>& r = here.getSrcRect();
    const double ex = snx > 0.0 && s0x > 0.0 ? s0x / snx : mipmap.getScale(level).first;
    const double ey = sny > 0.0 && s0y > 0.0 ? s0y / sny : mipmap.getScale(level).second;
    // Pixels (u, v), v down from the rectangle's top, in both images.
    L(0, 0) = ex;
    L(1, 1) = ey;
    // With ex = 4, a level starting at x = 3 and level 0 starting at x = 13, the shift is 12 - 13
    // = -1: outward rounding made the level's image begin one level 0 pixel further left.
    L(0, 3) = r.x * ex - levelZero.x;
    // Here v runs down, so the tops are compared: level 0's top at 33 and the level's at 9 with ey
    // = 4 give 33 - 36 = -3.
    L(1, 3) = (levelZero.y + levelZero.height) - (r.y + r.height) * ey;
    return L;
}

unsigned TXTextObjectRender::mipmapBuilds()
{
    return gMipmapBuilds.load();
}

bool TXTextObjectRender::usesBestMode() const
{
    return sharpText(params) && params.getTextRenderQuality() == 6 && textObject && !textObject->getIsEmoji() &&
           !disableBestMode;
}

// The sharp quality 6 case has to agree with the early return in fixPixelTransform, which leaves
// the whole matrix in place for getNimbrel to read.
int TXTextObjectRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    if (parameters.fixedScale)
        return 0;
    switch (params.getTextRenderQuality()) {
    case 6: return sharpText(params) && !disableBestMode ? 6 : 1;
    case 2: return 1;
    default: return 0;
    }
}

// For qualities 6 and 2 the matrix is reduced to a scale plus the translation's fraction, so a
// shift of 10.3 leaves 0.296875 and the whole pixels are dropped. Quality 0 gives the identity,
// and qualities other than these three leave the matrix as it came.
void TXTextObjectRender::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters)
{
    if (!m || !textObject)
        return;
    const int quality = params.getTextRenderQuality();
    if (quality == 6) {
        if (sharpText(params) && !disableBestMode)
            return;
        KWMatrix44Tmpl<double> copy = *m;
        textObject->getTextureBounds(params, strokeOutline, strokeWidth, copy, false, false);
        KWMatrix44Tmpl<double> scale;
        scale(0, 0) = copy(0, 0);
        scale(1, 1) = copy(1, 1);
        const KWVector2<double> phase = subpixelPhase(*m);
        scale(0, 3) = phase.x;
        scale(1, 3) = phase.y;
        *m = scale;
    } else if (quality == 2) {
        double sx = 1.0, sy = 1.0, sz = 1.0;
        textObject->getScale(params, sx, sy, sz, true, true, true, applyDropShadowScale, applyGlowScale);
        const double c = parameters.fixedScale ? parameters.fixedScaleFactor : 1.0;
        KWMatrix44Tmpl<double> scale;
        scale(0, 0) = std::abs(sx) * c;
        scale(1, 1) = std::abs(sy) * c;
        scale(2, 2) = std::abs(sz) * c;
        const KWVector2<double> phase = subpixelPhase(*m);
        scale(0, 3) = phase.x;
        scale(1, 3) = phase.y;
        *m = scale;
    } else if (quality == 0) {
        *m = KWMatrix44Tmpl<double>();
    }
}

uint64_t TXTextObjectRender::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

// Measured on a copy because getTextureBounds may change the matrix it is given. One side over 512
// is enough: 600x40 passes this last test, 512x512 does not.
bool TXTextObjectRender::useCurveShader(const KWMatrix44Tmpl<double>& transform) const
{
    if (colorGlyph || strokeOutline || params.getTextRenderQuality() != 6 || !textObject ||
        !textObject->useCurveShader())
        return false;
    KWMatrix44Tmpl<double> copy = transform;
    const KWRect<double> bounds = textObject->getTextureBounds(params, strokeOutline, strokeWidth, copy, false, false);
    return bounds.width > 512.0 || bounds.height > 512.0;
}

NBRef<NBNode> TXTextObjectRender::getNimbrel(VxAgent& agent)
{
    if (!textObject)
        return NBRef<NBNode>();
    KWMatrix44Tmpl<double> drawn = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    // Whole pixels the image moves by after it is drawn at its phase.
    double wholeX = 0.0, wholeY = 0.0;
    if (usesBestMode()) {
        // An upright glyph at one scale lands on its pixels exactly when it
        // is drawn there; the mipmap serves turned, skewed, mirrored and
        // projected glyphs.
        if (!isUprightAtOneScale(drawn))
            return getNimbrelBestMode(agent);
        // The glyph is drawn at the fraction and moved by whole pixels afterwards, so the move
        // needs no resampling. A shift of 10.3 splits into 0.296875 and round(10.003) = 10.
        const KWVector2<double> phase = subpixelPhase(drawn);
        wholeX = std::round(drawn(0, 3) - phase.x);
        wholeY = std::round(drawn(1, 3) - phase.y);
        drawn(0, 3) = phase.x;
        drawn(1, 3) = phase.y;
    }
    KWMatrix44Tmpl<double> M = drawn;
    KWRect<double> rect(0, 0, -1, -1);
    bool flag = false;
    const double width = strokeOutline ? strokeWidth : 0.0;
    NBRef<NBNode> node;
    // With a context and a rect still at -1, a null texture means nothing was drawn and the method
    // ends. Any other null falls through to the bitmap.
    if (!onCPU(params)) {
        if (std::shared_ptr<RSTexture> texture =
                textObject->getTexture(params, strokeOutline, width, M, rect, flag, nullptr))
            node = RSNimbrel::createTextureNode(texture->getHandle(), agent.getNimbrelRenderer(), KWVector2<int>(0, 0),
                                                true);
        else if (Rasterine::currentContext() && (rect.width < 0.0 || rect.height < 0.0))
            return NBRef<NBNode>(); // nothing to draw (without a context the bitmap road below draws)
    }
    if (!node) {
        // The processor's road, and GL's without a context of its own on
        // this thread.
        M = drawn;
        // The texture attempt may have changed M and rect, so both start afresh.
        rect = KWRect<double>(0, 0, -1, -1);
        // Premultiplied RGBA, as the processor draws it, which every
        // renderer reads (one coverage byte a pixel is a texture's kind).
        std::shared_ptr<KWBitmap> bitmap = textObject->drawImage(params, strokeOutline, width, M, rect, true);
        if (!bitmap || rect.width < 0.0 || rect.height < 0.0)
            return NBRef<NBNode>();
        node = RSNimbrel::createBitmapNode(bitmap, KWVector2<int>(0, 0), false);
    }
    if (!node)
        return NBRef<NBNode>();
    if (colorGlyph && textObject->getIsEmoji()) {
        // A colour glyph's pixels are the strike's, in sRGB.
        const KWColorSpaceHandle& working = params.getWorkingColorSpace();
        node = VxNimbrel::createColorConformNode(node, KWColorSpaceCache::sRGB(), true,
                                                 working.isNull() ? KWColorSpaceCache::linearRec709() : working, true);
        if (!node)
            return NBRef<NBNode>();
    }

    // Image pixel (u, v), v down, to the agent's pixels.
    KWMatrix44Tmpl<double> X;
    // Vertical text is placed by the right and top edges of the scaled image bounds, and max finds
    // those edges whichever sign the scale has. M is used rather than drawn because it holds the
    // scale after sizing.
    if (textObject->layout && textObject->layout->isVerticalLayout()) {
        KWRect<double> image = textObject->getImageBounds(params.getRenderState());
        const double x0 = M(0, 0) * image.x, x1 = M(0, 0) * (image.x + image.width);
        const double y0 = M(1, 1) * image.y, y1 = M(1, 1) * (image.y + image.height);
        X(0, 3) = std::max(x0, x1) - (rect.x + rect.width);
        X(1, 1) = -1.0;
        X(1, 3) = std::max(y0, y1) + 2.0;
    } else {
        X(0, 3) = rect.x;
        X(1, 1) = -1.0;
        // Row v = 0 is the top: with rect.y = -3 and a height of 20 it lands at y = 17, and v = 20
        // lands at -3.
        X(1, 3) = rect.y + rect.height;
    }
    X(0, 3) += wholeX;
    X(1, 3) += wholeY;
    NBRef<NBXForm> xform = NBMakeRef<NBXForm>();
    xform->SetInput(0, node.get());
    xform->SetTransform(RSNimbrel::convertKWMatrix44(X).get());
    NBRef<NBNode> out(xform.get());
    return colorize ? colorNode(out, color) : out;
}

// Finds or builds the glyph's mipmap, then samples one level of it. M serves only to size the
// chain; the placement X is made from A.
NBRef<NBNode> TXTextObjectRender::getNimbrelBestMode(VxAgent& agent)
{
    const KWMatrix44Tmpl<double> A = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    // The sampling scale applies in the glyph's unwarped plane: through the
    // face's corner pinning and back.
    const double s = textObject->minMipmapSize;
    KWMatrix44Tmpl<double> F, inverseF;
    textObject->getFourCornerMatrixForAttribute(&F, params.getRenderState(), 0);
    // F is reset along with its inverse, or M would keep a pinning with nothing to undo it.
    if (!inverseF.invert(F, 0.0))
        F = inverseF = KWMatrix44Tmpl<double>(); // a pinning folded flat: the glyph's own plane
    KWMatrix44Tmpl<double> M = A * inverseF;
    if (s != 1.0)
        for (int r = 0; r < 4; ++r) {
            M(r, 0) *= s;
            M(r, 1) *= s;
        }
    M = M * F;
    const KWHash128 key = textObject->getMipmapCacheHash(params, strokeOutline, strokeWidth);

    std::shared_ptr<TXCachedMipmap> mipmap;
    TXMipmapCache::Info info;
    {
        // The glyph's layer lock first, then the mipmap lock: building a
        // chain synchronises the glyph, which takes the layer lock.
        std::optional<std::lock_guard<QVLockingGroupMutex>> layerLock;
        // Optional because a glyph without a layout has no group mutex to take. Being declared
        // first, this lock is released last.
        if (textObject->layout)
            layerLock.emplace(textObject->layout->getGroupMutex());
        std::lock_guard dataLock(_mipmapDataMutex);
        mipmap = getCachedMipmap(key, &info);
        bool rebuild = !mipmap;
        bool clamped = false;
        // A chain marked clamped is already as large as the glyph can be drawn, so it is used at
        // whatever scale. Others are checked against the scale this transform needs.
        if (mipmap && !info.clamped) {
            const KWMatrix33Tmpl<double> T =
                textObject->getRenderedGlyphTransform(params, M, KWRect<double>(0, 0, -1, -1), 0.0, 0.0);
            const double tx = T(0, 0), ty = T(1, 1);
            if (!(info.scaleX >= tx && info.scaleY >= ty)) {
                double sx = info.scaleX, sy = info.scaleY;
                // Doubles until one axis reaches what is needed: from 1 x 1 with 3 x 1.5 needed it
                // stops at 2 x 2, since 1.5 is no longer above 2.
                while (tx > sx && ty > sy && sx > 0.0 && sy > 0.0) {
                    sx *= 2.0;
                    sy *= 2.0;
                }
                KWMatrix44Tmpl<double> S;
                S(0, 0) = sx;
                S(1, 1) = sy;
                const KWMatrix33Tmpl<double> U =
                    textObject->getRenderedGlyphTransform(params, S, KWRect<double>(0, 0, -1, -1), 0.0, 0.0);
                // U is the scale the glyph would really get at S. If the cached chain already has
                // that much, a rebuild would gain nothing and the chain is kept.
                if (!(info.scaleX >= U(0, 0) && info.scaleY >= U(1, 1))) {
                    M = S;
                    // Asking for more than U gives means the glyph has reached its size limit, so
                    // later calls skip the scale check.
                    clamped = sx > U(0, 0) || sy > U(1, 1);
                    rebuild = true;
                }
            }
        }
        if (rebuild) {
            // As large as the glyph may be drawn: the sizing steps it down
            // to the largest texture.
            for (int r = 0; r < 4; ++r) {
                M(r, 0) *= 1000.0;
                M(r, 1) *= 1000.0;
            }
            KWMatrix44Tmpl<double> level0;
            KWRect<double> rect0(0, 0, -1, -1);
            std::vector<TXCachedMipmap::Request> levels;
            textObject->getMipmap(params, M, &level0, &rect0, nullptr, strokeOutline, strokeWidth, &levels);
            if (levels.empty())
                return NBRef<NBNode>();
            mipmap = MakeNewTXCachedMipmap(textObject, levels, onCPU(params), key);
            if (!mipmap)
                return NBRef<NBNode>();
            mipmap->character = textObject->uniChar;
            // Read from level 0 as it was sized, not from M, since later calls compare their needs
            // with these values and D divides by them.
            info.scaleX = std::abs(level0(0, 0));
            info.scaleY = std::abs(level0(1, 1));
            info.rect = rect0;
            info.clamped = clamped;
            cacheMipmap(mipmap, key, info);
            ++gMipmapBuilds;
        }
    }

    // Level 0's pixel (u, v), v down, to the agent's pixels.
    const double sx = info.scaleX, sy = info.scaleY;
    const KWRect<double>& b = info.rect;
    KWMatrix44Tmpl<double> T;
    if (textObject->layout && textObject->layout->isVerticalLayout()) {
        const KWRect<double> image = textObject->getImageBounds(params.getRenderState());
        T(0, 3) = std::max(sx * image.x, sx * (image.x + image.width)) - (b.x + b.width);
        T(1, 3) = -std::max(sy * image.y, sy * (image.y + image.height));
    } else {
        T(0, 3) = b.x;
        T(1, 3) = -(b.y + b.height);
    }
    KWMatrix44Tmpl<double> D;
    // Undoes level 0's scale and flips y. With sx = sy = 2, b.x = 5, b.y = -4 and a height of 20,
    // pixel (1, 0) goes through T to (6, -16) and through D to (3, 8) in the glyph's plane.
    D(0, 0) = 1.0 / sx;
    D(1, 1) = -1.0 / sy;
    const KWMatrix44Tmpl<double> X = A * D * T;

    // The level the transform's footprint asks for, one finer for the
    // sampling scale: the sampler reads that level under the level's map to
    // level 0, averaging each output pixel's footprint.
    const int n = mipmap->getNumMips();
    // Column lengths of X: how many agent pixels one level 0 pixel spans along each axis. If the
    // smaller is 0.25 and s = 1, lod is 2 and level 2 is read; s = 2 makes it level 1. An enlarged
    // glyph has a negative lod, clamped to 0, and the 1e-12 floor keeps the logarithm finite.
    const double fx = std::hypot(X(0, 0), X(1, 0)), fy = std::hypot(X(0, 1), X(1, 1));
    const double scale = std::max(std::min(fx, fy), 1e-12);
    const double lod = -std::log2(scale) - std::log2(s);
    const int level = std::clamp(static_cast<int>(std::floor(lod)), 0, n - 1);
    NBRef<TXNBCachedMipmap> chain = NBMakeRef<TXNBCachedMipmap>(mipmap);
    NBRef<NBNode> source = chain->GetLevelOfDetail(agent.getNimbrelRenderer(), level);
    if (!source)
        return NBRef<NBNode>();
    const KWMatrix44Tmpl<double> L = levelToLevelZero(*mipmap, level, b);
    NBRef<NBAnisotropicXForm> sampler = NBMakeRef<NBAnisotropicXForm>();
    sampler->SetInput(0, source.get());
    sampler->SetTransform(RSNimbrel::convertKWMatrix44(X * L).get());
    sampler->SetParameter(0, static_cast<float>(-std::log2(s)), 0.0f, static_cast<float>(n - 1), 16.0f);
    NBRef<NBNode> out(sampler.get());
    return colorize && !isWhite(color) ? colorNode(out, color) : out;
}
