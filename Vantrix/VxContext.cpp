#include <Vantrix/VxContext.h>

VxContext::VxContext() = default;
VxContext::~VxContext() = default;
