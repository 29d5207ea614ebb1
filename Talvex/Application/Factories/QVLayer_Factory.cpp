#include <Talvex/Application/Factories/QVLayer_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayer.h>

namespace {

constexpr const char* kDescriptionKey = "Layer Short Desc";

} // namespace

QVLayer_Factory* QVLayer_Factory::_instance = nullptr;

QVLayer_Factory::QVLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVLayer_Factory::~QVLayer_Factory() = default;

QVFactoryBase* QVLayer_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVLayer_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLayer>(source, copyFlags, true);
}

QVSceneNode* QVLayer_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVLayer_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLayer>(source, copyFlags, false);
}

QVSceneNode* QVLayer_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVLayer_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVLayer_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVLayer_Factory::manufacturer() const { return "Orvane"; }
int QVLayer_Factory::version() const { return 1; }
int QVLayer_Factory::revision() const { return 0; }
const char* QVLayer_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVLayer_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-3DGroup"; }
KWString QVLayer_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-3DGroup"; }
std::uint32_t QVLayer_Factory::getIconIDInternal() const { return 0; }
KWString QVLayer_Factory::getLibraryIconNameInternal() const { return {}; }
