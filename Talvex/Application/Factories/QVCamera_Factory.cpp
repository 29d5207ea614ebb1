#include <Talvex/Application/Factories/QVCamera_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVCamera.h>

namespace {

const QVCoreFactoryTexts kCameraTexts{
    .descriptionKey = "Camera Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Camera",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Camera",
    .iconID = 21,
};

} // namespace

QVCamera_Factory* QVCamera_Factory::_instance = nullptr;

QVCamera_Factory::QVCamera_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kCameraTexts, classID, parentID, flags)
{
}

QVCamera_Factory::~QVCamera_Factory() = default;

QVFactoryBase* QVCamera_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVCamera_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCamera>(source, copyFlags, true);
}

QVSceneNode* QVCamera_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVCamera_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCamera>(source, copyFlags, false);
}

QVSceneNode* QVCamera_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
