/*
 * Gives the abstract transform subject interface its out-of-line destructor.
 */
#include <Vantrix/VxTransformSubject.h>

VxTransformSubject::~VxTransformSubject() = default;
