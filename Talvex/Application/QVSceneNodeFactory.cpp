/*
 * Passes the generic create, copy and instance calls on to the node-typed virtuals that concrete
 * factories implement.
 */
#include <Talvex/Application/QVSceneNodeFactory.h>

#include <Talvex/CompositorObject/QVSceneNode.h>

QVSceneNodeFactory::~QVSceneNodeFactory() = default;

QVFactoryBase* QVSceneNodeFactory::create(const KWString& name, std::uint32_t objectID)
{
    return createNode(name, objectID);
}

QVFactoryBase* QVSceneNodeFactory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    // A source that is not a scene node arrives in createNodeCopy as null.
    return createNodeCopy(dynamic_cast<QVSceneNode*>(source), copyFlags);
}

QVFactoryBase* QVSceneNodeFactory::createInstance(QVFactoryBase* source)
{
    return createNodeInstance(dynamic_cast<QVSceneNode*>(source));
}
