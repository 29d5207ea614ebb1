/*
 * Provokes GL errors on purpose and checks the text, return value and stderr output made from
 * them. Reading an error also clears it, so each check consumes what the call before it raised,
 * and the order of the statements matters.
 */
#include <rasterine/GL.h>
#include <rasterine/GLError.h>
#include <rasterine/GLConstants.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

using GLErrorTest = plexa::test::GLContextTest;

TEST_F(GLErrorTest, NamesEveryPendingErrorWithTheCallersFileAndLine)
{
    Rasterine::GL gl;
    gl.enable(0x1234); // invalid enumerant
    EXPECT_EQ(Rasterine::collectGLErrors("VxLayerRenderer.cpp", 412),
              "OpenGL Error: invalid enumerant, File: VxLayerRenderer.cpp, Line: 412\n");
    EXPECT_EQ(Rasterine::collectGLErrors("VxLayerRenderer.cpp", 413), "") << "reading clears the errors";
    gl.viewport(0, 0, -1, -1); // invalid value
    EXPECT_EQ(Rasterine::collectGLErrors("VxSolidRenderer.cpp", 88),
              "OpenGL Error: invalid value, File: VxSolidRenderer.cpp, Line: 88\n");

    // The error has to be raised again because the earlier reads cleared it. The optional third
    // argument adds the "after" line to the output.
    gl.enable(0x1234);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Rasterine::checkGLError("QVCanvas.cpp", 7, "glEnable"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "OpenGL Error: invalid enumerant, File: QVCanvas.cpp, Line: 7\n  after glEnable\n");
    EXPECT_FALSE(Rasterine::checkGLError("QVCanvas.cpp", 8));
}

// Uses no context fixture and clears the current context itself. Turning a code into text still
// works, as that needs no context.
TEST(GLErrorNoContextTest, ReportsNothingWithoutAContext)
{
    Rasterine::Context::clearCurrent();
    EXPECT_EQ(Rasterine::collectGLErrors("file.cpp", 1), "");
    EXPECT_FALSE(Rasterine::checkGLError("file.cpp", 1, "glFlush"));
    EXPECT_EQ(Rasterine::glErrorString(Rasterine::GLenums::kInvalidOperation), "invalid operation");
}
