#include <Talvex/Application/Factories/QVAudioLayer_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>

namespace {

constexpr const char* kDescriptionKey = "Audio Layer Short Desc";
// The type shows no icon by number.
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVAudioLayer_Factory* QVAudioLayer_Factory::_instance = nullptr;

QVAudioLayer_Factory::QVAudioLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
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

KWString QVAudioLayer_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVAudioLayer_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVAudioLayer_Factory::manufacturer() const { return "Orvane"; }
int QVAudioLayer_Factory::version() const { return 1; }
int QVAudioLayer_Factory::revision() const { return 0; }
const char* QVAudioLayer_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVAudioLayer_Factory::getIconNameInternal() const { return {}; }
KWString QVAudioLayer_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVAudioLayer_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVAudioLayer_Factory::getLibraryIconNameInternal() const { return {}; }
