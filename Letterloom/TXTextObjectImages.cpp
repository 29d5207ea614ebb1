// Glyph images of a glyph object: one image at the scale a render needs,
// the levels of a mipmap, and the scale a glyph would be drawn at.

#include <Letterloom/TXTextObject.h>

#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextureGlyph.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <rasterine/Context.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Cutoff with two uses in sizeAndDraw: a scale smaller than this means nothing is drawn, and a
// bottom matrix row within it of (0, 0, 1) counts as affine.
constexpr double kSquashed = 1e-7;

KWMatrix33Tmpl<double> diagonal(double sx, double sy)
{
    return KWMatrix33Tmpl<double>(sx, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 1.0);
}

} // namespace

std::shared_ptr<KWBitmap> TXTextObject::getBitmap(const QVRenderParams& params, bool outline, double outlineWidth,
                                                  KWMatrix44Tmpl<double>& transform, KWRect<double>& rect, bool&)
{
    return drawImage(params, outline, outlineWidth, transform, rect, params.getRenderingTechnology().getIsCPU());
}

// Without a current context it returns null before touching the glyph, so rect and transform keep
// the caller's values. getNimbrel asks for the context again to tell this case from a glyph with
// nothing to draw.
std::shared_ptr<RSTexture> TXTextObject::getTexture(const QVRenderParams& params, bool outline, double outlineWidth,
                                                    KWMatrix44Tmpl<double>& transform, KWRect<double>& rect, bool& flag,
                                                    void*)
{
    if (!Rasterine::currentContext())
        return nullptr;
    std::shared_ptr<RSTexture> texture;
    sizeAndDraw(params, outline, outlineWidth, transform, isEmoji,
                [&](TXCoreTextGlyph& glyphObject, const TXGlyphRequest& request) {
                    KWMatrix44Tmpl<double> unused;
                    texture = glyphObject.getTexture(&rect, request, flag, unused, params.getVirtualScreen(),
                                                     isEmoji, nullptr);
                });
    return texture;
}

// The result stays null when sizeAndDraw returns early, and rect then keeps what the caller put in
// it. That is why getNimbrel passes a rect of size -1 by -1 and tests for a negative side.
std::shared_ptr<KWBitmap> TXTextObject::drawImage(const QVRenderParams& params, bool outline, double outlineWidth,
                                                  KWMatrix44Tmpl<double>& transform, KWRect<double>& rect, bool rgba)
{
    std::shared_ptr<KWBitmap> bitmap;
    sizeAndDraw(params, outline, outlineWidth, transform, rgba,
                [&](TXCoreTextGlyph& glyphObject, const TXGlyphRequest& request) {
                    bitmap = glyphObject.getBitmap(&rect, request, true, true);
                });
    return bitmap;
}

// Calls draw at most once. After a draw, transform holds just a scale and a translation, with
// rotation and skew gone. A missing glyph or a squashed scale returns before draw, with transform
// as it came. An identity transform is left alone, and no matrix is set on the request.
void TXTextObject::sizeAndDraw(const QVRenderParams& params, bool outline, double outlineWidth,
                               KWMatrix44Tmpl<double>& transform, bool rgba,
                               const std::function<void(TXCoreTextGlyph&, const TXGlyphRequest&)>& draw)
{
    TXGlyphRequest request;
    request.size = 0.0;
    request.outline = outline;
    request.outlineWidth = outlineWidth;
    request.rgba = rgba;
    request.colorSpace = request.rgba ? params.getWorkingColorSpace() : KWColorSpaceCache::linearGray();
    // The cast gives null both for no glyph and for a glyph of another class.
    auto* glyphObject = dynamic_cast<TXCoreTextGlyph*>(syncGlyph(params.getTime(), &request));
    if (!glyphObject)
        return;
    KWMatrix33Tmpl<double> S;
    bool scaled = false;
    if (!transform.isIdentity()) {
        double sx = 1.0, sy = 1.0;
        computeScaleFactors(params, getImageBounds(params.getRenderState()), transform,
                            KWRect<double>(0, 0, -1, -1), &sx, &sy);
        if (std::abs(sx) < kSquashed || std::abs(sy) < kSquashed)
            return;
        // An affine transform's translation is where the glyph's origin
        // lands; it is drawn there, so no resampling moves it.
        const bool affine = std::abs(transform(3, 0)) < kSquashed && std::abs(transform(3, 1)) < kSquashed &&
                            std::abs(transform(3, 3) - 1.0) < kSquashed;
        // With perspective the translation is left out, since the divide makes the shift differ
        // from point to point. An affine x translation of 10.25 goes into both S(0, 2) and
        // transform(0, 3).
        const double tx = affine ? transform(0, 3) : 0.0, ty = affine ? transform(1, 3) : 0.0;
        S = diagonal(sx, sy);
        S(0, 2) = tx;
        S(1, 2) = ty;
        // The request holds the address of S, so S must live until draw returns, and a change made
        // through that pointer shows up here.
        request.setBorrowedTransform(&S);
        transform = KWMatrix44Tmpl<double>();
        transform(0, 0) = sx;
        transform(1, 1) = sy;
        transform(0, 3) = tx;
        transform(1, 3) = ty;
        scaled = true;
    }
    draw(*glyphObject, request);
    if (scaled) {
        // Sizing may have lowered the scale in S, so the diagonal is read back; otherwise the
        // caller would place the image at a scale it does not have.
        transform(0, 0) = S(0, 0);
        transform(1, 1) = S(1, 1);
    }
}

