#include <Talvex/Application/Factories/QVRig_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRig.h>

namespace {

constexpr const char* kDescriptionKey = "Rig Short Desc";

} // namespace

QVRig_Factory* QVRig_Factory::_instance = nullptr;

QVRig_Factory::QVRig_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVRig_Factory::~QVRig_Factory() = default;

QVFactoryBase* QVRig_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRig_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRig>(source, copyFlags, true);
}

QVSceneNode* QVRig_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRig_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRig>(source, copyFlags, false);
}

QVSceneNode* QVRig_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVRig_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVRig_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVRig_Factory::manufacturer() const { return "Orvane"; }
int QVRig_Factory::version() const { return 1; }
int QVRig_Factory::revision() const { return 0; }
const char* QVRig_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVRig_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Rig"; }
KWString QVRig_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Rig"; }
std::uint32_t QVRig_Factory::getIconIDInternal() const { return 31; }
KWString QVRig_Factory::getLibraryIconNameInternal() const { return {}; }
