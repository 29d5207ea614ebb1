#include <Talvex/Application/Factories/QVSphere_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVSphere.h>

namespace {

// Shown as it is, in every language.
constexpr const char* kDescriptionKey = "Sphere Short Desc";

} // namespace

QVSphere_Factory* QVSphere_Factory::_instance = nullptr;

QVSphere_Factory::QVSphere_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVSphere_Factory::~QVSphere_Factory() = default;

QVFactoryBase* QVSphere_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVSphere_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSphere>(source, copyFlags, true);
}

QVFactoryBase* QVSphere_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVSphere_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVSphere_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSphere>(source, copyFlags, false);
}

QVSceneNode* QVSphere_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVSphere_Factory::description() const { return kDescriptionKey; }
KWString QVSphere_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVSphere_Factory::manufacturer() const { return "Orvane"; }
int QVSphere_Factory::version() const { return 1; }
int QVSphere_Factory::revision() const { return 0; }
const char* QVSphere_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVSphere_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Generator"; }
KWString QVSphere_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Generator"; }
std::uint32_t QVSphere_Factory::getIconIDInternal() const { return 17; }
KWString QVSphere_Factory::getLibraryIconNameInternal() const { return "M_Library_Generator_Icon"; }
