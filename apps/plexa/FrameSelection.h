#pragma once

// Which frames `plexa render` renders: a range with a step, cut into chunks
// for job arrays.

#include <optional>
#include <string>
#include <vector>

namespace plexa {

/// Frame numbers (0-based, the project's own) chosen by "--frames A-B[:K]"
/// and "--chunk I/N".
class FrameSelection {
public:
    struct Range {
        long long first = 0;
        long long last = 0;
        long long step = 1;
    };
    struct Chunk {
        int index = 0;
        int count = 1;
    };

    /// "A-B", "A-B:K" or "A" (A to A): non-negative A ≤ B, K ≥ 1.
    static std::optional<Range> parseRange(const std::string& text, std::string* why);
    /// "I/N" with 0 ≤ I < N.
    static std::optional<Chunk> parseChunk(const std::string& text, std::string* why);

    /// first, first + step, ... up to last (inclusive).
    static std::vector<long long> framesOf(const Range& range);
    /// Chunk index of frames cut into count contiguous runs whose lengths
    /// differ by at most one, the longer runs first; every frame is in
    /// exactly one chunk. A chunk may be empty when there are fewer frames
    /// than chunks.
    static std::vector<long long> chunkOf(const std::vector<long long>& frames, const Chunk& chunk);
};

} // namespace plexa
