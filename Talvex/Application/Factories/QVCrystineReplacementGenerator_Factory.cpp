#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>

namespace {

constexpr const char* kDescriptionKey = "Generator Short Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVCrystineReplacementGenerator_Factory* QVCrystineReplacementGenerator_Factory::_instance = nullptr;

QVCrystineReplacementGenerator_Factory::QVCrystineReplacementGenerator_Factory(const KWUUID& classID,
                                                                               const KWUUID& parentID,
                                                                               std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVCrystineReplacementGenerator_Factory::~QVCrystineReplacementGenerator_Factory() = default;

QVFactoryBase* QVCrystineReplacementGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return new QVCrystineReplacementGenerator(this, name, objectID);
}

QVSceneNode* QVCrystineReplacementGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return new QVCrystineReplacementGenerator(this, name, objectID);
}

QVFactoryBase* QVCrystineReplacementGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCrystineReplacementGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVCrystineReplacementGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVCrystineReplacementGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVCrystineReplacementGenerator>(source, copyFlags, false);
}

QVSceneNode* QVCrystineReplacementGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

QVCrystineReplacementGenerator* QVCrystineReplacementGenerator_Factory::createOldNode(const KWString& name,
                                                                                      std::uint32_t objectID)
{
    return new QVCrystineReplacementGenerator(this, name, objectID);
}

KWString QVCrystineReplacementGenerator_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVCrystineReplacementGenerator_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVCrystineReplacementGenerator_Factory::manufacturer() const { return "Orvane"; }
int QVCrystineReplacementGenerator_Factory::version() const { return 1; }
int QVCrystineReplacementGenerator_Factory::revision() const { return 0; }
const char* QVCrystineReplacementGenerator_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVCrystineReplacementGenerator_Factory::getIconNameInternal() const { return {}; }
KWString QVCrystineReplacementGenerator_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVCrystineReplacementGenerator_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVCrystineReplacementGenerator_Factory::getLibraryIconNameInternal() const { return {}; }
