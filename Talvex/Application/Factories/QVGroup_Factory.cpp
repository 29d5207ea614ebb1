#include <Talvex/Application/Factories/QVGroup_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGroup.h>

namespace {

constexpr const char* kDescriptionKey = "Group Short Desc";

} // namespace

QVGroup_Factory* QVGroup_Factory::_instance = nullptr;

QVGroup_Factory::QVGroup_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVGroup_Factory::~QVGroup_Factory() = default;

QVFactoryBase* QVGroup_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVGroup_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGroup>(source, copyFlags, true);
}

QVSceneNode* QVGroup_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVGroup_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVGroup>(source, copyFlags, false);
}

QVSceneNode* QVGroup_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVGroup_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVGroup_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVGroup_Factory::manufacturer() const { return "Orvane"; }
int QVGroup_Factory::version() const { return 1; }
int QVGroup_Factory::revision() const { return 0; }
const char* QVGroup_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVGroup_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-3DGroup"; }
KWString QVGroup_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-3DGroup"; }
std::uint32_t QVGroup_Factory::getIconIDInternal() const { return 0; }
KWString QVGroup_Factory::getLibraryIconNameInternal() const { return {}; }
