#include <Talvex/Application/Factories/QVFootageLayer_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>

namespace {

constexpr const char* kDescriptionKey = "Footage Layer Short Desc";
// The type shows no icon by number.
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVFootageLayer_Factory* QVFootageLayer_Factory::_instance = nullptr;

QVFootageLayer_Factory::QVFootageLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVFootageLayer_Factory::~QVFootageLayer_Factory() = default;

QVFactoryBase* QVFootageLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVFootageLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootageLayer>(source, copyFlags, true);
}

QVSceneNode* QVFootageLayer_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVFootageLayer_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootageLayer>(source, copyFlags, false);
}

QVSceneNode* QVFootageLayer_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVFootageLayer_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVFootageLayer_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVFootageLayer_Factory::manufacturer() const { return "Orvane"; }
int QVFootageLayer_Factory::version() const { return 1; }
int QVFootageLayer_Factory::revision() const { return 0; }
const char* QVFootageLayer_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVFootageLayer_Factory::getIconNameInternal() const { return {}; }
KWString QVFootageLayer_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVFootageLayer_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVFootageLayer_Factory::getLibraryIconNameInternal() const { return {}; }
