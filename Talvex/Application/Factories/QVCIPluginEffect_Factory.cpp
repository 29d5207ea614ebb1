#include <Talvex/Application/Factories/QVCIPluginEffect_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Effects/QVCIPluginEffect.h>

namespace {

const QVCoreFactoryTexts kCIPluginEffectTexts{
    .descriptionKey = "Extenda Filter Desc",
};

} // namespace

QVCIPluginEffect_Factory* QVCIPluginEffect_Factory::_instance = nullptr;

QVCIPluginEffect_Factory::QVCIPluginEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVEffectFactory>(kCIPluginEffectTexts, classID, parentID, flags)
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
