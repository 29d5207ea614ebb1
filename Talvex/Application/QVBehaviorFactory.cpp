#include <Talvex/Application/QVBehaviorFactory.h>

#include <Talvex/Behaviors/QVBehavior.h>

QVBehaviorFactory::QVBehaviorFactory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                     const KWUUID& appliesTo)
    : QVFactory(classID, parentID, flags), _appliesTo(appliesTo)
{
}

QVBehaviorFactory::~QVBehaviorFactory() = default;

QVFactoryBase* QVBehaviorFactory::create(const KWString& name, std::uint32_t objectID)
{
    return createBehavior(name, objectID);
}

QVFactoryBase* QVBehaviorFactory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    // A source that is no behaviour reaches createBehaviorCopy as null, which
    // every behaviour factory refuses.
    return createBehaviorCopy(dynamic_cast<QVBehavior*>(source), copyFlags);
}

QVFactoryBase* QVBehaviorFactory::createInstance(QVFactoryBase* source)
{
    return createBehaviorInstance(dynamic_cast<QVBehavior*>(source));
}

bool QVBehaviorFactory::canApplyToChannel(QVChannelBase*) const { return true; }
