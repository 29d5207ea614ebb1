// Registers the factories of the first-generation text sequence behaviour.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <paramlink/QVFactories.h>

void txRegisterTextSequenceFactories(QVFactories& registry)
{
    (void)registry;
}
