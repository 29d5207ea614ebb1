#include <Talvex/CompositorObject/QVProjectNode.h>

#include <Talvex/Application/Factories/QVProjectNode_Factory.h>

QVProjectNode::QVProjectNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVProjectNode::QVProjectNode(QVProjectNode& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVProjectNode::~QVProjectNode() = default;

QVProjectNode* QVProjectNode::create(const KWString& name, std::uint32_t objectID)
{
    if (QVProjectNode_Factory* factory = QVProjectNode_Factory::_instance)
        if (auto* node = dynamic_cast<QVProjectNode*>(factory->createNode(name, objectID)))
            return node;
    return new QVProjectNode(nullptr, name, objectID);
}
