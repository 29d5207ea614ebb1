/*
 * Splits the canvas into one to four viewers and lets the user drag the dividers between them.
 * setSubViewLayoutForCanvas rebuilds the viewers from a registered nib, places them by layoutRects
 * and carries the active viewer's state over to the new layout. resetCursorRects then derives the
 * dividers from the frames of the subviews. A drag runs from canvasMouseDown, which records the
 * dividers hit and the starting sizes, through canvasMouseDragged and moveDivider to mouseUp,
 * which derives the dividers afresh. Dividers refer to views by raw pointer and to each other by
 * index, so the list must not be rebuilt during a drag.
 */
#include <Talvex/Viewer/QVCanvasView.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <runtime/Log.h>
#include <ui/NibRegistry.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>
#include <widgetry/WGCursor.h>

namespace {

// Both biases keep a value that rounding error has left just below a whole number from being
// floored to the number beneath it.
constexpr double kHalfBias = 0.0000001;
constexpr float kRoundBias = 0.00001f;
constexpr int kMaxClampPasses = 64;

// For a whole length the two halves add up to it again: 101 gives 50 and 51, so neighbours touch
// without gap or overlap.
float halfFloor(double v) { return static_cast<float>(std::floor(v / 2 + kHalfBias)); }
float halfCeil(double v) { return static_cast<float>(std::ceil(v / 2)); }

/// Views within the minimum: the clamp of one side of a divider. Returns
/// the deficit of the last pass; `marked` says which views sit at their
/// minimum.
float clampSide(std::vector<float>& sizes, const std::vector<float>& minimums, std::vector<bool>& marked)
{
    const std::size_t n = sizes.size();
    float deficit = 0;
    // Raising a view to its minimum is paid for by the unmarked views, which may push one of them
    // below its own minimum, hence the repeated passes. With minimums of 100, sizes 50, 200, 300
    // become 100, 175, 275: the deficit of 50 is split into 25 each, and the next pass finds no
    // deficit and returns 0.
    for (int pass = 0; pass < kMaxClampPasses; ++pass) {
        deficit = 0;
        std::size_t markedCount = 0;
        for (std::size_t i = 0; i < n; ++i) {
            marked[i] = false;
            // A view exactly at its minimum is marked as well, so that it is not asked to shrink
            // when the deficit is shared out.
            if (sizes[i] <= minimums[i]) {
                deficit += minimums[i] - sizes[i];
                sizes[i] = minimums[i];
                marked[i] = true;
                ++markedCount;
            }
        }
        // Stopping when every view is marked also avoids a division by zero below. The deficit
        // then returned is what this side could not absorb; an empty side returns 0.
        if (markedCount == n || !(deficit > 0))
            break;
        const float share = deficit / static_cast<float>(n - markedCount);
        for (std::size_t i = 0; i < n; ++i)
            if (!marked[i])
                sizes[i] -= share;
    }
    return deficit;
}

bool allMarked(const std::vector<bool>& marked)
{
    return std::all_of(marked.begin(), marked.end(), [](bool m) { return m; });
}

/// Whole points: each size loses its fraction, the last one gets the
/// whole points of what was removed; returns what is left of `sum`.
float roundSide(std::vector<float>& sizes, float sum)
{
    if (sizes.empty())
        return sum;
    // Example: a left side of 100.5 and 200.25 becomes 100 and 200 and returns 0.75. Passed on to
    // a right side of 150.25, that makes a whole point, so the right view becomes 151 and the
    // total stays 451.
    for (float& size : sizes) {
        const float whole = std::floor(size + kRoundBias);
        sum += size - whole;
        size = whole;
    }
    const float carried = std::floor(sum + kRoundBias);
    sizes.back() += carried;
    return sum - carried;
}

} // namespace

QVCanvasView::QVCanvasView(const ui::Rect& frame) : ui::View(frame)
{
    // The nib has to be registered before the first layout is built; further canvas views find it
    // there already.
    registerViewerNib();
    // Each layout row starts as the identity: position p shows viewer state p. Later changes swap
    // entries, so a row stays a permutation of 0 to 3.
    for (auto& row : _subViewMap)
        row = {0, 1, 2, 3};
    _dividers.reserve(32);
}

