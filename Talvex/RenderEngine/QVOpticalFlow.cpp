#include <Talvex/RenderEngine/QVOpticalFlow.h>

// No analysis runs until retiming builds optical-flow caches.
void QVOpticalFlow::Analyzer::cancel(QVImageElement*) {}
