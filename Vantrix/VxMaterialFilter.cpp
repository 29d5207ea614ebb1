/*
 * Defines the filter interface's virtual destructor, which adds no cleanup.
 */
#include <Vantrix/VxMaterialFilter.h>

VxMaterialFilter::~VxMaterialFilter() = default;
