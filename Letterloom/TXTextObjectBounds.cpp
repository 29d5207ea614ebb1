// The room a glyph object takes: its typographic and image boxes, the
// texture box of a request, the boxes of each attribute grown by blur,
// stroke, glow and drop-shadow offsets, the same in the layer's space, and
// 3D volumes between the front and back faces of an extruded glyph.

#include <Letterloom/TXTextObject.h>

#include "detail/TXGlyphChannels.h"

#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXTextureGlyph.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <pictora/RSImaging.h>

#include <algorithm>
#include <cmath>

namespace {

// Returns the room a box needs once a Gaussian blur of this radius has spread it. The result
// starts as a copy of the input, so the caller gets the plain box back if the imaging call writes
// nothing.
KWRect<double> blurred(const KWRect<double>& r, double radius)
{
    KWRect<double> out = r;
    RSImaging::gaussianBlurRect(radius, false, r, out);
    return out;
}

// The same pattern for a stroke: the output is preset to the input box, then handed to the imaging
// call together with the stroke width.
KWRect<double> stroked(const KWRect<double>& r, double width)
{
    KWRect<double> out = r;
    RSImaging::outlineRect(width, r, out);
    return out;
}

// Scales about the origin and not about the box's own centre, so the position moves along with the
// size: {10, 20, 30, 40} at 2 by 0.5 becomes {20, 10, 60, 20}. A negative factor leaves a negative
// size, because the edges are not reordered here.
KWRect<double> scaledRect(const KWRect<double>& r, double sx, double sy)
{
    return {r.x * sx, r.y * sy, r.width * sx, r.height * sy};
}

// Scales smaller than this in magnitude count as zero in getImageBounds, which divides by them.
constexpr double kNearZeroScale = 1e-7;

} // namespace

// Pads the stored glyph box for 3D layers and returns it unchanged for others. Any scale the
// layout has worked into the box is still in the result; getImageBounds calls this first and then
// divides that scale out.
KWRect<double> TXTextObject::getScaledImageBounds(const QVRenderState& state) const
{
    KWRect<double> r = glyphBounds;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (layout && style && layout->is3D()) {
        // The weight is taken per 72 units of type size: a weight of 2 at size 144 gives 4, so
        // each side moves out by 4 and the width and height grow by 8.
        const double c = style->getExtrusionProperties().getWeightChannel().getValueAsDouble(state.time) *
                         style->getSize(state.time) / 72.0;
        r = {r.x - c, r.y - c, r.width + 2.0 * c, r.height + 2.0 * c};
    }
    return r;
}

// Gives the glyph's box free of the layout's scale. Only a layer whose scale affects layout needs
// the division; for others, or without a layer or style, the box from getScaledImageBounds is
// already the answer.
KWRect<double> TXTextObject::getImageBounds(const QVRenderState& state) const
{
    KWRect<double> r = getScaledImageBounds(state);
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!layout || !style || !layout->scaleAffectsLayout())
        return r;
    const double sx = txglyph::componentOf(&style->getScaleChannel(), 0, state.time, 0.0, 1.0);
    const double sy = txglyph::componentOf(&style->getScaleChannel(), 1, state.time, 0.0, 1.0);
    // A scale this small cannot be divided out, so the box keeps its position and gets a size of
    // -1 by -1, the mark of an empty box. Callers have to expect negative sizes.
    if (std::abs(sx) < kNearZeroScale || std::abs(sy) < kNearZeroScale)
        return {r.x, r.y, -1.0, -1.0};
    // At a style scale of 2 by 0.5, {10, 10, 40, 20} becomes {5, 20, 20, 40}. The margin scales
    // are divided out next in the same way, which takes them to be nonzero.
    r = {r.x / sx, r.y / sy, r.width / sx, r.height / sy};
    const double mx = layout->getXMarginScale(), my = layout->getYMarginScale();
    return {r.x / mx, r.y / my, r.width / mx, r.height / my};
}

