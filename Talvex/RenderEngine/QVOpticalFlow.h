#pragma once

// Optical-flow retiming of image elements: the engine lives in
// Talvex/OpticalFlow, one header per class; this header gathers them for the
// image element and the renderer.

#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzer.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileInfo.h>
#include <Talvex/OpticalFlow/QVOpticalFlowVectorField.h>
