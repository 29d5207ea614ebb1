// Hit testing on the canvas: whether a film point hits a text layer's
// glyphs, the cursor offset under a point and on which side of its glyph,
// and where the cursor of an empty layer stands.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextTypeface.h>
#include <Letterloom/TXHelperFunctions.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>

#include <cmath>
#include <mutex>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

/// A glyph's quadrilateral on the film, closed by its first corner again.
struct Polygon {
    // The fifth point lets a loop over four edges read p[i + 1] without wrapping the index.
    KWVector2<double> p[5];
};

/// Whether a point lies inside a closed polygon (crossings of a ray to the
/// right; a point on an edge may go either way).
bool pointInPolygon(const KWVector2<double>& q, const Polygon& polygon)
{
    // Starts as outside and flips at each edge crossed to the right of the point. In the square
    // (0,0), (10,0), (10,10), (0,10), the point (4,5) crosses only the edge at x = 10, so one flip
    // leaves it inside.
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const KWVector2<double>& a = polygon.p[i];
        const KWVector2<double>& b = polygon.p[i + 1];
        // The strict test on both ends counts a corner level with the point for one side only, so
        // two edges meeting there are not miscounted. It also skips horizontal edges, which keeps
        // b.y - a.y below from being zero.
        if ((a.y > q.y) != (b.y > q.y)) {
            const double x = a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (q.x < x)
                inside = !inside;
        }
    }
    return inside;
}

// Depth is dropped after the transform, so the polygon tests work purely in the film's x and y.
KWVector2<double> project(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    const KWVector3<double> p = m.transform(v);
    return {p.x, p.y};
}

/// The four corners on the film, with the drop shadow's own shift for the
/// shadow attribute when the shadow's source is fixed.
Polygon filmPolygon(const KWMatrix44Tmpl<double>& film, const KWVector3<double> quad[4], const TXTextObject& glyph,
                    unsigned attribute, const CMTime& time)
{
    Polygon polygon;
    for (int i = 0; i < 4; ++i)
        polygon.p[i] = project(film, quad[i]);
    // The shift is added after projection, so it is measured on the film and does not turn with
    // the layer. The angle goes straight to cos and sin and is therefore in radians: distance 10
    // at angle 0 moves every corner by (10, 0).
    if (attribute == 3 && glyph.isDropShadowFixedSource(kCMTimeZero)) {
        const double d = glyph.getDropShadowDistance(time, true), a = glyph.getDropShadowAngle(time, true);
        for (int i = 0; i < 4; ++i)
            polygon.p[i] = {polygon.p[i].x + d * std::cos(a), polygon.p[i].y + d * std::sin(a)};
    }
    // Closing the polygon must come after the shift, or the last edge would end at the unshifted
    // first corner.
    polygon.p[4] = polygon.p[0];
    return polygon;
}

// Takes the midpoint of the diagonal from corner 0 to corner 2 as the centre. That is exact for a
// parallelogram and only an estimate once pinning or perspective has skewed the shape, which is
// enough to rank glyphs by nearness.
double distanceToCentre(const KWVector2<double>& q, const Polygon& polygon)
{
    const double cx = (polygon.p[0].x + polygon.p[2].x) / 2, cy = (polygon.p[0].y + polygon.p[2].y) / 2;
    return std::hypot(q.x - cx, q.y - cy);
}

} // namespace

QVSceneNode* TXTextLayout::hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                                    KWVector3<double>& hitPoint, std::uint32_t flags)
{
    return hitCheckWithTransform(point, state, camera, hitPoint, flags, true, nullptr);
}

