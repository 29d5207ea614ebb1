/*
 * Defines the scrubber's defaulted destructor out of line.
 */
#include <paneline/QVProScrubber.h>

QVProScrubber::~QVProScrubber() = default;
