#include <Talvex/Application/Factories/QVAudioMasterTrack_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>

namespace {

constexpr const char* kDescriptionKey = "Audio Master Short Desc";

} // namespace

QVAudioMasterTrack_Factory* QVAudioMasterTrack_Factory::_instance = nullptr;

QVAudioMasterTrack_Factory::QVAudioMasterTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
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

KWString QVAudioMasterTrack_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVAudioMasterTrack_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVAudioMasterTrack_Factory::manufacturer() const { return "Orvane"; }
int QVAudioMasterTrack_Factory::version() const { return 1; }
int QVAudioMasterTrack_Factory::revision() const { return 0; }
const char* QVAudioMasterTrack_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVAudioMasterTrack_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Audio"; }
KWString QVAudioMasterTrack_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Audio"; }
std::uint32_t QVAudioMasterTrack_Factory::getIconIDInternal() const { return 3; }
KWString QVAudioMasterTrack_Factory::getLibraryIconNameInternal() const { return {}; }