// Tests in order of cost and precedence: the flags, the box of a selected layer, each glyph's
// quadrilaterals, then a box for blank text. Only the box tests are given hitPoint to fill; a hit
// on a glyph returns the layer and leaves hitPoint as the caller had it.
QVSceneNode* TXTextLayout::hitCheckWithTransform(const KWVector2<float>& point, const QVRenderState& state,
                                                 const VxCamera* camera, KWVector3<double>& hitPoint,
                                                 std::uint32_t flags, bool boxWhenSelected,
                                                 KWMatrix44Tmpl<double>* transform)
{
    // Bit 4 passes over a selected layer, and bit 2 passes over a layer that is not active at the
    // state's time.
    if ((flags & 4) && isSelected())
        return nullptr;
    if ((flags & 2) && !isActiveAtTime(state.getTime(), true, true, true))
        return nullptr;
    // Layout runs before the boxes and glyph corners are read, so the tests below see glyphs
    // placed for this state. It also runs before the group mutex is taken.
    doLayout(state, nullptr);
    auto rayHits = [&](const KWBox<double>& box) {
        const KWRay3<double> ray = computeRay(KWVector3<double>(point.x, point.y, 0), camera, state, nullptr);
        return KWRayIntersectsBox(ray, box, hitPoint);
    };
    // A selected layer is hit anywhere in its local box, gaps between glyphs included, and the
    // answer is final: a miss of the box does not go on to the glyphs.
    if (isSelected() && boxWhenSelected) {
        KWBox<double> box;
        getLocalVolume(box, state);
        return rayHits(box) ? this : nullptr;
    }
    QVScene* scene = getScene();
    const KWMatrix44Tmpl<double> film =
        scene ? scene->calcWorldToFilmSpaceMatrixForCamera(camera) : KWMatrix44Tmpl<double>();
    TxLock lock(getGroupMutex());
    QVRenderParams params{QVRenderState(state)};
    const CMTime& time = state.getTime();
    KWMatrix44Tmpl<double> m;
    // The layer's own matrix is fetched only when the caller brings none; with a caller's
    // transform, m is never used.
    if (!transform)
        getTransformMatrix(&m, state);
    const double ticker = layerValue(kTickerPositionID, time), pan = layerValue(kPanPositionID, time);
    const KWVector2<double> q{point.x, point.y};
    for (const auto& glyph : _textObjects) {
        // Each glyph has up to four attributes, drawn from separate corners, so a point on an
        // enabled attribute 3, the shadow, hits the layer even where it misses the others.
        for (unsigned i = 0; i < 4; ++i) {
            if (!glyph->isAttributeEnabled(i, time))
                continue;
            KWVector3<double> quad[4];
            glyph->getTransformedImageCornersWithFourCornerPinning(params, quad, i, false, ticker, pan,
                                                                   transform ? transform : &m);
            if (pointInPolygon(q, filmPolygon(film, quad, *glyph, i, time)))
                return this;
        }
    }
    // Blank text has no visible glyph to aim at, so under host 1 a box stands in for it. Under
    // other hosts, or without a scene, such a layer can be hit only through the tests above.
    if (scene && scene->getHost() == 1 && (getLength() == 0 || isAllWhitespace())) {
        KWBox<double> box;
        getLocalVolumeForHitCheck(&box, state);
        if (rayHits(box))
            return this;
    }
    return nullptr;
}

