#pragma once

// GPU programs whose fixed texts leave their samplers to the wrapper.

#include <rasterine/ProgramHandle.h>
#include <rasterine/RasterineExport.h>

#include <string>
#include <vector>
#include <rasterine/GLConstants.h>

namespace Rasterine {

class GL;

/// A token for code that uses the wrapper: the wrapper needs no set-up of
/// its own (contexts are made on first use), so holding one only documents
/// the dependency.
class RS_EXPORT Init {
public:
    Init();
    ~Init();
    Init(const Init&) = delete;
    Init& operator=(const Init&) = delete;
};

/// A program described by its stage texts, its varyings and its samplers.
/// The texts do not declare the samplers: the wrapper puts the GLSL version
/// line, the extension a rectangle sampler needs and one uniform per sampler
/// before them, then the varying text.
class RS_EXPORT Program {
public:
    /// GL sampler types the wrapper declares.
    static constexpr unsigned kSampler2D = Rasterine::GLenums::kSampler2D;     // GL_SAMPLER_2D
    static constexpr unsigned kSampler2DRect = Rasterine::GLenums::kSampler2DRect; // GL_SAMPLER_2D_RECT

    struct Sampler {
        std::string name;
        unsigned type = kSampler2D;
    };

    Program();
    virtual ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// The vertex stage's text; empty leaves it to the fixed function.
    virtual std::string vertexSource() const;
    virtual std::string fragmentSource() const = 0;
    /// Declarations shared by both stages (varyings); empty by default.
    virtual std::string varyingSource() const;

    const std::vector<Sampler>& samplers() const { return _samplers; }

    /// The texts as compiled: header, sampler uniforms (fragment stage
    /// only), varyings, then the stage's own text. The vertex text is empty
    /// when the stage is left to the fixed function.
    std::string compiledVertexSource() const;
    std::string compiledFragmentSource() const;

    /// Uses `handle` in the current context and points the sampler `name` at
    /// texture unit `unit`.
    static void useSampler(GL& gl, const ProgramHandle& handle, const char* name, int unit);

protected:
    /// Declares a sampler; an unknown type is refused with
    /// KWIllegalArgumentException.
    void addSampler(std::string name, unsigned type);

private:
    std::string header() const;

    std::vector<Sampler> _samplers;
};

/// The process's handle for a program class P (default-constructible):
/// made from P's compiled texts, compiled in each context on first use.
template <class P>
ProgramHandle makeProgramHandle()
{
    const P program;
    return makeProgramHandle(program.compiledVertexSource(), program.compiledFragmentSource());
}

} // namespace Rasterine
