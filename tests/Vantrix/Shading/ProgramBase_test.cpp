// Program objects in GL contexts: linking once per context, compile failures,
// executables per context and per thread, and the uniforms a draw sends.

#include "ShadingGLSupport.h"
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDTexture.h>

#include <rasterine/Context.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace Tintwork;
using namespace shadingtest;

namespace {

using Var = VarT<Node>;

// Builds small GLSL programs from expression trees, links them in real GL contexts and checks both
// what is drawn and which GL calls are made. The drawing tests share one painted picture: a
// uniform goes into red and the quad's coordinates into green and blue, so a wrong uniform value
// and wrong geometry show up in different channels. Much of the state under test belongs to the
// current context (executables, uniform data, sampler bindings), so tests switch contexts with
// scoped sentries and compare what each context sees. Calls that reach GL are counted and recorded
// while a RecordingDispatch is alive.
class ProgramBaseTest : public plexa::test::GLContextTest {};

// A vertex attribute used directly in an expression; tests place it in the fragment colour to get
// a value that varies from pixel to pixel and cannot be folded to a constant or computed as a
// uniform.
Var texX()
{
    return Var(vertex.gl_MultiTexCoord[0].x);
}
Var texY()
{
    return Var(vertex.gl_MultiTexCoord[0].y);
}

// A program that paints (u, x, y, 1) with a renderer uniform u.
KWPtr<Program> paintProgram(const Uniform& u)
{
    // The vertex side is left at the Program's default position; only the fragment colour is
    // replaced.
    KWPtr<Program> program(new Program());
    program->fragmentProgram.gl_FragColor = Vec4(Var(u) * 1.0, texX(), texY(), 1.0);
    return program;
}

::testing::AssertionResult paintedWith(const std::vector<float>& pixels, double u)
{
    // Stops at the first bad pixel and reports all four of its components. The uniform and the
    // coordinates may be off by 1e-4, but alpha must be exactly 1, since the program writes it as
    // a constant.
    for (int j = 0; j < kHeight; ++j)
        for (int i = 0; i < kWidth; ++i) {
            // Pixels are stored row by row with four floats each, so pixel (2, 1) starts at
            // (kWidth + 2) * 4.
            const float* px = &pixels[(std::size_t(j) * kWidth + std::size_t(i)) * 4];
            if (std::fabs(px[0] - u) > 1e-4 || std::fabs(px[1] - pixelX(i)) > 1e-4 ||
                std::fabs(px[2] - pixelY(j)) > 1e-4 || px[3] != 1.0f)
                return ::testing::AssertionFailure() << "pixel " << i << "," << j << " is " << px[0] << " "
                                                     << px[1] << " " << px[2] << " " << px[3];
        }
    return ::testing::AssertionSuccess();
}

TEST_F(ProgramBaseTest, LinksOncePerContext)
{
    Uniform u("pbU", TypeFloat, ShapeScalar, material);
    KWPtr<Program> program = paintProgram(u);
    RecordingDispatch recording;
    // link() returns true when it made an executable for the current context and false when that
    // context already had one; neither return value signals a compile error, which is thrown
    // instead.
    EXPECT_TRUE(program->link());
    EXPECT_FALSE(program->link());
    EXPECT_EQ(program->status, ProgramBase::built);
    // One compile for the vertex shader and one for the fragment shader; the second link() added
    // none.
    EXPECT_EQ(RecordingDispatch::compiles(), 2);
    unsigned first = program->id();
    EXPECT_NE(first, 0u);
    // An unknown name gives -1, as glGetUniformLocation does, and does not throw.
    EXPECT_EQ(program->getUniformLocation("noSuchUniform"), -1);

    // A second context of the share group: a program object of its own, the
    // shaders attached as compiled.
    Rasterine::ContextPtr second = Rasterine::makeSharedContext();
    {
        Rasterine::CurrentContextSentry sentry(second.get());
        // True again because executables are kept per context, while the compile count stays at 2
        // because the shader objects are shared.
        EXPECT_TRUE(program->link());
        EXPECT_EQ(RecordingDispatch::compiles(), 2);
        EXPECT_EQ(program->executableCount(), 2u);
        EXPECT_TRUE(paintedWith(drawProgram(*program, {{u, floatValue(ShapeScalar, {0.5})}}), 0.5));
    }
    // id() answers for the current context, so once the sentry has restored the first context the
    // first program's name comes back.
    EXPECT_EQ(program->id(), first);
    EXPECT_TRUE(paintedWith(drawProgram(*program, {{u, floatValue(ShapeScalar, {0.25})}}), 0.25));

    // reset relinks in this context only.
    program->reset();
    // After reset() link() does its work again, yet id() stays the same: the program object is
    // kept and relinked, not replaced.
    EXPECT_TRUE(program->link());
    EXPECT_EQ(program->id(), first);
    EXPECT_TRUE(paintedWith(drawProgram(*program, {{u, floatValue(ShapeScalar, {0.75})}}), 0.75));
}

TEST_F(ProgramBaseTest, UseRecordsNoShadingProgramAndVxGLRecordsIt)
{
    Uniform u("pbUse", TypeFloat, ShapeScalar, material);
    KWPtr<Program> program = paintProgram(u);
    Program* current = nullptr;
    // use() binds the program in GL but leaves VxGL's record alone, so currentProgram() succeeds
    // with a null program even though GL reports this one as bound.
    program->use();
    EXPECT_TRUE(VxGL().currentProgram(current));
    EXPECT_EQ(current, nullptr);
    Rasterine::GL gl;
    int bound = 0;
    gl.getIntegerv(Rasterine::GLenums::kCurrentProgram, &bound);
    EXPECT_EQ(unsigned(bound), program->id());

    // Going through VxGL both binds and records the program; unuse() then clears the record.
    VxGL().useProgram(program.get());
    EXPECT_TRUE(VxGL().currentProgram(current));
    EXPECT_EQ(current, program.get());
    program->unuse();
    EXPECT_TRUE(VxGL().currentProgram(current));
    EXPECT_EQ(current, nullptr);
}

// Texts GLSL 1.20 refuses are kept as the generator writes them: each
// compile fails, standard error gets the listing, the shader's log() the
// compiler's log, and link() a plain KWException "compile failed".
TEST_F(ProgramBaseTest, RefusedTextsFailToCompile)
{
    Var x = texX();
    Var y = texY();
    Var m(new AttrNode("pbMatrix", TypeFloat, ShapeMat4, material));
    // A vec3 to set against the scalar x and the vec4 values below, for the cases that need
    // operands of different shapes.
    Var v = Vec3(x, y, 1.0);
    struct Case {
        const char* what;
        Var vertexPosition; // empty: the default
        Var fragmentColor;  // empty: the default
        const char* text;   // in the failing shader
    } cases[] = {
        {"folded infinity", Var(), Vec4(x * (Var(1.0) / Var(0.0))), "inf."},
        {"folded NaN", Var(), Vec4(x * (Var(0.0) / Var(0.0))), "nan."},
        {"inverse per vertex", inverse(m) * Var(vertex.gl_Vertex), Var(), "inverse(pbMatrix)"},
        {"inverse per fragment", Var(), inverse(m * m) * Vec4(x, y, 0.0, 1.0), "inverse("},
        {"matrix swizzle", Var(m.xyzw), Var(), ".xyzw"},
        {"int constant in an int expression", Var(),
         Vec4(cast((cast(x * 4.0, 1, TypeInt) + Var(3)).setName("pbCount"), 1, TypeFloat)), "3.)"},
        {"scalar-left comparison", Var(), Vec4(cast(x < v, 3, TypeFloat), 1.0), "(_"},
        {"not of a float", Var(), Vec4(cast(!x, 1, TypeFloat)), "!"},
        {"condition not bool", Var(), cond(x, Vec4(x), Vec4(y)), "?"},
        {"condition with two value types", Var(), cond(x < y, Vec4(x), v), "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<Program> program(new Program());
        if (!c.vertexPosition.empty())
            program->vertexProgram.gl_Position = c.vertexPosition;
        if (!c.fragmentColor.empty())
            program->fragmentProgram.gl_FragColor = c.fragmentColor;
        testing::internal::CaptureStderr();
        std::string message;
        bool plain = false;
        try {
            program->link();
        } catch (const KWException& error) {
            message = error.message().toUTF8();
            // typeid on the reference gives the dynamic type, so a subclass of KWException, which
            // the catch would also accept, leaves this false.
            plain = typeid(error) == typeid(KWException);
        }
        std::string listing = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message, "compile failed");
        EXPECT_TRUE(plain) << "link() throws a plain KWException";
        EXPECT_EQ(program->status, ProgramBase::failed);
        EXPECT_EQ(program->id(), 0u);
        // The failed status is remembered: a second link() returns false without throwing and
        // without compiling again.
        EXPECT_FALSE(program->link()) << "a failed program is not tried again in its context";

        // If the vertex shader compiled, the fragment shader must be the one that was refused;
        // otherwise it is the vertex shader.
        YDShaderBase& failed = program->vertexShader.compiled ? program->fragmentShader : program->vertexShader;
        EXPECT_FALSE(failed.compiled);
        std::string text = failed.source().str();
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // Captured only to keep anything log() prints out of the test's output; the text is
        // dropped.
        testing::internal::CaptureStderr();
        std::string log = failed.log().toUTF8();
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(log.empty());
        // rfind with position 0 can match only at the very start, so this is a prefix check:
        // heading, compiler log, then the source with numbered lines.
        EXPECT_EQ(listing.rfind("YDShader compile failed\n" + log + "\n   1: #version 120\n", 0), 0u) << listing;
        EXPECT_NE(listing.find("   2: #extension GL_EXT_gpu_shader4 : require\n"), std::string::npos);
        EXPECT_EQ(listing.substr(listing.size() - 4), "}\n\n\n") << "ends with the text and a blank line";
    }
}

TEST_F(ProgramBaseTest, ShaderLogIsEmptyWhenItCompiles)
{
    Uniform u("pbLog", TypeFloat, ShapeScalar, material);
    KWPtr<Program> program = paintProgram(u);
    program->link();
    EXPECT_TRUE(program->fragmentShader.log().empty());
    EXPECT_TRUE(program->vertexShader.log().empty());
}

TEST_F(ProgramBaseTest, ProgramWithoutTextFails)
{
    // Derives from ProgramBase without supplying any shader text, so link() has nothing to compile
    // and throws before an executable exists.
    struct Bare : ProgramBase {};
    KWPtr<Bare> bare(new Bare());
    EXPECT_TRUE(throwsWith<KWException>([&] { bare->link(); }, "no shader specified"));
    EXPECT_EQ(bare->status, ProgramBase::failed);
}

// Limits come from the current context: a program over the context's
// texture units fails to generate.
TEST_F(ProgramBaseTest, LimitsComeFromTheContext)
{
    Rasterine::GL gl;
    int units = 0;
    gl.getIntegerv(Rasterine::GLenums::kMaxTextureImageUnits, &units);
    ASSERT_GT(units, 0);
    // One sampler more than the context allows: with 32 units, 33 samplers. All of them are added
    // into the colour, so each one is needed by the fragment shader.
    std::vector<Sampler2D> samplers(std::size_t(units) + 1);
    Var sum = Vec4(0.0, 0.0, 0.0, 0.0);
    for (auto& s : samplers)
        sum = sum + s(Var(vertex.gl_MultiTexCoord[0].xy));
    KWPtr<Program> program(new Program());
    program->fragmentProgram.gl_FragColor = sum;
    EXPECT_TRUE(throwsWith<KWException>([&] { program->link(); }, "shader has too many samplers"));
    EXPECT_EQ(program->status, ProgramBase::failed);
}

// ------------------------------------------------------------ contexts ----

TEST_F(ProgramBaseTest, RenderThreadsUseOneProgramInTheirOwnContexts)
{
    Uniform u("pbThreads", TypeFloat, ShapeScalar, material);
    KWPtr<Program> program = paintProgram(u);
    std::atomic<int> failures{0};
    // One slot per thread, so the threads write without a lock; the slots are read only after both
    // joins.
    std::vector<std::string> errors(2);
    // Both threads finish drawing before either context goes: Mesa frees
    // objects of the share group under locks of its own that the thread
    // sanitizer cannot see.
    std::latch drawn(2);
    // Drawn once here first, so that llvmpipe's code generator is set up
    // before the threads (its first use is not thread-safe as the sanitizer
    // sees it); the threads still link the program concurrently.
    ASSERT_TRUE(paintedWith(drawProgram(*program, {{u, floatValue(ShapeScalar, {0.05})}}), 0.05));
    auto render = [&](int index) {
        try {
            Rasterine::PerThreadContextSentry sentry;
            for (int round = 0; round < 4; ++round) {
                // Thread 0 paints 0.10 to 0.13 and thread 1 paints 0.20 to 0.23. The values differ
                // by far more than the 1e-4 tolerance, so a uniform leaking from one thread's
                // context into the other's would be noticed.
                double value = 0.1 * (index + 1) + 0.01 * round;
                std::vector<float> pixels = drawProgram(*program, {{u, floatValue(ShapeScalar, {value})}});
                if (!paintedWith(pixels, value)) {
                    ++failures;
                    errors[std::size_t(index)] = paintedWith(pixels, value).message();
                }
            }
        } catch (const std::exception& error) {
            // An exception leaving a thread function would end the whole process, and it would
            // also skip the latch and leave the other thread waiting, so it is turned into a
            // counted failure here.
            ++failures;
            errors[std::size_t(index)] = error.what();
        }
        // Outside the try block so that a failed thread arrives as well; the context is released
        // only after both have arrived.
        drawn.arrive_and_wait();
        Rasterine::releasePerThreadContext();
    };
    std::thread first(render, 0);
    std::thread second(render, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0) << errors[0] << " " << errors[1];
    // One executable for the test's own context, from the first draw, and one for each thread.
    EXPECT_EQ(program->executableCount(), 3u);
}

TEST_F(ProgramBaseTest, ContextMadeAtADestroyedOnesAddressGetsFreshExecutables)
{
    Uniform u("pbReuse", TypeFloat, ShapeScalar, material);
    KWPtr<Program> program = paintProgram(u);
    // Two contexts in turn in the same storage: the second comes at the
    // address of the first, destroyed one, and still links afresh (no
    // executable of a dead context is reused).
    alignas(Rasterine::Context) unsigned char storage[sizeof(Rasterine::Context)];
    std::uint64_t generations[2] = {};
    // At the end of each round the sentry is destroyed before the context, being declared after
    // it, so the context is no longer current when it goes and the storage is free for the next
    // round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Rasterine::makeNextContextIn(storage);
        Rasterine::ContextPtr context = Rasterine::makeSharedContext();
        // Without the same address in both rounds the test would prove nothing, so it stops here
        // if the context was placed elsewhere.
        ASSERT_EQ(static_cast<void*>(context.get()), static_cast<void*>(storage));
        // Copied out now because the context is gone by the time the two generations are compared.
        generations[round] = context->generation();
        Rasterine::CurrentContextSentry sentry(context.get());
        const std::size_t before = program->executableCount();
        ASSERT_TRUE(program->link()) << "the context (generation " << generations[round]
                                     << ") found an executable it never linked among " << before;
        EXPECT_EQ(program->executableCount(), before + 1);
        EXPECT_TRUE(paintedWith(drawProgram(*program, {{u, floatValue(ShapeScalar, {0.5})}}), 0.5));
    }
    // The address is the same in both rounds but the generation is not, which is what tells a new
    // context from a dead one.
    EXPECT_NE(generations[0], generations[1]);
    for (std::uint64_t generation : generations)
        EXPECT_FALSE(Rasterine::contextAlive(generation));
}

