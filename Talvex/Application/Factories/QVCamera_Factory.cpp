#include <Talvex/Application/Factories/QVCamera_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>

namespace {

constexpr const char* kDescriptionKey = "Camera Short Desc";

} // namespace

QVCamera_Factory* QVCamera_Factory::_instance = nullptr;

QVCamera_Factory::QVCamera_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVCamera_Factory::~QVCamera_Factory() = default;

QVFactoryBase* QVCamera_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVCamera_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCamera>(source, copyFlags, true);
}

QVSceneNode* QVCamera_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVCamera_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCamera>(source, copyFlags, false);
}

QVSceneNode* QVCamera_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVCamera_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVCamera_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVCamera_Factory::manufacturer() const { return "Orvane"; }
int QVCamera_Factory::version() const { return 1; }
int QVCamera_Factory::revision() const { return 0; }
const char* QVCamera_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVCamera_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Camera"; }
KWString QVCamera_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Camera"; }
std::uint32_t QVCamera_Factory::getIconIDInternal() const { return 21; }
KWString QVCamera_Factory::getLibraryIconNameInternal() const { return {}; }
