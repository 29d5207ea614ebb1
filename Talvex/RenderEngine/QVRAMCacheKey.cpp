/*
 * Builds a frame's cache key by adding the hash of the render parameters to the state hash of a
 * scene or scene node. Both are taken from the same normalised copy, so they cannot disagree about
 * dynamic values.
 */
#include <Talvex/RenderEngine/QVRAMCacheKey.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWHashWriteStream.h>

void QVFixRenderParamsForRAMCache(QVRenderParams& params)
{
    params.disableDynamic();
}

KWHash128 QVGetRAMCacheKey(const QVRenderParams& params, QVScene* scene)
{
    QVRenderParams copy(params);
    QVFixRenderParamsForRAMCache(copy);
    if (!scene)
        return KWHash128();
    KWHashWriteStream stream;
    KWHash128 key = scene->getHashForState(stream, copy);
    // Time is left out here, so frames at different times share a key when their state hashes are
    // equal.
    key += copy.getHashWithoutTime();
    return key;
}

KWHash128 QVGetRAMCacheKey(const QVRenderParams& params, QVRenderNode* node)
{
    QVRenderParams copy(params);
    QVFixRenderParamsForRAMCache(copy);
    // The cast of a null node is null too, so one test covers both cases.
    auto* sceneNode = dynamic_cast<QVSceneNode*>(node);
    if (!sceneNode)
        return KWHash128();
    KWHashWriteStream stream;
    QVObjectList visited;
    KWHash128 key = sceneNode->getHashForState(stream, copy, visited);
    key += copy.getHashWithoutTime();
    return key;
}