void TXTextObject::getInitialImageBounds(KWRect<double>* out) const
{
    if (!out)
        return;
    // The box and the scale are both measured with default-constructed parameters, so the result
    // does not follow any time of the caller's.
    const QVRenderParams params;
    const KWRect<double> r = getImageBounds(params.getRenderState());
    double sx = 1.0, sy = 1.0, sz = 1.0;
    getScale(params, sx, sy, sz, false, true);
    // Both edges are scaled and moved to the base position, then sorted below, so a mirrored glyph
    // still gets a positive size. With a scale of -1, a base of 100, x = 10 and a width of 30, the
    // edges fall at 90 and 60, and the box starts at 60 with a width of 30. The 0.0001 goes on
    // both x edges, so it shifts the box without widening it.
    const double xs[2] = {sx * r.x + basePosition.x + 0.0001, sx * (r.x + r.width) + basePosition.x + 0.0001};
    const double ys[2] = {sy * r.y + basePosition.y, sy * (r.y + r.height) + basePosition.y};
    const double x0 = std::min(xs[0], xs[1]), y0 = std::min(ys[0], ys[1]);
    *out = {x0, y0, std::max(xs[0], xs[1]) - x0, std::max(ys[0], ys[1]) - y0};
}

// Measures the box of the glyph's texture. The matrix works in both directions: unless it is the
// identity it decides the scale to measure at, and the scale used is written back into its first
// two diagonal entries. Callers that want the box at no particular scale pass an identity. Without
// a glyph the result is an empty box of size -1 by -1.
KWRect<double> TXTextObject::getTextureBounds(const QVRenderParams& params, bool outline, double outlineWidth,
                                              KWMatrix44Tmpl<double>& matrix, bool uniformScale, bool returnScale)
{
    TXGlyphRequest request;
    request.outline = outline;
    request.outlineWidth = outlineWidth;
    // The last flag asks a cached glyph to hand back the scale it was sized
    // at; the kind of pixels stays the default's (bounds do not depend on it).
    request.returnTransform = returnScale;
    // At this point the request holds the outline settings but no transform; the scale is attached
    // further down, ahead of getBounds.
    TXTextureGlyph* g = syncGlyph(params.getTime(), &request);
    if (!g)
        return {0, 0, -1, -1};
    // Declared outside the branch because the request only borrows its address: the matrix has to
    // outlive the getBounds call below.
    KWMatrix33Tmpl<double> scale;
    if (!matrix.isIdentity()) {
        double sx = 1.0, sy = 1.0;
        computeScaleFactors(params, getImageBounds(params.getRenderState()), matrix, KWRect<double>(0, 0, -1, -1),
                            &sx, &sy);
        // At quality 6 on a path layout both scales go up to the next whole number, so 1.2 becomes
        // 2 and 2.0 stays.
        if (params.getTextRenderQuality() == 6 && layout && layout->getLayoutMethod() == TXTextLayout::kLayoutPath)
            sx = std::ceil(sx), sy = std::ceil(sy);
        // A uniform scale takes the larger of the two, so neither axis falls below the scale
        // computed for it: 1.5 and 2.25 both become 2.25.
        if (uniformScale)
            sx = sy = std::max(sx, sy);
        scale = KWMatrix33Tmpl<double>(sx, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 1.0);
        request.setBorrowedTransform(&scale);
        matrix(0, 0) = sx;
        matrix(1, 1) = sy;
    }
    KWRect<double> bounds;
    g->getBounds(&bounds, request);
    // Read after getBounds on purpose: if the call left another scale in the request, that one
    // replaces the values written above, even when the matrix came in as an identity.
    if (request.transform) {
        matrix(0, 0) = (*request.transform)(0, 0);
        matrix(1, 1) = (*request.transform)(1, 1);
    }
    return bounds;
}

