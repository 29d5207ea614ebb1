#pragma once

#include <cstdint>

/// The anti-aliasing of the 3D partitions of a scene: copied into the graph
/// builder and handed to every partition's solid-renderer source, which
/// interprets it.
struct VxAASettings {
    /// 0 none; 1 sampled with `samples`; 4 supersampled by `supersamples`
    /// with the filter kernel `kernelType`.
    std::int32_t type = 0;
    /// The sample count of type 1.
    std::int32_t samples = 0;
    /// The supersampling factor of type 4.
    std::int32_t supersamples = 0;
    /// The filter kernel of type 4.
    std::int32_t kernelType = 0;
};
