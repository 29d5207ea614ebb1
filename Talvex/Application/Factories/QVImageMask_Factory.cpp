#include <Talvex/Application/Factories/QVImageMask_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageMask.h>

namespace {

const QVCoreFactoryTexts kImageMaskTexts{
    .descriptionKey = "Image Mask Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-ImageMask",
    .iconNameBW = "M_LayersList_ObjectIconGrey-ImageMask",
    .iconID = 16,
};

} // namespace

QVImageMask_Factory* QVImageMask_Factory::_instance = nullptr;

QVImageMask_Factory::QVImageMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kImageMaskTexts, classID, parentID, flags)
{
}

QVImageMask_Factory::~QVImageMask_Factory() = default;

QVFactoryBase* QVImageMask_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageMask_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageMask>(source, copyFlags, true);
}

QVSceneNode* QVImageMask_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageMask_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageMask>(source, copyFlags, false);
}

QVSceneNode* QVImageMask_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