// Finds the z of the two faces from the extrusion depth, its direction and the bevels, with the
// glyph's z scale applied to all of them. Either pointer may be null when the caller needs one
// face only.
void TXTextObject::getFacePositionsInLocalSpace(const CMTime& time, double* front, double* back) const
{
    QVRenderParams params;
    params.setTime(time);
    double sx = 1.0, sy = 1.0, sz = 1.0;
    getScale(params, sx, sy, sz, true, true);
    const double d = getExtrusionDepth(time) * sz;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // Direction is read at time zero and so stays the same through an animation, while the depth,
    // scale and bevels follow the given time. Without a style it counts as 0.
    const int direction = style ? style->getExtrusionProperties().getDirectionChannel().getValueAsInt(kCMTimeZero) : 0;
    // The default extrudes backward from z = 0, direction 1 forward, and direction 2 half each
    // way. For a depth of 20 the front and back are 0 and -20, 20 and 0, or 10 and -10.
    double f = 0.0, b = -d;
    if (direction == 2)
        b = -d / 2.0, f = d / 2.0;
    else if (direction == 1)
        b = 0.0, f = d;
    double frontDepth = 0.0, backDepth = 0.0;
    // Bevels lie outside the extrusion: side 0 pushes the front face forward and side 1 pushes the
    // back face backward. With direction 2, a depth of 20, bevels of 3 and a z scale of 1, the
    // faces end at 13 and -13.
    getBevelSize(nullptr, &frontDepth, 0, time);
    getBevelSize(nullptr, &backDepth, 1, time);
    f += frontDepth * sz;
    b -= backDepth * sz;
    if (front)
        *front = f;
    if (back)
        *back = b;
}

namespace {

// Nothing is sorted here, so callers must pass the lower z as back. An empty rectangle of width -1
// gives a maxX below minX, so an empty box stays recognisable as inverted.
void boxOf(KWBox<double>& box, const KWRect<double>& r, double back, double front)
{
    box.minX = r.x, box.maxX = r.x + r.width;
    box.minY = r.y, box.maxY = r.y + r.height;
    box.minZ = back, box.maxZ = front;
}

} // namespace

void TXTextObject::getBoundingVolumeForOSC(KWBox<double>& box, const CMTime& time) const
{
    getBoundingTypographicVolume(box, time);
}

// Uses the stored typographic box as laid out, with no scale divided out, unlike the image volume,
// which goes through getImageBounds.
void TXTextObject::getBoundingTypographicVolume(KWBox<double>& box, const CMTime& time) const
{
    double front = 0.0, back = 0.0;
    getFacePositionsInLocalSpace(time, &front, &back);
    boxOf(box, typographicBounds, back, front);
}

void TXTextObject::getBoundingImageVolume(KWBox<double>& box, const CMTime& time) const
{
    double front = 0.0, back = 0.0;
    getFacePositionsInLocalSpace(time, &front, &back);
    QVRenderState state;
    // The image box depends on the animated scale and extrusion weight, so the state must carry
    // the same time as the faces.
    state.time = time;
    boxOf(box, getImageBounds(state), back, front);
}

// Computes the faces once, so both volumes share exactly the same z range.
void TXTextObject::getBoundingImageAndTypographicVolume(KWBox<double>& image, KWBox<double>& typographic,
                                                        const CMTime& time) const
{
    double front = 0.0, back = 0.0;
    getFacePositionsInLocalSpace(time, &front, &back);
    QVRenderState state;
    state.time = time;
    boxOf(image, getImageBounds(state), back, front);
    boxOf(typographic, typographicBounds, back, front);
}

