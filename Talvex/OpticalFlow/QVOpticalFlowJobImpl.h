#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowJob.h>
#include <Talvex/OpticalFlow/QVOpticalFlowJobTimer.h>

#include <kernwell/IntervalSet.h>
#include <reelbase/RBPMRSimpleTimer.h>

#include <cstdint>
#include <set>

class QVFootage;
class QVImageElement;

namespace QVOpticalFlow::Private {

/// One analysis job: the fields a set of image elements on one clip need,
/// computed into the clip's cache file.
struct JobImpl {
    enum State : std::uint32_t {
        kActive = 0,
        kPaused = 1,
        kCancelled = 2,
        kError = 3,
    };

    JobID identifier;
    /// The analyzer's own copy of the clip, a root node of its private scene.
    QVFootage* footage = nullptr;
    std::set<QVImageElement*> elements;
    /// Source frames still to render for the fields still missing.
    Chronalg::IntervalSet<std::uint32_t> frameSet;
    /// Fields the cache file held when the job opened it.
    Chronalg::IntervalSet<std::uint32_t> initialFieldSet;
    /// Fields the elements need.
    Chronalg::IntervalSet<std::uint32_t> neededFieldSet;
    /// Fields this job wrote.
    Chronalg::IntervalSet<std::uint32_t> writtenFieldSet;
    JobTimer timer;
    std::uint32_t state = kActive;
    CacheFile cacheFile;
    /// The whole analysis, for the performance report.
    RBPMRSimpleTimer performanceTimer{};
};

/// The step in flight: the footage to render (null when idle), its job and
/// the job's cache file.
struct AnalysisRequest {
    QVFootage* footage = nullptr;
    JobID jobID{0};
    CacheFile cacheFile;
};

} // namespace QVOpticalFlow::Private
