// A glyph's boxes seen from outside the glyph: corners in the layer's plane
// under the glyph's own position, rotation and scale, corners through the
// full glyph transform, and whether a rectangle on the film touches the
// glyph.

#include <Letterloom/TXTextObject.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/detail/TXGlyphChannels.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <algorithm>
#include <cmath>

namespace {

// Corners run round the box, so neighbouring indices share an edge, which the edge table in
// hitCheck relies on. For {10, 20, 30, 40} they are (10, 20), (40, 20), (40, 60) and (10, 60).
KWVector2<double> txcoCorner(const KWRect<double>& r, int i)
{
    return {r.x + ((i == 1 || i == 2) ? r.width : 0.0), r.y + (i >= 2 ? r.height : 0.0)};
}

/// T(px, py) · S(sx, sy) · Ry · Rx · Rz: a point turns about z, then x, then
/// y, is scaled in x and y, then moved.
KWMatrix44Tmpl<double> txcoSimpleTransform(double px, double py, double sx, double sy, double rx, double ry,
                                           double rz)
{
    KWMatrix44Tmpl<double> m;
    // Each call multiplies on the right, so the last one added is the first to act on a point.
    // Reordering the calls changes the result: with the scale after the rotations, a turned glyph
    // would stretch along its own axes and not the layer's.
    m.rightTranslate(px, py, 0.0);
    m.rightScale(sx, sy, 1.0);
    m.rightRotate(ry, KWMatrix44Tmpl<double>::kYAxis);
    m.rightRotate(rx, KWMatrix44Tmpl<double>::kXAxis);
    m.rightRotate(rz, KWMatrix44Tmpl<double>::kZAxis);
    return m;
}

// Drops z after an affine transform, so a turn about x or y shows as a narrower or flatter quad
// without perspective. Null slots are skipped, which lets a caller ask for only some of the
// corners.
void txcoWrite(const KWMatrix44Tmpl<double>& m, const KWRect<double>& r, KWVector2<double>* out[4])
{
    for (int i = 0; i < 4; ++i) {
        const KWVector2<double> c = txcoCorner(r, i);
        const KWVector3<double> p = m.transformAffine(KWVector3<double>(c.x, c.y, 0.0));
        if (out[i])
            *out[i] = {p.x, p.y};
    }
}

} // namespace

// Builds the transform from the layout's position for this glyph and from its rotation and scale
// at the state's time, without going through getTransformMatrix. Without a layer, a
// default-constructed position is used.
void TXTextObject::getTransformedImageCorners(const KWRect<double>& rect, const QVRenderState& state,
                                              KWVector2<double>* c0, KWVector2<double>* c1, KWVector2<double>* c2,
                                              KWVector2<double>* c3, const KWMatrix44Tmpl<double>* matrix) const
{
    const CMTime& time = state.getTime();
    double rx = 0.0, ry = 0.0, rz = 0.0, sx = 1.0, sy = 1.0, sz = 1.0;
    getRotation(time, &rx, &ry, &rz, true);
    getScale(QVRenderParams(state), sx, sy, sz, true, false);
    const KWVector3<double> at = layout ? layout->getPosition(time, index) : KWVector3<double>();
    KWMatrix44Tmpl<double> m = txcoSimpleTransform(at.x, at.y, sx, sy, rx, ry, rz);
    // Multiplied on the left, so the caller's matrix acts on corners that are already placed in
    // the layer.
    if (matrix)
        m = *matrix * m;
    KWVector2<double>* out[4] = {c0, c1, c2, c3};
    txcoWrite(m, rect, out);
}

// Takes the corners of the box that holds blur, stroke, glow and shadow together, so they lie
// further out than those of the bare glyph.
void TXTextObject::getTransformedImageCorners(const QVRenderState& state, KWVector2<double>* c0,
                                              KWVector2<double>* c1, KWVector2<double>* c2, KWVector2<double>* c3,
                                              const KWMatrix44Tmpl<double>*) const
{
    KWRect<double> box;
    getImageBoundsWithStyles(&box, state);
    getTransformedImageCorners(box, state, c0, c1, c2, c3, nullptr);
}

// Gives the upright box around the four transformed corners. Under rotation it is larger than the
// rectangle itself: a 10 by 10 square turned by 45 degrees needs about 14.14 each way.
void TXTextObject::getTransformedBounds(const QVRenderState& state, const KWRect<double>& rect, KWRect<double>& out,
                                        const KWMatrix44Tmpl<double>* matrix) const
{
    KWVector2<double> c[4];
    getTransformedImageCorners(rect, state, &c[0], &c[1], &c[2], &c[3], matrix);
    // The limits start from the first corner and not from zero, which would stretch the box to the
    // origin for a glyph placed far from it.
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
    }
    out = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
}

// Passes a scale of 1 by 1, so only position and rotation act and the stored typographic box keeps
// its laid-out size.
void TXTextObject::getTransformedTypographicCorners(const CMTime& time, KWVector2<double>* c0, KWVector2<double>* c1,
                                                    KWVector2<double>* c2, KWVector2<double>* c3) const
{
    double rx = 0.0, ry = 0.0, rz = 0.0;
    getRotation(time, &rx, &ry, &rz, true);
    const KWVector3<double> at = layout ? layout->getPosition(time, index) : KWVector3<double>();
    KWVector2<double>* out[4] = {c0, c1, c2, c3};
    txcoWrite(txcoSimpleTransform(at.x, at.y, 1.0, 1.0, rx, ry, rz), typographicBounds, out);
}

