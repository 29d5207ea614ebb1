#include <Vantrix/VxGLState.h>

#include <kernwell/KWException.h>
#include <kernwell/KWThreadSpecific.h>

#include <rasterine/Context.h>

namespace {

KWThreadSpecific<VxGLState>& states()
{
    // Made when first needed and kept for the process: threads that end
    // after static destruction still find their key.
    static auto* slot = new KWThreadSpecific<VxGLState>();
    return *slot;
}

} // namespace

VxGLState::VxGLState() : _context(getCurrentContext()) {}

VxGLState* VxGLState::get()
{
    return states().get();
}

Rasterine::Context* VxGLState::getCurrentContext()
{
    return Rasterine::currentContext();
}

void VxGLState::checkCurrent() const
{
    if (getCurrentContext() != _context)
        KW_THROW(KWException, "VxGLState: incorrect current context");
}

void VxGLState::setCurrentProgram(Tintwork::Program* program)
{
    _program = program;
    _programSet = true;
}

bool VxGLState::currentProgram(Tintwork::Program*& program) const
{
    if (!_programSet)
        return false;
    program = _program;
    return true;
}

void VxGLState::reset()
{
    _programSet = false;
    _program = nullptr;
}
