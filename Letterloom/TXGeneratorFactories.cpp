// Registers the factories of the number and file generators.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <paramlink/QVFactories.h>

void txRegisterTextGeneratorFactories(QVFactories& registry)
{
    (void)registry;
}
