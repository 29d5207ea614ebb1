#pragma once

// The solid renderer's GL call wrapper: which shading program is in use.

#include <Vantrix/VantrixExport.h>

class VxGLState;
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
