#include <Talvex/Application/Factories/QVGradientGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVGradientGenerator.h>

namespace {

const QVCoreFactoryTexts kGradientGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
};

} // namespace

QVGradientGenerator_Factory* QVGradientGenerator_Factory::_instance = nullptr;

QVGradientGenerator_Factory::QVGradientGenerator_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kGradientGeneratorTexts, classID, parentID, flags)
{
}

QVGradientGenerator_Factory::~QVGradientGenerator_Factory() = default;

QVFactoryBase* QVGradientGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVGradientGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVGradientGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVGradientGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVGradientGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientGenerator>(source, copyFlags, false);
}

QVSceneNode* QVGradientGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
