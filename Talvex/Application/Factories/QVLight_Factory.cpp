#include <Talvex/Application/Factories/QVLight_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVLight.h>

namespace {

const QVCoreFactoryTexts kLightTexts{
    .descriptionKey = "Light Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Light",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Light",
    .iconID = 22,
};

} // namespace

QVLight_Factory* QVLight_Factory::_instance = nullptr;

QVLight_Factory::QVLight_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kLightTexts, classID, parentID, flags)
{
}

QVLight_Factory::~QVLight_Factory() = default;

QVFactoryBase* QVLight_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVLight_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLight>(source, copyFlags, true);
}

QVSceneNode* QVLight_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVLight_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLight>(source, copyFlags, false);
}

QVSceneNode* QVLight_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
