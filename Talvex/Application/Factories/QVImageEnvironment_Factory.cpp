#include <Talvex/Application/Factories/QVImageEnvironment_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>

namespace {

const QVCoreFactoryTexts kImageEnvironmentTexts{
    .descriptionKey = "Environment Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
};

} // namespace

QVImageEnvironment_Factory* QVImageEnvironment_Factory::_instance = nullptr;

QVImageEnvironment_Factory::QVImageEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kImageEnvironmentTexts, classID, parentID, flags)
{
}

QVImageEnvironment_Factory::~QVImageEnvironment_Factory() = default;

QVFactoryBase* QVImageEnvironment_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageEnvironment_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageEnvironment>(source, copyFlags, true);
}

QVFactoryBase* QVImageEnvironment_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVImageEnvironment_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageEnvironment_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageEnvironment>(source, copyFlags, false);
}

QVSceneNode* QVImageEnvironment_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
