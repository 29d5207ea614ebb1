/*
 * Defines the four accessors that the header's macros go through; each holds one function-local
 * static library object, built from its soname on the first call and shared by later callers.
 */
#include "SVLazyLibraries.h"

namespace sv::lazy {

#define SV_LAZY_LIBRARY(accessor, soname)            \
    rt::LazyLibrary& accessor()                      \
    {                                                \
        static rt::LazyLibrary library(soname);      \
        return library;                              \
    }

SV_LAZY_LIBRARY(asound, PLEXA_SONAME_ASOUND)
SV_LAZY_LIBRARY(avutil, PLEXA_SONAME_AVUTIL)
SV_LAZY_LIBRARY(pulse, PLEXA_SONAME_PULSE)
SV_LAZY_LIBRARY(swresample, PLEXA_SONAME_SWRESAMPLE)

#undef SV_LAZY_LIBRARY

} // namespace sv::lazy
