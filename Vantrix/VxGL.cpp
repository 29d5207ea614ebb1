#include <Vantrix/VxGL.h>

#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxGLState.h>

#include <rasterine/GL.h>

VxGLState* VxGL::state()
{
    if (!_state)
        _state = VxGLState::get();
    return _state;
}

void VxGL::useProgram(Tintwork::Program* program)
{
    if (program) {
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
