#include <Talvex/Application/Factories/QVPolyhedron_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>

namespace {

// Shown as it is, in every language.
constexpr const char* kDescriptionKey = "Polyhedron Short Desc";

} // namespace

QVPolyhedron_Factory* QVPolyhedron_Factory::_instance = nullptr;

QVPolyhedron_Factory::QVPolyhedron_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVPolyhedron_Factory::~QVPolyhedron_Factory() = default;

QVFactoryBase* QVPolyhedron_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVPolyhedron_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVPolyhedron>(source, copyFlags, true);
}

QVFactoryBase* QVPolyhedron_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVPolyhedron_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVPolyhedron_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVPolyhedron>(source, copyFlags, false);
}

QVSceneNode* QVPolyhedron_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVPolyhedron_Factory::description() const { return kDescriptionKey; }
KWString QVPolyhedron_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVPolyhedron_Factory::manufacturer() const { return "Orvane"; }
int QVPolyhedron_Factory::version() const { return 1; }
int QVPolyhedron_Factory::revision() const { return 0; }
const char* QVPolyhedron_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVPolyhedron_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Generator"; }
KWString QVPolyhedron_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Generator"; }
std::uint32_t QVPolyhedron_Factory::getIconIDInternal() const { return 17; }
KWString QVPolyhedron_Factory::getLibraryIconNameInternal() const { return "M_Library_Generator_Icon"; }
