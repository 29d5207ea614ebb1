#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <memory>

class RBImage;
struct RBGraphBuildInformation;

/// An object of the host's timeline (a clip) that a media reference points
/// at. Host object.
class RB_EXPORT RBAnchoredObject {
public:
    virtual ~RBAnchoredObject();
    /// The part of the clip in use.
    virtual KWTimeRange clippedRange() const = 0;
};

/// A channel of a hosted template that shows a clip of the host (a text
/// fill, for one). Host object: the engine never owns one.
class RB_EXPORT RBMediaRefChannel {
public:
    virtual ~RBMediaRefChannel();
    /// The clip referred to; null when none (or when it has gone).
    virtual RBAnchoredObject* anchoredObject() const = 0;
    /// A new image of the clip at a time, for a renderer location (−1 the
    /// CPU, else a virtual screen), with the request's priority, qualities,
    /// build information and working space. Null when the host has none.
    virtual std::shared_ptr<RBImage> newImageAtTime(const CMTime& time, int location, int priority,
                                                    int spatialQuality, int temporalQuality,
                                                    RBGraphBuildInformation* graphBuildInfo, int workingSpace) = 0;
};
