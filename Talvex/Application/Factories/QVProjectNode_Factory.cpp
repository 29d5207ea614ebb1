#include <Talvex/Application/Factories/QVProjectNode_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVProjectNode.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kProjectNodeTexts{
    .descriptionKey = "Project Node Name",
    .iconName = "M_LayersList_PlexaDocument-Small",
    .iconNameBW = "M_LayersList_PlexaDocument-Small",
};

} // namespace

QVProjectNode_Factory* QVProjectNode_Factory::_instance = nullptr;

QVProjectNode_Factory::QVProjectNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kProjectNodeTexts, classID, parentID, flags)
{
}

QVProjectNode_Factory::~QVProjectNode_Factory() = default;

QVFactoryBase* QVProjectNode_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVProjectNode_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVProjectNode>(source, copyFlags, true);
}

QVSceneNode* QVProjectNode_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVProjectNode_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVProjectNode>(source, copyFlags, false);
}

QVSceneNode* QVProjectNode_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
