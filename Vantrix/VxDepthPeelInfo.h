#pragma once

#include <Vantrix/VantrixExport.h>

#include <cstdint>

/// The depth-peeling state of a solid render: how many peel layers it draws
/// and which one is being drawn (0 the front one).
struct VX_EXPORT VxDepthPeelInfo {
    std::int32_t count = 0;
    std::int32_t currentLayer = 0;
};