QVCanvasView::~QVCanvasView() = default;

void QVCanvasView::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ContextSpecificAdditions::qvCanvasBackgroundColor());
    painter.fillRect(bounds());
}

// Rectangles come in subview order, upper rows first; y grows upwards, so a rectangle at y = ch
// lies above one at 0. Layout 7 on 101 by 81 gives a top row 40 high at y 41 and a bottom row 41
// high, with columns 50 and 51 wide. An unlisted layout number gives one rectangle over the whole
// area.
std::vector<ui::Rect> QVCanvasView::layoutRects(int layout, double W, double H)
{
    const double fw = halfFloor(W), cw = halfCeil(W), fh = halfFloor(H), ch = halfCeil(H);
    switch (layout) {
    case 2: return {{0, 0, fw, H}, {fw, 0, cw, H}};
    case 3: return {{0, ch, W, fh}, {0, 0, W, ch}};
    case 4: return {{0, ch, fw, fh}, {fw, ch, cw, fh}, {0, 0, W, ch}};
    case 5: return {{0, ch, fw, fh}, {0, 0, fw, ch}, {fw, 0, cw, H}};
    case 6: {
        // The thirds are cut so that the last takes the remainder: a height of 100 gives 33, 33
        // and 34.
        const float t1 = static_cast<float>(std::floor(H / 3 + kHalfBias));
        const float t2 = static_cast<float>(std::floor(2 * H / 3 + kHalfBias) - t1);
        const float t3 = static_cast<float>(H - t1 - t2);
        const float t23 = t2 + t3;
        return {{0, t23, fw, t1}, {0, t3, fw, t2}, {0, 0, fw, t3}, {fw, 0, cw, H}};
    }
    case 7: return {{0, ch, fw, fh}, {fw, ch, cw, fh}, {0, 0, fw, ch}, {fw, 0, cw, ch}};
    default: return {{0, 0, W, H}};
    }
}

// Replaces all viewers with new ones for the given layout and returns the viewer at the active
// position, or null if that one could not be loaded. activeIndex is a position in oldLayout, not a
// viewer state index.
ui::View* QVCanvasView::setSubViewLayoutForCanvas(int layout, int activeIndex, int oldLayout)
{
    const ui::Rect area = bounds();
    const std::size_t previousCount = subviews().size();
    // The dividers point at the views about to be removed, so they go first.
    _dividers.clear();

    // A copy, because removing a view changes the list being walked. It also keeps the old viewers
    // alive until this method returns.
    const std::vector<std::shared_ptr<ui::View>> previous = subviews();
    for (const auto& view : previous) {
        willRemoveSubview(*view);
        view->removeFromSuperview();
    }

    // Set before any viewer loads, since the nib builder reads the current layout to choose the
    // viewer state.
    _currentLayout = layout;
    const std::vector<ui::Rect> rects = layoutRects(layout, area.width(), area.height());
    const int count = static_cast<int>(rects.size());
    auto& row = _subViewMap[static_cast<std::size_t>(rowOf(layout))];
    int& active = _activeSubViews[static_cast<std::size_t>(rowOf(layout))];
    // The state shown by the old active viewer should be the active one in the new layout too. On
    // the first build there is no old viewer, and the remembered row and position apply unchanged.
    if (previousCount > 0) {
        const int oldPosition = std::clamp(activeIndex, 0, kMaxSubviews - 1);
        _activeSubViews[static_cast<std::size_t>(rowOf(oldLayout))] = oldPosition;
        const int state = _subViewMap[static_cast<std::size_t>(rowOf(oldLayout))][static_cast<std::size_t>(oldPosition)];
        for (int p = 0; p < kMaxSubviews; ++p) {
            if (row[static_cast<std::size_t>(p)] != state)
                continue;
            // If the state already has a visible position, that position becomes active. Otherwise
            // it is swapped into the active position: going from layout 7 with position 3 active
            // to layout 2, with identity rows and position 0 active there, turns the new row into
            // 3, 1, 2, 0.
            if (p < count)
                active = p;
            else
                std::swap(row[static_cast<std::size_t>(p)], row[static_cast<std::size_t>(active)]);
            break;
        }
    }

    ui::View* activeViewer = nullptr;
    for (int i = 0; i < count; ++i) {
        // While it loads, the viewer is not yet a subview, so viewIndexFromCanvasLayout takes its
        // position from here.
        _loadingSubview = i;
        _loadedQVGLViewer.reset();
        if (!ui::NibRegistry::load(kViewerNibName, *this) || !_loadedQVGLViewer) {
            rt::Log::error("Unable to load nib");
            _loadedQVGLViewer.reset();
            continue;
        }
        std::shared_ptr<ui::View> viewer = std::move(_loadedQVGLViewer);
        _loadedQVGLViewer.reset();
        if (i == active)
            activeViewer = viewer.get();
        addSubview(viewer);
        viewer->setFrame(rects[static_cast<std::size_t>(i)]);
    }
    _loadingSubview = -1;
    // The window toolkit has no cursor-rectangle pass of its own: the new
    // views' dividers and cursor areas are found here, as after a resize
    // and at the end of a drag.
    resetCursorRects();
    return activeViewer;
}

