/*
 * Gives the default answer that white space alone is not significant.
 */
#include <kernwell/KWSerializer.h>

KWSerializer::~KWSerializer() = default;

bool KWSerializer::readSignificantWhiteSpace()
{
    return false;
}
