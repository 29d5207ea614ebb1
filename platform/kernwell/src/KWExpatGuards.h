#pragma once

// The XML readers' shared parser settings. The amplification limits are
// declared only for builds with DTD support, which the system library has
// (and which they need).
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#if XML_MAJOR_VERSION < 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION < 4)
#error "expat 2.4 or later is required for its entity amplification limits"
#endif

/// What every reader of untrusted XML sets on its parser: parameter entities
/// off and the amplification limits on. Each reader also refuses document
/// type declarations through its own start-doctype handler, and none sets an
/// external-entity handler.
inline void kwGuardXMLParser(XML_Parser parser)
{
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 8u << 20);
}
