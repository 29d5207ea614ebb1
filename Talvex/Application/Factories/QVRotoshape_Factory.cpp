#include <Talvex/Application/Factories/QVRotoshape_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

namespace {

constexpr const char* kDescriptionKey = "Rotoshape Short Desc";

} // namespace

QVRotoshape_Factory* QVRotoshape_Factory::_instance = nullptr;

QVRotoshape_Factory::QVRotoshape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVRotoshape_Factory::~QVRotoshape_Factory() = default;

QVFactoryBase* QVRotoshape_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRotoshape_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoshape>(source, copyFlags, true);
}

QVSceneNode* QVRotoshape_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRotoshape_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoshape>(source, copyFlags, false);
}

QVSceneNode* QVRotoshape_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVRotoshape_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVRotoshape_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVRotoshape_Factory::manufacturer() const { return "Orvane"; }
int QVRotoshape_Factory::version() const { return 1; }
int QVRotoshape_Factory::revision() const { return 0; }
const char* QVRotoshape_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVRotoshape_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-SplineShape"; }
KWString QVRotoshape_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-SplineShape"; }
std::uint32_t QVRotoshape_Factory::getIconIDInternal() const { return 14; }
KWString QVRotoshape_Factory::getLibraryIconNameInternal() const { return "M_Library_Shape_Icon"; }
