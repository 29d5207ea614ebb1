#include <Talvex/Application/Factories/QVAudioTrackBase_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

namespace {

const QVCoreFactoryTexts kAudioTrackBaseTexts{
    .descriptionKey = "Audio Track Base Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Audio",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Audio",
    .iconID = 3,
};

} // namespace

QVAudioTrackBase_Factory* QVAudioTrackBase_Factory::_instance = nullptr;

QVAudioTrackBase_Factory::QVAudioTrackBase_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kAudioTrackBaseTexts, classID, parentID, flags)
{
}

QVAudioTrackBase_Factory::~QVAudioTrackBase_Factory() = default;

QVFactoryBase* QVAudioTrackBase_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVAudioTrackBase_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioTrackBase>(source, copyFlags, true);
}

QVSceneNode* QVAudioTrackBase_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVAudioTrackBase_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioTrackBase>(source, copyFlags, false);
}

QVSceneNode* QVAudioTrackBase_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
