/*
 * Compiles the KWVector2 template's member code for double and float.
 */
#include <kernwell/KWVector2.h>

template class KWVector2<double>;
template class KWVector2<float>;