// Gives the box of one attribute: 0 face, 1 outline, 2 glow, 3 drop shadow, 4 the typographic box,
// anything else the plain glyph box. The attribute transform adds scale and offset for glow and
// shadow only. With ownValues the glyph's own offset and scale are fetched over the ones passed
// in; otherwise the arguments are used.
void TXTextObject::getImageBoundsOfAttribute(KWRect<double>* out, const QVRenderState& state, unsigned attribute,
                                             bool withAttributeTransform, bool withFormatScale, bool ownValues,
                                             double offsetX, double offsetY, double scaleX, double scaleY)
{
    if (!out)
        return;
    const CMTime& time = state.time;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    KWRect<double> base;
    // Vertical and 3D layers start from the stored glyph box. The others measure the texture with
    // an identity matrix, so no render scale gets into the box.
    if (layout && (layout->isVerticalLayout() || layout->is3D())) {
        base = getImageBounds(state);
    } else {
        const QVRenderParams params(state);
        KWMatrix44Tmpl<double> identity;
        base = getTextureBounds(params, false, 0.0, identity, false, false);
    }
    KWRect<double> scaledBase = base;
    if (withFormatScale && style)
        scaledBase = scaledRect(base, txglyph::componentOf(&style->getScaleChannel(), 0, time, 0.0, 1.0),
                                txglyph::componentOf(&style->getScaleChannel(), 1, time, 0.0, 1.0));
    KWRect<double> r;
    double shiftX = 0.0, outlineGrow = 0.0;
    switch (attribute) {
    case 0: {
        double bx = 0.0, by = 0.0;
        getFaceBlur(time, &bx, &by);
        // The blur helper takes a single radius, so the larger of the two blurs is used and the
        // box is never too tight along the other axis.
        r = blurred(scaledBase, std::max(bx, by));
        break;
    }
    case 1: {
        const double w = getOutlineWidth(time);
        double bx = 0.0, by = 0.0;
        getOutlineBlur(time, &bx, &by);
        // Each side moves out by the blur plus the stroke width: with a blur of 2 and a width of
        // 3, a box 100 wide at x = 0 becomes 110 wide at x = -5.
        r = {base.x - bx - w, base.y - by - w, base.width + 2.0 * bx + 2.0 * w, base.height + 2.0 * by + 2.0 * w};
        outlineGrow = w;
        break;
    }
    case 2: {
        double bx = 0.0, by = 0.0;
        getGlowBlur(time, &bx, &by);
        r = blurred(scaledBase, std::max(bx, by));
        if (withAttributeTransform) {
            double px = 0.0, py = 0.0, pz = 0.0;
            getPivot(&px, &py, &pz, time);
            double ox = offsetX, oy = offsetY, sx = scaleX, sy = scaleY;
            if (ownValues) {
                getGlowOffset(time, ox, oy, true);
                getGlowScale(time, sx, sy, true);
            }
            // The glow scales about the glyph's pivot and then moves. With a pivot at 50, a scale
            // of 2 and an offset of 5, a left edge at 40 lands at 50 - 20 + 5 = 35.
            r = {px + (r.x - px) * sx + ox, py + (r.y - py) * sy + oy, r.width * sx, r.height * sy};
            shiftX = ox;
        }
        break;
    }
    case 3: {
        double bx = 0.0, by = 0.0;
        getDropShadowBlur(time, &bx, &by);
        r = blurred(scaledBase, std::max(bx, by));
        if (withAttributeTransform) {
            const double d = getDropShadowDistance(time, ownValues);
            const double a = getDropShadowAngle(time, ownValues);
            double ox = offsetX, oy = offsetY, sx = scaleX, sy = scaleY;
            if (ownValues) {
                // Distance and angle turn into an x and y offset; the angle must be in radians for
                // cos and sin.
                ox = d * std::cos(a), oy = d * std::sin(a);
                getDropShadowScale(time, sx, sy, true);
            }
            // Scaling comes before the offset is added, so the shadow's distance is not scaled
            // with its box.
            r = scaledRect(r, sx, sy);
            auto* folder = style ? dynamic_cast<QVChannelFolder*>(
                                       style->getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID))
                                 : nullptr;
            QVChannelBase* fixed = folder ? folder->getChildWithID(TXTextStyle::kDropShadowFixedSourceID) : nullptr;
            // With a fixed source the offset stays out of the box, and txfcUndoFixedShadowOffset
            // counts on that when a corner is dragged. Otherwise the x part is multiplied by the
            // scene's pixel aspect ratio: at 0.9, an offset of 10 moves the box by 9.
            if (txglyph::valueOf(fixed, kCMTimeZero, 0.0, 0.0) == 0.0) {
                const double aspect = layout ? layout->getScenePixelAspectRatio() : 1.0;
                r.x += ox * aspect;
                r.y += oy;
            }
            shiftX = d * std::cos(a);
        }
        break;
    }
    case 4: r = typographicBounds; break;
    default: r = base; break;
    }
    // A preview style puts the left edge at -10, moved by the glow or shadow offset and by the
    // stroke width, and widens the box by the gap between the old edge and -10. For a face at x =
    // 2 with a width of 30, that gives x = -10 and a width of 42.
    if (style && style->isPreviewStyle()) {
        const double x = r.x;
        r.x = -10.0 + shiftX - outlineGrow;
        r.width += std::abs(x + 10.0);
    }
    *out = r;
}

