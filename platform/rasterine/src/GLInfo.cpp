/*
 * Gathers a description of the GL and EGL implementation: version strings, limits and the presence
 * of each extension the library relies on. The GL object supplies the strings and the extension
 * checks, while the EGL version comes from the layer's display.
 */
#include <rasterine/GLInfo.h>

#include <rasterine/GL.h>

#include "ContextImpl.h"

#include <epoxy/gl.h>

namespace Rasterine {

const std::vector<std::string>& reliedOnExtensions()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::string> names = {
        "GL_EXT_gpu_shader4",        "GL_ARB_texture_rectangle",   "GL_ARB_texture_float",
        "GL_ARB_half_float_pixel",   "GL_ARB_framebuffer_object",  "GL_EXT_framebuffer_multisample",
        "GL_EXT_framebuffer_blit",   "GL_ARB_fragment_program",    "GL_ARB_seamless_cube_map",
        "GL_EXT_texture_filter_anisotropic", "GL_ARB_occlusion_query", "GL_ARB_depth_texture",
    };
    return names;
}

namespace {

// Building a std::string from a null pointer is undefined, so a failed query becomes an empty
// string.
std::string text(const unsigned char* value)
{
    return value ? reinterpret_cast<const char*>(value) : "";
}

} // namespace

GLInfo readGLInfo(GL& gl)
{
    GLInfo info;
    info.vendor = text(gl.getString(GL_VENDOR));
    info.renderer = text(gl.getString(GL_RENDERER));
    info.glVersion = text(gl.getString(GL_VERSION));
    info.glslVersion = text(gl.getString(GL_SHADING_LANGUAGE_VERSION));
    if (EGLDisplay display = layerDisplay(); display != EGL_NO_DISPLAY) {
        const char* version = eglQueryString(display, EGL_VERSION);
        info.eglVersion = version ? version : "";
    }
    info.limits = getLimits();
    // Missing extensions are listed too, paired with false, in the order of the list.
    for (const std::string& name : reliedOnExtensions())
        info.extensions.emplace_back(name, gl.hasExtension(name.c_str()));
    return info;
}

} // namespace Rasterine
