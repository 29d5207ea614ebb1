/*
 * Forwards the generic create, copy and instance calls to the effect-typed virtuals; a source that
 * is not a QVEffect reaches them as null.
 */
#include <Talvex/Application/QVEffectFactory.h>

#include <Talvex/Effects/QVEffect.h>

QVEffectFactory::~QVEffectFactory() = default;

QVFactoryBase* QVEffectFactory::create(const KWString& name, std::uint32_t objectID)
{
    return createEffect(name, objectID);
}

QVFactoryBase* QVEffectFactory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return createEffectCopy(dynamic_cast<QVEffect*>(source), copyFlags);
}

QVFactoryBase* QVEffectFactory::createInstance(QVFactoryBase* source)
{
    return createEffectInstance(dynamic_cast<QVEffect*>(source));
}
