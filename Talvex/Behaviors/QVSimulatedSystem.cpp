/*
 * Supplies the defaults of a simulated system: caching and stepping from the cache are on, the
 * other options are off.
 */
#include <Talvex/Behaviors/QVSimulatedSystem.h>

QVSimulatedSystem::~QVSimulatedSystem() = default;

bool QVSimulatedSystem::simShouldCache() { return true; }

bool QVSimulatedSystem::simShouldStepFromCache() { return true; }

bool QVSimulatedSystem::simDoPartialFrameAddition() { return false; }

bool QVSimulatedSystem::simIsFlushingSuppressed() { return false; }

void QVSimulatedSystem::simFlushedCache(QVSystemSimulator*) {}
