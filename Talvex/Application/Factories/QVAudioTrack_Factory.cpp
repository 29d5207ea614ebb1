#include <Talvex/Application/Factories/QVAudioTrack_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>

namespace {

constexpr const char* kDescriptionKey = "Audio Track Short Desc";

} // namespace

QVAudioTrack_Factory* QVAudioTrack_Factory::_instance = nullptr;

QVAudioTrack_Factory::QVAudioTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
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

KWString QVAudioTrack_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVAudioTrack_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVAudioTrack_Factory::manufacturer() const { return "Orvane"; }
int QVAudioTrack_Factory::version() const { return 1; }
int QVAudioTrack_Factory::revision() const { return 0; }
const char* QVAudioTrack_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVAudioTrack_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Audio"; }
KWString QVAudioTrack_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Audio"; }
std::uint32_t QVAudioTrack_Factory::getIconIDInternal() const { return 3; }
KWString QVAudioTrack_Factory::getLibraryIconNameInternal() const { return {}; }
