#include <Talvex/Application/Factories/QVSolid_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVSolid.h>

namespace {

// Shown as it is, in every language.
constexpr const char* kDescriptionKey = "Solid Short Desc";

} // namespace

QVSolid_Factory* QVSolid_Factory::_instance = nullptr;

QVSolid_Factory::QVSolid_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVSolid_Factory::~QVSolid_Factory() = default;

QVFactoryBase* QVSolid_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVSolid_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSolid>(source, copyFlags, true);
}

QVFactoryBase* QVSolid_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVSolid_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVSolid_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSolid>(source, copyFlags, false);
}

QVSceneNode* QVSolid_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVSolid_Factory::description() const { return kDescriptionKey; }
KWString QVSolid_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVSolid_Factory::manufacturer() const { return "Orvane"; }
int QVSolid_Factory::version() const { return 1; }
int QVSolid_Factory::revision() const { return 0; }
const char* QVSolid_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVSolid_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Generator"; }
KWString QVSolid_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Generator"; }
std::uint32_t QVSolid_Factory::getIconIDInternal() const { return 17; }
KWString QVSolid_Factory::getLibraryIconNameInternal() const { return "M_Library_Generator_Icon"; }
