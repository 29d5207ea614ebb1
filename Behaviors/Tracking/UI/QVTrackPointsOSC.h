#pragma once

// The tracking control of Match Move Position, which holds a point
// tracker of its own: the point-tracker control is always in charge.

#include <Behaviors/Tracking/UI/QVTrackerOnscreenControl.h>

class BH_EXPORT QVTrackPointsOSC : public QVTrackerOnscreenControl {
public:
    using QVTrackerOnscreenControl::QVTrackerOnscreenControl;

    QVTrackerOSCAPI* currentTracker() override;
    QVClassicTracker* getClassicTracker() const;
};
