#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVSnap.h>

class QVGuideSet;

/// Where guides are drawn and snapped: a whole film unit, halves rounding up
/// (10.4 gives 10, 10.5 gives 11).
QV_EXPORT int qvGuideDrawingPosition(float position);

/// The base kind bits of the snap lines of guides and grid lines by the
/// user's snap-to choices: 7 for centres and sides, 5 for sides, 2 for
/// centres, 0 for neither.
QV_EXPORT int qvSnapBaseBits(bool centers, bool sides);

/// One silent candidate per guide, at its drawing position, across the
/// frame (w × h film units).
QV_EXPORT QVSnapSet qvGuideSnapCandidates(const QVGuideSet& guides, bool centers, bool sides, double w, double h);

/// A drag of one guide across the canvas, over the scene's guide set. While
/// it lasts the guide is in the set exactly while it lies inside the film
/// rectangle and does not coincide with another guide of its orientation;
/// let go outside or on another guide, it is deleted (with a poof).
class QV_EXPORT QVGuideDrag {
public:
    explicit QVGuideDrag(QVGuideSet& guides) : _guides(guides) {}

    /// A press on guide `index` (from 1) at film point p; false when the
    /// index names no guide.
    bool begin(int index, float px, float py);
    /// The pointer at film point p, with the visible film rectangle.
    void drag(float px, float py, float minX, float minY, float maxX, float maxY);
    /// The release: answers whether the guide vanished (a poof plays).
    bool finish(float px, float py, float minX, float minY, float maxX, float maxY);

    bool moving() const { return _moving; }
    bool vertical() const { return _movingVertical; }
    bool undisplayed() const { return _movingUndisplayed; }
    float location() const { return _movingLocation; }

private:
    void move(float px, float py);

    QVGuideSet& _guides;
    float _movingMouseStart = 0.0f;
    float _movingLocationStart = 0.0f;
    float _movingLocation = 0.0f;
    bool _movingVertical = true;
    bool _movingUndisplayed = false;
    bool _moving = false;
};
