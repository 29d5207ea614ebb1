#include <Talvex/Application/Factories/QVFxFilter_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

namespace {

constexpr const char* kDescriptionKey = "Quellix Filter Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVFxFilter_Factory* QVFxFilter_Factory::_instance = nullptr;

QVFxFilter_Factory::QVFxFilter_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVEffectFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVFxFilter_Factory::~QVFxFilter_Factory() = default;

QVFactoryBase* QVFxFilter_Factory::create(const KWString&, std::uint32_t) { return nullptr; }

QVEffect* QVFxFilter_Factory::createEffect(const KWString&, std::uint32_t) { return nullptr; }

QVFactoryBase* QVFxFilter_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVFxFilter>(source, copyFlags);
}

QVFactoryBase* QVFxFilter_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVEffect* QVFxFilter_Factory::createEffectCopy(QVEffect* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVFxFilter>(source, copyFlags);
}

QVEffect* QVFxFilter_Factory::createEffectInstance(QVEffect*) { return nullptr; }

QVFactoryBase* QVFxFilter_Factory::create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                          bool dynamicParams)
{
    return QVMakeFinished<QVFxFilter>(this, name, objectID, pluginVersion, dynamicParams);
}

QVEffect* QVFxFilter_Factory::createEffect(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                           bool dynamicParams)
{
    return QVMakeFinished<QVFxFilter>(this, name, objectID, pluginVersion, dynamicParams);
}

KWString QVFxFilter_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVFxFilter_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVFxFilter_Factory::manufacturer() const { return "Orvane"; }
int QVFxFilter_Factory::version() const { return 1; }
int QVFxFilter_Factory::revision() const { return 0; }
const char* QVFxFilter_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVFxFilter_Factory::getIconNameInternal() const { return {}; }
KWString QVFxFilter_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVFxFilter_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVFxFilter_Factory::getLibraryIconNameInternal() const { return {}; }
