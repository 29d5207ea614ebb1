#include <Talvex/Application/Factories/QVGradientGenerator_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGradientGenerator.h>

namespace {

constexpr const char* kDescriptionKey = "Generator Short Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVGradientGenerator_Factory* QVGradientGenerator_Factory::_instance = nullptr;

QVGradientGenerator_Factory::QVGradientGenerator_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVGradientGenerator_Factory::~QVGradientGenerator_Factory() = default;

QVFactoryBase* QVGradientGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVGradientGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVGradientGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVGradientGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVGradientGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientGenerator>(source, copyFlags, false);
}

QVSceneNode* QVGradientGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVGradientGenerator_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVGradientGenerator_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVGradientGenerator_Factory::manufacturer() const { return "Orvane"; }
int QVGradientGenerator_Factory::version() const { return 1; }
int QVGradientGenerator_Factory::revision() const { return 0; }
const char* QVGradientGenerator_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVGradientGenerator_Factory::getIconNameInternal() const { return {}; }
KWString QVGradientGenerator_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVGradientGenerator_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVGradientGenerator_Factory::getLibraryIconNameInternal() const { return {}; }
