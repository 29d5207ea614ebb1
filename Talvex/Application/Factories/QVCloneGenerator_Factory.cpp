#include <Talvex/Application/Factories/QVCloneGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>

namespace {

const QVCoreFactoryTexts kCloneGeneratorTexts{
    .descriptionKey = "Clone Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
};

} // namespace

QVCloneGenerator_Factory* QVCloneGenerator_Factory::_instance = nullptr;

QVCloneGenerator_Factory::QVCloneGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kCloneGeneratorTexts, classID, parentID, flags)
{
}

QVCloneGenerator_Factory::~QVCloneGenerator_Factory() = default;

QVFactoryBase* QVCloneGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVCloneGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCloneGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVCloneGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVCloneGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVCloneGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCloneGenerator>(source, copyFlags, false);
}

QVSceneNode* QVCloneGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
