#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/Program.h>

/// A depth-dependent box blur read from a summed-area table in the
/// rectangle texture "texIn": the box of half-width r (the radius of the
/// distance of texture coordinate set 1, as the defocus program has it) at
/// texture coordinate set 0; a radius not above 1 reads back the pixel
/// itself. Alpha is 1.
class VX_EXPORT VxSATBlurProgram : public Rasterine::Program {
public:
    VxSATBlurProgram();
    ~VxSATBlurProgram() override;

    std::string vertexSource() const override;
    std::string fragmentSource() const override;

    /// The process's handle of the program (made on first use).
    static Rasterine::ProgramHandle instance();
};
