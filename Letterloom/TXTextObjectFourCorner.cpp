// Four-corner pinning of a glyph's attributes: the pinned corners, the
// pinning homography, pinned bounds and corners, and the canvas edits that
// drag a corner or an edge.

#include <Letterloom/TXTextObject.h>

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/detail/TXGlyphChannels.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWPlane.h>
#include <kernwell/KWQuadProjection.h>
#include <kernwell/KWRay3.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelQuad.h>

#include <algorithm>
#include <cmath>

namespace {

using Seq = TXSequenceChannels;

// This table and the two below share one index: 0 face, 1 outline, 2 glow, 3 drop shadow. Their
// entries must stay in the same order, or an attribute would read another one's channels.
constexpr std::uint32_t kTxfcSequenceQuadIDs[4] = {Seq::kFaceFourCornerID, Seq::kOutlineFourCornerID,
                                                  Seq::kGlowFourCornerID, Seq::kDropShadowFourCornerID};
constexpr std::uint32_t kTxfcFolderIDs[4] = {TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID,
                                            TXTextStyle::kGlowFolderID, TXTextStyle::kDropShadowFolderID};
// The face cannot be linked to itself, so its entry is 0; isAttributeLinkedToFace turns attribute
// 0 away before this table is read.
constexpr std::uint32_t kTxfcLinkIDs[4] = {0, TXTextStyle::kLinkOutlineFourCornerID,
                                          TXTextStyle::kLinkGlowFourCornerID, TXTextStyle::kLinkDropShadowFourCornerID};

// Attributes 4 and up take the face's channels.
unsigned txfcChannelsOf(unsigned attribute) { return attribute < 4 ? attribute : 0; }

// Gives null when the channel is absent or is not a quad, so callers have to test the result
// before use.
QVChannelQuad* txfcSequenceQuad(const TXTextLayout* layer, unsigned attribute)
{
    return dynamic_cast<QVChannelQuad*>(txglyph::sequenceChannel(layer, kTxfcSequenceQuadIDs[txfcChannelsOf(attribute)]));
}

// A missing channel counts as disabled.
bool txfcEnabled(const QVChannelBase* channel) { return channel && channel->isEnabled(false, true); }

// Box corner i of a rectangle: 0 (x, y), 1 (x + w, y), 2 (x + w, y + h), 3 (x, y + h).
KWVector2<double> txfcBoxCorner(const KWRect<double>& r, int i)
{
    return {r.x + ((i == 1 || i == 2) ? r.width : 0.0), r.y + (i >= 2 ? r.height : 0.0)};
}

// The quad corner a corner handle drags (1, 3, 5, 7); -1 for any other.
int txfcCornerOfHandle(int handle)
{
    // Handles go round the box in the opposite direction to the corners: handle 1 sits at (x, y +
    // h), which is corner 3, and handle 3 at (x + w, y + h), which is corner 2. The even handles
    // belong to edges and are dealt with in setFourCornerShear.
    switch (handle) {
    case 1:
        return 3;
    case 3:
        return 2;
    case 5:
        return 1;
    case 7:
        return 0;
    default:
        return -1;
    }
}

KWVector3<double> txfcApply(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    return m.transform(p);
}

// The point where the ray from the camera through (x, y) meets the glyph's
// plane z = 0 (in glyph space under M); false when it runs along the plane
// or misses it.
bool txfcHitOnPlane(const TXTextObject& glyph, const VxCamera* camera, const QVRenderState& state,
                    KWMatrix44Tmpl<double>& M, double x, double y, KWVector3<double>& hit)
{
    // The ray is computed with the glyph's matrix, so the plane can be written as z = 0 and the
    // hit comes back in the same space as the boxes and corner offsets.
    const KWRay3<double> ray = glyph.computeRay(KWVector3<double>(x, y, 0.0), camera, state, &M);
    const KWVector3<double>& d = ray.direction;
    // This compares the squared length, so a direction shorter than about 0.0003 counts as none
    // and no hit is reported.
    if (std::fabs(d.x * d.x + d.y * d.y + d.z * d.z) < 1e-7)
        return false;
    const KWPlane<double> plane(KWVector3<double>(0.0, 0.0, 0.0), KWVector3<double>(0.0, 0.0, -1.0));
    return KWIntersectRayWithPlane(ray, plane, hit);
}

// A drag on a fixed-source drop shadow's corner is taken back by the
// shadow's offset, so the corner lands under the pointer.
void txfcUndoFixedShadowOffset(const TXTextObject& glyph, unsigned attribute, const QVRenderState& state, double& qx,
                               double& qy)
{
    // For any other attribute, or without a style, the point passes through unchanged, so callers
    // need not check the attribute first.
    if (attribute != 3 || !glyph.styleRun || !glyph.styleRun->getStyle())
        return;
    auto* folder = dynamic_cast<QVChannelFolder*>(
        glyph.styleRun->getStyle()->getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID));
    auto* fixed =
        folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(TXTextStyle::kDropShadowFixedSourceID)) : nullptr;
    // The setting is read at time zero, like the one in getImageBoundsOfAttribute, so both places
    // agree on whether the shadow is fixed.
    if (!fixed || fixed->getValueAsInt(kCMTimeZero) == 0)
        return;
    const double d = glyph.getDropShadowDistance(state.time, true);
    const double a = glyph.getDropShadowAngle(state.time, true);
    // The box of a fixed-source shadow leaves this offset out, so it is taken off the pointer
    // instead: with a distance of 10 at angle 0, a pointer at x = 120 counts as 110.
    qx -= d * std::cos(a);
    qy -= d * std::sin(a);
}

