#include <Talvex/Application/Factories/QVRigWidget_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

namespace {

const QVCoreFactoryTexts kRigWidgetTexts{
    .descriptionKey = "Rig Widget Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-RigSlider",
    .iconNameBW = "M_LayersList_ObjectIconGrey-RigSlider",
    .iconID = 32,
};

} // namespace

QVRigWidget_Factory* QVRigWidget_Factory::_instance = nullptr;

QVRigWidget_Factory::QVRigWidget_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kRigWidgetTexts, classID, parentID, flags)
{
}

QVRigWidget_Factory::~QVRigWidget_Factory() = default;

QVFactoryBase* QVRigWidget_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRigWidget_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidget>(source, copyFlags, true);
}

QVSceneNode* QVRigWidget_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRigWidget_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidget>(source, copyFlags, false);
}

QVSceneNode* QVRigWidget_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
