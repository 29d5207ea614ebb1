#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <vector>

class QVChannel;
class QVPasteEntry;

/// Copies the enabled keyframes `handles` of `channel` into `clone` (a
/// clone of the channel that was reset): each at its time and value with
/// its interpolation, flags and tangents, enabled and unlocked. Answers
/// whether any was copied.
QV_EXPORT bool QVCopyKeyframesToClone(const QVChannel& channel, const std::vector<std::uint64_t>& handles,
                                      QVChannel& clone);

/// A paste entry of the keyframes `handles` of `channel`: a clone of the
/// channel named with its full display name, emptied and holding only those
/// keyframes, which the entry owns (flags 0x1 | 0x8); the channel's
/// reference is taken from its channel root. Null when the channel cannot
/// be cloned.
QV_EXPORT QVPasteEntry* QVMakeKeyframePasteEntry(QVChannel& channel, const std::vector<std::uint64_t>& handles);
