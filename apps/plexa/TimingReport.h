#pragma once

// An object's timing, in frames of its scene, for `plexa info` and
// `plexa edit`.

#include <string>

class QVChannelObjectRoot;

namespace plexa {

/// {"offset", "duration", "end", "minOffset", "maxOffset", "minDuration",
/// "maxDuration", "speed", "reversed", "remap", "endCondition",
/// "loopOffset"}: times in frames of the scene (null for an unbounded
/// limit), the speed as a factor. Empty for an object without a speed.
std::string timingJSON(QVChannelObjectRoot* root);

} // namespace plexa
