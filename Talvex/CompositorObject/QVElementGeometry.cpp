// The element's geometry: bounds, corners, hit tests, snaps and scale.

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxChannelT.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWQuadProjection.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <paramlink/QVChannelEnum.h>
#include <pictora/RSImaging.h>

#include <algorithm>
#include <cmath>

namespace {

using ElMatrix = KWMatrix44Tmpl<double>;

// Compared with a squared ray length in hitCheck and with plain sizes in getScale.
constexpr double kElgNearZero = 1e-7;

// The rounding the crop applies to its four values.
double elgRoundCrop(double v) { return std::floor(v + 0.5 + 1e-7); }

// The bounding rectangle of four points.
KWRect<double> elgBoundsOf(const KWVector2<double>* points, int count)
{
    // The first point seeds the result, so count must be at least 1.
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    return KWRect<double>(minX, minY, maxX - minX, maxY - minY);
}

// p through m with the division by the fourth component.
KWVector3<double> elgProject(const ElMatrix& m, const KWVector3<double>& p) { return m.transform(p); }

// The closed outline (top-left, top-right, bottom-right, bottom-left) the
// hit tests use.
void elgOutline(QVElement& element, const QVRenderState& state, KWVector2<double> outline[4])
{
    // A pinned element is outlined by its moved corners, unless it is being handled in its own
    // space. The call fills them starting at bottom-left, so they are reordered to the order
    // promised above; hitCheck relies on it when it builds its box.
    if (element.isFourCornerPinned() && state.ownSpaceNode != &element) {
        KWVector2<double> bl, br, tr, tl;
        element.getFourCornerPointsInObjectSpace(state, &bl, &br, &tr, &tl);
        outline[0] = tl;
        outline[1] = tr;
        outline[2] = br;
        outline[3] = bl;
        return;
    }
    KWRect<double> r;
    element.getBounds(&r, state);
    // Y grows upwards here: the top edge is at y plus height.
    outline[0] = KWVector2<double>(r.x, r.y + r.height);
    outline[1] = KWVector2<double>(r.x + r.width, r.y + r.height);
    outline[2] = KWVector2<double>(r.x + r.width, r.y);
    outline[3] = KWVector2<double>(r.x, r.y);
}

// Even-odd test of a point against a closed polygon.
bool elgInside(const KWVector2<double>* polygon, int count, double x, double y)
{
    // Counts the edges that cross the point's height to its right. In a square from 0 to 10, the
    // point (5, 5) has just the right edge beyond it, so one flip gives inside; (15, 5) has none
    // and stays outside.
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const KWVector2<double>& p = polygon[j];
        const KWVector2<double>& q = polygon[i];
        // Being strict on one side only, the test counts a corner shared by two edges once when
        // the outline passes through it. It also skips horizontal edges, so the division below
        // never meets a zero height.
        if ((q.y > y) != (p.y > y)) {
            const double atY = q.x + (y - q.y) * (p.x - q.x) / (p.y - q.y);
            if (x < atY)
                inside = !inside;
        }
    }
    return inside;
}

// The scene's world-to-film matrix for a camera times the element's
// transform matrix.
ElMatrix elgFilmMatrix(QVElement& element, const QVRenderState& state, const VxCamera* camera)
{
    // The element's transform applies first and the camera's film matrix after it, hence the
    // multiplication from the left. Without a scene the result is the element's transform alone.
    ElMatrix m;
    element.getTransformMatrix(&m, state);
    if (QVScene* scene = element.getScene()) {
        ElMatrix w = scene->calcWorldToFilmSpaceMatrixForCamera(camera);
        m.leftMult(w);
    }
    return m;
}

} // namespace

// =============================================================================================
// Bounds
// =============================================================================================

void QVElement::getOriginalBounds(KWRect<double>&, const QVRenderState&) {}

// The element's own getOriginalBounds writes nothing, so the rectangle keeps what the caller put
// in. That is why callers here start from a size of -1, which counts as empty.
void QVElement::getImageBounds(KWRect<double>* rect, const QVRenderState& state)
{
    if (rect)
        getOriginalBounds(*rect, state);
}

// First of the stages that build on each other: effects here, then crop, then the four corners in
// getBounds. Without enabled effects it gives the plain image bounds.
void QVElement::getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    if (hasEnabledEffects() && !getEffects().empty() && getEffects().front()) {
        // The first effect gives the element's final image (the chain ends
        // at the element itself).
        getEffects().front()->getBounds(rect, state);
        return;
    }
    getImageBounds(rect, state);
}