// A drag's delta on a glow or drop shadow corner, taken back by that
// attribute's own scale (a zero scale leaves the delta as it is).
void txfcUnscaleDelta(const TXTextObject& glyph, unsigned attribute, const QVRenderState& state, double& ddx,
                      double& ddy)
{
    double sx = 1.0, sy = 1.0;
    if (attribute == 2)
        glyph.getGlowScale(state.time, sx, sy, true);
    else if (attribute == 3)
        glyph.getDropShadowScale(state.time, sx, sy, true);
    else
        return;
    // When the pinned corners are built, the style's offsets are multiplied by this scale, so a
    // drag is divided by it first. At a scale of 2, a drag of 10 is stored as 5 and shows as 10
    // again.
    ddx = sx != 0.0 ? ddx / sx : ddx;
    ddy = sy != 0.0 ? ddy / sy : ddy;
}

} // namespace

// Answers false for the face itself, for attributes above 3, and whenever the style, folder or
// link channel is missing. The link is read at time zero, so it holds for the whole animation.
bool TXTextObject::isAttributeLinkedToFace(unsigned attribute) const
{
    if (attribute < 1 || attribute > 3 || !styleRun || !styleRun->getStyle())
        return false;
    const TXTextStyle& style = *styleRun->getStyle();
    auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(kTxfcFolderIDs[attribute]));
    auto* link = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(kTxfcLinkIDs[attribute])) : nullptr;
    return link && link->getValueAsInt(kCMTimeZero) != 0;
}

