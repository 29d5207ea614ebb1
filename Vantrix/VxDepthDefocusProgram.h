#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/Program.h>

/// A depth-dependent disc blur of the rectangle texture "texIn": each
/// pixel's eye-space position is the screen-to-eye matrix (columns "m0" to
/// "m3") times its texture coordinate set 0, its radius
/// max(0, near − d, d − far) · aperture / d at distance d (at least 0.01),
/// at most 64; a radius not above 1 leaves the texel as it is.
class VX_EXPORT VxDepthDefocusProgram : public Rasterine::Program {
public:
    VxDepthDefocusProgram();
    ~VxDepthDefocusProgram() override;

    std::string vertexSource() const override;
    std::string fragmentSource() const override;

    /// The process's handle of the program (made on first use).
    static Rasterine::ProgramHandle instance();
};
