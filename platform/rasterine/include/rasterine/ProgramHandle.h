#pragma once

// A GPU program written once and compiled per context.

#include <rasterine/ObjectHandle.h>
#include <rasterine/RasterineExport.h>

#include <memory>
#include <string>

namespace Rasterine {

class GL;

/// One program of the process (vertex and fragment text), compiled and
/// linked lazily in every context that uses it. Copies share the program and
/// its per-context objects. Thread-safe: several threads may use one program,
/// each in its own current context.
class RS_EXPORT ProgramHandle {
public:
    /// No program.
    ProgramHandle() = default;

    bool empty() const { return !_impl; }

    /// The program's GL name in the call object's context, compiling and
    /// linking it there on first use.
    /// @throws KWException "compile failed" or "link failed" (the driver's
    ///         log is then on standard error and in log()); a program that
    ///         failed in a context fails there again without retrying.
    unsigned id(GL& gl) const;
    /// id(gl), then glUseProgram with it.
    void use(GL& gl) const;
    /// A uniform's location in the call object's context (-1 when absent).
    int uniformLocation(GL& gl, const char* name) const;

    /// The log of the last failed compile or link in any context.
    std::string log() const;
    const std::string& vertexSource() const;
    const std::string& fragmentSource() const;

    struct Impl;

private:
    friend RS_EXPORT ProgramHandle makeProgramHandle(std::string vertexSource, std::string fragmentSource);
    std::shared_ptr<Impl> _impl;
};

/// A program of the two texts. An empty text leaves that stage to the fixed
/// function; both empty is refused with KWIllegalArgumentException.
RS_EXPORT ProgramHandle makeProgramHandle(std::string vertexSource, std::string fragmentSource);

} // namespace Rasterine
