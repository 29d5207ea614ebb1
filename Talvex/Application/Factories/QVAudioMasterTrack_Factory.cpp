#include <Talvex/Application/Factories/QVAudioMasterTrack_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>

namespace {

const QVCoreFactoryTexts kAudioMasterTrackTexts{
    .descriptionKey = "Audio Master Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Audio",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Audio",
    .iconID = 3,
};

} // namespace

QVAudioMasterTrack_Factory* QVAudioMasterTrack_Factory::_instance = nullptr;

QVAudioMasterTrack_Factory::QVAudioMasterTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kAudioMasterTrackTexts, classID, parentID, flags)
{
}

QVAudioMasterTrack_Factory::~QVAudioMasterTrack_Factory() = default;

QVFactoryBase* QVAudioMasterTrack_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVAudioMasterTrack_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioMasterTrack>(source, copyFlags, true);
}

QVSceneNode* QVAudioMasterTrack_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVAudioMasterTrack_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVAudioMasterTrack>(source, copyFlags, false);
}

QVSceneNode* QVAudioMasterTrack_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
