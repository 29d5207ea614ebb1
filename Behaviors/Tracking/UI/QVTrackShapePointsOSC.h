#pragma once

// The tracking control of the shape Track Points behaviour, which holds a
// point tracker of its own (one track per vertex): the point-tracker
// control is in charge for such a behaviour.

#include <Behaviors/Tracking/UI/QVTrackerOnscreenControl.h>

class QVRotoshape;
class QVShapeBehavior;

class BH_EXPORT QVTrackShapePointsOSC : public QVTrackerOnscreenControl {
public:
    using QVTrackerOnscreenControl::QVTrackerOnscreenControl;

    QVTrackerOSCAPI* currentTracker() override;
    QVClassicTracker* getClassicTracker() const;
    /// For a Track Points behaviour, only with a layer of footage as its
    /// Source; YES for any other behaviour; NO without one.
    bool needsOSC() override;
    /// The inherited hit test's part, or 1 when nothing was hit: the
    /// control takes every click.
    std::int32_t hitCheck(const ui::Event& e) override;
    QVRotoshape* getRotoshape() const;
    QVShapeBehavior* getBehavior() const;
};
