/*
 * Checks sampler and texture nodes: their kinds and hashes, the GLSL call a lookup prints, their
 * bindings, and what they refuse. Applying a sampler to a coordinate just builds a lookup node,
 * and text() then prints it. Unsupported targets are refused at printing time, so those tests
 * build the lookup first and expect the exception later. Several refusals share a message and are
 * told apart by the line number the exception carries. Wrap mode and texture id are kept in the
 * node, which copies of a sampler share.
 */
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWHashWriteStream.h>

#include <set>
#include <thread>
#include <rasterine/GLConstants.h>

namespace GLe = Rasterine::GLenums;

using namespace Tintwork;
using shadingtest::text;
using shadingtest::throwsWith;
using shadingtest::uniform;

namespace {

using Var = VarT<Node>;

// A two-component coordinate that varies per vertex; it prints as (gl_MultiTexCoord0).xy, the form
// found in the expected texts.
Var coords2()
{
    return Var(vertex.gl_MultiTexCoord[0].xy);
}

TEST(Samplers, KindsAndNames)
{
    // A shadow sampler is refused for this target as soon as it is constructed. The delete matters
    // only if no exception comes, when it frees the unexpected node.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { delete new SamplerNode(GLe::kTexture2D, true, false, false); },
                                                       "invalid target"));
    // The three flags after the target are shadow, lod and bias, in that order.
    Var cube(new SamplerNode(GLe::kTextureCubeMap, true, false, false));
    EXPECT_EQ(cube->shape, ShapeSamplerCubeShadow);
    auto* node = static_cast<SamplerNode*>(cube.get());
    // An unnamed sampler derives its name from its serial number, so the expected text has to be
    // put together at run time.
    EXPECT_EQ(cube->description().str(), "samplerCubeShadow _sampler" + std::to_string(node->serial()));
    Sampler2D a("same"), b("same");
    // The hash follows the name and kind, not the identity: two separate nodes called same hash
    // alike.
    EXPECT_EQ(Var(a).hash(), Var(b).hash());
    EXPECT_EQ(a->frequency, FrequencyUniform);
    try {
        delete a->clone();
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.line(), 124);
    }
}

TEST(Samplers, LookupText)
{
    Sampler2D plain("s");
    Sampler2DBias bias("s");
    SamplerCubeLod lod("c");
    SamplerCubeShadow shadow("d");
    Var c = coords2();
    Var x = uniform("x");
    Var dir = Var(vertex.gl_Normal);
    EXPECT_EQ(text(bias(c, x)), "texture2D(s, (gl_MultiTexCoord0).xy, x)");
    // A plain sampler prints no bias argument, but x still counts as an input of the lookup, which
    // makes three.
    Var plainWithBias = plain(c, x);
    EXPECT_EQ(text(plainWithBias), "texture2D(s, (gl_MultiTexCoord0).xy)");
    NodeList in;
    plainWithBias->inputs(in);
    EXPECT_EQ(in.size(), 3u);
    EXPECT_EQ(text(lod(dir, x)), "textureCubeLod(c, gl_Normal, x)");
    EXPECT_EQ(text(shadow(Var(vertex.gl_Vertex))), "shadowCube(d, gl_Vertex)");
    // The lod form cannot do without its second argument.
    EXPECT_THROW(text(lod(dir)), KWNullPointerException);
    Sampler rect(new SamplerNode(GLe::kTextureRectangle, false, false, false, "r"));
    EXPECT_EQ(text(rect(c)), "texture2DRect(r, (gl_MultiTexCoord0).xy)");
    // A Texture has no name here, so the first argument prints empty. The size of the coordinate
    // picks the call: two components give texture2D, four give texture2DProj, and a scalar is
    // refused.
    Texture t;
    EXPECT_EQ(text(t(c)), "texture2D(, (gl_MultiTexCoord0).xy)");
    EXPECT_EQ(text(t(Var(vertex.gl_Vertex))), "texture2DProj(, gl_Vertex)");
    EXPECT_TRUE(throwsWith<KWException>([&] { text(t(x)); }, "illegal texture coordinate"));
}

TEST(Samplers, LookupFrequencyAndSampling)
{
    Sampler2D s("s");
    EXPECT_EQ(s(coords2())->frequency, FrequencyFragment);
    // The coordinate decides how often a lookup runs. One that varies per vertex makes it a
    // fragment computation, while a uniform one leaves it uniform.
    EXPECT_EQ(s(uniform("uv", ShapeVec2))->frequency, FrequencyUniform);
    // Unlike a direct call, sample() brings the sampler's own textureMatrix and textureRect into
    // the expression. It also refuses a vec3 while building, before anything is printed.
    Var sampled = s.sample(uniform("uv", ShapeVec2));
    EXPECT_EQ(sampled->shape, ShapeVec4);
    std::string t = text(sampled);
    EXPECT_NE(t.find(s.textureMatrix->name.str()), std::string::npos) << t;
    EXPECT_NE(t.find(s.textureRect->name.str()), std::string::npos) << t;
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { s.sample(uniform("p", ShapeVec3)); },
                                                       "vector size mismatch"));
}