// Crop values move the edges inwards. Bounds of 100 by 50 at the origin with left 10, right 20,
// bottom 5 and top 5 become (10, 5) with size 70 by 40.
void QVElement::getImageBoundsWithEffectsAndCrop(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    getImageBoundsWithEffects(rect, state);
    // An empty rectangle must leave here: the clamping below would turn its size of -1 into 0.
    if (rect->isEmpty())
        return;
    double left = 0, right = 0, bottom = 0, top = 0;
    if (state.includeCropInBounds && isCropped()) {
        _crop.getValue(globalToLocalTime(state.time), left, right, bottom, top);
        // Rounded to whole numbers: 10.4 becomes 10 and 10.5 becomes 11. The tiny extra term lets
        // values just short of a half round up too.
        left = elgRoundCrop(left);
        right = elgRoundCrop(right);
        bottom = elgRoundCrop(bottom);
        top = elgRoundCrop(top);
    }
    rect->x += left;
    rect->y += bottom;
    // A crop larger than the image gives size 0, never a negative one.
    rect->width = std::max(0.0, rect->width - left - right);
    rect->height = std::max(0.0, rect->height - bottom - top);
}

// The full bounds in the element's own space: effects, crop and the four-corner distortion, but
// not the transform.
void QVElement::getBounds(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    getImageBoundsWithEffectsAndCrop(rect, state);
    if (rect->isEmpty())
        return;
    // With corners moved, the result is the rectangle around the four points, not their exact
    // shape. Pulling the top right corner of a 100 by 50 image out by (10, 5) gives 110 by 55.
    if (isFourCornerPinned() && state.ownSpaceNode != this && state.includeFourCornerInBounds) {
        KWVector2<double> points[4];
        getFourCornerPointsInObjectSpace(state.time, *rect, &points[0], &points[1], &points[2], &points[3]);
        *rect = elgBoundsOf(points, 4);
    }
}

// Changes nothing and computes no bounds; it asks for memory early so that a later read waits
// less. Stage 0 fetches the object itself, and later stages follow the opacity channel, which
// counts its stages from 0.
void QVElement::prefetchBoundsReads(int stage, std::uint64_t generation) const
{
    prefetchTransformReads(stage, generation);
    if (stage == 0) {
        // The node's first lines: its class, and the root channel with the
        // switches and timing that the activity reads.
        const char* node = reinterpret_cast<const char*>(this);
        // Six steps of 64 bytes cover the first 384 bytes of the object.
        for (int line = 0; line < 6; ++line)
            __builtin_prefetch(node + 64 * line);
        prefetchLinks();
        __builtin_prefetch(_constantOpacity.address());
        // Where a class derived from the element keeps its first members
        // (its own bounds, as a rule): a hint only, so it may lie past the
        // object.
        __builtin_prefetch(node + sizeof(QVElement));
        return;
    }
    // When the constant opacity is held for this generation, the channel need not be evaluated, so
    // nothing is fetched for it.
    if (!_constantOpacity.holds(generation))
        _opacity.prefetchEvaluation(stage - 1);
}

void QVElement::getUIBounds(KWRect<double>* rect, const QVRenderState& state) { getBounds(rect, state); }

KWRect<double> QVElement::getBoundsForLinkBehavior(const QVRenderState& state)
{
    // Gives the original bounds, without effects, crop or corners. If getOriginalBounds leaves the
    // rectangle alone, the caller receives the empty one with size -1.
    KWRect<double> rect(0, 0, -1, -1);
    getOriginalBounds(rect, state);
    return rect;
}

KWVector2<double> QVElement::gridFitOffset(const KWRect<double>&) { return KWVector2<double>(0.0, 0.0); }

KWVector2<double> QVElement::reducedPixelScale(const KWMatrix44Tmpl<double>&, const QVRenderParams&) const
{
    return KWVector2<double>(1.0, 1.0);
}

void QVElement::getDimensions(float* width, float* height, const QVRenderState& state)
{
    // An element without bounds reports -1 for both sizes, not 0, so callers that divide by them
    // must test for more than zero, as getScale does.
    KWRect<double> rect(0, 0, -1, -1);
    getBounds(&rect, state);
    if (width)
        *width = static_cast<float>(rect.width);
    if (height)
        *height = static_cast<float>(rect.height);
}

