#pragma once

// Keyframe operations the retiming of timed objects asks of a double
// channel, beside the channel's own interface.

#include <paramlink/ParamlinkExport.h>

#include <cstdint>

class QVChannel;

namespace Paramlink {

/// The handle of the channel's first (last) key in time; 0 without keys or
/// a curve.
PL_EXPORT std::uint64_t getFirstKeyframe(const QVChannel& channel);
PL_EXPORT std::uint64_t getLastKeyframe(const QVChannel& channel);

/// Makes the key smooth: Bézier interpolation with in and out tangents
/// along the slope through its neighbours, each reaching a third of the
/// way to the neighbour on its side. A key with one neighbour takes the
/// slope toward it, or flat tangents with `flattenEnds`; a lone key gets
/// no tangents. False, nothing changed, when the key is gone.
PL_EXPORT bool smoothKeyframe(QVChannel& channel, std::uint64_t handle, bool flattenEnds);

/// The retiming extrapolation of a frame curve: on, the curve plays on
/// before its first key at its own speed (linear extrapolation there);
/// off, it holds its first key's value there, as a curve drawn by hand
/// does. The extrapolation after the last key is the end condition's and
/// is not touched. The switch is the curve's extrapolation, saved with it.
PL_EXPORT void setUseRetimingExtrapolation(QVChannel& channel, bool on);
PL_EXPORT bool useRetimingExtrapolation(const QVChannel& channel);

} // namespace Paramlink
