// The OpenGL error check: the message for a pending error, silence when
// there is none or no context is current.

#include <Talvex/RenderEngine/QVErrorCheckGLFunc.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLError.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

class QVErrorCheckGLFuncGL : public plexa::test::GLContextTest {};

TEST_F(QVErrorCheckGLFuncGL, ReportsAPendingErrorWithFileAndLine)
{
    Rasterine::GL gl;
    while (gl.getError() != 0) {
    }
    gl.bindTexture(0x1234, 0); // not a texture target: GL_INVALID_ENUM
    testing::internal::CaptureStderr();
    const unsigned error = QVErrorCheckGLFunc("Render.cpp", 42);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, 0x0500u);
    EXPECT_EQ(text, "OpenGL Error: " + Rasterine::glErrorString(Rasterine::GLenums::kInvalidEnum) + ", File: Render.cpp, Line: 42\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(QVErrorCheckGLFunc("Render.cpp", 43), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(QVErrorCheckGLFunc, SilentWithoutACurrentContext)
{
    // A thread of its own has no current context.
    unsigned error = 1;
    std::string text;
    std::thread([&] {
        testing::internal::CaptureStderr();
        error = QVErrorCheckGLFunc("Render.cpp", 7);
        text = testing::internal::GetCapturedStderr();
    }).join();
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(text, "");
}

} // namespace