void QVElement::getLocalVolume(KWBox<double>& box, const QVRenderState& state)
{
    KWRect<double> r(0, 0, -1, -1);
    getBounds(&r, state);
    // The element is flat, so both depths are 0. Empty bounds give a box whose maximum lies below
    // its minimum, for example 0 to -1.
    box.minX = r.x;
    box.maxX = r.x + r.width;
    box.minY = r.y;
    box.maxY = r.y + r.height;
    box.minZ = 0;
    box.maxZ = 0;
}

// Joins the bounds with those of the shadow. At distance 10, angle 0 and no blur, bounds of 100 by
// 50 at the origin grow to 110 by 50. A disabled shadow folder leaves the plain bounds.
void QVElement::getImageBoundsWithDropShadow(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    getBounds(rect, state);
    if (!_dropShadowFolder.isEnabled(false, true))
        return;
    const CMTime t = globalToLocalTime(state.time);
    const double d = _dropShadowDistance.getValueAsDouble(t);
    const double a = _dropShadowAngle.getValueAsDouble(t);
    const double b = _dropShadowBlur.getValueAsDouble(t);
    // The shadow starts as a copy of the element's bounds, is widened by the blur if there is one,
    // and is moved last.
    KWRect<double> shadow = *rect;
    if (b > 0)
        RSImaging::gaussianBlurRect(b, false, *rect, shadow);
    shadow.x += d * std::cos(a);
    shadow.y += d * std::sin(a);
    // Empty rectangles are kept out of the union, because their -1 size would enter it as if it
    // were real.
    if (rect->isEmpty())
        *rect = shadow;
    else if (!shadow.isEmpty())
        *rect |= shadow;
}

// Combines the masks in list order, each by its blend mode, so reordering them can change the
// result. Each rectangle is brought into the element's own space by the inverse of its transform.
// The input matters just when the first mask subtracts.
KWRect<double> QVElement::getMaskBounds(const KWRect<double>& input, const QVRenderState& state)
{
    KWRect<double> result(0, 0, -1, -1);
    if (_masks.empty())
        return result;
    ElMatrix inverse;
    getInvTransformMatrix(&inverse, state);
    bool first = true;
    for (QVSceneNode* node : _masks) {
        KWRect<double> r(0, 0, -1, -1);
        int mode = 0;
        if (auto* image = dynamic_cast<QVImageMask*>(node)) {
            // An image mask's bounds go on to the inverse as they are, except for a stencil, whose
            // bounds are first placed by the transform of its source.
            image->getBounds(&r, state);
            if (image->getStencil()) {
                // A stencil mask without a source has no shape to give.
                if (auto* source = dynamic_cast<QVTransformNode*>(image->getMaskSource())) {
                    ElMatrix m;
                    source->getTransformMatrix(&m, state);
                    m.transformRect(r, r);
                } else {
                    r = KWRect<double>(0, 0, -1, -1);
                }
            }
            mode = image->getMaskBlendMode();
        } else if (node && node->isMask() && node->getFactory() &&
                   node->getFactory()->isKindOfClass(kShapeFactoryID)) {
            // A shape gives bounds in its own space, so its transform comes first and the
            // element's inverse after it.
            if (auto* shape = dynamic_cast<QVElement*>(node)) {
                shape->getBounds(&r, state);
                ElMatrix m;
                shape->getTransformMatrix(&m, state);
                m.transformRect(r, r);
                // The shape's "Shape Blending Mode" (103).
                const QVChannelBase* channel = shape->getObjectFolder().getDescendant(103);
                // The channel may sit in either of the two folders. If neither has it, mode stays
                // 0. It is read at time zero, so changes over time play no part.
                if (!channel)
                    channel = shape->getPropertiesFolder().getDescendant(103);
                if (const auto* blend = dynamic_cast<const QVChannelEnum*>(channel))
                    mode = blend->getValueAsInt(kCMTimeZero);
            }
        }
        inverse.transformRect(r, r);
        switch (mode) {
        case kKWMaskBlendAdd:
            // An empty result is replaced rather than joined, so that its placeholder size does
            // not widen the union.
            if (result.isEmpty())
                result = r;
            else if (!r.isEmpty())
                result |= r;
            break;
        case kKWMaskBlendSubtract:
            // A subtracting mask needs something to take from; as the first one, it cuts from the
            // whole input.
            if (first)
                result = input;
            result.subtract(r);
            break;
        case kKWMaskBlendReplace: result = r; break;
        case kKWMaskBlendIntersect:
            // An empty result stays empty, so an intersecting first mask leaves nothing. Otherwise
            // a span of 0 to 10 meeting one of 20 to 30 gives start 20 and width -10, which a
            // later Add replaces.
            if (!result.isEmpty()) {
                // Kept as the overlap even when it is none (negative size).
                const double x0 = std::max(result.x, r.x);
                const double y0 = std::max(result.y, r.y);
                const double x1 = std::min(result.x + result.width, r.x + r.width);
                const double y1 = std::min(result.y + result.height, r.y + r.height);
                result = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
            }
            break;
        default: break;
        }
        // Cleared after the first list entry of any kind, including one that gave no bounds.
        first = false;
    }
    return result;
}

