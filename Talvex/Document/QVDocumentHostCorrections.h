#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVChannel;
class QVScene;

namespace qvHostCorrections {

/// The scene's part of the corrections of a project made by the host
/// editor, at level 1, 2 or 3 (any other level does nothing). The document
/// sets the compensate-aspect-ratio preference around it.
QV_EXPORT void correctScene(QVScene* scene, std::uint32_t level);

/// Adds `delta` to every key value, the initial value and the default value
/// of the channel.
QV_EXPORT void offsetChannel(QVChannel& channel, double delta);
/// Negates every key value, the initial value and the default value of the
/// channel.
QV_EXPORT void negateChannel(QVChannel& channel);

} // namespace qvHostCorrections
