#include <Talvex/Application/Factories/QVAudioTrack_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>

namespace {

const QVCoreFactoryTexts kAudioTrackTexts{
    .descriptionKey = "Audio Track Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Audio",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Audio",
    .iconID = 3,
};

} // namespace

QVAudioTrack_Factory* QVAudioTrack_Factory::_instance = nullptr;

QVAudioTrack_Factory::QVAudioTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kAudioTrackTexts, classID, parentID, flags)
{
}

QVAudioTrack_Factory::~QVAudioTrack_Factory() = default;

QVFactoryBase* QVAudioTrack_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVAudioTrack_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioTrack>(source, copyFlags, true);
}

QVSceneNode* QVAudioTrack_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVAudioTrack_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioTrack>(source, copyFlags, false);
}

QVSceneNode* QVAudioTrack_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