void QVCanvasView::willRemoveSubview(ui::View& view)
{
    // A viewer that mirrors the headset refreshes on a timer of its own,
    // which must not outlive its place in the canvas.
    if (auto* viewer = dynamic_cast<QVGLViewer*>(&view); viewer && viewer->hmdIsMirroring())
        viewer->disableMirrorHMDTimer();
}

void QVCanvasView::setViewerDelegate(std::shared_ptr<QVViewerDelegate> delegate)
{
    // The viewers read it from here (the active one only).
    _viewerDelegate = std::move(delegate);
}

int QVCanvasView::positionOfSubview(const ui::View* view) const
{
    const auto& views = subviews();
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i].get() == view)
            return static_cast<int>(i);
    return -1;
}

// Positions outside 0 to 3 are clamped, so a caller's -1 reads the first entry.
int QVCanvasView::viewIndexAtPosition(int layout, int position) const
{
    return _subViewMap[static_cast<std::size_t>(rowOf(layout))]
                      [static_cast<std::size_t>(std::clamp(position, 0, kMaxSubviews - 1))];
}

int QVCanvasView::viewIndexFromCanvasLayout(int layout, const ui::View* subview) const
{
    int position;
    // Null stands for the layout's remembered active position. A viewer still being loaded uses
    // the loading position, and a view that is not in the canvas counts as position 0.
    if (!subview)
        position = _activeSubViews[static_cast<std::size_t>(rowOf(layout))];
    else if (_loadingSubview >= 0 && subview == _loadedQVGLViewer.get())
        position = _loadingSubview;
    else
        position = std::max(positionOfSubview(subview), 0);
    return viewIndexAtPosition(layout, position);
}

ui::Size QVCanvasView::subviewMinSize(const ui::View&) const { return kViewerMinSize; }

QVCanvasDivider* QVCanvasView::findDivider(const ui::Rect& rect)
{
    // Exact comparison suffices because both visits to a shared edge compute the same rectangle.
    // The pointer returned is valid until _dividers next changes.
    for (auto& divider : _dividers)
        if (divider.bounds() == rect)
            return &divider;
    return nullptr;
}

