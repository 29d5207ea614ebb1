#include <Talvex/Application/Factories/QVPrimatteRT_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Effects/QVPrimatteRT.h>

namespace {

const QVCoreFactoryTexts kPrimatteRTTexts{
    .descriptionKey = "Primatte RT Filter Desc",
};

} // namespace

QVPrimatteRT_Factory* QVPrimatteRT_Factory::_instance = nullptr;

QVPrimatteRT_Factory::QVPrimatteRT_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVEffectFactory>(kPrimatteRTTexts, classID, parentID, flags)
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
