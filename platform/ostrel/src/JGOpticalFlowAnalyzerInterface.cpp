#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

#include "OstrelOpenCV.h"

JGOpticalFlowAnalyzerInterface::~JGOpticalFlowAnalyzerInterface() = default;

std::unique_ptr<JGOpticalFlowAnalyzerInterface> JGCreateOpticalFlowAnalyzer(const KWUUID& identifier)
{
    if (identifier != kJGDISOpticalFlowAnalyzerID)
        return nullptr;
    // The estimator is OpenCV's: without its module there is none.
    ostrel::OpenCVBackend* backend = ostrel::openCVBackend();
    return backend ? backend->createDISAnalyzer() : nullptr;
}