bool QVElement::getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& matrix,
                                   const QVRenderState& state)
{
    if (!rect)
        return false;
    KWRect<double> bounds(0, 0, -1, -1);
    getBounds(&bounds, state);
    ElMatrix m;
    // In a 360 group just the scale counts; position and rotation of the element are left out of
    // the projection.
    if (isOwner360()) {
        double sx = 1, sy = 1, sz = 1;
        getScale(&sx, &sy, &sz, state, false);
        m.setIdentity();
        m(0, 0) = sx;
        m(1, 1) = sy;
    } else {
        getTransformMatrix(&m, state);
    }
    // Multiplying from the left applies the given matrix after the element's own.
    m.leftMult(matrix);
    return m.transformRect(bounds, *rect);
}

bool QVElement::getTransformedBounds(KWRect<double>* rect, const QVRenderState& state)
{
    // With an identity matrix, what remains is the element's own transform.
    ElMatrix identity;
    identity.setIdentity();
    return getProjectedBounds(rect, identity, state);
}

bool QVElement::shouldDrawBounds()
{
    if (!hasEnabledEffects())
        return true;
    // One enabled effect that opts out is enough to hide the bounds; disabled effects have no say.
    for (QVEffect* effect : getEffects())
        if (effect && effect->isEnabled(false, true) && !effect->shouldDrawOSCBounds())
            return false;
    return true;
}

// Gives the values as the channel holds them, unrounded, and does not ask isCropped. A crop of
// 10.4 is 10.4 here but counts as 10 in the bounds.
void QVElement::getCrop(const QVRenderState& state, double* left, double* right, double* bottom, double* top)
{
    double l = 0, r = 0, b = 0, t = 0;
    _crop.getValue(globalToLocalTime(state.time), l, r, b, t, 0.0);
    if (left)
        *left = l;
    if (right)
        *right = r;
    if (bottom)
        *bottom = b;
    if (top)
        *top = t;
}

// =============================================================================================
// Corners and matrices
// =============================================================================================

void QVElement::getFourCornerPointsInObjectSpace(const CMTime& time, const KWRect<double>& rect,
                                                 KWVector2<double>* bottomLeft, KWVector2<double>* bottomRight,
                                                 KWVector2<double>* topRight, KWVector2<double>* topLeft)
{
    const CMTime t = globalToLocalTime(time);
    const KWVector2<double> base[4] = {{rect.x, rect.y},
                                       {rect.x + rect.width, rect.y},
                                       {rect.x + rect.width, rect.y + rect.height},
                                       {rect.x, rect.y + rect.height}};
    // Bounds corners, channel indices and outputs share one order: 0 bottom-left, 1 bottom-right,
    // 2 top-right, 3 top-left. Each channel holds an offset, so (10, -5) on a corner at (100, 50)
    // gives (110, 45).
    KWVector2<double>* out[4] = {bottomLeft, bottomRight, topRight, topLeft};
    for (std::uint32_t i = 0; i < 4; ++i) {
        double dx = 0, dy = 0;
        _fourCorner.getCorner(i, t, dx, dy);
        if (out[i])
            *out[i] = KWVector2<double>(base[i].x + dx, base[i].y + dy);
    }
}

