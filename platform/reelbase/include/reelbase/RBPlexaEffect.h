#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>

/// The host editing application's effect that shows a hosted template.
/// Host object: the engine never owns one.
class RB_EXPORT RBPlexaEffect {
public:
    virtual ~RBPlexaEffect();
    /// The host component's time of a template time.
    virtual CMTime componentTimeFromPlexaTime(const CMTime& time) const = 0;
};