// Works in two stages: find the glyph under the point, or failing that the nearest one, then
// decide which half of it the point is in. The result is a cursor offset, so it may equal the text
// length. For one attribute only, and without asking whether that attribute is enabled.
unsigned long TXTextLayout::getOffset(const KWVector2<float>& point, const QVRenderState& state, bool* leading,
                                      VxCamera* camera, unsigned attribute, KWMatrix44Tmpl<double>* transform,
                                      bool* direct)
{
    if (leading)
        *leading = true;
    if (getLength() == 0)
        return 0;
    QVScene* scene = getScene();
    const KWMatrix44Tmpl<double> film =
        scene ? scene->calcWorldToFilmSpaceMatrixForCamera(camera) : KWMatrix44Tmpl<double>();
    doLayout(state, nullptr);
    QVRenderParams params{QVRenderState(state)};
    const CMTime& time = state.getTime();
    std::unique_lock<QVLockingGroupMutex> lock(getGroupMutex());
    if (direct)
        *direct = false;
    const KWVector2<double> q{point.x, point.y};
    // A negative best means no glyph has been measured yet. A glyph that contains the point ends
    // the search at once; otherwise the smallest distance to a centre wins, and the earlier glyph
    // keeps a tie.
    double best = -1.0;
    unsigned long result = 0;
    const TXTextObject* found = nullptr;
    Polygon foundPolygon;
    for (const auto& glyph : _textObjects) {
        KWVector3<double> quad[4];
        // Through a caller's transform the glyph sits where it scrolled to.
        glyph->getTransformedImageCornersWithFourCornerPinning(params, quad, attribute, transform != nullptr, 0.0, 0.0,
                                                               transform);
        const Polygon polygon = filmPolygon(film, quad, *glyph, attribute, time);
        if (pointInPolygon(q, polygon)) {
            result = glyph->charIndex;
            found = glyph.get();
            foundPolygon = polygon;
            if (direct)
                *direct = true;
            break;
        }
        const double d = distanceToCentre(q, polygon);
        if (best < 0.0 || best > d) {
            best = d;
            result = glyph->charIndex;
            found = glyph.get();
            foundPolygon = polygon;
        }
    }
    lock.unlock();
    // A layer with characters but no glyphs yet has nothing to take a side
    // of: the offset stands as found.
    const KWString string = getString();
    const std::u16string& text = string.utf16();
    // A newline gets no second half: the offset after it belongs to the next line, so a click
    // there would move the cursor down. The newline's own index is returned and leading stays
    // true.
    if (!found || result >= text.size() || text[result] == u'\n')
        return result;
    const KWVector2<double>* P = foundPolygon.p;
    KWVector2<double> M, D;
    // M and D describe the line that halves the glyph: from the middle of edge 0-1 to the middle
    // of edge 2-3 in horizontal text, and from edge 3-0 to edge 1-2 in vertical text.
    if (!isVerticalLayout()) {
        M = {(P[0].x + P[1].x) / 2, (P[0].y + P[1].y) / 2};
        D = {(P[2].x + P[3].x) / 2 - M.x, (P[2].y + P[3].y) / 2 - M.y};
    } else {
        M = {(P[3].x + P[0].x) / 2, (P[3].y + P[0].y) / 2};
        D = {(P[1].x + P[2].x) / 2 - M.x, (P[1].y + P[2].y) / 2 - M.y};
    }
    // The sign of this cross product tells the side of the halving line. For corners (0,0),
    // (10,0), (10,10), (0,10) and the point (2,5), M is (5,0), D is (0,10), and side is -30.
    const double side = (q.x - M.x) * D.y - (q.y - M.y) * D.x;
    // Summed over three corners, this gives the direction in which the corners run: 300 for the
    // square above, -300 for its mirror image. Without it, a flipped or turned-over layer would
    // swap the two halves.
    double winding = 0.0;
    for (int i = 1; i <= 3; ++i) {
        const KWVector2<double> u{P[i + 1].x - P[i].x, P[i + 1].y - P[i].y};
        const KWVector2<double> v{P[i - 1].x - P[i].x, P[i - 1].y - P[i].y};
        winding += u.x * v.y - u.y * v.x;
    }
    // Direction is asked of the run at this character, not of the whole paragraph, so mixed text
    // works. Without a paragraph the text counts as left to right.
    const TXParagraphStyle* paragraph = getParagraphStyleContainingOffset(result);
    const bool rightToLeft =
        paragraph && !paragraph->directionalRunForCharacterOffset(static_cast<std::int64_t>(result)).leftToRight;
    // Mirroring and right-to-left text each swap the halves, and both together cancel out. In the
    // example, side is negative and winding positive, so the left half means before; in a
    // right-to-left run it means after.
    const bool before = ((side <= 0.0) != (winding <= 0.0)) != rightToLeft;
    if (leading)
        *leading = before;
    const TXComposedCharacter& composed = found->composedCharacter;
    // Moves by the whole composed character, so the cursor cannot land inside one. With location 4
    // and length 2, the result is 4 before it and 6 after it.
    return static_cast<unsigned long>(composed.location + (before ? 0 : composed.length));
}

