#include <Talvex/Application/Factories/QVCloneGenerator_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>

namespace {

constexpr const char* kDescriptionKey = "Clone Short Desc";

} // namespace

QVCloneGenerator_Factory* QVCloneGenerator_Factory::_instance = nullptr;

QVCloneGenerator_Factory::QVCloneGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVCloneGenerator_Factory::~QVCloneGenerator_Factory() = default;

QVFactoryBase* QVCloneGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVCloneGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCloneGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVCloneGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVCloneGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVCloneGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCloneGenerator>(source, copyFlags, false);
}

QVSceneNode* QVCloneGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVCloneGenerator_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVCloneGenerator_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVCloneGenerator_Factory::manufacturer() const { return "Orvane"; }
int QVCloneGenerator_Factory::version() const { return 1; }
int QVCloneGenerator_Factory::revision() const { return 0; }
const char* QVCloneGenerator_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVCloneGenerator_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Generator"; }
KWString QVCloneGenerator_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Generator"; }
std::uint32_t QVCloneGenerator_Factory::getIconIDInternal() const { return 17; }
KWString QVCloneGenerator_Factory::getLibraryIconNameInternal() const { return "M_Library_Generator_Icon"; }
