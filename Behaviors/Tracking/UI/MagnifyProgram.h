#pragma once

// The track preview's magnifier: the rectangle texture "texture" drawn so
// that at a magnification of "scale" each texel is a flat block and only a
// band one screen pixel wide at each texel edge is blended.

#include <Behaviors/BehaviorsExport.h>

#include <rasterine/Program.h>

class BH_EXPORT MagnifyProgram : public Rasterine::Program {
public:
    MagnifyProgram();
    ~MagnifyProgram() override;

    std::string vertexSource() const override;
    std::string fragmentSource() const override;

    /// The process's handle of the program (made on first use).
    static Rasterine::ProgramHandle instance();
};
