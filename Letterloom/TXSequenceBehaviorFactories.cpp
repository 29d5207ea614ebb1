// Registers the factories of the sequence behaviour.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>

#include <paramlink/QVFactories.h>

void txRegisterSequenceBehaviorFactories(QVFactories& registry)
{
    // Under the channel behaviours' class.
    if (!TXSequenceBehavior_Factory::_instance)
        TXSequenceBehavior_Factory::_instance = new TXSequenceBehavior_Factory(
            TXSequenceBehavior::kFactoryID, KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, 0);
    registry.addFactory(TXSequenceBehavior_Factory::_instance);
}
