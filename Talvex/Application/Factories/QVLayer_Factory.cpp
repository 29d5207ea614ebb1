#include <Talvex/Application/Factories/QVLayer_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVLayer.h>

namespace {

const QVCoreFactoryTexts kLayerTexts{
    .descriptionKey = "Layer Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-3DGroup",
    .iconNameBW = "M_LayersList_ObjectIconGrey-3DGroup",
    .iconID = 0,
};

} // namespace

QVLayer_Factory* QVLayer_Factory::_instance = nullptr;

QVLayer_Factory::QVLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kLayerTexts, classID, parentID, flags)
{
}

QVLayer_Factory::~QVLayer_Factory() = default;

QVFactoryBase* QVLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLayer>(source, copyFlags, true);
}

QVSceneNode* QVLayer_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVLayer_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLayer>(source, copyFlags, false);
}

QVSceneNode* QVLayer_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
