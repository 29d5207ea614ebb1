/*
 * Runs the GL helpers against a real context and compares two things that can differ: the program
 * GL has bound and the program the thread's record names. Using a program builds it if needed,
 * binds it and records it, while using null changes the record alone. Other tests cover the error
 * check, the shared warning program and the driver tests, which are tried first on plain renderer
 * strings and then on the context's own. GL state and the record carry over between steps, so the
 * order within a test matters.
 */
#include "support/GLTestContext.h"

#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxGL.h>
#include <Vantrix/VxGLState.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Tintwork;

namespace {

class VxGLTest : public plexa::test::GLContextTest {};

// Asks GL itself and not the record, so a test can tell the two apart. The start value -1 keeps a
// query that writes nothing from passing for program 0.
int currentGLProgram()
{
    Rasterine::GL gl;
    int name = -1;
    gl.getIntegerv(Rasterine::GLenums::kCurrentProgram, &name);
    return name;
}

TEST_F(VxGLTest, UseProgramLinksBindsAndRecords)
{
    KWPtr<Program> program(new Program());
    program->fragmentProgram.gl_FragColor = Vec4(1.0, 0.5, 0.25, 1.0);
    VxGL vx;
    Program* recorded = nullptr;
    // The record belongs to the thread and not to a VxGL object, so an earlier test on this thread
    // may have left a program in it.
    VxGLState::get()->reset();
    EXPECT_FALSE(vx.currentProgram(recorded));

    vx.useProgram(program.get());
    EXPECT_EQ(program->status, ProgramBase::built);
    EXPECT_EQ(currentGLProgram(), int(program->id()));
    EXPECT_TRUE(vx.currentProgram(recorded));
    EXPECT_EQ(recorded, program.get());

    // Null makes no GL call: the GL program stays, the record is cleared.
    vx.useProgram(nullptr);
    EXPECT_EQ(currentGLProgram(), int(program->id()));
    EXPECT_TRUE(vx.currentProgram(recorded));
    EXPECT_EQ(recorded, nullptr);

    // Written through one VxGL and read through a fresh one: both reach the same record of this
    // thread.
    vx.setCurrentProgram(program.get());
    EXPECT_TRUE(VxGL().currentProgram(recorded));
    EXPECT_EQ(recorded, program.get());
}

TEST_F(VxGLTest, UseProgramPassesOnTheLinkFailure)
{
    KWPtr<Program> program(new Program());
    // Dividing the constant 1.0 by 0.0 is what makes the build of this program fail, and
    // useProgram lets the exception through.
    program->fragmentProgram.gl_FragColor = Vec4(VarT<Node>(1.0) / VarT<Node>(0.0));
    testing::internal::CaptureStderr();
    EXPECT_THROW(VxGL().useProgram(program.get()), KWException);
    // Ends the capture and drops its text. GoogleTest allows one stderr capture at a time, so it
    // has to be closed before another starts.
    testing::internal::GetCapturedStderr();
    // Used again, the failed program binds program 0 in this context.
    VxGL().useProgram(program.get());
    EXPECT_EQ(currentGLProgram(), 0);
}

TEST_F(VxGLTest, CheckErrorWritesEveryPendingErrorWithThePlaceAndGoesOn)
{
    // Set before the first check of the process reads it.
    setenv("VXGL_CHECKERROR_CONTINUEONASSERT", "1", 1);
    Rasterine::GL gl;
    // getError hands out one pending error per call. Anything left over from earlier calls would
    // make the quiet check below return true.
    while (gl.getError() != 0) {
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(VxGL_Base::checkError("quiet.cpp", 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    gl.enable(0xFFFF); // invalid enumerant
    testing::internal::CaptureStderr();
    // File and line are plain arguments that are echoed in the message, so they need not match a
    // real place.
    EXPECT_TRUE(VxGL_Base::checkError("VxSolidRenderer.cpp", 42));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "OpenGL Error: invalid enumerant, File: VxSolidRenderer.cpp, Line: 42\n\n");
    EXPECT_EQ(gl.getError(), 0u) << "every error was read";
}

TEST_F(VxGLTest, TheWarningProgramIsOneFlatMagentaProgramForTheProcess)
{
    const KWPtr<Program> first = getWarningProgram();
    ASSERT_TRUE(first);
    EXPECT_EQ(getWarningProgram().get(), first.get());
    VxGL().useProgram(first.get());
    EXPECT_EQ(first->status, ProgramBase::built);
    EXPECT_EQ(currentGLProgram(), int(first->id()));
    // Takes the shared program out of the record; GL itself keeps it bound.
    VxGL().useProgram(nullptr);
}

} // namespace

namespace {

TEST(VxGLDriverChecks, RendererStringsSwitchTheWorkarounds)
{
    // Each row gives a renderer string and the expected answer of the three tests. The Intel test
    // ignores case and wants a number like 6100 or 6200 after "pro graphics", so 610 and 5200
    // fail. The Radeon row contains "LLVM" but not the word llvmpipe, so it does not count as
    // software.
    struct Case {
        const char* renderer;
        bool nvidia, intel6000, software;
    };
    const Case cases[] = {
        {"NVIDIA GeForce GT 750M OpenGL Engine", true, false, false},
        {"nvidia geforce", false, false, false}, // the NVIDIA test is case-sensitive
        {"GeForce by NVIDIA", true, false, false},
        {"Intel Iris Pro Graphics 6100", false, true, false},
        {"INTEL IRIS PRO GRAPHICS 6200 Engine", false, true, false},
        {"Intel HD Graphics 6000", false, false, false}, // "pro graphics" must follow "intel"
        {"Intel Iris Pro Graphics 610", false, false, false},
        {"Intel Iris Pro Graphics 5200", false, false, false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false, true},
        {"Gallium 0.4 on softpipe", false, false, true},
        {"Software Rasterizer", false, false, true},
        {"Mesa swrast", false, false, true},
        {"LLVMPIPE", false, false, true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false, false, false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, false, false},
        {"notllvmpipe2", false, false, false}, // a word of its own
        {"", false, false, false},
        {nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VxRendererIsNVIDIA(c.renderer), c.nvidia) << (c.renderer ? c.renderer : "(none)");
        EXPECT_EQ(VxRendererIsIntel6000(c.renderer), c.intel6000) << (c.renderer ? c.renderer : "(none)");
        EXPECT_EQ(VxRendererIsSoftware(c.renderer), c.software) << (c.renderer ? c.renderer : "(none)");
    }
}

class VxGLDriverChecksGL : public plexa::test::GLContextTest {};

TEST_F(VxGLDriverChecksGL, LlvmpipeNeedsNeitherWorkaround)
{
    Rasterine::GL gl;
    EXPECT_FALSE(should_do_NVIDIA_gpureset_workaround(gl));
    EXPECT_FALSE(should_do_INTEL_6000_workaround(gl));
    // Decided once: the same answer again.
    EXPECT_FALSE(should_do_NVIDIA_gpureset_workaround(gl));
}

// The machine's GL is Mesa's llvmpipe (as every GL test here needs), so it
// counts as a software rasterizer; asking leaves this thread's context
// current.
TEST_F(VxGLDriverChecksGL, TheTestMachinesGLIsASoftwareRasterizer)
{
    Rasterine::GL gl;
    // glGetString returns unsigned bytes, hence the cast to const char.
    ASSERT_TRUE(VxRendererIsSoftware(reinterpret_cast<const char*>(gl.getString(Rasterine::GLenums::kRenderer))));
    // Taken before the query, so the comparison at the end would notice if asking had switched or
    // cleared the context.
    Rasterine::Context* current = Rasterine::currentContext();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(VxGLIsSoftware());
    EXPECT_EQ(Rasterine::currentContext(), current);
}

} // namespace
