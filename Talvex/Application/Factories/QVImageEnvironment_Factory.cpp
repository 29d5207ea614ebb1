#include <Talvex/Application/Factories/QVImageEnvironment_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>

namespace {

constexpr const char* kDescriptionKey = "Environment Short Desc";

} // namespace

QVImageEnvironment_Factory* QVImageEnvironment_Factory::_instance = nullptr;

QVImageEnvironment_Factory::QVImageEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVImageEnvironment_Factory::~QVImageEnvironment_Factory() = default;

QVFactoryBase* QVImageEnvironment_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageEnvironment_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageEnvironment>(source, copyFlags, true);
}

QVFactoryBase* QVImageEnvironment_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVImageEnvironment_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageEnvironment_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageEnvironment>(source, copyFlags, false);
}

QVSceneNode* QVImageEnvironment_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVImageEnvironment_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVImageEnvironment_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVImageEnvironment_Factory::manufacturer() const { return "Orvane"; }
int QVImageEnvironment_Factory::version() const { return 1; }
int QVImageEnvironment_Factory::revision() const { return 0; }
const char* QVImageEnvironment_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVImageEnvironment_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Generator"; }
KWString QVImageEnvironment_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Generator"; }
std::uint32_t QVImageEnvironment_Factory::getIconIDInternal() const { return 17; }
KWString QVImageEnvironment_Factory::getLibraryIconNameInternal() const { return {}; }
