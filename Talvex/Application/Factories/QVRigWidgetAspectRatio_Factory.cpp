#include <Talvex/Application/Factories/QVRigWidgetAspectRatio_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>

namespace {

const QVCoreFactoryTexts kRigWidgetAspectRatioTexts{
    .descriptionKey = "Rig Widget Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-MissingObject",
    .iconNameBW = "M_LayersList_ObjectIconGrey-MissingObject",
    .iconID = 18,
};

} // namespace

QVRigWidgetAspectRatio_Factory* QVRigWidgetAspectRatio_Factory::_instance = nullptr;

QVRigWidgetAspectRatio_Factory::QVRigWidgetAspectRatio_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kRigWidgetAspectRatioTexts, classID, parentID, flags)
{
}

QVRigWidgetAspectRatio_Factory::~QVRigWidgetAspectRatio_Factory() = default;

QVFactoryBase* QVRigWidgetAspectRatio_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRigWidgetAspectRatio_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidgetAspectRatio>(source, copyFlags, true);
}

QVSceneNode* QVRigWidgetAspectRatio_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRigWidgetAspectRatio_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidgetAspectRatio>(source, copyFlags, false);
}

QVSceneNode* QVRigWidgetAspectRatio_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
