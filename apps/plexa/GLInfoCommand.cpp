// plexa gl-info: what the OpenGL layer finds on this machine.

#include "ErrorText.h"
#include "CommandOptions.h"
#include "Commands.h"

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLInfo.h>

#include <Vantrix/VxGL.h>
#include <Vantrix/VxSolidRenderer.h>

#include <kernwell/KWException.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace plexa {

namespace {

// Returned for each failure to get a current context. The usage text in glInfoOptions spells out
// the same number, so the two have to change together.
constexpr int kExitNoContext = 3;

// Pairs each limit with its printed name, for both output formats; the order here is the order in
// the output. The names are string literals, so the pointers stay valid after the vector is gone.
// The values are widened to double so that one format, %g, prints them all: 16384 comes out as
// 16384, without a decimal point.
std::vector<std::pair<const char*, double>> limitRows(const Rasterine::Limits& limits)
{
    return {
        {"maxTextureSize", limits.maxTextureSize},
        {"maxRectangleTextureSize", limits.maxRectangleTextureSize},
        {"maxCubeMapTextureSize", limits.maxCubeMapTextureSize},
        {"max3DTextureSize", limits.max3DTextureSize},
        {"maxRenderbufferSize", limits.maxRenderbufferSize},
        {"maxSamples", limits.maxSamples},
        {"maxTextureImageUnits", limits.maxTextureImageUnits},
        {"maxCombinedTextureImageUnits", limits.maxCombinedTextureImageUnits},
        {"maxVertexTextureImageUnits", limits.maxVertexTextureImageUnits},
        {"maxVaryingFloats", limits.maxVaryingFloats},
        {"maxVertexAttribs", limits.maxVertexAttribs},
        {"maxDrawBuffers", limits.maxDrawBuffers},
        {"maxColorAttachments", limits.maxColorAttachments},
        {"maxViewportWidth", limits.maxViewportWidth},
        {"maxViewportHeight", limits.maxViewportHeight},
        {"maxTextureMaxAnisotropy", limits.maxTextureMaxAnisotropy},
    };
}

/// What the solid renderer found on the context: its tile edge, the
/// multisample count that works, seamless cube maps, the GPU class its
/// driver checks see and the two workarounds they switch on.
struct SolidRendererInfo {
    int tileSize = 0;
    int workingSamples = 0;
    bool seamlessCubeMaps = false;
    bool nvidiaGPUResetWorkaround = false;
    bool intel6000Workaround = false;
    // Points only at string literals, so it stays valid after the context is gone.
    const char* gpuClass = "other";
};

// Needs a current context, because it both constructs a renderer and queries gl. The result is
// plain values and a literal pointer, so it can be read once the context has been released. The
// probe is destroyed on return, while the context is still current.
SolidRendererInfo readSolidRendererInfo(Rasterine::GL& gl)
{
    SolidRendererInfo s;
    const VxSolidRenderer probe; // the process-wide set-up runs on this context
    s.tileSize = VxSolidRenderer::tileSize();
    s.workingSamples = VxSolidRenderer::maxSamples();
    s.seamlessCubeMaps = VxSolidRenderer::seamlessCubeMapAvailable();
    s.nvidiaGPUResetWorkaround = should_do_NVIDIA_gpureset_workaround(gl);
    s.intel6000Workaround = should_do_INTEL_6000_workaround(gl);
    const char* renderer = reinterpret_cast<const char*>(gl.getString(0x1F01 /* GL_RENDERER */));
    // The NVIDIA check comes first and the Intel one runs only if it fails; a renderer matching
    // neither keeps the default "other".
    if (VxRendererIsNVIDIA(renderer))
        s.gpuClass = "NVIDIA";
    else if (VxRendererIsIntel6000(renderer))
        s.gpuClass = "Intel 6000";
    return s;
}

// Carries the solid renderer's findings from glInfoCommand to the two printers, which receive only
// the GLInfo as an argument. It has to be filled before either printer runs; until then it holds
// the defaults of the struct.
SolidRendererInfo gSolidRendererInfo;

// Writes the whole object by hand, so each entry's comma is placed explicitly. The %s slots for
// text values have no quotes in the format because jsonText supplies them.
void printJson(const Rasterine::GLInfo& info)
{
    std::printf("{\n");
    std::printf("  \"vendor\": %s,\n", jsonText(info.vendor).c_str());
    std::printf("  \"renderer\": %s,\n", jsonText(info.renderer).c_str());
    std::printf("  \"glVersion\": %s,\n", jsonText(info.glVersion).c_str());
    std::printf("  \"glslVersion\": %s,\n", jsonText(info.glslVersion).c_str());
    std::printf("  \"eglVersion\": %s,\n", jsonText(info.eglVersion).c_str());
    const SolidRendererInfo& s = gSolidRendererInfo;
    std::printf("  \"solidRenderer\": {\"tileSize\": %d, \"workingSamples\": %d, \"seamlessCubeMaps\": %s, "
                "\"gpuClass\": %s, \"nvidiaGPUResetWorkaround\": %s, \"intel6000Workaround\": %s},\n",
                s.tileSize, s.workingSamples, s.seamlessCubeMaps ? "true" : "false", jsonText(s.gpuClass).c_str(),
                s.nvidiaGPUResetWorkaround ? "true" : "false", s.intel6000Workaround ? "true" : "false");
    std::printf("  \"limits\": {\n");
    // Kept in a variable because the loop needs the row count to leave the comma off the last row.
    // The limit names are fixed identifiers from limitRows, so they are quoted directly, while the
    // extension names below go through jsonText.
    const auto rows = limitRows(info.limits);
    for (std::size_t i = 0; i < rows.size(); ++i)
        std::printf("    \"%s\": %g%s\n", rows[i].first, rows[i].second, i + 1 < rows.size() ? "," : "");
    std::printf("  },\n");
    std::printf("  \"extensions\": {\n");
    for (std::size_t i = 0; i < info.extensions.size(); ++i)
        std::printf("    %s: %s%s\n", jsonText(info.extensions[i].first).c_str(),
                    info.extensions[i].second ? "true" : "false", i + 1 < info.extensions.size() ? "," : "");
    std::printf("  }\n");
    std::printf("}\n");
}

// Prints the same data as printJson, as aligned columns for reading. A new field in
// SolidRendererInfo has to be added to both printers by hand, whereas a new row in limitRows shows
// up in both by itself.
void printText(const Rasterine::GLInfo& info)
{
    std::printf("Renderer:      %s\n", info.renderer.c_str());
    std::printf("Vendor:        %s\n", info.vendor.c_str());
    std::printf("OpenGL:        %s\n", info.glVersion.c_str());
    std::printf("GLSL:          %s\n", info.glslVersion.c_str());
    std::printf("EGL:           %s\n", info.eglVersion.c_str());
    const SolidRendererInfo& s = gSolidRendererInfo;
    std::printf("Solid renderer:\n");
    std::printf("  %-30s %d\n", "tile size", s.tileSize);
    std::printf("  %-30s %d\n", "working samples", s.workingSamples);
    std::printf("  %-30s %s\n", "seamless cube maps", s.seamlessCubeMaps ? "yes" : "no");
    std::printf("  %-30s %s\n", "GPU class", s.gpuClass);
    std::printf("  %-30s %s\n", "NVIDIA GPU-reset workaround", s.nvidiaGPUResetWorkaround ? "on" : "off");
    std::printf("  %-30s %s\n", "Intel 6000 workaround", s.intel6000Workaround ? "on" : "off");
    std::printf("Limits:\n");
    for (const auto& [name, value] : limitRows(info.limits))
        std::printf("  %-30s %g\n", name, value);
    std::printf("Extensions the engine relies on:\n");
    for (const auto& [name, present] : info.extensions)
        std::printf("  %-36s %s\n", name.c_str(), present ? "present" : "MISSING");
}

} // namespace

