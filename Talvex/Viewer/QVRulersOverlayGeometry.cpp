/*
 * Turns zoom and view bounds into tick positions and the frame the rulers leave free, and edits a
 * guide set while a guide is pulled or moved. The free functions keep no state. QVRulerGuideDrag
 * keeps the drag's start points, current locations and hidden flags, and works directly on the
 * caller's set. Its calls run begin, then drag as often as needed, then finish. The part passed to
 * begin selects the axes through partCode, and the later calls reuse that stored part.
 */
#include <Talvex/Viewer/QVRulersOverlayGeometry.h>

#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

constexpr double kRulerRoundBias = 1e-7;

double rulerRoundHalfUp(double v) { return std::floor(v + 0.5 + kRulerRoundBias); }

} // namespace

namespace QVRulerGeometry {

Steps computeSkip(double zoom, double scale)
{
    // These initial steps are what a NaN zoom keeps, since it fails every comparison below.
    Steps steps{10.0, 100.0};
    if (zoom >= 5.0) {
        steps = {1.0, 10.0};
    } else if (zoom >= 1.0) {
        steps = {10.0, 100.0};
    } else if (zoom < 1.0) {
        // Zoomed out, the film steps grow as pixels per unit shrink: zoom 0.3 has an inverse of
        // about 3.33, giving 20 and 200, or 40 and 400 at scale 2.
        const double inverse = 1.0 / zoom;
        if (inverse < 2.0)
            steps = {10.0, 100.0};
        else if (inverse < 5.0)
            steps = {20.0, 200.0};
        else if (inverse < 10.0)
            steps = {50.0, 500.0};
        else
            steps = {100.0, 1000.0};
    }
    steps.minor *= scale;
    steps.major *= scale;
    return steps;
}

// A start lying on a multiple is itself passed over: 20 at step 10 gives 30. The step must not be
// zero.
double firstTickAfter(double start, double step)
{
    // start + step − fmod(start, step) skips a tick below zero, fmod keeping
    // the sign of start; the next multiple is the same for every start ≥ 0.
    return step * (std::floor(start / step) + 1.0);
}

std::vector<Mark> marksAlong(double first, double step, double begin, double end,
                             const std::function<double(double)>& viewOf, bool roundView)
{
    std::vector<Mark> marks;
    // Written as a negated test so that a NaN step is refused too.
    if (!(step > 0.0) || !std::isfinite(first) || !std::isfinite(begin) || !std::isfinite(end))
        return marks;
    // A working transform moves each step right by a positive amount; one
    // that does not (a zero or negative scale, a degenerate transform) would
    // never reach the end. At most one mark per view pixel, plus the ends.
    const double limit = std::max(0.0, end - begin) + 2.0;
    double t = first;
    double previous = -HUGE_VAL;
    for (int n = 0; n < limit; ++n) {
        const double raw = viewOf(t);
        // Rounding only decides whether the mark still fits before the end; the stored view
        // coordinate stays unrounded.
        const double v = roundView ? rulerRoundHalfUp(raw) : raw;
        // The negated form also stops on a NaN from viewOf.
        if (!(v < end))
            break;
        if (n > 0 && !(raw > previous))
            break;
        marks.push_back({t, raw});
        previous = raw;
        t += step;
    }
    return marks;
}

// fmod keeps the sign of t, so fabs lets ticks left of zero be tested alike: −150 at 100 leaves 50
// and is minor, −200 leaves 0 and is major.
bool isMajorTick(double t, double major) { return std::fabs(std::fmod(t, major)) < 1e-7; }

// Left takes precedence over right and top over bottom if both bits are set. For bounds 0, 0, 800,
// 600 with left and top rulers of 16, layout 1 gives 15, 0, 785, 584; another layout gives 18, 0,
// 782, 580.
Rect availableViewBounds(const Rect& b, unsigned location, int layout, double r)
{
    const double e = layout == 1 ? 0.0 : 4.0;
    const double a = layout == 1 ? -1.0 : 2.0;
    double left = b.x, right = b.x + b.width, bottom = b.y, top = b.y + b.height;
    if (location & kLocationLeft)
        left = b.x + r + a;
    else if (location & kLocationRight)
        right = right - (r + 2.0);
    if (location & kLocationTop)
        top = top - (r + e);
    else if (location & kLocationBottom)
        bottom = b.y + r;
    return {left, bottom, right - left, top - bottom};
}

// Rounds the bounds to pixels, then pulls in each edge that would run under a ruler or outside the
// view. With 800 by 600 bounds at the origin, left and top rulers of 16 and layout 1, the box is
// 16, 0, 800, 584.
bool imageBox(const Rect& b, unsigned location, int layout, double r, Box& box)
{
    const double e = layout == 1 ? 0.0 : 4.0;
    const double a = layout == 1 ? -1.0 : 2.0;
    const double w = b.width, h = b.height;
    double x1 = rulerRoundHalfUp(b.x), y1 = rulerRoundHalfUp(b.y);
    double x2 = rulerRoundHalfUp(b.x + w), y2 = rulerRoundHalfUp(b.y + h);
    if (location & kLocationLeft) {
        if (x1 < r + a)
            x1 = r;
        else if (x1 < 0)
            x1 = 0;
    } else if (x1 < 0) {
        x1 = 0;
    }
    if (location & kLocationRight) {
        if (x2 > w - (r + 1))
            x2 = w - r;
        else if (x2 > w)
            x2 = w;
    } else if (x2 > w) {
        x2 = w;
    }
    if (location & kLocationBottom) {
        if (y1 < r)
            y1 = r;
        else if (y1 < 0)
            y1 = 0;
    } else if (y1 < 0) {
        y1 = 0;
    }
    if (location & kLocationTop) {
        if (y2 > h - r - e)
            y2 = h - r - e;
        else if (y2 > h)
            y2 = h;
    } else if (y2 > h) {
        y2 = h;
    }
    // The box is written even when the result is false, so callers must check the result before
    // using it.
    box = {x1, y1, x2, y2};
    return x1 <= w && x2 >= 0 && y1 <= h && y2 >= 0;
}

unsigned guideMarkName(int index, bool horizontalGuide)
{
    if (index < 1 || index > kMaxMarkedGuide)
        return 0;
    return (horizontalGuide ? kPartHorizontalGuideMark : kPartVerticalGuideMark) | static_cast<unsigned>(index);
}

// Drops the low 12 bits, so marks of one kind share a code whatever their guide index: 0x5007
// gives 4.
int partCode(unsigned part)
{
    const unsigned high = part & 0xF000u;
    if (high < 0x1000u || high > 0x5000u)
        return -1;
    return static_cast<int>((high - 0x1000u) >> 12);
}

// The index counts positions in the set's iteration order, so inserting or erasing a guide can
// make the same index name another one.
const QVGuide* guideAt(const QVGuideSet& guides, int index)
{
    if (index < 1 || static_cast<std::size_t>(index) > guides.size())
        return nullptr;
    return &*std::next(guides.begin(), index - 1);
}

const QVGuide* guideForPart(const QVGuideSet& guides, unsigned part)
{
    return guideAt(guides, static_cast<int>(part & 0xFFFu));
}

// Codes 0 and 4 depend on the bottom bit, 1 and 3 on the left bit, and 2 on both. For example,
// code 1 with rulers on the left gives 0x123.
unsigned tipPlacement(int code, unsigned location)
{
    const unsigned d = (location & kLocationBottom) ? 1u : 2u;
    const unsigned f = (location & kLocationLeft) ? 0x20u : 0x10u;
    switch (code) {
    case 0:
        return 0x130u | d;
    case 1:
        return 0x103u | f;
    case 2:
        return ((location & kLocationLeft) ? 0x120u : 0x110u) | d;
    case 3:
        return 0x101u | f;
    case 4:
        return 0x120u | d;
    default:
        return 0x100u;
    }
}

// Coordinates are shown as whole numbers: 12.6 and 40.2 read "13, 40".
std::string tipText(const double location[2], const bool undisplayed[2])
{
    char text[96];
    if (!undisplayed[0] && !undisplayed[1])
        std::snprintf(text, sizeof text, "%.0f, %.0f", location[0], location[1]);
    else if (!undisplayed[0])
        std::snprintf(text, sizeof text, "%.0f", location[0]);
    else if (!undisplayed[1])
        std::snprintf(text, sizeof text, "%.0f", location[1]);
    else
        return {};
    return text;
}

} // namespace QVRulerGeometry

