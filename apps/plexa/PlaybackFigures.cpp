#include "PlaybackFigures.h"

#include <cmath>

namespace plexa {

PlaybackFigures PlaybackFigures::of(const std::vector<Showing>& showings, double frameRate)
{
    PlaybackFigures f;
    for (const Showing& s : showings)
        ++(s.picture ? f.shown : f.notRendered);
    const std::uint64_t count = showings.size();
    if (count < 2)
        return f;
    f.span = showings.back().seconds - showings.front().seconds;
    if (!(f.span > 0.0))
        return f;
    f.rate = static_cast<double>(count - 1) / f.span;
    if (frameRate > 0.0 && std::isfinite(frameRate)) {
        const double due = std::round(f.span * frameRate) + 1.0;
        if (due > static_cast<double>(count))
            f.missed = static_cast<std::uint64_t>(due) - count;
    }
    return f;
}

} // namespace plexa