// Works in three steps: one divider per shared edge, then the chain of views on both sides of
// each, then the links between dividers on the same line. The later steps rely on indices, so no
// divider may be added once the first is finished.
void QVCanvasView::makeDividers()
{
    _dividers.clear();
    struct Pair {
        ui::View* left;
        ui::View* right;
    };
    // Runs parallel to _dividers and keeps the two views directly at the edge, which the sorted
    // view lists no longer single out once the chains are added.
    std::vector<Pair> pairs;
    const auto& views = subviews();
    // Each pair of views is visited in both orders, and findDivider drops the second result. Edges
    // must coincide exactly: frames 0 to 500 and 500 to 1000 give a strip from 497 to 503, while a
    // gap of any size gives no divider.
    for (const auto& vi : views) {
        for (const auto& vj : views) {
            if (vi == vj)
                continue;
            const ui::Rect& a = vi->frame();
            const ui::Rect& b = vj->frame();
            const double x = a.minX(), y = a.minY(), w = a.width(), h = a.height();
            const double x2 = b.minX(), y2 = b.minY(), w2 = b.width(), h2 = b.height();
            const float vLow = static_cast<float>(std::max(y, y2)), vHigh = static_cast<float>(std::min(y + h, y2 + h2));
            const float hLow = static_cast<float>(std::max(x, x2)), hHigh = static_cast<float>(std::min(x + w, x2 + w2));
            // Strict, so views that merely touch at a corner share no divider.
            const bool vOverlap = vLow < vHigh, hOverlap = hLow < hHigh;
            bool found = false;
            ui::Rect rect;
            ui::View* left = nullptr;
            ui::View* right = nullptr;
            if (x == x2 + w2 && vOverlap) {
                rect = ui::Rect(static_cast<float>(x - 3), vLow, 6, vHigh - vLow);
                left = vj.get(), right = vi.get(), found = true;
            }
            if (x2 == x + w && vOverlap) {
                rect = ui::Rect(static_cast<float>(x + w - 3), vLow, 6, vHigh - vLow);
                left = vi.get(), right = vj.get(), found = true;
            }
            if (y2 == y + h && hOverlap) {
                rect = ui::Rect(hLow, static_cast<float>(y + h - 3), hHigh - hLow, 6);
                left = vi.get(), right = vj.get(), found = true;
            }
            if (y == y2 + h2 && hOverlap) {
                rect = ui::Rect(hLow, static_cast<float>(y - 3), hHigh - hLow, 6);
                left = vj.get(), right = vi.get(), found = true;
            }
            if (found && !findDivider(rect)) {
                _dividers.push_back(QVCanvasDivider::dividerWithRect(rect, left, right));
                pairs.push_back({left, right});
            }
        }
    }

    // Chains: every view along the line of views on each side.
    const std::size_t n = _dividers.size();
    // Follows dividers of the same direction from view to view. In layout 6 the divider below the
    // top left view starts with the middle view on its left side; the next divider down has the
    // middle view on its right, so the bottom view is added too. The step limit of n ends the walk
    // in any case.
    for (std::size_t d = 0; d < n; ++d) {
        const bool vertical = _dividers[d].isVertical();
        ui::View* current = pairs[d].left;
        for (std::size_t step = 0; step < n; ++step) {
            std::size_t e = 0;
            while (e < n && !(e != d && _dividers[e].isVertical() == vertical && pairs[e].right == current))
                ++e;
            if (e == n)
                break;
            current = pairs[e].left;
            _dividers[d].addLeftView(current);
        }
    }
    // The same walk the other way, towards greater x or y.
    for (std::size_t d = 0; d < n; ++d) {
        const bool vertical = _dividers[d].isVertical();
        ui::View* current = pairs[d].right;
        for (std::size_t step = 0; step < n; ++step) {
            std::size_t e = 0;
            while (e < n && !(e != d && _dividers[e].isVertical() == vertical && pairs[e].left == current))
                ++e;
            if (e == n)
                break;
            current = pairs[e].right;
            _dividers[d].addRightView(current);
        }
    }

    // Attachments: dividers on one line move together.
    for (std::size_t a = 0; a < n; ++a) {
        // In layout 4 the bottom view has one divider with each of the two top views. Linking them
        // makes both top views follow when either divider is dragged, so the shared edge stays
        // straight.
        for (std::size_t b = 0; b < n; ++b) {
            if (a == b)
                continue;
            const QVCanvasDivider& p = _dividers[a];
            const QVCanvasDivider& q = _dividers[b];
            if ((p.isHorizontal() && q.isHorizontal() && p.bounds().minY() == q.bounds().minY()) ||
                (p.isVertical() && q.isVertical() && p.bounds().minX() == q.bounds().minX()))
                _dividers[a].addAttachedDivider(static_cast<int>(b));
        }
    }
}

