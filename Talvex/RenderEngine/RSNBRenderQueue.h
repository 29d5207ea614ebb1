#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The hook into the image-processing graph's render queue that cancels
/// waiting user jobs (channel evaluation, audio, prefetch). The queue itself
/// is the renderer's; until one is installed, cancelling does nothing.
class QV_EXPORT RSNBRenderQueue {
public:
    /// The queue of channel-evaluation jobs.
    static constexpr std::uint32_t kEvaluationQueueID = 1;
    static constexpr std::uint32_t kAudioQueueID = 2;
    static constexpr std::uint32_t kPrefetchQueueID = 3;

    /// What a render queue does when asked to cancel.
    using CancelHandler = void (*)(std::uint32_t queueID, bool flag);

    /// Cancels the pending user jobs of the queue.
    static void CancelUserJobs(std::uint32_t queueID, bool flag);
    /// Installs the handler (null removes it).
    static void setCancelHandler(CancelHandler handler);
};
