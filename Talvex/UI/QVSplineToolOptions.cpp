/*
 * Builds a shape panel and also keeps the tool pointer itself.
 */
#include <Talvex/UI/QVSplineToolOptions.h>

QVSplineToolOptions::QVSplineToolOptions(void* tool) : QVShapeToolOptions(tool), _pSplineTool(tool) {}

QVSplineToolOptions::~QVSplineToolOptions() = default;
