/*
 * Counts the matrices pushed in one matrix mode so that exactly that many are popped on a mode
 * change or destruction.
 */
#include <Vantrix/VxMatrixStack.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

using namespace Rasterine::GLenums;

VxMatrixStack::VxMatrixStack(unsigned mode, bool push)
{
    setMode(mode, push);
}

VxMatrixStack::~VxMatrixStack()
{
    try {
        popAll();
    } catch (...) {
        // No context any more: nothing left to restore.
    }
}

void VxMatrixStack::select() const
{
    Rasterine::GL gl;
    gl.matrixMode(_mode);
    // Each texture unit has its own texture matrix stack, so the unit must match the one pushed
    // on.
    if (_mode == kTexture)
        gl.activeTexture(_unit);
}

void VxMatrixStack::popAll()
{
    if (_pushed <= 0 || _mode == 0)
        return;
    select();
    Rasterine::GL gl;
    for (; _pushed > 0; --_pushed)
        gl.popMatrix();
}

void VxMatrixStack::setMode(unsigned mode, bool push)
{
    // Must come before the mode and unit are overwritten, since select() reads both to find the
    // old stack.
    popAll();
    _pushed = 0;
    _mode = mode;
    _unit = 0;
    if (mode == kTexture) {
        Rasterine::GL gl;
        int unit = static_cast<int>(kTexture0);
        gl.getIntegerv(kActiveTexture, &unit);
        _unit = static_cast<unsigned>(unit);
    }
    if (push)
        this->push();
}

void VxMatrixStack::push()
{
    if (_mode == 0)
        return;
    select();
    Rasterine::GL gl;
    gl.pushMatrix();
    ++_pushed;
}
