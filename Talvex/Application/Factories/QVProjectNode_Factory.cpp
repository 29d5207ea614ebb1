#include <Talvex/Application/Factories/QVProjectNode_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVProjectNode.h>

namespace {

constexpr const char* kDescriptionKey = "Project Node Name";
// The type shows no icon by number.
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVProjectNode_Factory* QVProjectNode_Factory::_instance = nullptr;

QVProjectNode_Factory::QVProjectNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVProjectNode_Factory::~QVProjectNode_Factory() = default;

QVFactoryBase* QVProjectNode_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVProjectNode_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVProjectNode>(source, copyFlags, true);
}

QVSceneNode* QVProjectNode_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVProjectNode_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVProjectNode>(source, copyFlags, false);
}

QVSceneNode* QVProjectNode_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVProjectNode_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVProjectNode_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVProjectNode_Factory::manufacturer() const { return "Orvane"; }
int QVProjectNode_Factory::version() const { return 1; }
int QVProjectNode_Factory::revision() const { return 0; }
const char* QVProjectNode_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVProjectNode_Factory::getIconNameInternal() const { return "M_LayersList_PlexaDocument-Small"; }
KWString QVProjectNode_Factory::getIconNameBWInternal() const { return "M_LayersList_PlexaDocument-Small"; }
std::uint32_t QVProjectNode_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVProjectNode_Factory::getLibraryIconNameInternal() const { return {}; }
