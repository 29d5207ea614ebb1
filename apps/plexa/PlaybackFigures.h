#pragma once

// What `plexa play` reports of a run, worked out from the times at which
// the display showed its frames on the player's own clock (the main loop's,
// which the display timer reads), so that the figures agree with each other
// and with what was seen.

#include <cstdint>
#include <string>
#include <vector>

namespace plexa {

struct PlaybackFigures {
    /// One frame the display showed: when, on the player's clock (seconds),
    /// and whether it had a picture (a frame that failed to render is
    /// stepped over without one).
    struct Showing {
        double seconds = 0.0;
        bool picture = true;
    };

    /// Frames shown with a picture.
    std::uint64_t shown = 0;
    /// Frames the display stepped over without a picture.
    std::uint64_t notRendered = 0;
    /// Frames the project's rate asked for between the first frame shown and
    /// the last that were not shown: round(span × frame rate) + 1, less the
    /// frames shown and stepped over; never below 0.
    std::uint64_t missed = 0;
    /// Seconds from the first frame shown to the last.
    double span = 0.0;
    /// Frames per second achieved: (frames shown and stepped over − 1) / span;
    /// 0 with fewer than two.
    double rate = 0.0;

    /// The figures of the frames shown, in the order shown, against the
    /// project's frame rate (frames per second).
    static PlaybackFigures of(const std::vector<Showing>& showings, double frameRate);

    /// The one line a run reports: "N frames shown in S s, first to last: R
    /// frames per second against the project's F; M missed against its
    /// rate, K not rendered".
    std::string summary(double frameRate) const;
    /// A rate with at most three decimals and no trailing zeros ("29.97").
    static std::string rateText(double rate);
};

/// The frames shown so far, kept as the figures need them (counts, the
/// first time and the last), so that a long looped run holds no list.
class PlaybackTally {
public:
    void add(const PlaybackFigures::Showing& showing);
    /// Whether a frame was shown yet, and when the first was.
    bool empty() const { return _count == 0; }
    double firstSeconds() const { return _first; }
    PlaybackFigures figures(double frameRate) const;

private:
    std::uint64_t _count = 0;
    std::uint64_t _pictures = 0;
    double _first = 0.0;
    double _last = 0.0;
};

} // namespace plexa