// Unites the glyph box with the room for face, outline, glow and drop shadow, in the glyph's own
// space. No attribute is tested for being enabled, so the result can be larger than what is drawn.
void TXTextObject::getImageBoundsWithStyles(KWRect<double>* out, const QVRenderState& state) const
{
    if (!out)
        return;
    const CMTime& time = state.time;
    const KWRect<double> R = getImageBounds(state);
    KWRect<double> all = R;
    double bx = 0.0, by = 0.0;
    getFaceBlur(time, &bx, &by);
    txglyph::unite(all, blurred(R, bx));
    getOutlineBlur(time, &bx, &by);
    // Stroke first, blur second: the blur has to spread from the outer edge of the stroke.
    txglyph::unite(all, blurred(stroked(R, getOutlineWidth(time)), bx));
    {
        getGlowBlur(time, &bx, &by);
        double ox = 0.0, oy = 0.0, sx = 1.0, sy = 1.0;
        getGlowOffset(time, ox, oy, true);
        getGlowScale(time, sx, sy, true);
        const KWRect<double> g = blurred(R, bx);
        // The offset is added after scaling, so a larger glow scale does not carry the glow
        // further away.
        txglyph::unite(all, {ox + g.x * sx, oy + g.y * sy, g.width * sx, g.height * sy});
    }
    {
        getDropShadowBlur(time, &bx, &by);
        double sx = 1.0, sy = 1.0;
        getDropShadowScale(time, sx, sy, true);
        const double d = getDropShadowDistance(time, true), a = getDropShadowAngle(time, true);
        KWRect<double> s = scaledRect(blurred(R, bx), sx, sy);
        s.x += d * std::cos(a);
        s.y += d * std::sin(a);
        txglyph::unite(all, s);
    }
    *out = all;
}

// Maps each attribute's box through the glyph's transform separately and unites the results, so
// the union is taken in the target space and not in the glyph's.
void TXTextObject::getTransformedImageBoundsWithStyles(KWRect<double>& out, const QVRenderParams& params,
                                                       const KWMatrix44Tmpl<double>*)
{
    const CMTime& time = params.getTime();
    KWMatrix44Tmpl<double> identity;
    const KWRect<double> R = getTextureBounds(params, false, 0.0, identity, false, false);
    KWMatrix44Tmpl<double> M;
    getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    // The negative size marks the union as empty before the first piece. If no piece can be
    // mapped, the caller gets this mark back, with x and y as they were passed in.
    out.width = out.height = -1.0;
    // The moves are added after mapping, so the glow and shadow offsets run along the target's
    // axes and do not turn or scale with the glyph.
    auto add = [&](const KWRect<double>& piece, double moveX, double moveY) {
        KWRect<double> mapped;
        // A piece for which transformRect reports failure is left out, and the others still count.
        if (!M.transformRect(piece, mapped))
            return;
        mapped.x += moveX;
        mapped.y += moveY;
        txglyph::unite(out, mapped);
    };
    double bx = 0.0, by = 0.0;
    getFaceBlur(time, &bx, &by);
    add(blurred(R, bx), 0.0, 0.0);
    getOutlineBlur(time, &bx, &by);
    add(blurred(stroked(R, getOutlineWidth(time)), bx), 0.0, 0.0);
    {
        getGlowBlur(time, &bx, &by);
        double ox = 0.0, oy = 0.0, sx = 1.0, sy = 1.0;
        getGlowOffset(time, ox, oy, true);
        getGlowScale(time, sx, sy, true);
        add(scaledRect(blurred(R, bx), sx, sy), ox, oy);
    }
    {
        getDropShadowBlur(time, &bx, &by);
        double sx = 1.0, sy = 1.0;
        getDropShadowScale(time, sx, sy, true);
        const double d = getDropShadowDistance(time, true), a = getDropShadowAngle(time, true);
        add(scaledRect(blurred(R, bx), sx, sy), d * std::cos(a), d * std::sin(a));
    }
}

void TXTextObject::getTransformedImageBoundsWithStylesInDocSpace(KWRect<double>& out, const QVRenderState& state,
                                                                 const KWMatrix44Tmpl<double>* matrix)
{
    QVRenderParams params;
    params.setState(state);
    getTransformedImageBoundsWithStyles(out, params, matrix);
}
