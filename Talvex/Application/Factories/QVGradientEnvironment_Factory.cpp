#include <Talvex/Application/Factories/QVGradientEnvironment_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kGradientEnvironmentTexts{
    .descriptionKey = "Environment",
    .localizedDescription = false,
};

} // namespace

QVGradientEnvironment_Factory* QVGradientEnvironment_Factory::_instance = nullptr;

QVGradientEnvironment_Factory::QVGradientEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kGradientEnvironmentTexts, classID, parentID, flags)
{
}

QVGradientEnvironment_Factory::~QVGradientEnvironment_Factory() = default;

QVFactoryBase* QVGradientEnvironment_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVGradientEnvironment_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientEnvironment>(source, copyFlags, true);
}

QVFactoryBase* QVGradientEnvironment_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVGradientEnvironment_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVGradientEnvironment_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientEnvironment>(source, copyFlags, false);
}

QVSceneNode* QVGradientEnvironment_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
