/*
 * Holds the out-of-line definition of the options type's defaulted destructor.
 */
#include <kernwell/KWLightWrapOptions.h>

KWLightWrapOptions::~KWLightWrapOptions() = default;