bool QVCanvasView::isOnDivider(ui::Point point) const
{
    return std::any_of(_dividers.begin(), _dividers.end(),
                       [point](const QVCanvasDivider& divider) { return divider.bounds().contains(point); });
}

bool QVCanvasView::dividerHitCheck(ui::Point point)
{
    _draggingDividers.fill(-1);
    int recorded = 0;
    // Several dividers can contain the point: near a crossing a vertical and a horizontal one are
    // both recorded, and the drag then works in both directions.
    for (std::size_t i = 0; i < _dividers.size() && recorded < kMaxDragged; ++i)
        if (_dividers[i].bounds().contains(point))
            _draggingDividers[static_cast<std::size_t>(recorded++)] = static_cast<int>(i);
    if (recorded == 0)
        return false;
    // Every divider gets its starting sizes, not just those hit, because attached dividers move as
    // well and accumulate in their own arrays.
    for (auto& divider : _dividers) {
        const bool vertical = divider.isVertical();
        const auto& left = divider.leftViews();
        const auto& right = divider.rightViews();
        for (std::size_t i = 0; i < left.size() && i < QVCanvasDivider::kMaxSizes; ++i)
            divider.desiredLeftSizes()[i] =
                static_cast<float>(vertical ? left[i]->frame().width() : left[i]->frame().height());
        for (std::size_t i = 0; i < right.size() && i < QVCanvasDivider::kMaxSizes; ++i)
            divider.desiredRightSizes()[i] =
                static_cast<float>(vertical ? right[i]->frame().width() : right[i]->frame().height());
    }
    return true;
}

bool QVCanvasView::canvasMouseDown(const ui::Event& event)
{
    dividerHitCheck(convertFromWindow(event.locationInWindow));
    // Kept in window coordinates, unlike the point for the hit check, because the drag deltas are
    // taken between window positions.
    _lastDragMouse = event.locationInWindow;
    return draggingDivider();
}

bool QVCanvasView::canvasMouseDragged(const ui::Event& event)
{
    if (!draggingDivider())
        return false;
    const ui::Point now = event.locationInWindow;
    // Window coordinates grow downwards: a horizontal divider follows the
    // pointer down for a positive delta.
    const float verticalDelta = static_cast<float>(now.x - _lastDragMouse.x);
    const float horizontalDelta = static_cast<float>(now.y - _lastDragMouse.y);
    _lastDragMouse = now;

    // Views already placed during this event, one list per direction. A view shared by a divider
    // and its attached one is thus placed once, while a drag at a crossing can still change both
    // its width and its height.
    std::vector<ui::View*> verticalChanged, horizontalChanged;
    verticalChanged.reserve(32);
    horizontalChanged.reserve(32);
    auto move = [&](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= _dividers.size())
            return;
        QVCanvasDivider& divider = _dividers[static_cast<std::size_t>(index)];
        if (divider.isVertical())
            moveDivider(divider, verticalDelta, verticalChanged);
        else
            moveDivider(divider, horizontalDelta, horizontalChanged);
    };
    for (int index : _draggingDividers) {
        if (index < 0)
            continue;
        move(index);
        const QVCanvasDivider& divider = _dividers[static_cast<std::size_t>(index)];
        const int attached = divider.numAttached();
        for (int k = 0; k < attached; ++k)
            move(_dividers[static_cast<std::size_t>(index)].attachedDivider(k));
    }
    return true;
}

void QVCanvasView::mouseUp(const ui::Event&)
{
    if (!draggingDivider())
        return;
    // Must come before resetCursorRects, which derives new dividers only when no drag is running.
    _draggingDividers.fill(-1);
    resetCursorRects();
}

