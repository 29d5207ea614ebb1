/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include <Vantrix/VxSourceWrapper.h>

VxSourceWrapper::~VxSourceWrapper() = default;