using namespace QVRulerGeometry;

bool QVRulerGuideDrag::begin(unsigned part, double px, double py, bool guidesLocked)
{
    _location[0] = _locationStart[0] = _mouseStart[0] = px;
    _location[1] = _locationStart[1] = _mouseStart[1] = py;
    _moving = part;
    switch (partCode(part)) {
    case 0:
        addGuide(false);
        break;
    case 1:
        addGuide(true);
        break;
    case 2:
        addGuide(true);
        addGuide(false);
        break;
    case 3:
    case 4: {
        const QVGuide* guide = guidesLocked ? nullptr : guideForPart(_guides, part);
        if (!guide) {
            _moving = 0;
            break;
        }
        // Only the location restarts from the guide; the mouse start stays at the press, which
        // preserves the grab offset. Pressing at 103 on a guide at 100 and dragging to 150 puts it
        // at 147. Both slots are filled, though a mark drag moves one axis.
        _locationStart[0] = _locationStart[1] = guide->location;
        _location[0] = _location[1] = guide->location;
        _undisplayed[0] = _undisplayed[1] = false;
        break;
    }
    default:
        _moving = 0;
        break;
    }
    return _moving != 0;
}

void QVRulerGuideDrag::addGuide(bool vertical)
{
    const int k = vertical ? 0 : 1;
    const QVGuide guide(static_cast<float>(_location[k]), vertical);
    if (_guides.count(guide)) {
        // Another guide already sits here. The flag records that this drag has no entry of its
        // own, so later steps leave that guide alone.
        _undisplayed[k] = true;
    } else {
        _undisplayed[k] = false;
        _guides.insert(guide);
    }
}

