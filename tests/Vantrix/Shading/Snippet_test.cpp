/*
 * Checks how GLSL source text becomes callable nodes in a shading graph, without needing a GL
 * context. A snippet holds the source, an external names one function in it with its result and
 * arguments, and calling the external yields a node that prints as GLSL and keeps its snippet. The
 * tests then follow such nodes through cloning, hashing and replacement of their arguments.
 */
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDProgram.h>

using namespace Tintwork;
using shadingtest::text;
using shadingtest::throwsWith;
using shadingtest::uniform;

namespace {

using Var = VarT<Node>;

TEST(Snippets, EmbeddedResources)
{
    KWPtr<Snippet> shadow = Snippet::loadFromBundle("shadow");
    std::string code = shadow->code().toUTF8();
    for (const char* fn : {"depthPeel", "screenFragCoord", "sampleShadowJitter", "sampleCubeShadowJitter"})
        EXPECT_NE(code.find(fn), std::string::npos) << fn;
    std::string blur = Snippet::loadFromBundle("ShadowBlurFragShader")->code().toUTF8();
    EXPECT_NE(blur.find("void main()"), std::string::npos);
    EXPECT_NE(blur.find("directionUV"), std::string::npos);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { Snippet::loadFromBundle("nosuch"); },
                                                       "unknown shader snippet \"nosuch\""));
    // Equal text must hash equally even when the snippets are made by separate calls.
    EXPECT_EQ(Snippet::literal("x")->hash(), Snippet::literal("x")->hash());
    EXPECT_NE(Snippet::literal("x")->hash(), Snippet::literal("y")->hash());
}

TEST(Snippets, ExternalCalls)
{
    KWPtr<Snippet> s = Snippet::literal("float f(float a, float b) { return a; }\nvec2 g() { return vec2(0.0); }");
    External f;
    f.define(s, "f", TypeFloat, ShapeScalar);
    f.addArgument(TypeFloat, ShapeScalar, "a");
    f.addArgument(TypeFloat, ShapeVec2, "b");
    External g;
    g.define(s, "g", TypeFloat, ShapeVec2);
    // The argument count is checked when the call is built, before any shader text exists.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { f(uniform("x")); }, "expected 2 arguments, got 1"));
    Var none = g();
    EXPECT_EQ(text(none), "g()");
    EXPECT_EQ(none->frequency, FrequencyConstant);
    // The attribute raises the whole call to fragment frequency, although the other argument is
    // constant.
    Var a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    // b was declared as a float vec2, yet the int vec3 is passed on unconverted.
    Var call = f(a, Var(Const::create(std::vector<int>{1, 2, 3})));
    EXPECT_EQ(call->frequency, FrequencyFragment);
    EXPECT_EQ(text(call), "f(p, ivec3(1, 2, 3))");
    EXPECT_EQ(call->snippet(), s.get());
    Var copy(call->clone());
    EXPECT_EQ(copy->repr(), call->repr());
    EXPECT_EQ(copy.hash(), call.hash());
    // Defining again keeps the arguments.
    f.define(s, "f", TypeFloat, ShapeScalar);
    EXPECT_EQ(f.arguments.size(), 2u);
}

// A call is rebuilt only when an argument changes, and then on the same
// external.
TEST(Snippets, CallsRebuildOnChangedArguments)
{
    KWPtr<Snippet> s = Snippet::literal("float h(float a) { return a; }");
    External h;
    h.define(s, "h", TypeFloat, ShapeScalar);
    h.addArgument(TypeFloat, ShapeScalar, "a");
    Var x = uniform("x");
    Var call = h(x);
    EXPECT_EQ(call->frequency, FrequencyUniform);
    EXPECT_EQ(call->description().str(), "h");
    // Returns to for the node that is from, compared by pointer, and otherwise lets apply visit
    // the arguments.
    struct Replace : NodeOperator {
        Var from, to;
        Var eval(const Var& v) override { return v.get() == from.get() ? to : apply(v); }
    };
    // With from left empty no node matches, so the very same call node must come back, not an
    // equal copy.
    Replace same;
    EXPECT_EQ(same(call).get(), call.get());
    Replace swap;
    swap.from = x;
    swap.to = uniform("y");
    Var rebuilt = swap(call);
    ASSERT_NE(rebuilt.get(), call.get());
    EXPECT_EQ(text(rebuilt), "h(y)");
    EXPECT_EQ(rebuilt->snippet(), s.get());
    Var other = h(uniform("y"));
    // The hash follows content: a call built afresh on another uniform named y matches the rebuilt
    // one.
    EXPECT_EQ(rebuilt.hash(), other.hash());
}

} // namespace