// Returns the index of the glyph's character, not a cursor position: no half is chosen, and
// leading stays true. Unlike getOffset it does not run layout first, so it reads the glyphs as
// they last stood, and it applies the layer's own matrix, ticker and pan.
unsigned long TXTextLayout::getDirectOffset(const KWVector2<float>& point, const QVRenderState& state, bool* leading,
                                            VxCamera* camera, unsigned attribute, bool* direct)
{
    if (leading)
        *leading = true;
    if (getLength() == 0)
        return 0;
    QVScene* scene = getScene();
    const KWMatrix44Tmpl<double> film =
        scene ? scene->calcWorldToFilmSpaceMatrixForCamera(camera) : KWMatrix44Tmpl<double>();
    TxLock lock(getGroupMutex());
    QVRenderParams params{QVRenderState(state)};
    const CMTime& time = state.getTime();
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(&m, state);
    const double ticker = layerValue(kTickerPositionID, time), pan = layerValue(kPanPositionID, time);
    if (direct)
        *direct = false;
    const KWVector2<double> q{point.x, point.y};
    double best = -1.0;
    unsigned long result = 0;
    for (const auto& glyph : _textObjects) {
        for (unsigned i = 0; i < 4; ++i) {
            // Attribute 5 searches all four attributes, any other value just that one. Disabled
            // attributes count neither as hits nor as nearest, so the result stays 0 when nothing
            // is enabled.
            if ((attribute != 5 && attribute != i) || !glyph->isAttributeEnabled(i, time))
                continue;
            KWVector3<double> quad[4];
            glyph->getTransformedImageCornersWithFourCornerPinning(params, quad, i, false, ticker, pan, &m);
            const Polygon polygon = filmPolygon(film, quad, *glyph, i, time);
            if (pointInPolygon(q, polygon)) {
                if (direct)
                    *direct = true;
                return glyph->charIndex;
            }
            const double d = distanceToCentre(q, polygon);
            if (best < 0.0 || d < best) {
                best = d;
                result = glyph->charIndex;
            }
        }
    }
    return result;
}

void TXTextLayout::setCursorPosition(const KWVector2<float>& point, const QVRenderState& state, VxCamera* camera,
                                     KWMatrix44Tmpl<double>* transform)
{
    if (getLength() == 0) {
        setSelection(0, 0);
        return;
    }
    // The position is always taken from attribute 0. The same offset serves as both ends of the
    // selection, which collapses it to a cursor.
    const auto offset = static_cast<std::uint32_t>(getOffset(point, state, nullptr, camera, 0, transform, nullptr));
    setCursorDrawingOffset(offset, offset);
    setSelection(offset, offset);
}

// Margins and size are read at time zero, so keys on them do not move the origin over time. Type
// and path layouts do not use the margins here and start at (0, 0).
void TXTextLayout::getCursorOrigin(double& x, double& y)
{
    const int method = getLayoutMethod();
    if (method == kLayoutType || method == kLayoutPath) {
        x = y = 0.0;
        return;
    }
    const TXTextStyle* style = nullptr;
    for (const auto& run : _styleRuns)
        if (run->start == 0 && run->length != 0) {
            style = run->getStyle().get();
            break;
        }
    if (!style && !_styleRuns.empty())
        style = _styleRuns.back()->getStyle().get();
    const double size = style ? static_cast<double>(style->getSize(kCMTimeZero)) : 0.0;
    const double L = _leftMargin->getValueAsDouble(kCMTimeZero), R = _rightMargin->getValueAsDouble(kCMTimeZero);
    const double T = _topMargin->getValueAsDouble(kCMTimeZero);
    const TXParagraphStyle* paragraph = getParagraphStyleContainingOffset(getSelectionStart());
    const int alignment = paragraph ? paragraph->getAlignment() : 0;
    const bool vertical = isVerticalLayout();
    // Vertical text starts at the right margin whatever the alignment. Otherwise, with margins
    // -200 and 200, alignment 1 gives 0, alignment 2 gives 200, and other values give -200.
    if (vertical)
        x = R;
    else if (alignment == 1)
        x = L + (R - L) * 0.5;
    else if (alignment == 2)
        x = L + (R - L);
    else
        x = L;
    // Horizontal text puts its baseline one font size below the top margin: a margin of 100 and a
    // size of 48 give 52.
    y = vertical ? T : T - size;
}

namespace {

/// The style of the first run that starts at 0 and is not empty, else of the
/// last run; null without runs.
TXTextStyle* txhtOriginStyle(const std::vector<std::unique_ptr<TXTextStyleRun>>& runs)
{
    // Must pick the same run as getCursorOrigin, so that the cursor's height and its origin come
    // from one style. The pointer returned is not owned by the caller.
    for (const auto& run : runs)
        if (run->start == 0 && run->length != 0)
            return run->getStyle().get();
    return runs.empty() ? nullptr : runs.back()->getStyle().get();
}

} // namespace

