/*
 * Turns the times at which frames were displayed into counts, a rate and a printable line.
 * PlaybackTally::add folds each showing into two counts and two times, and figures() derives the
 * rest without changing the tally. PlaybackFigures::of feeds a whole list through the same tally,
 * so both routes agree.
 */
#include "PlaybackFigures.h"

#include <cmath>
#include <cstdio>

namespace plexa {

std::string PlaybackFigures::rateText(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate);
    std::string out = text;
    // The point stops this loop, so whole-number zeros survive: 30 goes from "30.000" to "30." and
    // then "30".
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

std::string PlaybackFigures::summary(double frameRate) const
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%llu frames shown in %.3f s, first to last: %.2f frames per second against the project's %s; "
                  "%llu missed against its rate, %llu not rendered",
                  static_cast<unsigned long long>(shown), span, rate, rateText(frameRate).c_str(),
                  static_cast<unsigned long long>(missed), static_cast<unsigned long long>(notRendered));
    return text;
}

PlaybackFigures PlaybackFigures::of(const std::vector<Showing>& showings, double frameRate)
{
    PlaybackTally tally;
    for (const Showing& s : showings)
        tally.add(s);
    return tally.figures(frameRate);
}

void PlaybackTally::add(const PlaybackFigures::Showing& showing)
{
    if (_count == 0)
        _first = showing.seconds;
    _last = showing.seconds;
    ++_count;
    if (showing.picture)
        ++_pictures;
}

PlaybackFigures PlaybackTally::figures(double frameRate) const
{
    PlaybackFigures f;
    f.shown = _pictures;
    f.notRendered = _count - _pictures;
    if (_count < 2)
        return f;
    f.span = _last - _first;
    // The negated test also catches a NaN span, leaving rate and missed at 0.
    if (!(f.span > 0.0))
        return f;
    f.rate = static_cast<double>(_count - 1) / f.span;
    if (frameRate > 0.0 && std::isfinite(frameRate)) {
        // A 2 s span at 25 per second is due 50 + 1 showings; with 48 counted, 3 are missed. The
        // comparison below keeps the unsigned subtraction from wrapping when more were shown than
        // due.
        const double due = std::round(f.span * frameRate) + 1.0;
        if (due > static_cast<double>(_count))
            f.missed = static_cast<std::uint64_t>(due) - _count;
    }
    return f;
}

} // namespace plexa
