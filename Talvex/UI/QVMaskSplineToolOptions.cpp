/*
 * Passes the tool to the mask panel and keeps a pointer to it.
 */
#include <Talvex/UI/QVMaskSplineToolOptions.h>

QVMaskSplineToolOptions::QVMaskSplineToolOptions(void* tool) : QVMaskToolOptions(tool), _pSplineTool(tool) {}

QVMaskSplineToolOptions::~QVMaskSplineToolOptions() = default;
