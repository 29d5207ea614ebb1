#include <Talvex/Application/Factories/QVPrimatteRT_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Effects/QVPrimatteRT.h>

namespace {

constexpr const char* kDescriptionKey = "Primatte RT Filter Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVPrimatteRT_Factory* QVPrimatteRT_Factory::_instance = nullptr;

QVPrimatteRT_Factory::QVPrimatteRT_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVEffectFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVPrimatteRT_Factory::~QVPrimatteRT_Factory() = default;

QVFactoryBase* QVPrimatteRT_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVPrimatteRT>(this, name, objectID);
}

QVEffect* QVPrimatteRT_Factory::createEffect(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVPrimatteRT>(this, name, objectID);
}

QVFactoryBase* QVPrimatteRT_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVPrimatteRT>(source, copyFlags);
}

QVFactoryBase* QVPrimatteRT_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVEffect* QVPrimatteRT_Factory::createEffectCopy(QVEffect* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVPrimatteRT>(source, copyFlags);
}

QVEffect* QVPrimatteRT_Factory::createEffectInstance(QVEffect*) { return nullptr; }

KWString QVPrimatteRT_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVPrimatteRT_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVPrimatteRT_Factory::manufacturer() const { return "Orvane"; }
int QVPrimatteRT_Factory::version() const { return 1; }
int QVPrimatteRT_Factory::revision() const { return 0; }
const char* QVPrimatteRT_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVPrimatteRT_Factory::getIconNameInternal() const { return {}; }
KWString QVPrimatteRT_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVPrimatteRT_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVPrimatteRT_Factory::getLibraryIconNameInternal() const { return {}; }
