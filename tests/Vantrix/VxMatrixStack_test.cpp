// The matrix-mode sentry through the recording GL dispatch: what it selects,
// pushes and pops, and that it pops only what it pushed.

#include <Vantrix/VxMatrixStack.h>

#include <rasterine/GLConstants.h>

#include <support/GLRecorder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Rasterine::GLenums;
using plexa::test::GLRecorder;

/// The calls as "name(args)" text, queries left out.
std::vector<std::string> script(const GLRecorder& gl)
{
    std::vector<std::string> out;
    for (const GLRecorder::Call& c : gl.calls()) {
        // Queries such as the one for the active texture unit are dropped, so the expected lists
        // name only the calls that change GL state.
        if (c.name.rfind("get", 0) == 0)
            continue;
        std::string s = c.name + "(";
        // Arguments are written as whole numbers joined by commas, so selecting the projection
        // matrix reads "matrixMode(5889)".
        for (std::size_t i = 0; i < c.args.size(); ++i)
            s += (i ? "," : "") + std::to_string(static_cast<long long>(c.args[i]));
        out.push_back(s + ")");
    }
    return out;
}

std::string mode(unsigned m) { return std::to_string(m); }

TEST(VxMatrixStack, PopsWhatItPushedInTheModeItPushedIn)
{
    struct Case {
        const char* what;
        // Each function makes its stack as a local, so the pops of the destructor are recorded
        // before it returns and belong to the script compared below.
        void (*run)();
        std::vector<std::string> want;
    };
    const std::string texture = mode(kTexture), projection = mode(kProjection), modelView = mode(kModelview);
    const std::string unit1 = std::to_string(kTexture0 + 1);
    const std::vector<Case> cases = {
        {"no push makes no call", [] { VxMatrixStack s(kProjection, false); }, {}},
        {"push then pop",
         [] { VxMatrixStack s(kProjection, true); },
         {"matrixMode(" + projection + ")", "pushMatrix()", "matrixMode(" + projection + ")", "popMatrix()"}},
        {"a new mode pops the old one first",
         [] {
             VxMatrixStack s(kProjection, true);
             s.setMode(kModelview, true);
         },
         {"matrixMode(" + projection + ")", "pushMatrix()", "matrixMode(" + projection + ")", "popMatrix()",
          "matrixMode(" + modelView + ")", "pushMatrix()", "matrixMode(" + modelView + ")", "popMatrix()"}},
        {"two pushes, two pops",
         [] {
             VxMatrixStack s(kModelview, true);
             // Leaving the scope selects the mode once and then pops twice, whereas each push
             // selects the mode for itself.
             s.push();
         },
         {"matrixMode(" + modelView + ")", "pushMatrix()", "matrixMode(" + modelView + ")", "pushMatrix()",
          "matrixMode(" + modelView + ")", "popMatrix()", "popMatrix()"}},
        {"the texture matrix of the unit active when chosen",
         [] { VxMatrixStack s(kTexture, true); },
         {"matrixMode(" + texture + ")", "activeTexture(" + unit1 + ")", "pushMatrix()",
          "matrixMode(" + texture + ")", "activeTexture(" + unit1 + ")", "popMatrix()"}},
    };
    for (const Case& c : cases) {
        GLRecorder gl;
        // The unit the recorder reports as active. The stack asks for it when the texture mode is
        // chosen and selects it again before the pop.
        gl.answer(kActiveTexture, {double(kTexture0 + 1)});
        c.run();
        EXPECT_EQ(script(gl), c.want) << c.what;
        EXPECT_TRUE(gl.balanced()) << c.what;
    }
}

TEST(VxMatrixStack, RemembersItsModeUnitAndCount)
{
    GLRecorder gl;
    gl.answer(kActiveTexture, {double(kTexture0 + 2)});
    // Declared after the recorder and so destroyed before it, while its calls are still being
    // recorded.
    VxMatrixStack s;
    EXPECT_EQ(s.mode(), 0u);
    s.setMode(kTexture, true);
    EXPECT_EQ(s.mode(), kTexture);
    EXPECT_EQ(s.textureUnit(), kTexture0 + 2);
    EXPECT_EQ(s.pushed(), 1);
    // Changing the mode first pops the one texture matrix that was pushed. Nothing is pushed in
    // the new mode, so the count falls to 0, and the unit is forgotten because it matters only for
    // texture matrices.
    s.setMode(kModelview, false);
    EXPECT_EQ(s.pushed(), 0);
    EXPECT_EQ(s.textureUnit(), 0u);
    EXPECT_TRUE(gl.balanced());
}

} // namespace
