/*
 * Compiles the KWVector4 template's member code for double and float.
 */
#include <kernwell/KWVector4.h>

template class KWVector4<double>;
template class KWVector4<float>;
