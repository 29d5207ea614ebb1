#include <Talvex/Application/Factories/QVImageElement_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageElement.h>

namespace {

const QVCoreFactoryTexts kImageElementTexts{
    .descriptionKey = "Image Element Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Movie",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Movie",
    .iconID = 4,
};

} // namespace

QVImageElement_Factory* QVImageElement_Factory::_instance = nullptr;

QVImageElement_Factory::QVImageElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kImageElementTexts, classID, parentID, flags)
{
}

QVImageElement_Factory::~QVImageElement_Factory() = default;

QVFactoryBase* QVImageElement_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageElement_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageElement>(source, copyFlags, true);
}

QVSceneNode* QVImageElement_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageElement_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageElement>(source, copyFlags, false);
}

QVSceneNode* QVImageElement_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
