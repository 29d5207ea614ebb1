#pragma once

#include <Vantrix/VantrixExport.h>

/// A sentry over the OpenGL matrix stacks of the current context: it
/// remembers one matrix mode (and, for the texture matrix, the texture unit
/// that was active when the mode was chosen) and the matrices it pushed
/// there, and pops them again when the mode changes or the sentry goes.
/// Matrix modes are GL's own numbers (GL_MODELVIEW, GL_PROJECTION,
/// GL_TEXTURE); 0 is "no mode". A sentry that never pushed makes no GL call.
class VX_EXPORT VxMatrixStack {
public:
    VxMatrixStack() = default;
    /// setMode(mode, push).
    explicit VxMatrixStack(unsigned mode, bool push = true);
    ~VxMatrixStack();
    VxMatrixStack(const VxMatrixStack&) = delete;
    VxMatrixStack& operator=(const VxMatrixStack&) = delete;

    /// Pops every matrix pushed in the previous mode (selecting that mode,
    /// and its texture unit for the texture matrix), remembers the new mode
    /// (and the active texture unit for the texture matrix) and, with push,
    /// selects the mode and pushes one matrix.
    void setMode(unsigned mode, bool push);
    /// Pushes one more matrix in the current mode (selecting it first).
    void push();

    unsigned mode() const { return _mode; }
    /// The texture unit (GL_TEXTURE0 + i) of a texture-matrix mode, else 0.
    unsigned textureUnit() const { return _unit; }
    int pushed() const { return _pushed; }

private:
    void select() const;
    void popAll();

    unsigned _mode = 0;
    unsigned _unit = 0;
    int _pushed = 0;
};
