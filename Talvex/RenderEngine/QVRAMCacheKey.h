#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>

class QVRenderNode;
class QVRenderParams;
class QVScene;

// Keys of rendered frames in the image cache: a 128-bit value that names
// what was rendered, whatever dynamic (scrubbing or playing) values the
// request was made with. Every writer and reader of the RAM cache uses them.

/// Normalises parameters for the RAM cache: dynamic values are disabled
/// (the state takes the static resolution, the hashes are forgotten), so
/// that the getters answer the static variants. Nothing changes when they
/// are disabled already.
QV_EXPORT void QVFixRenderParamsForRAMCache(QVRenderParams& params);

/// The key of a whole-scene frame: the scene's state hash for a normalised
/// copy of the parameters plus that copy's hash without time. The caller's
/// parameters are not changed.
QV_EXPORT KWHash128 QVGetRAMCacheKey(const QVRenderParams& params, QVScene* scene);

/// The key of one render node's frame: the node's state hash for a
/// normalised copy plus that copy's hash without time; the zero hash when
/// the node is null or not a scene node.
QV_EXPORT KWHash128 QVGetRAMCacheKey(const QVRenderParams& params, QVRenderNode* node);
