#pragma once

// What the graphics device offers, as `plexa gl-info` reports it.

#include <rasterine/RSInfo.h>
#include <rasterine/RasterineExport.h>

#include <string>
#include <utility>
#include <vector>

namespace Rasterine {

class GL;

struct GLInfo {
    std::string vendor;
    std::string renderer;
    std::string glVersion;
    std::string glslVersion;
    std::string eglVersion;
    Limits limits;
    /// Each extension the engine relies on, and whether the device has it.
    std::vector<std::pair<std::string, bool>> extensions;
};

/// The GL extensions the engine relies on.
RS_EXPORT const std::vector<std::string>& reliedOnExtensions();

/// Reads the facts from the call object's context.
RS_EXPORT GLInfo readGLInfo(GL& gl);

} // namespace Rasterine
