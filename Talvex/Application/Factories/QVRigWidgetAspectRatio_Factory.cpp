#include <Talvex/Application/Factories/QVRigWidgetAspectRatio_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>

namespace {

constexpr const char* kDescriptionKey = "Rig Widget Short Desc";

} // namespace

QVRigWidgetAspectRatio_Factory* QVRigWidgetAspectRatio_Factory::_instance = nullptr;

QVRigWidgetAspectRatio_Factory::QVRigWidgetAspectRatio_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVRigWidgetAspectRatio_Factory::~QVRigWidgetAspectRatio_Factory() = default;

QVFactoryBase* QVRigWidgetAspectRatio_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRigWidgetAspectRatio_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidgetAspectRatio>(source, copyFlags, true);
}

QVSceneNode* QVRigWidgetAspectRatio_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRigWidgetAspectRatio_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRigWidgetAspectRatio>(source, copyFlags, false);
}

QVSceneNode* QVRigWidgetAspectRatio_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVRigWidgetAspectRatio_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVRigWidgetAspectRatio_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVRigWidgetAspectRatio_Factory::manufacturer() const { return "Orvane"; }
int QVRigWidgetAspectRatio_Factory::version() const { return 1; }
int QVRigWidgetAspectRatio_Factory::revision() const { return 0; }
const char* QVRigWidgetAspectRatio_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVRigWidgetAspectRatio_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-MissingObject"; }
KWString QVRigWidgetAspectRatio_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-MissingObject"; }
std::uint32_t QVRigWidgetAspectRatio_Factory::getIconIDInternal() const { return 18; }
KWString QVRigWidgetAspectRatio_Factory::getLibraryIconNameInternal() const { return {}; }
