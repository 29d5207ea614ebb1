#include <Talvex/Application/Factories/QVAudioLayer_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kAudioLayerTexts{
    .descriptionKey = "Audio Layer Short Desc",
};

} // namespace

QVAudioLayer_Factory* QVAudioLayer_Factory::_instance = nullptr;

QVAudioLayer_Factory::QVAudioLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kAudioLayerTexts, classID, parentID, flags)
{
}

QVAudioLayer_Factory::~QVAudioLayer_Factory() = default;

QVFactoryBase* QVAudioLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVAudioLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioLayer>(source, copyFlags, true);
}

QVSceneNode* QVAudioLayer_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVAudioLayer_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioLayer>(source, copyFlags, false);
}

QVSceneNode* QVAudioLayer_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
