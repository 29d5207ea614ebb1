#include <Talvex/Application/Factories/QVFootage_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>

namespace {

constexpr const char* kDescriptionKey = "Footage Short Desc";
// The type shows no icon by number.
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVFootage_Factory* QVFootage_Factory::_instance = nullptr;

QVFootage_Factory::QVFootage_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVFootage_Factory::~QVFootage_Factory() = default;

QVFactoryBase* QVFootage_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVFootage_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootage>(source, copyFlags, true);
}

QVSceneNode* QVFootage_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVFootage_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootage>(source, copyFlags, false);
}

QVSceneNode* QVFootage_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVFootage_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVFootage_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVFootage_Factory::manufacturer() const { return "Orvane"; }
int QVFootage_Factory::version() const { return 1; }
int QVFootage_Factory::revision() const { return 0; }
const char* QVFootage_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVFootage_Factory::getIconNameInternal() const { return {}; }
KWString QVFootage_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVFootage_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVFootage_Factory::getLibraryIconNameInternal() const { return {}; }