// Builds each pinned corner as a sum: the corner of the attribute's box, the style's offset times
// the glow or shadow scale, and the sequence's offset unscaled. A box corner at x = 100 with a
// scale of 2, a style offset of 5 and a sequence offset of 3 ends at 113.
void TXTextObject::getFourCornerPointsInObjectSpaceForAttribute(const QVRenderState& state, KWVector2<double> corners[4],
                                                                unsigned attribute, bool withTransform, bool ownValues,
                                                                double offsetX, double offsetY, double scaleX,
                                                                double scaleY)
{
    KWRect<double> box;
    getImageBoundsOfAttribute(&box, state, attribute, withTransform, false, ownValues, offsetX, offsetY, scaleX,
                              scaleY);
    const CMTime& time = state.time;
    // Stays at 1 except for a transformed glow or shadow. Their box is already scaled at this
    // point, so the style's offsets have to be scaled as well to keep the pinned shape in
    // proportion.
    double sx = 1.0, sy = 1.0;
    if (withTransform && attribute == 2)
        getGlowScale(time, sx, sy, ownValues);
    else if (withTransform && attribute == 3)
        getDropShadowScale(time, sx, sy, ownValues);
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    const unsigned channels = txfcChannelsOf(attribute);
    // Sequence offsets take part only when the glyph's own values are wanted and the channel is
    // enabled. The character index goes into the lookup below, so the offset can differ from one
    // character to the next.
    QVChannelQuad* sequence = ownValues ? txfcSequenceQuad(layout, attribute) : nullptr;
    if (sequence && !txfcEnabled(sequence))
        sequence = nullptr;
    for (int i = 0; i < 4; ++i) {
        KWVector2<double> p = txfcBoxCorner(box, i);
        if (style) {
            double x = 0.0, y = 0.0;
            style->getFourCornerChannel(static_cast<int>(channels)).getCorner(static_cast<std::uint32_t>(i), time, x, y);
            p.x += sx * x;
            p.y += sy * y;
        }
        if (sequence) {
            double x = 0.0, y = 0.0;
            sequence->getCorner(static_cast<std::uint32_t>(i), time, x, y, static_cast<double>(charIndex));
            p.x += x;
            p.y += y;
        }
        corners[i] = p;
    }
}

// Computes the projection that carries the attribute's unpinned box onto its pinned corners. With
// nothing to pin, the result is true together with the identity, so true does not mean that a pin
// is active. False comes from a null output or from the quad solver.
bool TXTextObject::getFourCornerMatrixForAttribute(KWMatrix44Tmpl<double>* out, const QVRenderState& state,
                                                   unsigned attribute)
{
    if (!out)
        return false;
    *out = KWMatrix44Tmpl<double>();
    if (layout) {
        // Scroll and crawl layouts take no pinning: the identity goes back as a success, whatever
        // the channels hold.
        const int method = layout->getLayoutMethod();
        if (method == TXTextLayout::kLayoutScroll || method == TXTextLayout::kLayoutCrawl)
            return true;
    }
    // A linked attribute becomes the face for everything that follows, so it uses the face's box
    // as well as the face's offsets.
    unsigned a = attribute;
    if (a != 0 && isAttributeLinkedToFace(a))
        a = 0;
    // Every offset 0: the identity, without computing a box.
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    const unsigned channels = txfcChannelsOf(a);
    const QVChannelQuad* sequence = txfcSequenceQuad(layout, a);
    bool pinned = false;
    // One nonzero offset is enough to need the full solve, so the search stops at the first. The
    // sequence is asked for a corner only if the style's offset there is zero.
    for (std::uint32_t i = 0; i < 4 && !pinned; ++i) {
        double x = 0.0, y = 0.0;
        if (style) {
            style->getFourCornerChannel(static_cast<int>(channels)).getCorner(i, state.time, x, y,
                                                                             static_cast<double>(charIndex));
            pinned = x != 0.0 || y != 0.0;
        }
        if (sequence && !pinned) {
            sequence->getCorner(i, state.time, x, y, static_cast<double>(charIndex));
            pinned = x != 0.0 || y != 0.0;
        }
    }
    if (!pinned)
        return true;
    KWVector2<double> destination[4];
    // The destination corners already include the box, so the source below must be that same box
    // without the offsets. The attribute and the transform flags have to match in both calls, or
    // the matrix would also carry the difference between two boxes.
    getFourCornerPointsInObjectSpaceForAttribute(state, destination, a, true, true);
    KWRect<double> box = typographicBounds;
    if (a != 4)
        getImageBoundsOfAttribute(&box, state, a, true, false, true, 0.0, 0.0, 0.0, 0.0);
    KWVector2<double> source[4];
    for (int i = 0; i < 4; ++i)
        source[i] = txfcBoxCorner(box, i);
    // Corner i of the source is paired with corner i of the destination, which works because both
    // use the same corner order. If only corner 2 of a 100 by 50 box at the origin is offset by
    // (10, 5), then (100, 50) goes to (110, 55) and the other three corners stay put.
    return KWComputeQuadToQuadProjectionMatrix(source, destination, *out);
}

