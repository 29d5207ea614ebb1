/*
 * Exercises the base class of generated image nodes through three tiny subclasses. FakeRenderer
 * lets a test choose the target and the texture kind, and RecordingHandler turns the calls a node
 * makes while binding into a short string that can be compared whole. Other tests render the same
 * nodes on the CPU and compare the pixels with the formula written out in plain C++. The remaining
 * ones cover the layout of program texts and the arithmetic helpers.
 */
#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBProgramText.h>
#include <nimbrel/core/NBTile.h>

#include "../NBTestSupport.h"

#include <cmath>
#include <limits>
#include <string>

namespace nbgeneratednode_test {

using nbtest::Image;

// Built once and kept for the whole run, so its c_str() address is stable. The tests rely on that:
// they compare the pointer from GetProgram() with this one, not the characters.
const std::string& maskText()
{
    static const std::string text = NBProgramText::Make(
        NBProgramText::kGLSLTag,
        std::string(NBProgramText::GLSLPrelude()) +
            "uniform defaultp sampler2D nb_Texture0;\nuniform defaultp sampler2D nb_Texture1;\n"
            "uniform highp vec4 nb_ProgramLocal0;\nvarying highp vec4 nb_TexCoord0;\nvarying highp vec4 nb_TexCoord1;\n"
            "void main()\n{\n    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * texture2D(nb_Texture1, "
            "nb_TexCoord1.xy) * nb_ProgramLocal0.x;\n}\n",
        NBProgramText::MakeSignature(0x303, 2, 2, 0, 1, 1, 2, 2));
    return text;
}

// Product of two inputs times a gain; the gain's program form is its
// absolute value, the caller's value kept raw.
class TestMask : public NBGeneratedNode {
public:
    TestMask() : NBGeneratedNode(2, 1, 0, 1) { KeepRaw(0, 0); InitProgramSlot(0, 1, 0, 0, 0); }
    const char* GetGLSLText() const override { return maskText().c_str(); }
    const char* GetClassName() const override { return "TestMask"; }

protected:
    // Clears the last three lanes as well as taking the absolute value, so two parameters that
    // differ only there, or only in the sign of x, have the same program form.
    NBVec4f ProgramForm(int, const NBVec4f& v) const override { return NBVec4f{std::fabs(v.x), 0, 0, 0}; }
    NBVec4f Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const override
    {
        // Must stay in step with main() in maskText(): the same product, scaled by the slot. The
        // slot holds the program form, so a gain of -0.5 arrives here as 0.5.
        const float g = ProgramSlot(0).x;
        return NBVec4f{in[0].x * in[1].x * g, in[0].y * in[1].y * g, in[0].z * in[1].z * g, in[0].w * in[1].w * g};
    }
};

// Reads input 0 half a pixel to the right (computed positions).
class TestShift : public NBGeneratedNode {
public:
    TestShift() : NBGeneratedNode(1, 0, 0, 0, 0) { SampleAt(0, 0); }
    const char* GetClassName() const override { return "TestShift"; }

protected:
    NBVec4f Shade(const NBTile& t, const NBVec4f& p, const NBVec4f*) const override
    {
        // With linear filtering, a read half a pixel to the right is the mean of pixels x and x +
        // 1, which is what the render test expects.
        return SampleInput(t, 0, p.x + 0.5f, p.y);
    }
};

// Input 0 read at computed positions, input 1 pixel-aligned but filtered
// with the node's mode, input 2 pixel-aligned and always linear, input 3
// plain.
class TestFilters : public NBGeneratedNode {
public:
    TestFilters() : NBGeneratedNode(4, 0, 0, 0, 0)
    {
        SampleAt(0, 0);
        FilterInput(1);
        FilterInput(2, true);
    }
    const char* GetClassName() const override { return "TestFilters"; }
};

// Answers with settable fields for the two questions that steer program choice and binding, and
// leaves other properties to the CPU renderer.
class FakeRenderer : public NBCPURenderer {
public:
    int target = kNBTargetGLSL;
    int rect = 0;
    int GetTarget(int key) const override { return key == kNBTargetKey ? target : 0; }
    int GetProperty(int p) const override { return p == kNBPropertyRectangleTextures ? rect : NBCPURenderer::GetProperty(p); }
};

// Writes one letter per call, followed by the unit, set or slot where there is one: A selects a
// texture unit, F sets its filters, T sends coordinates, N normalises them, M loads a matrix, P
// and V set program locals. The order in the log is the order of the calls.
class RecordingHandler : public NBHandler {
public:
    explicit RecordingHandler(NBRenderer* r) : r(r) {}
    NBRenderer* Renderer() const override { return r; }
    void TexCoord(int set, int, int, const float*) override { log += "T" + std::to_string(set); }
    void ActiveTexture(int unit, int) override { log += "A" + std::to_string(unit); }
    void SetFilter(int a, int b) override { log += "F" + std::to_string(a) + std::to_string(b); }
    void NormalizeTexCoord() override { log += "N"; }
    void LoadTexMatrix(const float*) override { log += "M"; }
    void SetProgramLocal(int i, float x, float y, float z, float w) override
    {
        log += "P" + std::to_string(i) + "(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," +
               std::to_string(z) + "," + std::to_string(w) + ")";
    }
    void SetProgramLocalv(int i, const float* v, int) override { log += "V" + std::to_string(i) + "=" + std::to_string(v[0]); }
    // A texture 20 wide and 40 high whose origin is not zero. The unequal sides give the scales
    // 0.05 and 0.025, so swapped axes would be noticed, and the offset below is the negated
    // origin.
    NBRect BoundTextureRect() const override { return NBRectMake4i(10, 20, 30, 60); }
    void BoundTextureOffset(int* x, int* y) const override { *x = -10; *y = -20; }
    NBRenderer* r;
    std::string log;
};

TEST(NBGeneratedNode, ParametersKeepTheCallersValues)
{
    NBRef<TestMask> n = NBMakeRef<TestMask>();
    EXPECT_EQ(n->GetFlags(-1) & 0x0E00u, 0x0E00u);
    // The node has a single parameter, so index 1 is rejected with -1. An accepted call returns 1
    // if the program form changed and 0 if it did not.
    EXPECT_EQ(n->SetParameter(1, 0, 0, 0, 0), -1);
    EXPECT_EQ(n->SetParameter(0, -2, 5, 0, 0), 1);
    float out[4];
    ASSERT_EQ(n->GetParameter(0, out), 0);
    EXPECT_EQ(out[0], -2.0f); // raw, not the program form 2
    EXPECT_EQ(out[1], 5.0f);
    EXPECT_EQ(n->ProgramSlot(0).x, 2.0f);
    // Differs only in lanes the program form drops: unchanged, raw kept.
    const auto gen = n->GetGeneration();
    // The program form of 2 equals that of the stored -2, so nothing changes: the generation
    // stays, and the earlier raw value is kept rather than replaced by 2.
    EXPECT_EQ(n->SetParameter(0, 2, 7, 1, 1), 0);
    EXPECT_EQ(n->GetGeneration(), gen);
    n->GetParameter(0, out);
    EXPECT_EQ(out[0], -2.0f);
    EXPECT_EQ(n->SetParameter(0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0), 1);
    // NaN differs from itself, so setting it again counts as a change each time.
    EXPECT_EQ(n->SetParameter(0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0), 1);
    EXPECT_EQ(n->GetParameter(3, out), -1);
}

TEST(NBGeneratedNode, ProgramChoiceByTarget)
{
    NBRef<TestMask> n = NBMakeRef<TestMask>();
    NBRef<FakeRenderer> r = NBMakeRef<FakeRenderer>();
    EXPECT_EQ(n->GetProgram(r.get()), maskText().c_str());
    r->rect = 1; // pixel-addressed rectangle textures: the ARB text, which we do not write
    EXPECT_EQ(n->GetProgram(r.get()), nullptr);
    // Restored so that the target alone decides the next two results.
    r->rect = 0;
    r->target = 0x60B10;
    EXPECT_EQ(n->GetProgram(r.get()), nullptr); // no Metal text
    r->target = 0x60410;
    EXPECT_EQ(n->GetProgram(r.get()), nullptr);
    // Both renderers answer a GLSL target and property 42 = 0.
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(n->GetProgram(cpu.get()), maskText().c_str());
}

TEST(NBGeneratedNode, ProgramTextLayout)
{
    const std::string& t = maskText();
    EXPECT_TRUE(NBProgramText::Check(t));
    // The tag line is padded with spaces to exactly 16 characters including the newline, so the
    // length line starts at a fixed offset.
    EXPECT_EQ(t.substr(0, 16), "//GLfs2.0      \n");
    EXPECT_EQ(NBProgramText::Length(t), static_cast<long long>(t.size()));
    EXPECT_EQ(t.substr(16, 6), "//LEN=");
    EXPECT_NE(t.find("\n//SIG=00000303:00000002:0002:0000:0001:0001:0000:0000:0000:0000:0000:0002:02:0:1:0\n"),
              std::string::npos);
    std::string broken = t;
    // The lines around an empty program take 16 + 17 + 42 + 83 = 158 characters, so offset 200
    // falls in the program itself. The length is untouched and only the digest can reveal the
    // change.
    broken[200] = '#';
    EXPECT_FALSE(NBProgramText::Check(broken)); // digest no longer matches
    std::string otherSig = NBProgramText::Make(NBProgramText::kGLSLTag, "void main(){}\n",
                                               NBProgramText::MakeSignature(1, 1, 0, 0, 0, 0, 0, 0));
    std::string sameBody = NBProgramText::Make(NBProgramText::kGLSLTag, "void main(){}\n",
                                               NBProgramText::MakeSignature(3, 9, 0, 0, 0, 0, 0, 0));
    // Equal bodies under different signatures give the same digest line of 42 characters, so the
    // signature takes no part in the digest.
    EXPECT_EQ(otherSig.substr(otherSig.find("//MD5="), 42), sameBody.substr(sameBody.find("//MD5="), 42));
    // The digest is MD5 of the head and body.
    const std::string empty = NBProgramText::Make(NBProgramText::kMetalTag, "", NBProgramText::Signature{});
    EXPECT_TRUE(NBProgramText::Check(empty));
    // Tag, length, digest and signature lines, in that order.
    EXPECT_EQ(empty.size(), 16u + 17u + 42u + 83u);
}

TEST(NBGeneratedNode, BindSequences)
{
    NBRef<FakeRenderer> r = NBMakeRef<FakeRenderer>();
    NBRef<TestMask> m = NBMakeRef<TestMask>();
    m->SetParameter(0, -3, 0, 0, 0);
    RecordingHandler h(r.get());
    EXPECT_EQ(m->BindTexture(&h, 1), 0);
    // A plain input: select unit 1, set unfiltered reads, send coordinate set 1 and normalise it.
    EXPECT_EQ(h.log, "A1F00T1N");
    EXPECT_EQ(m->BindTexture(&h, 2), -1);
    h.log.clear();
    m->Bind(&h);
    // The parameter was -3, but what reaches the program is its absolute value.
    EXPECT_EQ(h.log, "V0=3.000000");

    NBRef<TestShift> s = NBMakeRef<TestShift>();
    h.log.clear();
    EXPECT_EQ(s->BindTexture(&h, 0), 0);
    // An input read at computed positions gets no coordinates of its own. Program local 0 carries
    // the offset (-10, -20) and the scale (1/20, 1/40) instead, which lets the program turn a
    // pixel position into a texture coordinate.
    EXPECT_EQ(h.log, "A0F11P0(-10,-20,0.050000,0.025000)");
    r->rect = 1;
    h.log.clear();
    s->BindTexture(&h, 0);
    // Rectangle textures are addressed in pixels, so the scale becomes 1 while the offset stays.
    EXPECT_EQ(h.log, "A0F11P0(-10,-20,1.000000,1.000000)");
    h.log.clear();
    s->Bind(&h);
    // The position itself is sent once by Bind(), as coordinate set 0.
    EXPECT_EQ(h.log, "T0");
    EXPECT_EQ(s->BindTexture(&h, 1), -1);
}

TEST(NBGeneratedNode, FiltersFollowTheInputKindAndTheProfile)
{
    struct Case {
        int target;
        int filterMode;
        const char* logs[4]; // per input, the unit's calls before the coordinate or slot set-up
    };
    // Targets that filter float textures set the filtered inputs' units;
    // the others leave them to the program's filtering form.
    const Case cases[] = {
        {0x60610, 1, {"A0F11", "A1F11", "A2F11", "A3F00"}},
        {0x60610, 0, {"A0F00", "A1F00", "A2F11", "A3F00"}},
        {0x60320, 1, {"A0F11", "A1F11", "A2F11", "A3F00"}},
        {0x60410, 1, {"A0", "A1", "A2", "A3F00"}},
        {0x6043F, 0, {"A0", "A1", "A2", "A3F00"}},
        {0x60300, 1, {"A0", "A1", "A2", "A3F00"}},
        {0x60440, 0, {"A0F00", "A1F00", "A2F11", "A3F00"}},
    };
    for (const Case& c : cases) {
        NBRef<FakeRenderer> r = NBMakeRef<FakeRenderer>();
        r->target = c.target;
        r->rect = 1;
        NBRef<TestFilters> n = NBMakeRef<TestFilters>();
        n->SetFilter(c.filterMode);
        RecordingHandler h(r.get());
        for (int i = 0; i < 4; ++i) {
            h.log.clear();
            EXPECT_EQ(n->BindTexture(&h, i), 0);
            // Cuts the log at the first T or P, so that only the unit selection and filter calls
            // are compared.
            EXPECT_EQ(h.log.substr(0, h.log.find_first_of("TP")), c.logs[i])
                << "target " << std::hex << c.target << " filter " << c.filterMode << " input " << i;
        }
        EXPECT_EQ(n->BindTexture(&h, 4), -1);
    }
}

TEST(NBGeneratedNode, RegionsAndTilePath)
{
    const Image a = nbtest::randomImage(NBRectMake4i(0, 0, 61, 43), 31);
    const Image b = nbtest::randomImage(NBRectMake4i(5, 3, 70, 50), 32);
    NBRef<TestMask> m = NBMakeRef<TestMask>();
    m->SetParameter(0, -0.5f, 0, 0, 0);
    m->SetInput(0, nbtest::source(a));
    m->SetInput(1, nbtest::source(b));
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // The union of the two source rectangles, 0 to 61 by 0 to 43 and 5 to 70 by 3 to 50.
    EXPECT_EQ(r->GetDOD(m.get()), NBRectMake4i(0, 0, 70, 50));
    // The node has inputs 0 and 1, so index 2 yields a null rectangle for both region queries.
    EXPECT_TRUE(NBRectIsNull(m->GetDOD(r.get(), 2, NBRectMake4i(0, 0, 4, 4))));
    EXPECT_TRUE(NBRectIsNull(m->GetROI(r.get(), 2, NBRectMake4i(0, 0, 4, 4))));
    const Image out = nbtest::render(m.get(), NBRectMake4i(10, 10, 40, 33));
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  const NBVec4f p = a.at(x, y), q = b.at(x, y);
                  return NBVec4f{p.x * q.x * 0.5f, p.y * q.y * 0.5f, p.z * q.z * 0.5f, p.w * q.w * 0.5f};
              }),
              1e-7f);

    NBRef<TestShift> s = NBMakeRef<TestShift>();
    s->SetInput(0, nbtest::source(a));
    // A computed position may read anywhere, so the output has no bounds, and the region needed is
    // the whole input grown by one pixel on each side, however small the requested tile.
    EXPECT_TRUE(NBRectIsInfinite(s->GetDOD(r.get(), 0, NBRectMake4i(0, 0, 4, 4))));
    EXPECT_EQ(s->GetROI(r.get(), 0, NBRectMake4i(0, 0, 4, 4)), NBRectMake4i(-1, -1, 62, 44));
    // Reaches past the left and right edges of the image on purpose. Image::at() returns
    // transparent pixels there, so the expected mean fades out over the border.
    const Image sh = nbtest::render(s.get(), NBRectMake4i(-2, 0, 63, 20));
    EXPECT_LE(nbtest::maxError(sh, [&](int x, int y) {
                  const NBVec4f p = a.at(x, y), q = a.at(x + 1, y);
                  return NBVec4f{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2, (p.w + q.w) / 2};
              }),
              1e-6f);
}

TEST(NBGeneratedNode, ArithmeticHelpers)
{
    EXPECT_EQ(NBGeneratedNode::Floor(2.5f), 2.0f);
    // Rounds towards minus infinity, not towards zero. Fract() agrees with that: -0.25 - (-1) =
    // 0.75.
    EXPECT_EQ(NBGeneratedNode::Floor(-2.5f), -3.0f);
    EXPECT_EQ(NBGeneratedNode::Floor(3.0f), 3.0f);
    EXPECT_NEAR(NBGeneratedNode::Fract(-0.25f), 0.75f, 1e-7f);
    EXPECT_NEAR(NBGeneratedNode::Reciprocal(3.0f), 1.0f / 3.0f, 1e-6f);
    // The estimates are held only to one part in a thousand, relative to the result.
    EXPECT_NEAR(NBGeneratedNode::ReciprocalEstimate(4.0f), 0.25f, 0.25f * 1e-3f);
    EXPECT_NEAR(NBGeneratedNode::ReciprocalSqrtEstimate(4.0f), 0.5f, 0.5f * 1e-3f);
    EXPECT_FALSE(std::isnan(NBGeneratedNode::Reciprocal(0.0f))); // dividing by zero never gives NaN
}

} // namespace nbgeneratednode_test
