#include <Talvex/Application/Factories/QVRotoMask_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRotoMask.h>

namespace {

constexpr const char* kDescriptionKey = "Rotoshape Mask Short Desc";

} // namespace

QVRotoMask_Factory* QVRotoMask_Factory::_instance = nullptr;

QVRotoMask_Factory::QVRotoMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVRotoMask_Factory::~QVRotoMask_Factory() = default;

QVFactoryBase* QVRotoMask_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRotoMask_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoMask>(source, copyFlags, true);
}

QVSceneNode* QVRotoMask_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRotoMask_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoMask>(source, copyFlags, false);
}

QVSceneNode* QVRotoMask_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVRotoMask_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVRotoMask_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVRotoMask_Factory::manufacturer() const { return "Orvane"; }
int QVRotoMask_Factory::version() const { return 1; }
int QVRotoMask_Factory::revision() const { return 0; }
const char* QVRotoMask_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVRotoMask_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-SplineShapeMask"; }
KWString QVRotoMask_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-SplineShapeMask"; }
std::uint32_t QVRotoMask_Factory::getIconIDInternal() const { return 15; }
KWString QVRotoMask_Factory::getLibraryIconNameInternal() const { return {}; }