// Attribute 5 stands for all enabled attributes from 0 to 3 together. In that case rect is also an
// input, because the pieces are united into what it already holds, so a caller wanting a fresh
// result must pass an empty box. For any other attribute rect is simply overwritten.
void TXTextObject::getImageBoundsWithFourCornerPinning(const QVRenderState& state, KWRect<double>& rect,
                                                       unsigned attribute)
{
    const auto boundsOf = [&](unsigned a) {
        KWVector2<double> c[4];
        getFourCornerPointsInObjectSpaceForAttribute(state, c, a, true, true);
        double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
            y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
        }
        return KWRect<double>(x0, y0, x1 - x0, y1 - y0);
    };
    if (attribute != 5) {
        rect = boundsOf(attribute);
        return;
    }
    for (unsigned a = 0; a < 4; ++a) {
        if (!isAttributeEnabled(a, state.time))
            continue;
        const KWRect<double> piece = boundsOf(a);
        if (piece.width < 0.0 || piece.height < 0.0)
            continue;
        // An empty rect is replaced and not united, since its position means nothing: {0, 0, -1,
        // -1} would otherwise pull a piece at {10, 10, 5, 5} back to the origin.
        if (rect.width < 0.0 || rect.height < 0.0) {
            rect = piece;
            continue;
        }
        const double x0 = std::min(rect.x, piece.x), y0 = std::min(rect.y, piece.y);
        const double x1 = std::max(rect.x + rect.width, piece.x + piece.width);
        const double y1 = std::max(rect.y + rect.height, piece.y + piece.height);
        rect = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
    }
}

// Pins by adding offsets to the corners in glyph space and then applies the glyph's transform,
// with the caller's offset, scroll choice and parent matrix built into that transform.
void TXTextObject::getTransformedImageCornersWithFourCornerPinning(const QVRenderParams& params,
                                                                   KWVector3<double> quad[4], unsigned attribute,
                                                                   bool withScrollPositions, double offsetX,
                                                                   double offsetY, const KWMatrix44Tmpl<double>* parent)
{
    KWMatrix44Tmpl<double> M;
    getTransformMatrix(M, params, true, withScrollPositions, offsetX, offsetY, parent);
    KWVector2<double> corners[4];
    getFourCornerPointsInObjectSpaceForAttribute(params.getRenderState(), corners, attribute, true, true);
    double front = 0.0, back = 0.0;
    getFacePositionsInLocalSpace(params.getTime(), &front, &back);
    // The corners are placed at the front face, so on an extruded glyph the quad lies on the front
    // and not in the middle of the body.
    for (int i = 0; i < 4; ++i)
        quad[i] = txfcApply(M, KWVector3<double>(corners[i].x, corners[i].y, front));
}