void QVElement::getFourCornerPointsInObjectSpace(const QVRenderState& state, KWVector2<double>* bottomLeft,
                                                 KWVector2<double>* bottomRight, KWVector2<double>* topRight,
                                                 KWVector2<double>* topLeft)
{
    KWRect<double> rect(0, 0, -1, -1);
    // Starts from the cropped bounds and not from getBounds, which already contains the moved
    // corners; the offsets would otherwise be added to the distorted rectangle.
    getImageBoundsWithEffectsAndCrop(&rect, state);
    if (state.includeFourCornerInBounds) {
        getFourCornerPointsInObjectSpace(state.time, rect, bottomLeft, bottomRight, topRight, topLeft);
        return;
    }
    // With corners left out of the bounds, the points are those of the plain rectangle.
    if (bottomLeft)
        *bottomLeft = KWVector2<double>(rect.x, rect.y);
    if (bottomRight)
        *bottomRight = KWVector2<double>(rect.x + rect.width, rect.y);
    if (topRight)
        *topRight = KWVector2<double>(rect.x + rect.width, rect.y + rect.height);
    if (topLeft)
        *topLeft = KWVector2<double>(rect.x, rect.y + rect.height);
}

// Finds the projection that carries the undistorted rectangle onto the moved corners. An element
// without active corners gets the identity and true; false means no matrix to write to or a
// projection that could not be computed.
bool QVElement::computeFourCornerMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state)
{
    if (!matrix)
        return false;
    if (!isFourCornerPinned() || !state.includeFourCornerInBounds) {
        matrix->setIdentity();
        return true;
    }
    KWVector2<double> dst[4];
    getFourCornerPointsInObjectSpace(state, &dst[0], &dst[1], &dst[2], &dst[3]);
    KWRect<double> r(0, 0, -1, -1);
    getImageBoundsWithEffectsAndCrop(&r, state);
    // Must list the corners in the same order as dst, since source and target are paired by index.
    const KWVector2<double> src[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    return KWComputeQuadToQuadProjectionMatrix(src, dst, *matrix);
}

// Drops the success value; a caller that has to know about failure should use
// computeFourCornerMatrix.
void QVElement::getFourCornerMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state)
{
    computeFourCornerMatrix(matrix, state);
}

bool QVElement::getDocumentSpaceCorners(VxChannelT<KWVector3<double>>& points, const QVRenderState& state)
{
    // Gives four points or, for empty bounds, none and false. The points come from the bounding
    // rectangle, so a pinned element yields that rectangle's corners and not the pinned ones.
    KWRect<double> r(0, 0, -1, -1);
    getBounds(&r, state);
    corners(r, points);
    if (points.empty())
        return false;
    ElMatrix m;
    getTransformMatrix(&m, state);
    for (KWVector3<double>& p : points)
        p = elgProject(m, p);
    return true;
}

bool QVElement::getTransformedCorners(KWVector2<double>* topLeft, KWVector2<double>* topRight,
                                      KWVector2<double>* bottomRight, KWVector2<double>* bottomLeft,
                                      const QVRenderState& state)
{
    VxChannelT<KWVector3<double>> points;
    if (!getDocumentSpaceCorners(points, state))
        return false;
    // The order must match the one in which corners() appends its points. Depth is dropped, and
    // null outputs are skipped.
    KWVector2<double>* out[4] = {topLeft, topRight, bottomRight, bottomLeft};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = KWVector2<double>(points[i].x, points[i].y);
    return true;
}

bool QVElement::getDocumentSpaceBoundary(KWBox<double>& box, const QVRenderState& state)
{
    // Reset before anything can fail, so on false the caller finds a default box and not an old
    // one.
    box = KWBox<double>();
    VxChannelT<KWVector3<double>> points;
    if (!getDocumentSpaceCorners(points, state))
        return false;
    // Seeded from the first point, which is certain to exist after a true result. Depth can differ
    // between points once the element is rotated out of its plane.
    box.minX = box.maxX = points[0].x;
    box.minY = box.maxY = points[0].y;
    box.minZ = box.maxZ = points[0].z;
    for (const KWVector3<double>& p : points) {
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxY = std::max(box.maxY, p.y);
        box.minZ = std::min(box.minZ, p.z);
        box.maxZ = std::max(box.maxZ, p.z);
    }
    return true;
}

