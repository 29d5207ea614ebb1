#pragma once

// The values a channel takes over sets of local frames: what a curve-driven
// mapping (a retime-frame curve) can show there.

#include <chronalg/ChronalgExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/IntervalSet.h>

class QVChannel;

namespace Chronalg {

class CHR_EXPORT ChannelOutputValuesUtil {
public:
    ChannelOutputValuesUtil() = delete;

    /// Adds to `out` the values `channel` takes over the local frames of
    /// `in` (frame f read at f frames of `frameDuration`). Each interval is
    /// sampled at its start, at every whole frame and key inside it, and at
    /// its end (the limit from inside, for a continuous curve); between two
    /// samples the channel is taken as linear (exact for a linearly keyed
    /// curve). A constant stretch yields
    /// [v, the next double above v). At most 2^20 samples an interval, the
    /// rest of a longer one taken as one linear piece. Nothing for a null
    /// channel or a frame duration that counts no frames.
    static void getOutputValues(const QVChannel* channel, const IntervalSet<double>& in, const CMTime& frameDuration,
                                IntervalSet<double>& out);
    /// The same over the one interval [first, end).
    static void getOutputValues(const QVChannel* channel, double first, double end, const CMTime& frameDuration,
                                IntervalSet<double>& out);
};

} // namespace Chronalg
