/*
 * Reads the driver's GL limits once and keeps them for the whole process.
 * captureLimitsFromCurrentContext() needs a current context and fills gLimits under a mutex;
 * getLimits() hands out a copy under the same mutex. limitsCaptured() reads just an atomic flag,
 * so it can be polled without locking. The texture size query combines the driver's limit with a
 * memory budget.
 */
#include <rasterine/RSInfo.h>

#include "ContextImpl.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Rasterine {

namespace {

std::mutex gLimitsMutex;
Limits gLimits;
std::atomic<bool> gCaptured{false};

int readInt(GLenum parameter)
{
    GLint value = 0;
    glGetIntegerv(parameter, &value);
    glGetError(); // a parameter the driver lacks leaves 0
    return value;
}

} // namespace

bool limitsCaptured()
{
    return gCaptured.load(std::memory_order_acquire);
}

void captureLimitsFromCurrentContext()
{
    std::lock_guard<std::mutex> guard(gLimitsMutex);
    // Later calls return here, so the first successful capture stands, whichever context it came
    // from.
    if (gLimits.valid)
        return;
    // Clears errors left by earlier GL calls, so they don't mix with those of the queries below.
    while (glGetError() != GL_NO_ERROR) {
    }
    Limits limits;
    limits.maxTextureSize = readInt(GL_MAX_TEXTURE_SIZE);
    limits.maxRectangleTextureSize = readInt(GL_MAX_RECTANGLE_TEXTURE_SIZE);
    limits.maxCubeMapTextureSize = readInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    limits.max3DTextureSize = readInt(GL_MAX_3D_TEXTURE_SIZE);
    limits.maxRenderbufferSize = readInt(GL_MAX_RENDERBUFFER_SIZE);
    limits.maxSamples = readInt(GL_MAX_SAMPLES);
    limits.maxTextureImageUnits = readInt(GL_MAX_TEXTURE_IMAGE_UNITS);
    limits.maxCombinedTextureImageUnits = readInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    limits.maxVertexTextureImageUnits = readInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    limits.maxVaryingFloats = readInt(GL_MAX_VARYING_FLOATS);
    limits.maxVertexAttribs = readInt(GL_MAX_VERTEX_ATTRIBS);
    limits.maxDrawBuffers = readInt(GL_MAX_DRAW_BUFFERS);
    limits.maxColorAttachments = readInt(GL_MAX_COLOR_ATTACHMENTS);
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    limits.maxViewportWidth = viewport[0];
    limits.maxViewportHeight = viewport[1];
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat anisotropy = 0.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        limits.maxTextureMaxAnisotropy = anisotropy;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    // A texture size of 0 means the query failed. The limits then stay invalid, and a later call
    // tries again.
    limits.valid = limits.maxTextureSize > 0;
    gLimits = limits;
    gCaptured.store(limits.valid, std::memory_order_release);
}

Limits getLimits()
{
    std::lock_guard<std::mutex> guard(gLimitsMutex);
    return gLimits;
}

int getMaxTextureSizeForBitDepth(int bitsPerChannel)
{
    // Works on a copy, so the lock is not held during the arithmetic. Returns 0 while no limits
    // are captured.
    const Limits limits = getLimits();
    if (!limits.valid)
        return 0;
    const int bits = std::clamp(bitsPerChannel, 8, 32);
    // Four channels are assumed: 16 bits per channel make 8 bytes per texel. The side is that of
    // the largest square within the budget; a budget of 800 bytes, say, would allow 100 such
    // texels and a side of 10.
    const double bytesPerTexel = 4.0 * bits / 8.0;
    const int budgetSide = static_cast<int>(std::floor(std::sqrt(double(kTextureMemoryBudget) / bytesPerTexel)));
    return std::min(limits.maxTextureSize, budgetSide);
}

} // namespace Rasterine

// The screen is ignored, since one set of limits serves the whole process.
int RSInfo::getMaxTextureSize(int /*virtualScreen*/, int bitsPerChannel)
{
    return Rasterine::getMaxTextureSizeForBitDepth(bitsPerChannel);
}
