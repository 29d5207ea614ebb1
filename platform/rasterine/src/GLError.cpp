/*
 * Turns pending OpenGL errors into text and optionally prints them to stderr. Reading an error
 * clears it in GL, so a second check reports only what happened since the first.
 */
#include <rasterine/GLError.h>

#include <rasterine/Context.h>

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <cstdio>

namespace Rasterine {

// GLU returns null for codes it does not know; these become at least four hex digits, so 0x9 gives
// 0x0009.
std::string glErrorString(unsigned error)
{
    const auto* text = reinterpret_cast<const char*>(gluErrorString(error));
    if (text)
        return text;
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "0x%04X", error);
    return fallback;
}

std::string collectGLErrors(const char* file, int line)
{
    // glGetError needs a current context. The empty result makes checkGLError return false.
    if (!currentContext())
        return {};
    std::string report;
    // A context that lost its device keeps answering the same error: stop
    // after a bounded number.
    for (int guard = 0; guard < 32; ++guard) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        char lineText[512];
        std::snprintf(lineText, sizeof lineText, "OpenGL Error: %s, File: %s, Line: %d\n", glErrorString(error).c_str(),
                      file ? file : "", line);
        report += lineText;
    }
    return report;
}

bool checkGLError(const char* file, int line, const char* call)
{
    const std::string report = collectGLErrors(file, line);
    if (report.empty())
        return false;
    std::fputs(report.c_str(), stderr);
    if (call)
        std::fprintf(stderr, "  after %s\n", call);
    std::fflush(stderr);
    // True means that at least one error was found and printed.
    return true;
}

} // namespace Rasterine
