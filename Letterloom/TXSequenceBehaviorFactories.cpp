// Registers the factories of the sequence behaviour.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <paramlink/QVFactories.h>

void txRegisterSequenceBehaviorFactories(QVFactories& registry)
{
    (void)registry;
}
