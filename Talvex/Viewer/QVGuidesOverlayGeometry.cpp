/*
 * Rounds guide positions for display, turns guides into snap candidates and carries out a guide
 * drag on the set itself. A drag starts with begin, takes any number of drag steps and closes with
 * finish. On each step the guide is taken out at its old place and put back at the new one only if
 * that place is visible and free.
 */
#include <Talvex/Viewer/QVGuidesOverlayGeometry.h>

#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/Viewer/QVRulersOverlayGeometry.h>

#include <cmath>

int qvGuideDrawingPosition(float position)
{
    // Halves go up: 2.5 becomes 3 and -2.5 becomes -2. The small extra term lifts values a hair
    // below a half, so 0.49999995 gives 1.
    return static_cast<int>(std::floor(static_cast<double>(position) + 0.5 + 1e-7));
}

int qvSnapBaseBits(bool centers, bool sides)
{
    // The combined value is the union of the other two: 5 | 2 = 7.
    if (centers && sides)
        return 7;
    if (sides)
        return 5;
    if (centers)
        return 2;
    return 0;
}

QVSnapSet qvGuideSnapCandidates(const QVGuideSet& guides, bool centers, bool sides, double w, double h)
{
    QVSnapSet snaps;
    const int b = qvSnapBaseBits(centers, sides);
    for (const QVGuide& guide : guides) {
        // Snapping uses the rounded position, so it meets the line as drawn; the extent is the
        // frame's, not the visible area's.
        const int p = qvGuideDrawingPosition(guide.location);
        if (guide.vertical)
            snaps.insert(QVSnap(b | 0x110, p, -h / 2, h / 2));
        else
            snaps.insert(QVSnap(b | 0x210, p, -w / 2, w / 2));
    }
    return snaps;
}

bool QVGuideDrag::begin(int index, float px, float py)
{
    const QVGuide* guide = QVRulerGeometry::guideAt(_guides, index);
    if (!guide)
        return false;
    _movingMouseStart = guide->vertical ? px : py;
    _movingLocationStart = _movingLocation = guide->location;
    _movingVertical = guide->vertical;
    _movingUndisplayed = false;
    _moving = true;
    return true;
}

void QVGuideDrag::move(float px, float py)
{
    const QVGuide old(_movingLocation, _movingVertical);
    const bool found = _guides.count(old) != 0;
    // Keeps the grab offset: a guide at 100 grabbed at 103 is at 147 when the pointer reaches 150.
    _movingLocation = (_movingVertical ? px : py) - _movingMouseStart + _movingLocationStart;
    // While the guide is hidden it is not in the set, so an equal entry belongs to another guide
    // and must survive.
    if (found && !_movingUndisplayed)
        _guides.erase(old);
}

void QVGuideDrag::drag(float px, float py, float minX, float minY, float maxX, float maxY)
{
    if (!_moving)
        return;
    move(px, py);
    const QVGuide guide(_movingLocation, _movingVertical);
    // The old entry is already gone after move, so a match here is a different guide.
    if (_guides.count(guide)) {
        _movingUndisplayed = true;
        return;
    }
    // The limits are inclusive: a guide exactly on the edge stays visible.
    _movingUndisplayed = _movingVertical ? (_movingLocation < minX || _movingLocation > maxX)
                                         : (_movingLocation < minY || _movingLocation > maxY);
    if (!_movingUndisplayed)
        _guides.insert(guide);
}

bool QVGuideDrag::finish(float px, float py, float minX, float minY, float maxX, float maxY)
{
    if (!_moving)
        return false;
    move(px, py);
    // Ends the drag whatever the outcome, so further drag or finish calls do nothing until begin
    // succeeds again.
    _moving = false;
    const QVGuide guide(_movingLocation, _movingVertical);
    const bool outside = _movingVertical ? (_movingLocation < minX || _movingLocation > maxX)
                                         : (_movingLocation < minY || _movingLocation > maxY);
    if (_guides.count(guide) || outside)
        return true;
    _guides.insert(guide);
    return false;
}
