#include <Talvex/Application/Factories/QVLight_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLight.h>

namespace {

constexpr const char* kDescriptionKey = "Light Short Desc";

} // namespace

QVLight_Factory* QVLight_Factory::_instance = nullptr;

QVLight_Factory::QVLight_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVLight_Factory::~QVLight_Factory() = default;

QVFactoryBase* QVLight_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVLight_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLight>(source, copyFlags, true);
}

QVSceneNode* QVLight_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVLight_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVLight>(source, copyFlags, false);
}

QVSceneNode* QVLight_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVLight_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVLight_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVLight_Factory::manufacturer() const { return "Orvane"; }
int QVLight_Factory::version() const { return 1; }
int QVLight_Factory::revision() const { return 0; }
const char* QVLight_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVLight_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Light"; }
KWString QVLight_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Light"; }
std::uint32_t QVLight_Factory::getIconIDInternal() const { return 22; }
KWString QVLight_Factory::getLibraryIconNameInternal() const { return {}; }
