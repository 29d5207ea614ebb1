/*
 * Corrects a proposed move so that it lands on nearby lines collected from the overlays.
 * startSnapping() fills _snaps, each check measures the moved rectangle or point against those
 * lines, and endSnapping() empties the list. The two axes are decided independently: each keeps
 * its own best distance, corrected offset and list of hits. Afterwards the hits are merged into
 * one report per overlay. The overlays are held by plain pointer, so they must stay alive until
 * endSnapping().
 */
#include <Talvex/Viewer/QVViewerSnaps.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVOverlay.h>


#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void qvSnapInternalError(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The lines of one axis snapped to so far, by overlay (in entry order).
using QVSnapHits = std::vector<std::pair<QVOverlay*, QVSnapSet>>;

// The result points into the vector, so it is good only until another entry is added.
QVSnapSet* hitsOf(QVSnapHits& hits, QVOverlay* overlay)
{
    for (auto& [o, set] : hits)
        if (o == overlay)
            return &set;
    return nullptr;
}

// One line against one coordinate e moved by offset o: the nearest line
// (rounded film distance, at most 8) decides the result; equally near
// non-silent lines are all kept for the report.
void checkSnap(QVOverlay* overlay, const QVSnap& c, QVSnapHits& hits, double o, double& result, double& best,
               double e, bool exact)
{
    // With a line at 100, an edge at 95 and an offset of 2, the distance is 3 and the corrected
    // offset becomes 5. A raw distance of 8.49 rounds to 8 and still snaps; 8.5 rounds to 9 and
    // does not.
    const double d = std::floor(std::fabs(o + e - c.position) + 0.5 + 1e-7);
    if (d > 8 || (exact && d != 0))
        return;
    const bool silent = (c.kind & 0x10) != 0;
    // A strictly nearer line throws out the hits gathered so far even when it is silent, so a
    // silent winner can leave the axis with nothing to report. On a tie the first line met keeps
    // the offset and later ones only join the report.
    if (best > d) {
        best = d;
        result = c.position - e;
        hits.clear();
        if (!silent)
            hits.push_back({overlay, QVSnapSet{c}});
    } else if (best == d && !silent) {
        if (QVSnapSet* set = hitsOf(hits, overlay))
            set->insert(c);
        else
            hits.push_back({overlay, QVSnapSet{c}});
    }
}

} // namespace

QVViewerSnaps::QVViewerSnaps(std::function<QVViewerState*()> state) : _state(std::move(state)) {}

QVViewerSnaps::~QVViewerSnaps() = default;

void QVViewerSnaps::setSnapping(bool on)
{
    // Both the function and the state it answers may be null; the switch is then left alone.
    if (QVViewerState* state = _state ? _state() : nullptr)
        state->setSnapping(on);
}

bool QVViewerSnaps::isSnapping() const
{
    QVViewerState* state = _state ? _state() : nullptr;
    return state && state->isSnapping();
}

void QVViewerSnaps::startSnapping(const std::vector<HKOnScreenControl*>& overlays, bool selectedOnly)
{
    const unsigned snapTo = QVPreferenceManager::Instance()->getSnapTo();
    startSnapping(overlays, (snapTo & QVPreferenceManager::kQVSnapToObjectCenters) != 0,
                  (snapTo & QVPreferenceManager::kQVSnapToObjectSides) != 0, selectedOnly);
}

void QVViewerSnaps::startSnapping(const std::vector<QVOverlay*>& overlays, bool selectedOnly)
{
    startSnapping(std::vector<HKOnScreenControl*>(overlays.begin(), overlays.end()), selectedOnly);
}

void QVViewerSnaps::startSnapping(const std::vector<HKOnScreenControl*>& overlays, bool centers, bool sides,
                                  bool selectedOnly)
{
    for (HKOnScreenControl* control : overlays) {
        auto* overlay = dynamic_cast<QVOverlay*>(control);
        if (!overlay)
            continue;
        std::unique_ptr<QVSnapSet> set = overlay->snapStartWithCenters(centers, sides, selectedOnly);
        if (!set)
            continue;
        std::shared_ptr<const QVSnapSet> shared(std::move(set));
        // An overlay asked again has its lines replaced in place, so it never appears twice and
        // keeps its position in the order. If it answers null this time, an earlier entry stays.
        auto it = std::find_if(_snaps.begin(), _snaps.end(), [overlay](const Entry& e) { return e.first == overlay; });
        if (it != _snaps.end())
            it->second = std::move(shared);
        else
            _snaps.emplace_back(overlay, std::move(shared));
    }
}