TEST(Samplers, WrapModesMapToGLParameters)
{
    // Rectangle textures clamp whatever mode is asked for, since GL allows them no repeating
    // modes. A mode outside the enum, such as 7, maps to 0 and does not throw.
    struct Case {
        WrapMode mode;
        unsigned target;
        int parameter;
    } cases[] = {
        {WrapNone, GLe::kTexture2D, GLe::kClampToEdge},
        {WrapRepeat, GLe::kTexture2D, GLe::kRepeat},
        {WrapMirror, GLe::kTexture2D, GLe::kMirroredRepeat},
        {WrapClamp, GLe::kTexture2D, GLe::kClampToEdge},
        {WrapRepeat, GLe::kTextureRectangle, GLe::kClampToEdge},
        {WrapMirror, GLe::kTextureRectangle, GLe::kClampToEdge},
        {static_cast<WrapMode>(7), GLe::kTexture2D, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapModeParameter(c.mode, c.target), c.parameter) << c.mode << " " << c.target;
}

TEST(Samplers, RewritingAndCopies)
{
    SamplerCubeBias s("b");
    Var lookup = s(Var(vertex.gl_Normal), uniform("bias"));
    // An operator that changes nothing must return the very same node, not an equal copy;
    // otherwise a pass would break up shared subexpressions.
    struct Same : NodeOperator {
        Var eval(const Var& h) override { return apply(h); }
    } same;
    EXPECT_EQ(same(lookup).get(), lookup.get());
    Var copy(lookup->clone());
    EXPECT_EQ(copy->repr(), lookup->repr());
    EXPECT_EQ(copy->hash(true), lookup.hash());
    Texture a, b;
    // The coordinates are equal, so the difference in hash has to come from the textures
    // themselves.
    EXPECT_NE(Var(a(coords2())).hash(), Var(b(coords2())).hash());
}

} // namespace

namespace {

TEST(Textures, SerialNumbersStayUniqueAcrossThreads)
{
    // All four lists exist before the first thread starts, so the references stay valid, and each
    // thread fills a list of its own without a lock.
    std::vector<std::vector<Texture>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made)
        threads.emplace_back([&list] {
            for (int i = 0; i < 500; ++i)
                list.emplace_back();
        });
    for (auto& t : threads)
        t.join();
    // A set drops repeated serials, so a size below 4 * 500 = 2000 would reveal a number handed
    // out twice.
    std::set<int> serials;
    for (const auto& list : made)
        for (const auto& t : list)
            serials.insert(t.data()->serial);
    EXPECT_EQ(serials.size(), 2000u);
}

} // namespace

namespace {

// The rows of the lookup table that refuse, and the order in which the
// flags decide: shadow, then lod, then bias.
TEST(Samplers, LookupTableRefusalsAndFlagOrder)
{
    Var c = Var(vertex.gl_MultiTexCoord[0].xyz);
    Var x = uniform("x");
    // The refusals share one message and one file, so the line is what shows which row was
    // reached. In the last row lod and bias are both set and it is still 286: the target refuses
    // before the flags count.
    struct Refused {
        unsigned target;
        bool lod;
        bool bias;
        int line;
    } refused[] = {
        {GLe::kTexture2D, true, false, 269},     {GLe::kTextureRectangle, true, false, 275},
        {GLe::kTextureRectangle, false, true, 276}, {0x806F, false, false, 286},
        {0x0DE0, false, false, 286},             {0x806F, true, true, 286},
    };
    for (const Refused& r : refused) {
        Sampler s(new SamplerNode(r.target, false, r.lod, r.bias, "s"));
        Var lookup = s(c, x); // accepted when built
        try {
            text(lookup);
            ADD_FAILURE() << r.line;
        } catch (const KWUnsupportedOperationException& e) {
            EXPECT_EQ(e.message().toUTF8(), "not implemented yet");
            EXPECT_EQ(e.file().toUTF8(), "Shading/YDTexture");
            EXPECT_EQ(e.line(), r.line);
        }
    }
    // x is handed to each lookup, but among these rows only the lod form prints it. A shadow
    // lookup drops it even when lod or bias is set.
    struct Printed {
        bool shadow, lod, bias;
        const char* text;
    } printed[] = {
        {false, true, true, "textureCubeLod(q, (gl_MultiTexCoord0).xyz, x)"},
        {true, true, false, "shadowCube(q, (gl_MultiTexCoord0).xyz)"},
        {true, false, true, "shadowCube(q, (gl_MultiTexCoord0).xyz)"},
        {false, false, false, "textureCube(q, (gl_MultiTexCoord0).xyz)"},
    };
    for (const Printed& p : printed) {
        Sampler s(new SamplerNode(GLe::kTextureCubeMap, p.shadow, p.lod, p.bias, "q"));
        EXPECT_EQ(text(s(c, x)), p.text);
    }

    // A 3-D sampler makes a program fail as a whole when its text is made.
    KWPtr<Program> program(new Program());
    Sampler volume(new SamplerNode(0x806F, false, false, false, "vol"));
    program->fragmentProgram.gl_FragColor = volume(c);
    EXPECT_THROW(program->code(), KWUnsupportedOperationException);
}

TEST(Samplers, BindingsStartEmptyAndRepeating)
{
    Sampler2D s("fresh");
    EXPECT_EQ(s->getWrapMode(), WrapRepeat);
    // 12 is a marker: without a binding the call returns false and leaves the argument untouched.
    // Id 0 counts as a binding, so callers must go by the return value and not by the id.
    int id = 12;
    EXPECT_FALSE(s->getTextureID(id));
    EXPECT_EQ(id, 12);
    s.setTexture(0);
    ASSERT_TRUE(s->getTextureID(id));
    EXPECT_EQ(id, 0);
    s.setWrapMode(WrapMirror);
    EXPECT_EQ(s->getWrapMode(), WrapMirror);
    Sampler2D copy = s; // copies share the node and so its bindings
    EXPECT_EQ(copy->getWrapMode(), WrapMirror);
    // A default Sampler holds no node, so there is nowhere to keep the binding.
    EXPECT_THROW(Sampler().setTexture(1), KWNullPointerException);
    try {
        s.location();
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.line(), 170);
    }
}

} // namespace