bool QVElement::getViewTransformedCorners(KWVector2<double>* topLeft, KWVector2<double>* topRight,
                                          KWVector2<double>* bottomRight, KWVector2<double>* bottomLeft,
                                          const QVRenderState& state, const KWMatrix44Tmpl<double>& view)
{
    KWRect<double> r(0, 0, -1, -1);
    getBounds(&r, state);
    // Outputs stay untouched when the bounds are empty.
    if (r.isEmpty())
        return false;
    ElMatrix m;
    getTransformMatrix(&m, state);
    // The view applies after the element's transform, and projecting a point divides by its fourth
    // component, so perspective is already in the results.
    m.leftMult(view);
    const KWVector3<double> in[4] = {
        {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0}, {r.x, r.y, 0}};
    KWVector2<double>* out[4] = {topLeft, topRight, bottomRight, bottomLeft};
    for (int i = 0; i < 4; ++i) {
        const KWVector3<double> p = elgProject(m, in[i]);
        if (out[i])
            *out[i] = KWVector2<double>(p.x, p.y);
    }
    return true;
}

void corners(const KWRect<double>& rect, VxChannelT<KWVector3<double>>& out)
{
    // Clears the output first, so an empty rectangle leaves an empty list, which
    // getDocumentSpaceCorners takes as failure. The order is top-left, top-right, bottom-right,
    // bottom-left.
    out.clear();
    if (rect.isEmpty())
        return;
    out.append(KWVector3<double>(rect.x, rect.y + rect.height, 0));
    out.append(KWVector3<double>(rect.x + rect.width, rect.y + rect.height, 0));
    out.append(KWVector3<double>(rect.x + rect.width, rect.y, 0));
    out.append(KWVector3<double>(rect.x, rect.y, 0));
}

// =============================================================================================
// Hit tests and snaps
// =============================================================================================

QVSceneNode* QVElement::hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                                 KWVector3<double>& hitPoint, std::uint32_t flags)
{
    // Tests a point by sending a ray into the element's own space. Flag bit 4 passes over a
    // selected element and bit 2 one that is not active at the time, so flags of 6 ask for both.
    if ((flags & 4) && isSelected())
        return nullptr;
    if ((flags & 2) && !isActiveAtTime(state.time, true, true, true))
        return nullptr;
    KWVector2<double> outline[5];
    elgOutline(*this, state, outline);
    outline[4] = outline[0];
    ElMatrix m;
    getTransformMatrix(&m, state);
    // The outline and the plane are in the element's own space, and the ray is intersected with
    // them directly; just a hit is carried out through the transform.
    const KWRay3<double> ray = computeRay(KWVector3<double>(point.x, point.y, 0), camera, state, nullptr);
    const KWVector3<double>& d = ray.direction;
    const double length2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // A ray of no length has no direction and can hit nothing.
    if (length2 > -kElgNearZero && length2 < kElgNearZero)
        return nullptr;
    const KWPlane<double> plane(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, -1));
    // The intersection is stored in hitPoint before the outline is tested, so after a miss the
    // caller must not use it.
    if (KWIntersectRayWithPlane(ray, plane, hitPoint)) {
        if (!elgInside(outline, 4, hitPoint.x, hitPoint.y))
            return nullptr;
        hitPoint = elgProject(m, hitPoint);
        return this;
    }
    // Seen edge-on: a thin box around the element's plane.
    KWBox<double> box;
    // Relies on the outline's order: left from the top-left corner, right from the top-right,
    // bottom from the bottom-right, top from the top-left. The depth from -8 to 8 gives the flat
    // element a body that a ray along its plane can meet.
    box.minX = outline[0].x;
    box.maxX = outline[1].x;
    box.minY = outline[2].y;
    box.maxY = outline[0].y;
    box.minZ = -8;
    box.maxZ = 8;
    if (!KWRayIntersectsBox(ray, box, hitPoint))
        return nullptr;
    hitPoint = elgProject(m, hitPoint);
    return this;
}

// Compares in film space and tests just the four edges of the outline. A rectangle lying wholly
// inside the element touches no edge and does not count as a hit.
bool QVElement::hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera)
{
    KWVector2<double> outline[4];
    elgOutline(*this, state, outline);
    const ElMatrix m = elgFilmMatrix(*this, state, camera);
    KWVector2<double> film[4];
    for (int i = 0; i < 4; ++i) {
        const KWVector3<double> p = elgProject(m, KWVector3<double>(outline[i].x, outline[i].y, 0));
        film[i] = KWVector2<double>(p.x, p.y);
    }
    for (int i = 0; i < 4; ++i) {
        KWVector2<double> a = film[i];
        // The remainder closes the outline: the last edge runs from point 3 back to point 0.
        KWVector2<double> b = film[(i + 1) % 4];
        if (rect.clipLine(a, b))
            return true;
    }
    return false;
}