// ------------------------------------------------------------- uniforms ----

TEST_F(ProgramBaseTest, OnlyChangedUniformsAreSent)
{
    Uniform a("pbA", TypeFloat, ShapeScalar, material);
    Uniform b("pbB", TypeFloat, ShapeScalar, material);
    // Made of uniforms only, so it is computed on the CPU and sent as a single uniform. The shader
    // therefore has two variables, a (also used beside texY) and the product; b has no location of
    // its own.
    Var product = Var(a) * Var(b);
    KWPtr<Program> program(new Program());
    program->fragmentProgram.gl_FragColor = Vec4(product + texX(), Var(a) + texY(), 0.0, 1.0);
    VxGL().useProgram(program.get());
    UniformWorkspace* ws = program->getUniformWorkspace();
    ASSERT_NE(ws, nullptr);
    int locA = program->getUniformLocation("pbA");
    ASSERT_GE(locA, 0);
    ASSERT_EQ(program->insertUniform.variables.size(), 2u);
    int locProduct = -1;
    // The product's uniform has a generated name, so it is found as the variable that is not pbA.
    for (const auto& v : program->insertUniform.variables)
        if (v.uniform->name.str() != "pbA")
            locProduct = v.location;
    ASSERT_GE(locProduct, 0);
    int productRegister = program->uniformProgram.registerOf(product.get());
    ASSERT_GE(productRegister, 0);

    RecordingDispatch recording;
    // Builds the recorded form of a float upload; std::to_string prints six decimals, so 2.0 sent
    // to location 3 reads "3:f 2.000000".
    auto f = [](int location, double v) { return std::to_string(location) + ":f " + std::to_string(v); };
    ws->set(a.get(), floatValue(ShapeScalar, {2.0}));
    ws->set(b.get(), floatValue(ShapeScalar, {3.0}));
    ws->computeAllOutputs();
    ws->sendChangedUniforms();
    std::vector<std::string> both = {f(locA, 2.0), f(locProduct, 6.0)};
    std::vector<std::string> sent = RecordingDispatch::sent();
    // The order in which the two uniforms are sent is not part of the check, so both lists are
    // sorted.
    std::sort(sent.begin(), sent.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(sent, both);

    // An equal value of a: a itself is sent again; the product that reads it
    // is neither recomputed nor sent.
    RecordingDispatch::sent().clear();
    ws->set(a.get(), floatValue(ShapeScalar, {2.0}));
    // set() compared the values: an equal one leaves the register that depends on it valid, so
    // computeAllOutputs() has nothing to redo for the product.
    EXPECT_TRUE(ws->getRegisterState(productRegister).valid);
    ws->computeAllOutputs();
    ws->sendChangedUniforms();
    EXPECT_EQ(RecordingDispatch::sent(), (std::vector<std::string>{f(locA, 2.0)}));

    RecordingDispatch::sent().clear();
    ws->set(b.get(), floatValue(ShapeScalar, {4.0}));
    ws->computeAllOutputs();
    ws->sendChangedUniforms();
    // Now b changes from 3 to 4, the product becomes 2 * 4 = 8 and is sent alone; a was not set
    // again, so it stays out.
    EXPECT_EQ(RecordingDispatch::sent(), (std::vector<std::string>{f(locProduct, 8.0)}));

    RecordingDispatch::sent().clear();
    // Nothing was set since the last send, and sending clears the changed marks, so no call is
    // made.
    ws->sendChangedUniforms();
    EXPECT_TRUE(RecordingDispatch::sent().empty());
}

TEST_F(ProgramBaseTest, MatricesAreSentTransposed)
{
    Uniform m("pbM", TypeFloat, ShapeMat4, material);
    KWPtr<Program> program(new Program());
    // The vector varies per fragment, so the product cannot be worked out beforehand and the
    // matrix itself is uploaded.
    program->fragmentProgram.gl_FragColor = Var(m) * Vec4(texX(), texY(), 0.0, 1.0);
    VxGL().useProgram(program.get());
    RecordingDispatch recording;
    std::vector<double> rows(16, 0.0);
    // Entries are stored row by row, so row r, column c is at 4 * r + c: the diagonal is 0, 5, 10,
    // 15 and the translation in x is 3.
    rows[0] = rows[5] = rows[10] = rows[15] = 1.0;
    rows[3] = 0.5; // row 0, column 3: a translation in x
    UniformWorkspace* ws = program->getUniformWorkspace();
    ws->set(m.get(), floatValue(ShapeMat4, rows));
    ws->computeAllOutputs();
    ws->sendChangedUniforms();
    ASSERT_EQ(RecordingDispatch::sent().size(), 1u);
    // The location in front of the colon is chosen by the driver, so the comparison starts at the
    // colon.
    EXPECT_EQ(RecordingDispatch::sent()[0].substr(RecordingDispatch::sent()[0].find(':')), ":mt 0.000000");
}

// Per-context values of renderer uniforms: each context has its own.
TEST_F(ProgramBaseTest, UniformDataIsPerContext)
{
    Uniform u("pbData", TypeFloat, ShapeScalar, material);
    UniformData& here = UniformData::getCurrentContextUniformData();
    EXPECT_EQ(&here, &UniformData::getCurrentContextUniformData());
    here.set(u.get(), floatValue(ShapeScalar, {1.0}));
    Rasterine::ContextPtr other = Rasterine::makeSharedContext();
    // Creating a context is not enough; the sentry makes it current, and the uniform data is
    // looked up by the current context.
    Rasterine::CurrentContextSentry sentry(other.get());
    UniformData& there = UniformData::getCurrentContextUniformData();
    EXPECT_NE(&here, &there);
    // Contexts of one share group share GL objects but not these values, so the 1.0 set in the
    // first context is absent here.
    EXPECT_TRUE(there.values.empty());
}

// Sampler bindings are per context too.
TEST_F(ProgramBaseTest, SamplerBindingsArePerContext)
{
    Sampler2D s("pbSampler");
    // Starts at a value no call below sets, so reading 0 later shows that getTextureID() wrote it.
    int id = 99;
    EXPECT_EQ(s->getWrapMode(), WrapRepeat);
    EXPECT_FALSE(s->getTextureID(id));
    s.setTexture(0);
    s.setWrapMode(WrapMirror);
    // Texture 0 counts as a binding: the return value, not the id, tells whether a texture was
    // set.
    EXPECT_TRUE(s->getTextureID(id));
    EXPECT_EQ(id, 0);
    Rasterine::ContextPtr other = Rasterine::makeSharedContext();
    {
        Rasterine::CurrentContextSentry sentry(other.get());
        // The binding and the mirror mode were set in the other context, so this one still reports
        // no texture and the default repeat mode.
        EXPECT_FALSE(s->getTextureID(id));
        EXPECT_EQ(s->getWrapMode(), WrapRepeat);
    }
    EXPECT_EQ(s->getWrapMode(), WrapMirror);
}

} // namespace
