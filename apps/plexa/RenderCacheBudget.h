#pragma once

// How much of the image cache a `plexa render` run gives the media it
// renders: every still of the project decoded once for the whole run, not
// once per frame, within a ceiling that keeps the run's memory bounded.

#include <algorithm>
#include <cstdint>

class QVDocument;

namespace plexa {

class RenderCacheBudget {
public:
    /// What a frame's own intermediate images need besides the media.
    static constexpr std::uint64_t kFloorBytes = std::uint64_t(64) << 20;
    /// The most a run's image cache holds, whatever the machine.
    static constexpr std::uint64_t kCeilingBytes = std::uint64_t(768) << 20;

    /// The cache limit for media of `mediaBytes` (the pixels of every still
    /// as the renderer keeps them) on a machine of `physicalBytes` (0 when
    /// unknown): the floor plus the media, at most the ceiling and a quarter
    /// of the machine's memory, never under the floor.
    static std::uint64_t limitFor(std::uint64_t mediaBytes, std::uint64_t physicalBytes)
    {
        std::uint64_t ceiling = kCeilingBytes;
        if (physicalBytes > 0)
            ceiling = std::min(ceiling, physicalBytes / 4);
        const std::uint64_t wanted = mediaBytes > kCeilingBytes ? kCeilingBytes : kFloorBytes + mediaBytes;
        return std::max(kFloorBytes, std::min(wanted, ceiling));
    }

    /// The pixels of every still of the document's footage as the renderer
    /// keeps them: four channels of the clip's depth (8 bits or more).
    static std::uint64_t stillBytesOf(QVDocument& document);

    /// The pixels of every still of the document's footage as the GL
    /// renderer keeps them converted: four float channels.
    static std::uint64_t stillPageBytesOf(QVDocument& document);

    /// Sets the shared image cache for rendering the document, and with
    /// `gl` the GL renderer's page cache (the stills' converted pages, sized
    /// by the same rule), else the processor's (used by fused renders).
    static void applyTo(QVDocument& document, bool gl = false);
};

} // namespace plexa