// Pins the typographic box through the projection matrix for attribute 4, which takes its offsets
// from the face's channels.
void TXTextObject::getTransformedAndFourCornerPinnedTypographicCorners(const QVRenderParams& params,
                                                                       KWVector3<double> quad[4])
{
    KWRect<double> box = typographicBounds;
    const CMTime& time = params.getTime();
    // Divides the layout's scale out as getUnscaledTypographicBounds does, except that the margin
    // scales are still divided out when there is no style. A zero scale keeps the box as laid out.
    if (layout && layout->scaleAffectsLayout()) {
        const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
        double sx = style ? txglyph::componentOf(&style->getScaleChannel(), 0, time, 0.0, 1.0) : 1.0;
        double sy = style ? txglyph::componentOf(&style->getScaleChannel(), 1, time, 0.0, 1.0) : 1.0;
        sx *= layout->getXMarginScale();
        sy *= layout->getYMarginScale();
        if (sx != 0.0 && sy != 0.0)
            box = KWRect<double>(box.x / sx, box.y / sy, box.width / sx, box.height / sy);
    }
    KWMatrix44Tmpl<double> M;
    getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    double z = 0.0;
    // Only a 3D layer lifts the corners to the front face; for the others z stays 0, and the bevel
    // and extrusion settings play no part.
    if (layout && layout->is3D()) {
        double back = 0.0;
        getFacePositionsInLocalSpace(time, &z, &back);
    }
    KWMatrix44Tmpl<double> P;
    // Character 10 is a line feed; its box is transformed but not pinned.
    const bool pin = uniChar != 10;
    if (pin)
        getFourCornerMatrixForAttribute(&P, params.getRenderState(), 4);
    for (int i = 0; i < 4; ++i) {
        const KWVector2<double> c = txfcBoxCorner(box, i);
        KWVector3<double> p(c.x, c.y, z);
        // Pinning happens in the glyph's own space, so it must come before the glyph's transform.
        // The other way round, the offsets would no longer turn and scale with the glyph.
        if (pin)
            p = txfcApply(P, p);
        quad[i] = txfcApply(M, p);
    }
}

// Puts a corner where the pointer is: the pointer's ray is cut with the glyph's plane, the
// unpinned box corner is subtracted, and the difference is stored at the state's time. It replaces
// the old offset, so repeated calls do not add up. A missed plane or a handle that is not a corner
// writes nothing.
void TXTextObject::setFourCornerWarp(const VxCamera* camera, const QVRenderState& state, double x, double y,
                                     unsigned attribute, int handle, QVChannelQuad& quad)
{
    const int corner = txfcCornerOfHandle(handle);
    // The local-only copy serves just to build the glyph's matrix; the ray below is computed with
    // the caller's own state.
    QVRenderState local = state;
    local.setLocalOnly(true);
    const QVRenderParams params(local);
    KWMatrix44Tmpl<double> M;
    getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    double qx = x, qy = y;
    txfcUndoFixedShadowOffset(*this, attribute, state, qx, qy);
    KWVector3<double> hit;
    if (!txfcHitOnPlane(*this, camera, state, M, qx, qy, hit))
        return;
    KWRect<double> box;
    getImageBoundsOfAttribute(&box, state, attribute, true, false, true, 0.0, 0.0, 0.0, 0.0);
    // Picks the box corner that belongs to the handle, in agreement with txfcCornerOfHandle. For a
    // box {0, 0, 100, 50} and handle 3 it is (100, 50), so a hit at (110, 55) gives an offset of
    // (10, 5).
    const double rx = (handle == 1 || handle == 7) ? box.x : box.x + box.width;
    const double ry = (handle == 1 || handle == 3) ? box.y + box.height : box.y;
    double ox = hit.x - rx, oy = hit.y - ry;
    double sx = 1.0, sy = 1.0;
    if (attribute == 2)
        getGlowScale(state.time, sx, sy, true);
    else if (attribute == 3)
        getDropShadowScale(state.time, sx, sy, true);
    // The offset is stored before scaling, since the glow or shadow scale is applied again when
    // the corners are built: at a scale of 0.5, an offset of 10 is stored as 20.
    if (attribute == 2 || attribute == 3) {
        ox = sx != 0.0 ? ox / sx : ox;
        oy = sy != 0.0 ? oy / sy : oy;
    }
    if (corner >= 0)
        quad.getCorner(static_cast<std::uint32_t>(corner)).setValue(state.time, ox, oy, false);
}

