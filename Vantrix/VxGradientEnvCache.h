#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMutex.h>

/// The lock of the core's gradient-environment cache, defined here so that
/// the renderer and the core share one. A mutex, not a spin lock: the text
/// engine holds it while environment textures are generated.
class VX_EXPORT VxGradientEnvCache {
public:
    VxGradientEnvCache() = delete;
    /// Unlocked at load time; taken around every lookup and insertion.
    static KWMutex _lock;
};
