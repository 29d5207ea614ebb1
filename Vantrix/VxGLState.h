#pragma once

// Which OpenGL context and shading program the calling thread works with.

#include <Vantrix/VantrixExport.h>

namespace Rasterine {
class Context;
}
namespace Tintwork {
class Program;
}

/// One record per thread, made on the thread's first `get` with the context
/// current then, and deleted when the thread ends. Each thread reaches only
/// its own record, so no lock is needed.
class VX_EXPORT VxGLState {
public:
    /// The calling thread's record, made on first use.
    static VxGLState* get();
    /// The calling thread's current OpenGL context; null when none.
    static Rasterine::Context* getCurrentContext();

    /// Returns when the current context is the one recorded at creation.
    /// @throws KWException "VxGLState: incorrect current context" otherwise.
    void checkCurrent() const;

    /// Records program (null allowed) as the current shading program.
    void setCurrentProgram(Tintwork::Program* program);
    /// True with the recorded program when one is recorded, else false.
    bool currentProgram(Tintwork::Program*& program) const;
    /// Forgets the recorded program.
    void reset();

    /// The context current when the record was made.
    Rasterine::Context* context() const { return _context; }

    VxGLState();

private:
    Rasterine::Context* _context;
    bool _programSet = false;
    Tintwork::Program* _program = nullptr;
};
