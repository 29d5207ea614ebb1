/*
 * Gives the interface its destructor and a default clone that yields null.
 */
#include <Talvex/Behaviors/QVSimulatedObject.h>

QVSimulatedObject::~QVSimulatedObject() = default;

QVSimulatedObject* QVSimulatedObject::clone() const { return nullptr; }
