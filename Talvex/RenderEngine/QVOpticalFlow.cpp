#include <Talvex/RenderEngine/QVOpticalFlow.h>

namespace {
QVOpticalFlow::Analyzer::Starter gStarter = nullptr;
} // namespace

// No analysis runs until retiming builds optical-flow caches.
void QVOpticalFlow::Analyzer::cancel(QVImageElement*) {}

void QVOpticalFlow::Analyzer::analyze(QVImageElement* element)
{
    if (gStarter && element)
        gStarter(element);
}

void QVOpticalFlow::Analyzer::setStarter(Starter starter) { gStarter = starter; }
