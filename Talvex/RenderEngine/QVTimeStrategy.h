#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

/// Maps a playback time to the time that is rendered.
class QV_EXPORT QVTimeStrategy {
public:
    virtual ~QVTimeStrategy();
    virtual CMTime operator()(const CMTime& time) const = 0;
};

/// The time's value and timescale with epoch 0.
class QV_EXPORT QVIdentityTimeStrategy : public QVTimeStrategy {
public:
    CMTime operator()(const CMTime& time) const override;
};

/// The time's value and timescale with epoch 0 (a remapped scene maps its
/// own times later, in the render).
class QV_EXPORT QVRemapTimeStrategy : public QVTimeStrategy {
public:
    CMTime operator()(const CMTime& time) const override;
};