// Adds the delta to the wanted sizes, clamps copies of them to the minimums, rounds to whole
// points and then places both sides from their outer edges inwards. A positive delta means right
// for a vertical divider and down for a horizontal one.
void QVCanvasView::moveDivider(QVCanvasDivider& divider, float delta, std::vector<ui::View*>& changedViews)
{
    const bool vertical = divider.isVertical();
    std::vector<ui::View*> leftViews = divider.leftViews();
    std::vector<ui::View*> rightViews = divider.rightViews();
    if (leftViews.size() > QVCanvasDivider::kMaxSizes)
        leftViews.resize(QVCanvasDivider::kMaxSizes);
    if (rightViews.size() > QVCanvasDivider::kMaxSizes)
        rightViews.resize(QVCanvasDivider::kMaxSizes);
    const std::size_t nL = leftViews.size(), nR = rightViews.size();
    if (nL == 0)
        return;
    float* desiredLeft = divider.desiredLeftSizes();
    float* desiredRight = divider.desiredRightSizes();
    // The delta is shared equally: 12 points to the right over two left and three right views adds
    // 6 to each left one and takes 4 from each right one. The signs flip for a horizontal divider,
    // whose left views lie below it and shrink as it moves down.
    for (std::size_t i = 0; i < nL; ++i)
        desiredLeft[i] += (vertical ? delta : -delta) / static_cast<float>(nL);
    for (std::size_t i = 0; i < nR; ++i)
        desiredRight[i] += (vertical ? -delta : delta) / static_cast<float>(nR);

    // Only these copies are clamped. The wanted sizes keep the full pointer travel, so after
    // overshooting a minimum the pointer has to come back to that point before the divider moves
    // again.
    std::vector<float> L(desiredLeft, desiredLeft + nL), R(desiredRight, desiredRight + nR);
    std::vector<float> minLeft(nL), minRight(nR);
    for (std::size_t i = 0; i < nL; ++i) {
        const ui::Size m = subviewMinSize(*leftViews[i]);
        minLeft[i] = static_cast<float>(vertical ? m.width : m.height);
    }
    for (std::size_t i = 0; i < nR; ++i) {
        const ui::Size m = subviewMinSize(*rightViews[i]);
        minRight[i] = static_cast<float>(vertical ? m.width : m.height);
    }

    std::vector<bool> markedLeft(nL), markedRight(nR);
    // What one side cannot absorb is charged to the other until the right side has no deficit
    // left. With minimums of 100, a left view at 90 and a right one at 310 end at 100 and 300, so
    // the total stays 400.
    for (int round = 0; round < kMaxClampPasses; ++round) {
        const float leftDeficit = clampSide(L, minLeft, markedLeft);
        float rightDeficit = 0;
        if (nR > 0) {
            for (float& size : R)
                size -= leftDeficit / static_cast<float>(nR);
            rightDeficit = clampSide(R, minRight, markedRight);
        }
        // Returning here leaves the frames and changedViews untouched, though the wanted sizes
        // have already taken in the delta.
        if (allMarked(markedLeft) && rightDeficit > 0)
            return; // neither side can give way
        for (float& size : L)
            size -= rightDeficit / static_cast<float>(nL);
        if (!(rightDeficit > 0))
            break;
    }

    // Left first: its leftover fraction goes to the right side, so the total is not shortened by
    // rounding.
    const float rest = roundSide(L, 0);
    roundSide(R, rest);

    // The left views, from the near edge of the first.
    double position = 0;
    bool first = true;
    for (std::size_t i = 0; i < nL; ++i) {
        ui::View* view = leftViews[i];
        // A view placed earlier in this event keeps its frame and does not advance position; the
        // first view that is placed supplies the fixed outer edge.
        if (std::find(changedViews.begin(), changedViews.end(), view) != changedViews.end())
            continue;
        changedViews.push_back(view);
        ui::Rect frame = view->frame();
        if (vertical) {
            if (first)
                position = frame.minX();
            frame = ui::Rect(position, frame.minY(), L[i], frame.height());
        } else {
            if (first)
                position = frame.minY();
            frame = ui::Rect(frame.minX(), position, frame.width(), L[i]);
        }
        position += L[i];
        first = false;
        view->setFrame(frame);
    }
    // The right views, from the far edge of the first.
    first = true;
    for (std::size_t i = 0; i < nR; ++i) {
        ui::View* view = rightViews[i];
        if (std::find(changedViews.begin(), changedViews.end(), view) != changedViews.end())
            continue;
        changedViews.push_back(view);
        ui::Rect frame = view->frame();
        if (first)
            position = vertical ? frame.maxX() : frame.maxY();
        // Stepped back before the frame is made, since this side is built from its far edge: with
        // the edge at 1000 and sizes 300 and 200 the views start at 700 and 500.
        position -= R[i];
        frame = vertical ? ui::Rect(position, frame.minY(), R[i], frame.height())
                         : ui::Rect(frame.minX(), position, frame.width(), R[i]);
        first = false;
        view->setFrame(frame);
    }
}

