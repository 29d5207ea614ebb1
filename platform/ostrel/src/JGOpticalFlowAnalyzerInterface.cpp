#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

#include "DISOpticalFlowAnalyzer.h"

JGOpticalFlowAnalyzerInterface::~JGOpticalFlowAnalyzerInterface() = default;

std::unique_ptr<JGOpticalFlowAnalyzerInterface> JGCreateOpticalFlowAnalyzer(const KWUUID& identifier)
{
    if (identifier == kJGDISOpticalFlowAnalyzerID)
        return std::make_unique<ostrel::DISOpticalFlowAnalyzer>();
    return nullptr;
}
