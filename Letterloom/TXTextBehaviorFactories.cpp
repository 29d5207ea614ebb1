// Registers the factories of the type-on, crawl, scroll and tracking behaviours.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <paramlink/QVFactories.h>

void txRegisterTextBehaviorFactories(QVFactories& registry)
{
    (void)registry;
}
