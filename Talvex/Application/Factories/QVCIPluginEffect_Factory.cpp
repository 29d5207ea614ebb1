#include <Talvex/Application/Factories/QVCIPluginEffect_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Effects/QVCIPluginEffect.h>

namespace {

constexpr const char* kDescriptionKey = "Extenda Filter Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVCIPluginEffect_Factory* QVCIPluginEffect_Factory::_instance = nullptr;

QVCIPluginEffect_Factory::QVCIPluginEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVEffectFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVCIPluginEffect_Factory::~QVCIPluginEffect_Factory() = default;

QVFactoryBase* QVCIPluginEffect_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVCIPluginEffect>(this, name, objectID);
}

QVEffect* QVCIPluginEffect_Factory::createEffect(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVCIPluginEffect>(this, name, objectID);
}

QVFactoryBase* QVCIPluginEffect_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVCIPluginEffect>(source, copyFlags);
}

QVFactoryBase* QVCIPluginEffect_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVEffect* QVCIPluginEffect_Factory::createEffectCopy(QVEffect* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVCIPluginEffect>(source, copyFlags);
}

QVEffect* QVCIPluginEffect_Factory::createEffectInstance(QVEffect*) { return nullptr; }

KWString QVCIPluginEffect_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVCIPluginEffect_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVCIPluginEffect_Factory::manufacturer() const { return "Orvane"; }
int QVCIPluginEffect_Factory::version() const { return 1; }
int QVCIPluginEffect_Factory::revision() const { return 0; }
const char* QVCIPluginEffect_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVCIPluginEffect_Factory::getIconNameInternal() const { return {}; }
KWString QVCIPluginEffect_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVCIPluginEffect_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVCIPluginEffect_Factory::getLibraryIconNameInternal() const { return {}; }
