/*
 * Records which shading program the calling thread uses, reports pending GL errors and answers
 * questions about the driver from its renderer string. VxGL passes programs on to the thread's
 * VxGLState record, which outlives the short-lived VxGL objects. The string tests are plain
 * functions that take null; the functions that need a context wrap them and keep their first
 * answer for the process in a static guarded by a once flag.
 */
#include <Vantrix/VxGL.h>

#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxGLState.h>
#include <Vantrix/detail/VxFallbackProgram.h>

#include <kernwell/KWDebugger.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/GLError.h>

#include <regex.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

bool VxGL_Base::checkError(const char* file, int line)
{
    const std::string report = Rasterine::collectGLErrors(file, line);
    if (report.empty())
        return false;
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stderr);
    // Only whether the variable exists counts, so even an empty value or "0" keeps the debugger
    // hook from being called.
    static const bool continueOnAssert = std::getenv("VXGL_CHECKERROR_CONTINUEONASSERT") != nullptr;
    if (!continueOnAssert)
        KWDebugger();
    return true;
}

KWPtr<Tintwork::Program> getWarningProgram()
{
    // Kept for the process (never destroyed: its GL program may outlive
    // every context).
    static KWPtr<Tintwork::Program>* program =
        new KWPtr<Tintwork::Program>(makeFlatColorProgram(KWVector4<double>(1.0, 0.0, 1.0, 1.0)));
    return *program;
}

VxGLState* VxGL::state()
{
    // Cached for the life of this object, so a VxGL has to stay on the thread that first used it;
    // on another thread it would still reach the first thread's record.
    if (!_state)
        _state = VxGLState::get();
    return _state;
}

void VxGL::useProgram(Tintwork::Program* program)
{
    if (program) {
        // Linking comes before id() is read and before anything is recorded: if link throws, the
        // thread's recorded program is still the previous one.
        program->link();
        unsigned name = program->id();
        Rasterine::GL gl;
        gl.useProgram(name);
    }
    setCurrentProgram(program);
}

void VxGL::setCurrentProgram(Tintwork::Program* program)
{
    state()->setCurrentProgram(program);
}

bool VxGL::currentProgram(Tintwork::Program*& program)
{
    return state()->currentProgram(program);
}

namespace {

constexpr unsigned kRenderer = Rasterine::GLenums::kRenderer; // GL_RENDERER

const char* rendererString(Rasterine::GL& gl)
{
    // glGetString returns unsigned characters, and null on failure; the string tests turn null
    // into false.
    return reinterpret_cast<const char*>(gl.getString(kRenderer));
}

} // namespace

bool VxRendererIsNVIDIA(const char* renderer)
{
    return renderer != nullptr && std::strstr(renderer, "NVIDIA") != nullptr;
}

bool VxRendererIsIntel6000(const char* renderer)
{
    if (renderer == nullptr)
        return false;
    regex_t expression;
    // "Intel(R) Iris(TM) Pro Graphics 6200" matches; the same name ending in 580 does not, since a
    // 6 and three more digits are required.
    if (regcomp(&expression, "intel.* pro graphics 6[[:digit:]]{3}", REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0)
        return false;
    const bool match = regexec(&expression, renderer, 0, nullptr, 0) == 0;
    regfree(&expression);
    return match;
}

bool VxRendererIsSoftware(const char* renderer)
{
    if (renderer == nullptr)
        return false;
    regex_t expression;
    // The name must stand alone, bounded by a non-alphanumeric character or an end of the string:
    // "Mesa llvmpipe" matches, "myllvmpipe" does not.
    if (regcomp(&expression, "(^|[^[:alnum:]])(llvmpipe|softpipe|swrast|software rasterizer)([^[:alnum:]]|$)",
                REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0)
        return false;
    const bool match = regexec(&expression, renderer, 0, nullptr, 0) == 0;
    regfree(&expression);
    return match;
}

bool VxGLIsSoftware()
{
    static std::once_flag once;
    static bool software = false;
    std::call_once(once, [] {
        // A context current on this thread answers; else one of our own,
        // and the thread is left as it was found, without one.
        if (Rasterine::currentContext()) {
            Rasterine::GL gl;
            software = VxRendererIsSoftware(rendererString(gl));
            // Leaves only the lambda; the caller's context stays current.
            return;
        }
        if (!Rasterine::contextsAvailable())
            return;
        try {
            const Rasterine::ContextPtr probe = Rasterine::makeContext();
            if (probe && probe->makeCurrent()) {
                Rasterine::GL gl;
                software = VxRendererIsSoftware(rendererString(gl));
            }
        } catch (...) {
            // Caught here because an exception leaving call_once would keep the flag unset, and
            // the next call would try to make a context again.
            software = false;
        }
        // Reached only when the thread had no current context at the start, so clearing cannot
        // take one away from the caller.
        Rasterine::Context::clearCurrent();
    });
    return software;
}

bool should_do_NVIDIA_gpureset_workaround(Rasterine::GL& gl)
{
    static std::once_flag once;
    static bool isNVIDIA = false;
    // Capturing gl by reference works because call_once runs the lambda before it returns.
    std::call_once(once, [&gl] { isNVIDIA = VxRendererIsNVIDIA(rendererString(gl)); });
    return isNVIDIA;
}

bool should_do_INTEL_6000_workaround(Rasterine::GL& gl)
{
    static std::once_flag once;
    static bool isINTEL6000 = false;
    std::call_once(once, [&gl] { isINTEL6000 = VxRendererIsIntel6000(rendererString(gl)); });
    return isINTEL6000;
}
