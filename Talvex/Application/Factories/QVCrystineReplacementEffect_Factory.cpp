#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

namespace {

const QVCoreFactoryTexts kCrystineReplacementEffectTexts{
    .descriptionKey = "Core Imaging Filter Desc",
};

} // namespace

QVCrystineReplacementEffect_Factory* QVCrystineReplacementEffect_Factory::_instance = nullptr;

QVCrystineReplacementEffect_Factory::QVCrystineReplacementEffect_Factory(const KWUUID& classID,
                                                                         const KWUUID& parentID,
                                                                         std::uint32_t flags)
    : QVCoreFactory<QVEffectFactory>(kCrystineReplacementEffectTexts, classID, parentID, flags)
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
