// A uniform-workspace update of 50 registers of which 5 change, against a
// bare baseline: a plain loop of 50 glUniform1f calls. Both run on a real
// context with the program in use.

#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxGL.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Tintwork;

namespace {

using Var = VarT<Node>;

constexpr int kRegisters = 50;
// Sets per pass. The registers are drawn with replacement, so one may come up twice and fewer than
// five distinct ones change.
constexpr int kChanged = 5;
// Has to stay a power of two: the cursors are wrapped with & (kInputs - 1), so 65536 maps back to
// 0.
constexpr std::size_t kInputs = 1 << 16;

// The context is declared first and is therefore destroyed last, after the program that was made
// while it was current.
struct Setup {
    Rasterine::ContextPtr context;
    std::vector<Uniform> uniforms;
    KWPtr<Program> program;
    std::vector<int> locations;
    // Random register indices and values, cycled.
    std::vector<int> which;
    std::vector<double> values;

    Setup()
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why)) {
            std::fprintf(stderr, "no OpenGL context can be made: %s\n", why.c_str());
            std::exit(1);
        }
        context = Rasterine::makeSharedContext();
        context->makeCurrent();
        Var x(vertex.gl_MultiTexCoord[0].x);
        Var sum = Var(0.0);
        // Every register feeds the fragment colour through its product with x. A uniform that does
        // not contribute could be removed by the GLSL compiler and would then have no location for
        // the plain loop to write to.
        for (int i = 0; i < kRegisters; ++i) {
            uniforms.emplace_back(VxString::format("bench%d", i), TypeFloat, ShapeScalar, material);
            sum = sum + Var(uniforms.back()) * x;
        }
        program = KWPtr<Program>(new Program());
        program->fragmentProgram.gl_FragColor = Vec4(sum);
        // glUniform1f writes to the program in use, so BM_PlainUniformLoop depends on this call
        // although it never selects a program itself.
        VxGL().useProgram(program.get());
        // Keeps locations[i] in step with uniforms[i].
        for (int i = 0; i < kRegisters; ++i)
            locations.push_back(program->getUniformLocation(VxString::format("bench%d", i).c_str()));
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, kRegisters - 1);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (std::size_t i = 0; i < kInputs; ++i) {
            which.push_back(pick(rng));
            values.push_back(value(rng));
        }
        // Every register valid and sent once.
        UniformWorkspace* ws = program->getUniformWorkspace();
        for (int i = 0; i < kRegisters; ++i)
            ws->set(uniforms[std::size_t(i)].get(), sizeof(double), &values[std::size_t(i)]);
        // Outputs are computed after the sets and before the send, the order the timed loops
        // follow too. Doing it here keeps the first full upload out of the timings.
        ws->computeAllOutputs();
        ws->sendChangedUniforms();
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_WorkspaceUpdate(benchmark::State& state)
{
    Setup& s = setup();
    UniformWorkspace* ws = s.program->getUniformWorkspace();
    std::size_t cursor = 0;
    for (auto _ : state) {
        for (int k = 0; k < kChanged; ++k) {
            // One position selects both the register and its value. The cursor runs on across
            // passes, so successive passes touch different registers.
            std::size_t at = cursor++ & (kInputs - 1);
            ws->set(s.uniforms[std::size_t(s.which[at])].get(), sizeof(double), &s.values[at]);
        }
        ws->computeAllOutputs();
        ws->sendChangedUniforms();
    }
}
BENCHMARK(BM_WorkspaceUpdate);

// The same with the caller's GL call object, as a renderer that draws many
// objects holds one.
void BM_WorkspaceUpdateCallersGL(benchmark::State& state)
{
    Setup& s = setup();
    UniformWorkspace* ws = s.program->getUniformWorkspace();
    // Made once before the loop, along with the sink, so their construction is not timed; the rest
    // matches BM_WorkspaceUpdate.
    Rasterine::GL gl;
    GLUniformSink sink(gl);
    std::size_t cursor = 0;
    for (auto _ : state) {
        for (int k = 0; k < kChanged; ++k) {
            std::size_t at = cursor++ & (kInputs - 1);
            ws->set(s.uniforms[std::size_t(s.which[at])].get(), sizeof(double), &s.values[at]);
        }
        ws->computeAllOutputs();
        ws->sendChangedUniforms(sink);
    }
}
BENCHMARK(BM_WorkspaceUpdateCallersGL);

void BM_PlainUniformLoop(benchmark::State& state)
{
    // Must come before the GL object below, since the first call makes the context current.
    Setup& s = setup();
    Rasterine::GL gl;
    std::size_t cursor = 0;
    for (auto _ : state) {
        // Writes all 50 registers whether or not they changed, taking 50 new values on each pass.
        for (int i = 0; i < kRegisters; ++i)
            gl.uniform1f(s.locations[std::size_t(i)], static_cast<float>(s.values[cursor++ & (kInputs - 1)]));
        // Makes the compiler assume that memory is read and written here, so stores cannot be
        // dropped or carried across passes.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainUniformLoop);

} // namespace