void QVElement::createSnapSetForCamera(const VxCamera* camera, QVSnapSet& snaps, const QVRenderState& state,
                                       bool centers, bool edges)
{
    KWRect<double> bounds(0, 0, -1, -1);
    getBounds(&bounds, state);
    const ElMatrix m = elgFilmMatrix(*this, state, camera);
    KWRect<double> r;
    // If the bounds cannot be projected for this camera, the element offers no snaps.
    if (!m.transformRect(bounds, r))
        return;
    constexpr double kLow = -2147483648.0;
    constexpr double kHigh = 2147483647.0;
    // Written as a negated range test so that NaN, which fails both comparisons, counts as outside
    // too. The limits are those of a signed 32-bit integer.
    auto outside = [&](double v) { return !(v >= kLow && v <= kHigh); };
    if (outside(r.x) || outside(r.x + r.width) || outside(r.y) || outside(r.y + r.height) || r.width < 0 ||
        r.height < 0)
        return;
    // Centres are taken before the edges, because the edge step below shrinks the same rectangle.
    // At the origin with 100 by 50 they lie at x 50 and y 25.
    if (centers) {
        snaps.insert(QVSnap(kQVSnapCenterX, r.x + r.width / 2, r.y, r.y + r.height));
        snaps.insert(QVSnap(kQVSnapCenterY, r.y + r.height / 2, r.x, r.x + r.width));
    }
    if (edges) {
        // Pulls the edges inwards: a width of 100 from 0 gives left 1 and right 98. A width of 2
        // or less is left as it is.
        if (r.width > 2) {
            r.x += 1;
            r.width -= 3;
        }
        if (r.height > 2) {
            r.y += 1;
            r.height -= 3;
        }
        // A size between 2 and 3 becomes negative above, 2.5 turning into -0.5, and then no edge
        // snaps are made.
        if (r.width < 0 || r.height < 0)
            return;
        snaps.insert(QVSnap(kQVSnapLeft, r.x, r.y, r.y + r.height));
        snaps.insert(QVSnap(kQVSnapRight, r.x + r.width, r.y, r.y + r.height));
        snaps.insert(QVSnap(kQVSnapBottom, r.y, r.x, r.x + r.width));
        snaps.insert(QVSnap(kQVSnapTop, r.y + r.height, r.x, r.x + r.width));
    }
}

// =============================================================================================
// Scale
// =============================================================================================

bool QVElement::isOwner360() const
{
    // An element without a parent, or with one that is no group, fails the cast and gives false.
    const auto* group = dynamic_cast<const QVGroup*>(getParent());
    return group && group->is360Group();
}

void QVElement::getScale(double* x, double* y, double* z, const QVRenderState& state, bool cumulative)
{
    // In a 360 group the element is stretched to the scene's size and its own scale channels and
    // the cumulative flag are ignored: 1920 wide in a scene of 3840 gives 2. Sizes come through
    // getBounds, so a getOriginalBounds that asked for this scale would call back here without
    // end.
    if (!isOwner360()) {
        QVTransformNode::getScale(x, y, z, state, cumulative);
        return;
    }
    float width = 0, height = 0;
    getDimensions(&width, &height, state);
    double sceneWidth = 0, sceneHeight = 0;
    if (const QVScene* scene = getScene()) {
        sceneWidth = scene->getSettings().width;
        sceneHeight = scene->getSettings().height;
    }
    // A size of (nearly) nothing keeps its axis unscaled.
    if (x)
        *x = width > kElgNearZero ? sceneWidth / width : 1.0;
    if (y)
        *y = height > kElgNearZero ? sceneHeight / height : 1.0;
    if (z)
        *z = 1.0;
}

// Goes through the overload above, so the 360 case holds here as well.
void QVElement::getScale(KWVector3<double>& scale, const QVRenderState& state, bool cumulative)
{
    getScale(&scale.x, &scale.y, &scale.z, state, cumulative);
}
