#include <Talvex/Application/Factories/QVImageGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

namespace {

const QVCoreFactoryTexts kImageGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
};

} // namespace

QVImageGenerator_Factory* QVImageGenerator_Factory::_instance = nullptr;

QVImageGenerator_Factory::QVImageGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kImageGeneratorTexts, classID, parentID, flags)
{
}

QVImageGenerator_Factory::~QVImageGenerator_Factory() = default;

QVFactoryBase* QVImageGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVImageGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVImageGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageGenerator>(source, copyFlags, false);
}

QVSceneNode* QVImageGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
