#pragma once

// The solid renderer's GL call wrapper: which shading program is in use.

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWPtr.h>

class VxGLState;

namespace Rasterine {
class GL;
}
namespace Tintwork {
class Program;
}

/// Made on the stack; holds the thread's GL state record, fetched on first
/// use. Making and destroying one makes no GL call.
class VX_EXPORT VxGL {
public:
    VxGL() = default;
    VxGL(const VxGL&) = delete;
    VxGL& operator=(const VxGL&) = delete;

    /// Links program and makes it current (glUseProgram with its id()); with
    /// null makes no call. In both cases records it as the thread's current
    /// shading program.
    /// @throws KWException when the link fails (the program's own failure).
    void useProgram(Tintwork::Program* program);
    /// Records program (null allowed) as current; makes no GL call.
    void setCurrentProgram(Tintwork::Program* program);
    /// False when no program is recorded; otherwise true with the program.
    bool currentProgram(Tintwork::Program*& program);

private:
    VxGLState* state();
    VxGLState* _state = nullptr;
};

/// The renderer's GL error check.
class VX_EXPORT VxGL_Base {
public:
    /// Reads every pending error of the current context; when there is one,
    /// writes a line "OpenGL Error: <text>, File: <file>, Line: <line>" per
    /// error and an empty line to standard error and calls the debugger
    /// hook (KWDebugger), unless VXGL_CHECKERROR_CONTINUEONASSERT is set in
    /// the environment (looked up once per process). Answers whether there
    /// was an error.
    static bool checkError(const char* file, int line);
};

/// The flat magenta program (1, 0, 1, 1) at the standard position that
/// marks what cannot be drawn properly. Made on the first call and kept for
/// the process; every call shares it.
VX_EXPORT KWPtr<Tintwork::Program> getWarningProgram();

/// Whether the scene drawer flushes the context after each material's
/// drawing (a workaround for NVIDIA drivers): the GL renderer string of the
/// context of the first call contains "NVIDIA". Decided once per process.
VX_EXPORT bool should_do_NVIDIA_gpureset_workaround(Rasterine::GL& gl);
/// Whether painter's-mode drawing goes without the scissor test (a
/// workaround for Intel Iris Pro 6000-series drivers): the GL renderer string
/// of the context of the first call matches "intel.* pro graphics 6NNN" in
/// any case. Decided once per process.
VX_EXPORT bool should_do_INTEL_6000_workaround(Rasterine::GL& gl);
/// The two tests on a renderer string (null for none gives false).
VX_EXPORT bool VxRendererIsNVIDIA(const char* renderer);
VX_EXPORT bool VxRendererIsIntel6000(const char* renderer);
/// Whether a GL renderer string names a software rasterizer (Mesa's
/// llvmpipe, softpipe or swrast, whose string is "Software Rasterizer";
/// in any case; null gives false).
VX_EXPORT bool VxRendererIsSoftware(const char* renderer);
/// Whether this machine's OpenGL runs in a software rasterizer: the renderer
/// string of the context current on the calling thread, or of one made and
/// let go for the question; decided once per process (false when no context
/// can be made: there is no GL to prefer the processor over).
VX_EXPORT bool VxGLIsSoftware();
