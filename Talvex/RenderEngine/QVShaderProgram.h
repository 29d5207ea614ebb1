#pragma once

#include <Talvex/TalvexExport.h>

#include <rasterine/ProgramHandle.h>
#include <rasterine/RSProgram.h>
#include <rasterine/RSShader.h>

namespace Rasterine {
class GL;
}

/// A GLSL program kept in the shader manager under a name. It compiles
/// lazily in every context that uses it. Named parameter "program" answers
/// the program handle.
class QV_EXPORT QVShaderProgram : public RSShader, public RSProgram {
public:
    explicit QVShaderProgram(Rasterine::ProgramHandle program);
    ~QVShaderProgram() override;

    const Rasterine::ProgramHandle& program() const { return _program; }
    bool isRunnable() const override { return !_program.empty(); }
    void* getParameter(const char* name) override;

    /// Name of the mask edge anti-aliasing program.
    static constexpr const char* kBilinearMaskEdgeAA = "bilinearMaskEdgeAA";
    /// The mask edge anti-aliasing program: the vertex colour times the
    /// alpha of the mask (unit 0, coordinate set 0, filtered bilinearly by
    /// the texture) times the alpha of the edge anti-aliasing texture (unit
    /// 1, coordinate set 1).
    static QVShaderProgram* makeBilinearMaskEdgeAA();
    /// Uses the program in the current context and points its samplers at
    /// units 0 and 1.
    void useBilinearMaskEdgeAA(Rasterine::GL& gl) const;

private:
    Rasterine::ProgramHandle _program;
};