// Without a style, or without a Core Text font behind it, bottom and top are left untouched, so
// callers should set them beforehand.
void TXTextLayout::getCursorPositionAtOrigin(KWVector3<double>& bottom, KWVector3<double>& top)
{
    double ox = 0.0, oy = 0.0;
    getCursorOrigin(ox, oy);
    TXTextStyle* style = txhtOriginStyle(_styleRuns);
    if (!style)
        return;
    const double s = static_cast<double>(style->getSize(kCMTimeZero));
    const auto* typeface = dynamic_cast<const TXCoreTextTypeface*>(style->getFontFace().get());
    const TXCoreTextFont* font = typeface ? typeface->getCoreTextFont() : nullptr;
    if (!font)
        return;
    // In vertical text the cursor lies flat, one font size wide, ending at the origin on the
    // right.
    if (isVerticalLayout()) {
        bottom = {ox - s, oy, 0.0};
        top = {ox, oy, 0.0};
        return;
    }
    // With the baseline at 52, ascent 36, descent 12 and leading 4, the cursor runs from 36 up to
    // 88.
    const double ascent = font->getAscender(s), descent = font->getDescender(s), leading = font->getLeading(s);
    bottom = {ox, oy - descent - leading, 0.0};
    top = {ox, oy + ascent, 0.0};
}

bool TXTextLayout::getCursorPositionInLocalSpace(unsigned c, QVRenderParams& params, KWVector3<double>& bottom,
                                                 KWVector3<double>& top, bool leading)
{
    const std::uint64_t length = getLength();
    // An index equal to the length is valid: it is the cursor after the last character.
    if (c > length)
        return false;
    if (c == 0 && length == 0) {
        getCursorPositionAtOrigin(bottom, top);
        return true;
    }
    TxLock lock(getGroupMutex());
    bool edge = false;
    std::shared_ptr<TXTextObject> glyph = TXHelperFunctions::GetTextObjectForCursorIndex(*this, c, &edge, leading);
    if (!glyph)
        return false;
    const bool vertical = isVerticalLayout();
    // At the very end, after a final newline, no glyph exists on the new line, so a rectangle
    // worked out from the newline stands in. Elsewhere the cursor moves to the glyph that holds
    // character c, on its left edge in a left-to-right paragraph and its right edge otherwise.
    if (glyph->uniChar == 10) {
        if (c == length) {
            const KWRect<double> r = getCursorRectForNewline(*glyph, params.getTime());
            bottom = {r.x, r.y, 0.0};
            top = vertical ? KWVector3<double>(r.x + r.width, r.y, 0.0) : KWVector3<double>(r.x, r.y + r.height, 0.0);
            return true;
        }
        glyph = TXHelperFunctions::GetTextObjectContainingCharIndex(*this, c);
        if (!glyph)
            return false;
        const TXParagraphStyle* paragraph = TXHelperFunctions::GetParagraphContainingCursorIndex(*this, c);
        edge = paragraph && !paragraph->isRightToLeft();
    }
    KWVector3<double> q[4];
    glyph->getTransformedAndFourCornerPinnedTypographicCorners(params, q);
    // In horizontal text, edge chooses side 0-3 and its absence side 1-2. In vertical text the
    // cursor lies across the glyph, along side 2-3 or side 0-1.
    if (edge) {
        bottom = vertical ? q[2] : q[0];
        top = q[3];
    } else {
        bottom = q[1];
        top = vertical ? q[0] : q[2];
    }
    return true;
}

bool TXTextLayout::getCurrentCursorPositionInLocalSpace(QVRenderParams& params, KWVector3<double>& bottom,
                                                        KWVector3<double>& top, bool leading)
{
    // While text is marked, the cursor follows the end of the selection; otherwise it stands at
    // the start.
    const unsigned c = isMarkedText() ? getSelectionEnd() : getSelectionStart();
    return getCursorPositionInLocalSpace(c, params, bottom, top, leading);
}
