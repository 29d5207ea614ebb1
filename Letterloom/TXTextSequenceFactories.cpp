// Registers the factories of the first-generation text sequence behaviour.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior_Factory.h>

#include <paramlink/QVFactories.h>

void txRegisterTextSequenceFactories(QVFactories& registry)
{
    // Parent: the channel behaviours' factory.
    if (!TXTextSequenceBehavior_Factory::_instance)
        TXTextSequenceBehavior_Factory::_instance = new TXTextSequenceBehavior_Factory(
            TXTextSequenceBehavior::kFactoryID, KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, 0);
    registry.addFactory(TXTextSequenceBehavior_Factory::_instance);
}