void QVViewerSnaps::check(bool rectangle, double x, double y, double w, double h, double& dx, double& dy, bool exact)
{
    // The start value lies far above the limit of 8, so the first line in range wins.
    double bestX = FLT_MAX, bestY = FLT_MAX;
    // The corrected offsets are kept apart from dx and dy, so that every line is measured against
    // the proposed offset and not against one already snapped.
    double rx = dx, ry = dy;
    QVSnapHits hitsX, hitsY;
    for (const Entry& entry : _snaps) {
        QVOverlay* overlay = entry.first;
        for (const QVSnap& c : *entry.second) {
            // The low bits choose what is compared. 0x1 or 0x4 tests both edges of the rectangle,
            // 0x2 its centre: 0x111 tries the left and right edges, 0x107 the edges and the
            // centre. A point has one coordinate, so these bits don't matter for it.
            if (c.kind & 0x100) {
                if (!rectangle) {
                    checkSnap(overlay, c, hitsX, dx, rx, bestX, x, exact);
                } else if (c.kind & 0x5) {
                    checkSnap(overlay, c, hitsX, dx, rx, bestX, x, exact);
                    checkSnap(overlay, c, hitsX, dx, rx, bestX, x + w, exact);
                    if (c.kind & 0x2)
                        checkSnap(overlay, c, hitsX, dx, rx, bestX, x + w / 2, exact);
                } else if (c.kind & 0x2) {
                    checkSnap(overlay, c, hitsX, dx, rx, bestX, x + w / 2, exact);
                }
            } else if (c.kind & 0x200) {
                if (!rectangle) {
                    checkSnap(overlay, c, hitsY, dy, ry, bestY, y, exact);
                } else if (c.kind & 0x5) {
                    checkSnap(overlay, c, hitsY, dy, ry, bestY, y, exact);
                    checkSnap(overlay, c, hitsY, dy, ry, bestY, y + h, exact);
                    if (c.kind & 0x2)
                        checkSnap(overlay, c, hitsY, dy, ry, bestY, y + h / 2, exact);
                } else if (c.kind & 0x2) {
                    checkSnap(overlay, c, hitsY, dy, ry, bestY, y + h / 2, exact);
                }
            }
        }
    }
    // Reports: each line stretched over the moved object's final span.
    QVSnapHits reports;
    for (const auto& [overlay, set] : hitsX) {
        // An overlay occurs once in hitsX, so a new report needs no lookup. The reference holds
        // for this round only, as the next emplace_back may move the storage.
        QVSnapSet& report = reports.emplace_back(overlay, QVSnapSet()).second;
        for (const QVSnap& c : set) {
            if (!(c.kind & 0x100))
                qvSnapInternalError("vertical snap in horizontal list");
            // An object at y = 10 with height 20 and a final offset of 5 covers 15 to 35; a line
            // from 0 to 30 is reported as 0 to 35.
            report.insert(QVSnap(c.kind, c.position, std::min<double>(y + ry, c.minimum),
                                 std::max<double>(y + h + ry, c.maximum)));
        }
    }
    for (const auto& [overlay, set] : hitsY) {
        // The overlay may already have a report from the other axis; the lines then join it, so
        // snappedTo() is called once with both.
        QVSnapSet* report = hitsOf(reports, overlay);
        if (!report)
            report = &reports.emplace_back(overlay, QVSnapSet()).second;
        for (const QVSnap& c : set) {
            if (!(c.kind & 0x200))
                qvSnapInternalError("horizontal snap in vertical list");
            report->insert(QVSnap(c.kind, c.position, std::min<double>(x + rx, c.minimum),
                                  std::max<double>(x + w + rx, c.maximum)));
        }
    }
    // The reports are local to this check, so an overlay that wants to keep its lines must copy
    // them during the call.
    for (const Entry& entry : _snaps)
        if (const QVSnapSet* report = hitsOf(reports, entry.first))
            entry.first->snappedTo(report);
    for (const Entry& entry : _snaps)
        if (!hitsOf(reports, entry.first))
            entry.first->snappedTo(nullptr);
    dx = rx;
    dy = ry;
}

void QVViewerSnaps::checkSnapsFor(double x, double y, double w, double h, double& dx, double& dy, bool exact)
{
    // With snapping off or a negative size, the proposed offsets come back unchanged and no
    // overlay is told anything.
    if (!isSnapping() || w < 0 || h < 0)
        return;
    check(true, x, y, w, h, dx, dy, exact);
}

void QVViewerSnaps::checkSnapsForX(double x, double y, double& dx, double& dy, bool exact)
{
    if (!isSnapping())
        return;
    check(false, x, y, 0, 0, dx, dy, exact);
}

void QVViewerSnaps::dismissSnaps()
{
    // The collected lines stay, so the next check can snap again without a new start.
    for (const Entry& entry : _snaps)
        entry.first->snappedTo(nullptr);
}

void QVViewerSnaps::endSnapping()
{
    for (const Entry& entry : _snaps)
        entry.first->snapEnd();
    _snaps.clear();
}
