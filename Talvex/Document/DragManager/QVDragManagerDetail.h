#pragma once

// Helpers of the drag manager's sources, reachable by its tests.

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

class QVChannelFolder;

namespace qvdragdetail {

/// Moves the objects of the folder's tree by shift and fits them into range
/// (null: no fitting). True: the folder is an object root whose object does
/// not fit; it is left unchanged and its children are not visited. Nested
/// objects that do not fit are deleted.
QV_EXPORT bool shiftAndTrimRecursive(QVChannelFolder* folder, CMTime shift, const KWTimeRange* range,
                                     const CMTime& frameDuration);
/// Cuts every scene node's root in the folder's tree at t, keeping the later
/// part (from t on) or the earlier part (up to t); the two parts of one cut
/// meet at t without overlapping. withUndo records each change under
/// "Undo Footage Replace".
QV_EXPORT void setExtentRecursive(QVChannelFolder* folder, const CMTime& t, const CMTime& frameDuration,
                                  signed char keepLater, signed char withUndo);

} // namespace qvdragdetail
