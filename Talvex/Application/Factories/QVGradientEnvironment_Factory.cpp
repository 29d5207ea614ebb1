#include <Talvex/Application/Factories/QVGradientEnvironment_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>

namespace {

// Shown as it is, in every language.
constexpr const char* kDescriptionKey = "Environment";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVGradientEnvironment_Factory* QVGradientEnvironment_Factory::_instance = nullptr;

QVGradientEnvironment_Factory::QVGradientEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                             std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVGradientEnvironment_Factory::~QVGradientEnvironment_Factory() = default;

QVFactoryBase* QVGradientEnvironment_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVGradientEnvironment_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientEnvironment>(source, copyFlags, true);
}

QVFactoryBase* QVGradientEnvironment_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVGradientEnvironment_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVGradientEnvironment_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGradientEnvironment>(source, copyFlags, false);
}

QVSceneNode* QVGradientEnvironment_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVGradientEnvironment_Factory::description() const { return kDescriptionKey; }
KWString QVGradientEnvironment_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVGradientEnvironment_Factory::manufacturer() const { return "Orvane"; }
int QVGradientEnvironment_Factory::version() const { return 1; }
int QVGradientEnvironment_Factory::revision() const { return 0; }
const char* QVGradientEnvironment_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVGradientEnvironment_Factory::getIconNameInternal() const { return {}; }
KWString QVGradientEnvironment_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVGradientEnvironment_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVGradientEnvironment_Factory::getLibraryIconNameInternal() const { return {}; }