// Draws one level recorded by getMipmap. The matrix is copied to a local first, so sizing cannot
// alter the stored level. The level holds a plain pointer to its glyph and does not keep it alive.
std::shared_ptr<KWBitmap> TXTextObject::getBitmap(const TXSyncedGlyphRequest& level)
{
    auto* glyphObject = dynamic_cast<TXCoreTextGlyph*>(level.glyph);
    if (!glyphObject)
        return nullptr;
    TXGlyphRequest request = level.request;
    KWMatrix33Tmpl<double> transform = level.transform;
    request.setBorrowedTransform(&transform);
    KWRect<double> rect(0, 0, -1, -1);
    return glyphObject->getBitmap(&rect, request, false, false);
}

// Records the levels without drawing them, each at half the scale of the one before. With a
// threshold of 8, sides of 100x20, 50x10, 25x5 and 13x3 are kept, and 7x2 ends the chain because
// both sides are then below 8. Entries are appended to the caller's vector, and the level zero
// outputs are written only if a first level is recorded.
void TXTextObject::getMipmap(const QVRenderParams& params, const KWMatrix44Tmpl<double>& transform,
                             KWMatrix44Tmpl<double>* levelZeroTransform, KWRect<double>* levelZeroRect,
                             std::map<int, std::shared_ptr<KWBitmap>>*, bool outline, double outlineWidth,
                             std::vector<std::pair<KWRect<int>, TXSyncedGlyphRequest>>* levels)
{
    if (!levels)
        return;
    TXGlyphRequest request;
    request.outline = outline;
    request.outlineWidth = outlineWidth;
    request.outlineWidth = outlineWidth;
    request.pad = false;
    request.rgba = false;
    request.colorSpace = KWColorSpaceCache::linearGray();
    auto* glyphObject = dynamic_cast<TXCoreTextGlyph*>(syncGlyph(params.getTime(), &request));
    if (!glyphObject)
        return;
    KWMatrix33Tmpl<double> S;
    if (!transform.isIdentity()) {
        double sx = 1.0, sy = 1.0;
        computeScaleFactors(params, getImageBounds(params.getRenderState()), transform,
                            KWRect<double>(0, 0, -1, -1), &sx, &sy);
        S = diagonal(sx, sy);
    }
    // The request points at S for the whole loop, so the halving at the end of a pass reaches it
    // with no further call.
    request.setBorrowedTransform(&S);
    const double threshold = minMipmapSize + (outline ? 1.0 : 0.0);
    for (int n = 0;; ++n) {
        KWRect<double> bounds(0, 0, -1, -1);
        glyphObject->getBitmapRenderParams(request, &bounds);
        // The scale test is negated so that a NaN ends the loop just as zero or a negative scale
        // does.
        if ((bounds.width < threshold && bounds.height < threshold) || !(S(0, 0) > 0.0 && S(1, 1) > 0.0))
            break;
        // A level no smaller than the one before (a side held at its
        // rounding floor) would repeat it at ever smaller scales: the chain
        // ends there.
        if (!levels->empty() && n > 0 && static_cast<int>(bounds.width) >= levels->back().first.width &&
            static_cast<int>(bounds.height) >= levels->back().first.height)
            break;
        if (n == 0 && levelZeroRect)
            *levelZeroRect = bounds;
        TXSyncedGlyphRequest level;
        level.request = request;
        // S changes on the next pass and dies on return, so the stored request drops its pointer
        // and the level keeps a copy of the matrix instead.
        level.request.setBorrowedTransform(nullptr);
        level.time = params.getTime();
        level.transform = S;
        level.glyph = glyphObject;
        levels->emplace_back(KWRect<int>(static_cast<int>(bounds.x), static_cast<int>(bounds.y),
                                         static_cast<int>(bounds.width), static_cast<int>(bounds.height)),
                             std::move(level));
        if (n == 0 && levelZeroTransform) {
            *levelZeroTransform = KWMatrix44Tmpl<double>();
            (*levelZeroTransform)(0, 0) = S(0, 0);
            (*levelZeroTransform)(1, 1) = S(1, 1);
        }
        S(0, 0) *= 0.5;
        S(1, 1) *= 0.5;
    }
}