void QVRulerGuideDrag::dragGuide(bool vertical, double p, const double boxMin[2], const double boxMax[2], bool hasBox)
{
    const int k = vertical ? 0 : 1;
    // Built before _location changes, because the set entry is found again by its old value,
    // narrowed to float exactly as when it was inserted.
    const QVGuide old(static_cast<float>(_location[k]), vertical);
    const double moved = p - _mouseStart[k] + _locationStart[k];
    _location[k] = moved;
    if (!_undisplayed[k])
        _guides.erase(old);
    const QVGuide guide(static_cast<float>(moved), vertical);
    // Counted after the erase; otherwise a guide that has not moved would take itself for a
    // duplicate.
    _undisplayed[k] = _guides.count(guide) != 0;
    // Guides exactly on the box edge stay shown. Without a box, only a coincident guide hides this
    // one.
    if (!_undisplayed[k] && hasBox)
        _undisplayed[k] = guide.location < static_cast<float>(boxMin[k]) || guide.location > static_cast<float>(boxMax[k]);
    if (!_undisplayed[k])
        _guides.insert(guide);
}

void QVRulerGuideDrag::drag(double px, double py, const double boxMin[2], const double boxMax[2], bool hasBox)
{
    switch (partCode(_moving)) {
    case 1:
    case 4:
        dragGuide(true, px, boxMin, boxMax, hasBox);
        break;
    case 2:
        dragGuide(true, px, boxMin, boxMax, hasBox);
        dragGuide(false, py, boxMin, boxMax, hasBox);
        break;
    case 0:
    case 3:
        dragGuide(false, py, boxMin, boxMax, hasBox);
        break;
    default:
        // Nothing is dragged (a refused press): nothing moves.
        break;
    }
}

// Takes the dragged guide out, then puts it back only if its place is free and inside the box,
// edges included. The poof argument is the answer for a guide that is not put back. With a box
// from 0 to 1920, a release at −5 answers true for a mark and false for a pull from a ruler.
bool QVRulerGuideDrag::finishDraggingGuide(bool vertical, double p, const double boxMin[2], const double boxMax[2], bool poof)
{
    const int k = vertical ? 0 : 1;
    const QVGuide old(static_cast<float>(_location[k]), vertical);
    const double moved = p - _mouseStart[k] + _locationStart[k];
    _location[k] = moved;
    if (!_undisplayed[k])
        _guides.erase(old);
    const QVGuide guide(static_cast<float>(moved), vertical);
    if (_guides.count(guide))
        return poof;
    if (static_cast<float>(boxMin[k]) <= guide.location && guide.location <= static_cast<float>(boxMax[k])) {
        _guides.insert(guide);
        return false;
    }
    return poof;
}

bool QVRulerGuideDrag::finish(double px, double py, const double boxMin[2], const double boxMax[2])
{
    bool poof = false;
    switch (partCode(_moving)) {
    case 0:
        poof = finishDraggingGuide(false, py, boxMin, boxMax, false);
        break;
    case 1:
        poof = finishDraggingGuide(true, px, boxMin, boxMax, false);
        break;
    case 2:
        poof = finishDraggingGuide(true, px, boxMin, boxMax, false);
        // The call stands before the || so that the second guide is finished whatever the first
        // one answered.
        poof = finishDraggingGuide(false, py, boxMin, boxMax, false) || poof;
        break;
    case 3:
        poof = finishDraggingGuide(false, py, boxMin, boxMax, true);
        break;
    case 4:
        poof = finishDraggingGuide(true, px, boxMin, boxMax, true);
        break;
    default:
        break;
    }
    // Ends the drag: a later drag or finish without a new begin falls into the default case and
    // changes no guide.
    _moving = 0;
    return poof;
}
