#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCIPluginGenerator.h>

namespace {

constexpr const char* kDescriptionKey = "Generator Short Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVCIPluginGenerator_Factory* QVCIPluginGenerator_Factory::_instance = nullptr;

QVCIPluginGenerator_Factory::QVCIPluginGenerator_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVCIPluginGenerator_Factory::~QVCIPluginGenerator_Factory() = default;

QVFactoryBase* QVCIPluginGenerator_Factory::create(const KWString&, std::uint32_t) { return nullptr; }

QVSceneNode* QVCIPluginGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return new QVCIPluginGenerator(this, name, objectID);
}

QVFactoryBase* QVCIPluginGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCIPluginGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVCIPluginGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVCIPluginGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCIPluginGenerator>(source, copyFlags, false);
}

QVSceneNode* QVCIPluginGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

QVFactoryBase* QVCIPluginGenerator_Factory::create(const KWString& name, std::uint32_t objectID, int, bool)
{
    return new QVCIPluginGenerator(this, name, objectID);
}

QVSceneNode* QVCIPluginGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID, int, bool)
{
    return new QVCIPluginGenerator(this, name, objectID);
}

KWString QVCIPluginGenerator_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVCIPluginGenerator_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVCIPluginGenerator_Factory::manufacturer() const { return "Orvane"; }
int QVCIPluginGenerator_Factory::version() const { return 1; }
int QVCIPluginGenerator_Factory::revision() const { return 0; }
const char* QVCIPluginGenerator_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVCIPluginGenerator_Factory::getIconNameInternal() const { return {}; }
KWString QVCIPluginGenerator_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVCIPluginGenerator_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVCIPluginGenerator_Factory::getLibraryIconNameInternal() const { return {}; }