// Takes the largest scale the transform has at any corner of the glyph's clipped outline, then
// lets the glyph object adjust it to what it would really draw. A clip with a negative side means
// no clipping.
KWMatrix33Tmpl<double> TXTextObject::getRenderedGlyphTransform(const QVRenderParams& params,
                                                               const KWMatrix44Tmpl<double>& transform,
                                                               const KWRect<double>& clip, double growX,
                                                               double growY)
{
    TXGlyphRequest request;
    request.pad = false;
    auto* glyphObject = dynamic_cast<TXCoreTextGlyph*>(syncGlyph(params.getTime(), &request));
    KWMatrix33Tmpl<double> S;
    if (!transform.isIdentity()) {
        const KWRect<double> bounds = getImageBounds(params.getRenderState());
        VxImagePolygon polygon;
        polygon.set(bounds, VxImagePolygon::kHardEdge);
        if (clip.width >= 0.0 && clip.height >= 0.0) {
            vxTransformAndClip(clip, transform, polygon);
            if (polygon.vertices().empty()) {
                // Nothing inside: a glyph the clip touches once grown is
                // measured whole; one it misses even then not at all.
                VxImagePolygon grown;
                // Grows the bounds by twice the margin on each side: x = 10, width 20 and growX =
                // 3 give x = 4 and width 32, so the right edge moves from 30 to 36.
                grown.set(KWRect<double>(bounds.x - 2.0 * growX, bounds.y - 2.0 * growY, bounds.width + 4.0 * growX,
                                         bounds.height + 4.0 * growY),
                          VxImagePolygon::kHardEdge);
                vxTransformAndClip(clip, transform, grown);
                polygon = VxImagePolygon();
                if (!grown.vertices().empty())
                    polygon.set(bounds, VxImagePolygon::kHardEdge);
            }
        }
        // The smallest positive normal double, not a negative number: if no corner is left, or
        // none has a finite scale, the result is a tiny positive scale.
        double sx = std::numeric_limits<double>::min(), sy = std::numeric_limits<double>::min();
        for (const auto& vertex : polygon.vertices()) {
            const KWVector3<double> s = ::getScale(transform, vertex.pos);
            if (std::isfinite(s.x))
                sx = std::max(sx, s.x);
            if (std::isfinite(s.y))
                sy = std::max(sy, s.y);
        }
        // Both axes take the larger scale here, so 2 and 3 become 3 and 3.
        if (params.getTextRenderQuality() == 6 && params.getRenderingTechnology().getSharpText())
            sx = sy = std::max(sx, sy);
        S = diagonal(sx, sy);
    }
    request.setBorrowedTransform(&S);
    if (!glyphObject)
        return S;
    KWRect<double> ignored;
    // Run for its effect on S through the request, its bounds being thrown away; getTransform has
    // to be read after it.
    glyphObject->getBitmapRenderParams(request, &ignored);
    return glyphObject->getTransform(request);
}

void TXTextObject::getRenderedGlyphScale(const QVRenderParams& params, const KWMatrix44Tmpl<double>& transform,
                                         const KWRect<double>& clip, double growX, double growY, double* scaleX,
                                         double* scaleY)
{
    const KWMatrix33Tmpl<double> m = getRenderedGlyphTransform(params, transform, clip, growX, growY);
    if (scaleX)
        *scaleX = m(0, 0);
    if (scaleY)
        *scaleY = m(1, 1);
}

// Spreads the layout's scale over the axes by the rotation about z. With sx = 2 and sy = 3, no
// rotation gives (2, 3), a quarter turn gives (3, 2) and an eighth gives (2.5, 2.5). Without a
// layout the scale is 1 on both axes.
void TXTextObject::getScaleMatrix(KWMatrix33Tmpl<double>* out, const QVRenderState& state) const
{
    if (!out)
        return;
    double rx = 0.0, ry = 0.0, rz = 0.0;
    getRotation(state.time, &rx, &ry, &rz, true);
    double sx = 1.0, sy = 1.0, sz = 1.0;
    if (layout)
        layout->getScale(&sx, &sy, &sz, state, false);
    const double c = std::cos(rz), s = std::sin(rz);
    *out = diagonal(c * c * sx + s * s * sy, s * s * sx + c * c * sy);
}

// For a composed range starting at 4, the object with charIndex 4 answers true and the one with 5
// answers false.
bool TXTextObject::isBaseCharacter() const
{
    return static_cast<std::int64_t>(charIndex) == composedCharacter.location;
}
