#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>

namespace {

const QVCoreFactoryTexts kCrystineReplacementGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
};

} // namespace

QVCrystineReplacementGenerator_Factory* QVCrystineReplacementGenerator_Factory::_instance = nullptr;

QVCrystineReplacementGenerator_Factory::QVCrystineReplacementGenerator_Factory(const KWUUID& classID,
                                                                               const KWUUID& parentID,
                                                                               std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kCrystineReplacementGeneratorTexts, classID, parentID, flags)
{
}

QVCrystineReplacementGenerator_Factory::~QVCrystineReplacementGenerator_Factory() = default;

QVFactoryBase* QVCrystineReplacementGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return new QVCrystineReplacementGenerator(this, name, objectID);
}

QVSceneNode* QVCrystineReplacementGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return new QVCrystineReplacementGenerator(this, name, objectID);
}

QVFactoryBase* QVCrystineReplacementGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCrystineReplacementGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVCrystineReplacementGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVCrystineReplacementGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCrystineReplacementGenerator>(source, copyFlags, false);
}

QVSceneNode* QVCrystineReplacementGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

QVCrystineReplacementGenerator* QVCrystineReplacementGenerator_Factory::createOldNode(const KWString& name,
                                                                                      std::uint32_t objectID)
{
    return new QVCrystineReplacementGenerator(this, name, objectID);
}
