#include <Talvex/Application/Factories/QVGroup_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVGroup.h>

namespace {

const QVCoreFactoryTexts kGroupTexts{
    .descriptionKey = "Group Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-3DGroup",
    .iconNameBW = "M_LayersList_ObjectIconGrey-3DGroup",
    .iconID = 0,
};

} // namespace

QVGroup_Factory* QVGroup_Factory::_instance = nullptr;

QVGroup_Factory::QVGroup_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kGroupTexts, classID, parentID, flags)
{
}

QVGroup_Factory::~QVGroup_Factory() = default;

QVFactoryBase* QVGroup_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVGroup_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGroup>(source, copyFlags, true);
}

QVSceneNode* QVGroup_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVGroup_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGroup>(source, copyFlags, false);
}

QVSceneNode* QVGroup_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
