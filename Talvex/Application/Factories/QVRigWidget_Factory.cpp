#include <Talvex/Application/Factories/QVRigWidget_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

namespace {

constexpr const char* kDescriptionKey = "Rig Widget Short Desc";

} // namespace

QVRigWidget_Factory* QVRigWidget_Factory::_instance = nullptr;

QVRigWidget_Factory::QVRigWidget_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVRigWidget_Factory::~QVRigWidget_Factory() = default;

QVFactoryBase* QVRigWidget_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRigWidget_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidget>(source, copyFlags, true);
}

QVSceneNode* QVRigWidget_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRigWidget_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidget>(source, copyFlags, false);
}

QVSceneNode* QVRigWidget_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVRigWidget_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVRigWidget_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVRigWidget_Factory::manufacturer() const { return "Orvane"; }
int QVRigWidget_Factory::version() const { return 1; }
int QVRigWidget_Factory::revision() const { return 0; }
const char* QVRigWidget_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVRigWidget_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-RigSlider"; }
KWString QVRigWidget_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-RigSlider"; }
std::uint32_t QVRigWidget_Factory::getIconIDInternal() const { return 32; }
KWString QVRigWidget_Factory::getLibraryIconNameInternal() const { return {}; }
