/*
 * Passes the generic create, copy and instance calls on to the style-typed virtuals that concrete
 * factories implement.
 */
#include <Talvex/Application/QVStyleFactory.h>

#include <Talvex/CompositorObject/QVStyle.h>

QVStyleFactory::~QVStyleFactory() = default;

QVFactoryBase* QVStyleFactory::create(const KWString& name, std::uint32_t objectID)
{
    return createStyle(name, objectID);
}

QVFactoryBase* QVStyleFactory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    // A source that is not a style arrives in createStyleCopy as null.
    return createStyleCopy(dynamic_cast<QVStyle*>(source), copyFlags);
}

QVFactoryBase* QVStyleFactory::createInstance(QVFactoryBase* source)
{
    return createStyleInstance(dynamic_cast<QVStyle*>(source));
}
