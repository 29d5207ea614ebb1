#pragma once

#include <Talvex/CompositorObject/QVSceneIterator.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>

class QVChannelFolder;

// Terms of the state hashes that their sums and the channels' own state
// hashes (which hold values only) do not see.
namespace sceneNodeHash {

/// A hash of the order of `nodes` (those active at *time, when given), which
/// the sums of their hashes do not see: zero for fewer than two, so that a
/// node of one member or none hashes as it always has.
KWHash128 drawingOrderOf(QVSceneNodeList::const_iterator first, QVSceneNodeList::const_iterator last,
                         const CMTime* time = nullptr);
inline KWHash128 drawingOrderOf(const QVSceneNodeList& nodes, const CMTime* time = nullptr)
{
    return drawingOrderOf(nodes.begin(), nodes.end(), time);
}

/// A hash of the folders below `root` switched off by their box (a drop
/// shadow, a text's outline), which draw nothing of what their values say;
/// objects of their own below it (their object roots) are left to their own
/// hashes. Zero when none is.
KWHash128 switchedOffFoldersOf(const QVChannelFolder& root);

} // namespace sceneNodeHash
