#include <Talvex/Application/Factories/QVAudioTrackBase_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

namespace {

constexpr const char* kDescriptionKey = "Audio Track Base Short Desc";

} // namespace

QVAudioTrackBase_Factory* QVAudioTrackBase_Factory::_instance = nullptr;

QVAudioTrackBase_Factory::QVAudioTrackBase_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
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

KWString QVAudioTrackBase_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVAudioTrackBase_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVAudioTrackBase_Factory::manufacturer() const { return "Orvane"; }
int QVAudioTrackBase_Factory::version() const { return 1; }
int QVAudioTrackBase_Factory::revision() const { return 0; }
const char* QVAudioTrackBase_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVAudioTrackBase_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Audio"; }
KWString QVAudioTrackBase_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Audio"; }
std::uint32_t QVAudioTrackBase_Factory::getIconIDInternal() const { return 3; }
KWString QVAudioTrackBase_Factory::getLibraryIconNameInternal() const { return {}; }
