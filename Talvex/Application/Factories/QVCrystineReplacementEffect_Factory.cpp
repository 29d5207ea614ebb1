#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

namespace {

constexpr const char* kDescriptionKey = "Core Imaging Filter Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVCrystineReplacementEffect_Factory* QVCrystineReplacementEffect_Factory::_instance = nullptr;

QVCrystineReplacementEffect_Factory::QVCrystineReplacementEffect_Factory(const KWUUID& classID,
                                                                         const KWUUID& parentID,
                                                                         std::uint32_t flags)
    : QVEffectFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVCrystineReplacementEffect_Factory::~QVCrystineReplacementEffect_Factory() = default;

QVFactoryBase* QVCrystineReplacementEffect_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return new QVCrystineReplacementEffect(this, name, objectID, 0);
}

QVEffect* QVCrystineReplacementEffect_Factory::createEffect(const KWString&, std::uint32_t) { return nullptr; }

QVFactoryBase* QVCrystineReplacementEffect_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVCrystineReplacementEffect>(source, copyFlags);
}

QVFactoryBase* QVCrystineReplacementEffect_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVEffect* QVCrystineReplacementEffect_Factory::createEffectCopy(QVEffect* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVCrystineReplacementEffect>(source, copyFlags);
}

QVEffect* QVCrystineReplacementEffect_Factory::createEffectInstance(QVEffect*) { return nullptr; }

QVEffect* QVCrystineReplacementEffect_Factory::createEffect(const KWString& name, std::uint32_t objectID,
                                                            int pluginVersion)
{
    return new QVCrystineReplacementEffect(this, name, objectID, pluginVersion);
}

QVEffect* QVCrystineReplacementEffect_Factory::createOldEffect(const KWString& name, std::uint32_t objectID, double)
{
    return createEffect(name, objectID, 0);
}

KWString QVCrystineReplacementEffect_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVCrystineReplacementEffect_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVCrystineReplacementEffect_Factory::manufacturer() const { return "Orvane"; }
int QVCrystineReplacementEffect_Factory::version() const { return 1; }
int QVCrystineReplacementEffect_Factory::revision() const { return 0; }
const char* QVCrystineReplacementEffect_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVCrystineReplacementEffect_Factory::getIconNameInternal() const { return {}; }
KWString QVCrystineReplacementEffect_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVCrystineReplacementEffect_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVCrystineReplacementEffect_Factory::getLibraryIconNameInternal() const { return {}; }