// Moves a corner by the drag's delta and keeps the gap between pointer and corner, unlike
// setFourCornerWarp, which snaps the corner to the pointer. The delta is measured between two hits
// on the glyph's plane, so it stays right for a turned glyph or one seen in perspective.
void TXTextObject::offsetFourCornerWarp(const VxCamera* camera, const QVRenderState& state, double x, double y,
                                        double dx, double dy, unsigned attribute, int handle, QVChannelQuad& quad,
                                        const KWMatrix44Tmpl<double>* glyphMatrix)
{
    const int corner = txfcCornerOfHandle(handle);
    QVRenderState local = state;
    local.setLocalOnly(true);
    const QVRenderParams params(local);
    KWMatrix44Tmpl<double> M;
    // A matrix passed in is used as it stands, and the glyph's current transform is then not
    // computed.
    if (glyphMatrix)
        M = *glyphMatrix;
    else
        getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    double qx = x, qy = y;
    // The earlier point is derived from the shifted one, so both ends of the drag carry the same
    // shadow shift.
    txfcUndoFixedShadowOffset(*this, attribute, state, qx, qy);
    KWVector3<double> h1, h0;
    // Without a start point for the delta (the earlier ray misses the
    // plane) the corner stays.
    if (!txfcHitOnPlane(*this, camera, state, M, qx, qy, h1) ||
        !txfcHitOnPlane(*this, camera, state, M, qx - dx, qy - dy, h0) || corner < 0)
        return;
    double ddx = h1.x - h0.x, ddy = h1.y - h0.y;
    txfcUnscaleDelta(*this, attribute, state, ddx, ddy);
    double cx = 0.0, cy = 0.0;
    // The new offset builds on the one the corner has at this time: 4 plus a delta of 6 stores 10.
    // Each call must therefore bring only the movement since the last one.
    quad.getCorner(static_cast<std::uint32_t>(corner), state.time, cx, cy);
    quad.getCorner(static_cast<std::uint32_t>(corner)).setValue(state.time, cx + ddx, cy + ddy, false);
}

// Slides one whole edge along itself by moving its two corners by the same amount, which turns the
// box into a parallelogram. As in offsetFourCornerWarp, the delta is the difference of two hits on
// the glyph's plane, and if either ray misses, nothing changes.
void TXTextObject::setFourCornerShear(const VxCamera* camera, const QVRenderState& state, double x, double y,
                                      double dx, double dy, unsigned attribute, int handle, QVChannelQuad& quad)
{
    QVRenderState local = state;
    local.setLocalOnly(true);
    const QVRenderParams params(local);
    KWMatrix44Tmpl<double> M;
    getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    KWVector3<double> h1, h0;
    if (!txfcHitOnPlane(*this, camera, state, M, x, y, h1) || !txfcHitOnPlane(*this, camera, state, M, x - dx, y - dy, h0))
        return;
    double ddx = h1.x - h0.x, ddy = h1.y - h0.y;
    txfcUnscaleDelta(*this, attribute, state, ddx, ddy);
    // Adds to the corner's offset at this time, so an earlier pin or shear is kept and not
    // replaced.
    const auto move = [&](std::uint32_t c, double mx, double my) {
        double cx = 0.0, cy = 0.0;
        quad.getCorner(c, state.time, cx, cy);
        quad.getCorner(c).setValue(state.time, cx + mx, cy + my, false);
    };
    // Handles 2 and 6 are the edges at y + h and y, and slide in x only; 4 and 8 are the edges at
    // x + w and x, and slide in y only. With handle 2 and a delta of 5, the corners (0, 50) and
    // (100, 50) go to (5, 50) and (105, 50). Corner handles change nothing here.
    switch (handle) {
    case 2:
        move(3, ddx, 0.0), move(2, ddx, 0.0);
        break;
    case 4:
        move(2, 0.0, ddy), move(1, 0.0, ddy);
        break;
    case 6:
        move(0, ddx, 0.0), move(1, ddx, 0.0);
        break;
    case 8:
        move(3, 0.0, ddy), move(0, 0.0, ddy);
        break;
    default:
        break;
    }
}
