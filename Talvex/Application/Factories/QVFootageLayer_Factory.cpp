#include <Talvex/Application/Factories/QVFootageLayer_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kFootageLayerTexts{
    .descriptionKey = "Footage Layer Short Desc",
};

} // namespace

QVFootageLayer_Factory* QVFootageLayer_Factory::_instance = nullptr;

QVFootageLayer_Factory::QVFootageLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kFootageLayerTexts, classID, parentID, flags)
{
}

QVFootageLayer_Factory::~QVFootageLayer_Factory() = default;

QVFactoryBase* QVFootageLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVFootageLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootageLayer>(source, copyFlags, true);
}

QVSceneNode* QVFootageLayer_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVFootageLayer_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootageLayer>(source, copyFlags, false);
}

QVSceneNode* QVFootageLayer_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