void QVCanvasView::resetCursorRects()
{
    discardCursorRects();
    // During a drag the recorded indices and the wanted sizes belong to the existing dividers, so
    // those are kept.
    if (!draggingDivider())
        makeDividers();
    for (const auto& p : _dividers) {
        ui::Point p1, p2;
        p.cenerLine(p1, p2);
        for (const auto& q : _dividers) {
            if (q.isVertical() == p.isVertical())
                continue;
            ui::Point q1, q2;
            q.cenerLine(q1, q2);
            // Dividers cross where their centre lines share an end point. In layout 4 on 1000 by
            // 800 the vertical line starts at (500, 400), where both horizontal ones end, so a
            // 6-point square from (497, 397) shows the cross hairs.
            if (p1 == q1 || p1 == q2)
                addCursorRect(ui::Rect(p1.x - 3, p1.y - 3, 6, 6), WGCursor::JXCursorWithName(JXCursorCrossHairs));
            else if (p2 == q1 || p2 == q2)
                addCursorRect(ui::Rect(p2.x - 3, p2.y - 3, 6, 6), WGCursor::JXCursorWithName(JXCursorCrossHairs));
        }
    }
    // Each strip is shortened by 3 points at both ends to leave room for the cross-hair squares:
    // one from 400 to 800 gets its resize cursor from 403 to 797.
    for (const auto& divider : _dividers) {
        const ui::Rect& b = divider.bounds();
        if (divider.isVertical())
            addCursorRect(ui::Rect(b.minX(), b.minY() + 3, b.width(), b.height() - 6), "resizeLeftRight");
        else
            addCursorRect(ui::Rect(b.minX() + 3, b.minY(), b.width() - 6, b.height()), "resizeUpDown");
    }
}

// A move without a size change needs nothing. A new size brings back the even split of the current
// layout, so sizes set by dragging are not kept.
void QVCanvasView::frameDidChange(const ui::Rect& old)
{
    if (old.size == frame().size || subviews().empty())
        return;
    const std::vector<ui::Rect> rects = layoutRects(_currentLayout, frame().width(), frame().height());
    const auto& views = subviews();
    for (std::size_t i = 0; i < views.size() && i < rects.size(); ++i)
        views[i]->setFrame(rects[i]);
    resetCursorRects();
}

void QVCanvasView::registerViewerNib()
{
    if (ui::NibRegistry::contains(kViewerNibName))
        return;
    ui::NibRegistry::registerBuilder<QVCanvasView>(kViewerNibName, [](QVCanvasView& owner) {
        auto viewer = std::make_shared<QVGLViewer>();
        // Handed to the owner first: viewIndexFromCanvasLayout recognises the loading viewer by
        // comparing it with the owner's loaded one, and would otherwise fall back to position 0.
        owner.setLoadedQVGLViewer(viewer);
        QVCanvasModule* module = owner.canvasModule();
        viewer->setCanvasModule(module);
        QVDocument* document = module ? module->qv_currentQVDocument() : nullptr;
        const int index = owner.viewIndexFromCanvasLayout(owner.currentLayout(), viewer.get());
        // Without a module or a document the viewer is given a null state.
        viewer->setViewerState(document ? document->getViewerState(static_cast<std::uint32_t>(index)) : nullptr);
    });
}
