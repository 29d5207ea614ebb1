// Registers the factories of the timecode and time/date generators.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <paramlink/QVFactories.h>

void txRegisterTimeGeneratorFactories(QVFactories& registry)
{
    (void)registry;
}
