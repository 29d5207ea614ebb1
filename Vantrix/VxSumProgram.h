#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/Program.h>

/// Sums four texels of the rectangle texture "texIn" around each pixel, at
/// the offsets of the uniform array "offset" (texels). The vertex stage is
/// the fixed function.
class VX_EXPORT VxSumProgram : public Rasterine::Program {
public:
    VxSumProgram();
    ~VxSumProgram() override;

    std::string vertexSource() const override;
    std::string fragmentSource() const override;

    /// The process's handle of the program (made on first use).
    static Rasterine::ProgramHandle instance();
};
