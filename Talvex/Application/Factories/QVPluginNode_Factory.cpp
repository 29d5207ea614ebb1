/*
 * Registers a node class without being able to make its nodes.
 */
#include <Talvex/Application/Factories/QVPluginNode_Factory.h>

QVPluginNode_Factory* QVPluginNode_Factory::_instance = nullptr;

QVPluginNode_Factory::QVPluginNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags)
{
}

QVPluginNode_Factory::~QVPluginNode_Factory() = default;

// All three operations ignore their arguments and leave the source untouched; callers that create
// nodes through a factory must accept null.
QVSceneNode* QVPluginNode_Factory::createNode(const KWString&, std::uint32_t) { return nullptr; }
QVSceneNode* QVPluginNode_Factory::createNodeCopy(QVSceneNode*, std::uint32_t) { return nullptr; }
QVSceneNode* QVPluginNode_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
