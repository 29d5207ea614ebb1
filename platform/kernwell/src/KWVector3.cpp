/*
 * Compiles the KWVector3 template's member code for double and float.
 */
#include <kernwell/KWVector3.h>

template class KWVector3<double>;
template class KWVector3<float>;
