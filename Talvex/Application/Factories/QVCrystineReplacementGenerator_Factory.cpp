#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>

namespace {

const QVCoreFactoryTexts kCrystineReplacementGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
};

} // namespace

template class QVSceneNodeFactoryT<QVCrystineReplacementGenerator>;

QVCrystineReplacementGenerator_Factory* QVCrystineReplacementGenerator_Factory::_instance = nullptr;

QVCrystineReplacementGenerator_Factory::QVCrystineReplacementGenerator_Factory(const KWUUID& classID,
                                                                               const KWUUID& parentID,
                                                                               std::uint32_t flags)
    : QVSceneNodeFactoryT(kCrystineReplacementGeneratorTexts, classID, parentID, flags)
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

QVCrystineReplacementGenerator* QVCrystineReplacementGenerator_Factory::createOldNode(const KWString& name,
                                                                                      std::uint32_t objectID)
{
    return new QVCrystineReplacementGenerator(this, name, objectID);
}
