#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

namespace {

const QVCoreFactoryTexts kCrystineReplacementEffectTexts{
    .descriptionKey = "Core Imaging Filter Desc",
};

} // namespace

template class QVEffectFactoryT<QVCrystineReplacementEffect>;

QVCrystineReplacementEffect_Factory* QVCrystineReplacementEffect_Factory::_instance = nullptr;

QVCrystineReplacementEffect_Factory::QVCrystineReplacementEffect_Factory(const KWUUID& classID,
                                                                         const KWUUID& parentID,
                                                                         std::uint32_t flags)
    : QVEffectFactoryT(kCrystineReplacementEffectTexts, classID, parentID, flags)
{
}

QVCrystineReplacementEffect_Factory::~QVCrystineReplacementEffect_Factory() = default;

QVFactoryBase* QVCrystineReplacementEffect_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return new QVCrystineReplacementEffect(this, name, objectID, 0);
}

QVEffect* QVCrystineReplacementEffect_Factory::createEffect(const KWString&, std::uint32_t) { return nullptr; }

QVEffect* QVCrystineReplacementEffect_Factory::createEffect(const KWString& name, std::uint32_t objectID,
                                                            int pluginVersion)
{
    return new QVCrystineReplacementEffect(this, name, objectID, pluginVersion);
}

QVEffect* QVCrystineReplacementEffect_Factory::createOldEffect(const KWString& name, std::uint32_t objectID, double)
{
    return createEffect(name, objectID, 0);
}
