#pragma once

// Small helpers the trackers share: saturating time steps, keys and
// defaults of channels.

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>

namespace qvtracking {

inline CMTime add(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
inline CMTime sub(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }
inline bool before(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) < 0; }
inline bool after(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) > 0; }
inline double seconds(const CMTime& t) { return CMTimeGetSeconds(t); }

/// A key at local time t.
inline void key(QVChannel& channel, const CMTime& t, double value) { channel.getCurve()->setKeyframe(t, value); }

/// The default and the current value.
inline void setDefault(QVChannel& channel, double value)
{
    channel.setDefaultValue(value);
    channel.setInitialValue(value);
}

} // namespace qvtracking
