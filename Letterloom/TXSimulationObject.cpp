/*
 * Clones a simulated body from its index alone, the only state carried over.
 */
#include <Letterloom/TXSimulationObject.h>

TXSimulationObject::~TXSimulationObject() = default;

QVSimulatedObject* TXSimulationObject::clone() const { return new TXSimulationObject(_index); }