// Uses the full glyph transform and keeps z, unlike the overloads that return flat corners in the
// layer's plane.
void TXTextObject::getTransformedCorners(const KWRect<double>& rect, const QVRenderParams& params,
                                         KWVector3<double> quad[4]) const
{
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
    for (int i = 0; i < 4; ++i) {
        const KWVector2<double> c = txcoCorner(rect, i);
        quad[i] = m.transform(KWVector3<double>(c.x, c.y, 0.0));
    }
}

void TXTextObject::getTransformedImageCorners(const QVRenderParams& params, KWVector3<double> quad[4],
                                              bool margin) const
{
    KWRect<double> box = getImageBounds(params.getRenderState());
    // The margin of 10 on each side is added before the transform, so it turns and scales with the
    // glyph; a box 100 wide becomes 120 wide in glyph space.
    if (margin)
        box = KWRect<double>(box.x - 10.0, box.y - 10.0, box.width + 20.0, box.height + 20.0);
    getTransformedCorners(box, params, quad);
}

void TXTextObject::getTransformedImageCornersWithStyles(const QVRenderParams& params, KWVector3<double> quad[4]) const
{
    KWRect<double> box;
    getImageBoundsWithStyles(&box, params.getRenderState());
    getTransformedCorners(box, params, quad);
}

// Starts from the box with the layout's scale divided out, as the image corners do through
// getImageBounds, since the full glyph transform is applied afterwards.
void TXTextObject::getTransformedTypographicCorners(const QVRenderParams& params, KWVector3<double> quad[4]) const
{
    getTransformedCorners(getUnscaledTypographicBounds(params.getTime()), params, quad);
}

// The typographic counterpart of getImageBounds, with one difference at zero scale: this one
// returns the box unchanged, whereas getImageBounds returns an empty one.
KWRect<double> TXTextObject::getUnscaledTypographicBounds(const CMTime& time) const
{
    KWRect<double> box = typographicBounds;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (layout && style && layout->scaleAffectsLayout()) {
        // Style scale and margin scale are combined into one divisor: 1.5 times 2 is 3, so a
        // laid-out width of 30 comes back as 10.
        const double sx = txglyph::componentOf(&style->getScaleChannel(), 0, time, 0.0, 1.0) * layout->getXMarginScale();
        const double sy = txglyph::componentOf(&style->getScaleChannel(), 1, time, 0.0, 1.0) * layout->getYMarginScale();
        // A scale of zero leaves nothing to divide by: the box stays as laid out.
        if (sx != 0.0 && sy != 0.0)
            box = KWRect<double>(box.x / sx, box.y / sy, box.width / sx, box.height / sy);
    }
    return box;
}

// Projects the glyph's four corners onto the film and tests the edges between them against the
// rectangle, stopping at the first edge that clipLine accepts.
bool TXTextObject::hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera)
{
    QVRenderState withParents(state);
    // The film matrix starts from world space, so the glyph's transform must not stop at local
    // space. The flag is changed on a copy, and the caller's state stays as it was.
    withParents.setLocalOnly(false);
    const QVRenderParams params(withParents);
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
    KWVector2<double> corners[4];
    // While this layer is the state's unpinned element, the corners come from the box with all
    // styles and ignore pinning. In every other case they are the face's pinned corners.
    if (layout && state.unpinnedElement == static_cast<const QVElement*>(layout)) {
        KWRect<double> box;
        getImageBoundsWithStyles(&box, withParents);
        for (int i = 0; i < 4; ++i)
            corners[i] = txcoCorner(box, i);
    } else {
        getFourCornerPointsInObjectSpaceForAttribute(withParents, corners, 0, true, true);
    }
    QVScene* scene = layout ? layout->getScene() : nullptr;
    const KWMatrix44Tmpl<double> film =
        scene ? scene->calcWorldToFilmSpaceMatrixForCamera(camera) : KWMatrix44Tmpl<double>();
    // The glyph's transform acts first and the film projection second. Without a scene the film
    // matrix is the identity, and the rectangle is compared in the space the glyph's transform
    // leads to.
    const KWMatrix44Tmpl<double> n = film * m;
    KWVector2<double> onFilm[4];
    for (int i = 0; i < 4; ++i) {
        const KWVector3<double> p = n.transform(KWVector3<double>(corners[i].x, corners[i].y, 0.0));
        onFilm[i] = {p.x, p.y};
    }
    // Each pair joins neighbouring corners, so the four pairs walk once round the outline and
    // never cut across a diagonal.
    constexpr int kEdges[4][2] = {{3, 2}, {2, 1}, {1, 0}, {0, 3}};
    for (const auto& edge : kEdges) {
        // The ends are copied for each edge, so whatever clipLine does to them cannot disturb the
        // corners that the next edges use.
        KWVector2<double> a = onFilm[edge[0]], b = onFilm[edge[1]];
        if (rect.clipLine(a, b))
            return true;
    }
    return false;
}
