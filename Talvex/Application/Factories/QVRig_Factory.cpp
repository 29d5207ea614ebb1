#include <Talvex/Application/Factories/QVRig_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRig.h>

namespace {

const QVCoreFactoryTexts kRigTexts{
    .descriptionKey = "Rig Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Rig",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Rig",
    .iconID = 31,
};

} // namespace

QVRig_Factory* QVRig_Factory::_instance = nullptr;

QVRig_Factory::QVRig_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kRigTexts, classID, parentID, flags)
{
}

QVRig_Factory::~QVRig_Factory() = default;

QVFactoryBase* QVRig_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRig_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRig>(source, copyFlags, true);
}

QVSceneNode* QVRig_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRig_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRig>(source, copyFlags, false);
}

QVSceneNode* QVRig_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
