#pragma once

// GL error checks. Callers pass the file and line they want reported (the
// literals of the call site they name), not necessarily __FILE__/__LINE__.

#include <rasterine/RasterineExport.h>

#include <string>

namespace Rasterine {

/// The GLU text of a GL error code ("invalid enumerant", ...).
RS_EXPORT std::string glErrorString(unsigned error);

/// Reads every pending error of the current context and returns one line
/// "OpenGL Error: %s, File: %s, Line: %d\n" per error (text, file, line).
/// Empty when there is no error or no current context.
RS_EXPORT std::string collectGLErrors(const char* file, int line);

/// collectGLErrors, written to standard error; when call is given a line
/// "  after CALL" names the call that failed. Returns whether there was an
/// error.
RS_EXPORT bool checkGLError(const char* file, int line, const char* call = nullptr);

} // namespace Rasterine

/// Runs a GL call, then checks for errors naming the call and this place.
#define RS_CHECKED_GL(call)                                                                                      \
    do {                                                                                                          \
        call;                                                                                                     \
        ::Rasterine::checkGLError(__FILE__, __LINE__, #call);                                                     \
    } while (0)
