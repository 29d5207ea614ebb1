#include <Talvex/Application/Factories/QVRotoMask_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRotoMask.h>

namespace {

const QVCoreFactoryTexts kRotoMaskTexts{
    .descriptionKey = "Rotoshape Mask Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-SplineShapeMask",
    .iconNameBW = "M_LayersList_ObjectIconGrey-SplineShapeMask",
    .iconID = 15,
};

} // namespace

QVRotoMask_Factory* QVRotoMask_Factory::_instance = nullptr;

QVRotoMask_Factory::QVRotoMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kRotoMaskTexts, classID, parentID, flags)
{
}

QVRotoMask_Factory::~QVRotoMask_Factory() = default;

QVFactoryBase* QVRotoMask_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRotoMask_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoMask>(source, copyFlags, true);
}

QVSceneNode* QVRotoMask_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRotoMask_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoMask>(source, copyFlags, false);
}

QVSceneNode* QVRotoMask_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