namespace {

// One table for both the usage text and the parser. The flag writes through the reference, so the
// caller's bool has to live until parsing is over.
CommandOptions glInfoOptions(bool& json)
{
    return CommandOptions("gl-info", {"[--json]"},
                          "Makes an OpenGL context (headless, EGL) and reports the renderer, the\n"
                          "OpenGL and GLSL versions, the limits the engine reads and whether each\n"
                          "extension it relies on is present.",
                          "Exit codes: 0 done; 2 usage error; 3 no OpenGL context can be made.")
        .flag("--json", "one JSON object on standard output", json);
}

} // namespace

void glInfoUsage()
{
    bool json = false;
    glInfoOptions(json).printUsage();
}

// Works in two phases: first everything is read from a current context into plain values, then the
// context is released and the values are printed. Standard output therefore stays empty when no
// context can be had, and the reasons go to standard error.
int glInfoCommand(int argc, char** argv)
{
    bool json = false;
    // The parser answers with an exit status of 0 or more when the command should stop, so no
    // context is made for a usage error.
    if (const int status = glInfoOptions(json).parse(argc, argv); status >= 0)
        return status;

    Rasterine::ContextPtr context;
    try {
        context = Rasterine::makeContext();
    } catch (const KWException& error) {
        std::fprintf(stderr, "plexa: gl-info: no OpenGL context can be made: %s\n", error.message().toUTF8().c_str());
        return kExitNoContext;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plexa: gl-info: no OpenGL context can be made: %s\n", errorText(error).c_str());
        return kExitNoContext;
    }
    // Having a context is not enough: the queries below act on the current one, so a refusal here
    // counts as having no context.
    if (!context->makeCurrent()) {
        std::fprintf(stderr, "plexa: gl-info: the OpenGL context could not be made current\n");
        return kExitNoContext;
    }
    Rasterine::GLInfo info;
    {
        // The inner scope ends the life of gl before the context is cleared and destroyed below.
        // Only info and gSolidRendererInfo leave it.
        Rasterine::GL gl;
        info = Rasterine::readGLInfo(gl);
        gSolidRendererInfo = readSolidRendererInfo(gl);
    }
    // The context is detached from the thread first and destroyed second; the printers below make
    // no OpenGL calls.
    Rasterine::Context::clearCurrent();
    context.reset();

    if (json)
        printJson(info);
    else
        printText(info);
    return 0;
}

} // namespace plexa
