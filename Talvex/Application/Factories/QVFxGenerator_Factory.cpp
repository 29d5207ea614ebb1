#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

namespace {

constexpr const char* kDescriptionKey = "Generator Short Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVFxGenerator_Factory* QVFxGenerator_Factory::_instance = nullptr;

QVFxGenerator_Factory::QVFxGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVFxGenerator_Factory::~QVFxGenerator_Factory() = default;

QVFactoryBase* QVFxGenerator_Factory::create(const KWString&, std::uint32_t) { return nullptr; }

QVSceneNode* QVFxGenerator_Factory::createNode(const KWString&, std::uint32_t) { return nullptr; }

QVFactoryBase* QVFxGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFxGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVFxGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVFxGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFxGenerator>(source, copyFlags, false);
}

QVSceneNode* QVFxGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

QVFactoryBase* QVFxGenerator_Factory::create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                             bool dynamicParams)
{
    return new QVFxGenerator(this, name, objectID, pluginVersion, dynamicParams);
}

QVSceneNode* QVFxGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                               bool dynamicParams)
{
    return new QVFxGenerator(this, name, objectID, pluginVersion, dynamicParams);
}

KWString QVFxGenerator_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVFxGenerator_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVFxGenerator_Factory::manufacturer() const { return "Orvane"; }
int QVFxGenerator_Factory::version() const { return 1; }
int QVFxGenerator_Factory::revision() const { return 0; }
const char* QVFxGenerator_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVFxGenerator_Factory::getIconNameInternal() const { return {}; }
KWString QVFxGenerator_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVFxGenerator_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVFxGenerator_Factory::getLibraryIconNameInternal() const { return {}; }
