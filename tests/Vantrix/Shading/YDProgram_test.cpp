/*
 * Checks the GLSL text that Program generates from expression graphs, together with the status,
 * sampler list and computed uniforms it leaves behind. A test assigns expressions to outputs of
 * fragmentProgram or vertexProgram, calls code(), and then compares the whole shader text or
 * searches it for a passage. The fixture tests run under fixed limits, which a test may lower
 * before it calls code(); the plain TEST cases further down do without the fixture. Whole-text
 * comparisons pin names, declaration order and spacing, so a change in the generator's formatting
 * shows up here just as a change in meaning does.
 */
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/Shading/YDTexture.h>
#include <Vantrix/VxDebug.h>

#include <kernwell/KWHashWriteStream.h>

#include <string>
#include <rasterine/GLConstants.h>

namespace GLe = Rasterine::GLenums;

using namespace Tintwork;
using shadingtest::text;
using shadingtest::throwsWith;
using shadingtest::uniform;

namespace {

using Var = VarT<Node>;

// Both stages begin with this text, so a test that compares a whole shader puts it in front of the
// expected body.
const std::string kHeader = "#version 120\n#extension GL_EXT_gpu_shader4 : require\n";

// Answers each query from the public limits member, so a test can lower a limit after SetUp() and
// the next query already sees the new number.
class FixedLimits : public ProgramLimitsQuery {
public:
    FixedLimits(int varyings, int units) : limits{varyings, units} {}
    ProgramLimits query() override { return limits; }
    ProgramLimits limits;
};

class ProgramTest : public ::testing::Test {
protected:
    // The registered query is a member of the fixture, which is destroyed after each test.
    // TearDown() clears the registration so that no pointer to a dead object remains.
    void SetUp() override { setProgramLimitsQuery(&limits); }
    void TearDown() override { setProgramLimitsQuery(nullptr); }

    static std::string fragment(Program& p) { return p.wholeFragmentShader().str(); }
    static std::string vertexText(Program& p) { return p.wholeVertexShader().str(); }

    // Wide enough that only the two tests that lower a limit run into one.
    FixedLimits limits{128, 32};
};

TEST_F(ProgramTest, DefaultsDeclareNothing)
{
    KWPtr<Program> p(new Program());
    p->code();
    // With no output assigned, each stage still writes a default, ftransform() for the position
    // and a zero colour, and no declaration stands between header and main.
    EXPECT_EQ(vertexText(*p), kHeader + "void main() {\n    gl_Position = ftransform();\n}\n");
    EXPECT_EQ(fragment(*p), kHeader + "void main() {\n    gl_FragColor = vec4(0, 0, 0, 0);\n}\n");
}

TEST_F(ProgramTest, RendererUniformAsColour)
{
    KWPtr<Program> p(new Program());
    p->fragmentProgram.gl_FragColor = Uniform("color", TypeFloat, ShapeVec4, material);
    p->code();
    EXPECT_EQ(fragment(*p), kHeader + "uniform vec4 color;\nvoid main() {\n    gl_FragColor = color;\n}\n");
    EXPECT_EQ(vertexText(*p), kHeader + "void main() {\n    gl_Position = ftransform();\n}\n");
    // A uniform that is the whole colour is read directly by the fragment stage, so there is
    // nothing to compute and no entry is made.
    EXPECT_TRUE(p->insertUniform.variables.empty());
}

TEST_F(ProgramTest, UniformTimesConstantBecomesAComputedUniformOfTheSameName)
{
    KWPtr<Program> p(new Program());
    Uniform color("color", TypeFloat, ShapeVec4, material);
    p->fragmentProgram.gl_FragColor = Var(color) * Var(2.0);
    p->code();
    ASSERT_EQ(p->insertUniform.variables.size(), 1u);
    EXPECT_EQ(p->insertUniform.variables[0].uniform->name.str(), "color");
    // The multiplication happens in the vertex stage and its result travels as _v0. The fragment
    // stage therefore declares the varying and not the uniform.
    EXPECT_EQ(fragment(*p), kHeader + "varying vec4 _v0;\nvoid main() {\n    gl_FragColor = _v0;\n}\n");
    EXPECT_EQ(vertexText(*p), kHeader +
                              "uniform vec4 color;\nvarying vec4 _v0;\nvoid main() {\n"
                              "    gl_Position = ftransform();\n    _v0 = (color * 2.);\n}\n");
    std::vector<Uniform> inputs;
    p->getUniformInputs(inputs);
    ASSERT_EQ(inputs.size(), 1u);
    // Compared by address: the reported input is the node the graph was built from, not another
    // uniform with an equal name.
    EXPECT_EQ(inputs[0].get(), color.get());
}

TEST_F(ProgramTest, ProductOfUniformsIsDeclaredWithItsSource)
{
    KWPtr<Program> p(new Program());
    Var a = uniform("a", ShapeVec4);
    Var b = uniform("b", ShapeVec4);
    p->vertexProgram.gl_FrontColor = vertex.gl_Color * (a * b);
    p->code();
    ASSERT_EQ(p->insertUniform.variables.size(), 1u);
    // The generated name is read back instead of assumed. Only a * b is folded into the uniform,
    // because gl_Color changes per vertex and has to stay in the expression.
    std::string u = p->insertUniform.variables[0].uniform->name.str();
    EXPECT_EQ(vertexText(*p), kHeader + "uniform vec4 " + u + "; // (a * b)\nvoid main() {\n" +
                              "    gl_Position = ftransform();\n    gl_FrontColor = (gl_Color * " + u + ");\n}\n");
}

// Computed uniforms whose node names are taken get the name followed by
// _0, _1 and so on.
TEST_F(ProgramTest, ComputedUniformNamesAreMadeUnique)
{
    KWPtr<Program> p(new Program());
    Var a = uniform("a");
    Var b = uniform("b");
    // The attribute s keeps the three k expressions apart: each product with it varies per vertex,
    // so just the k factor is uniform. Without s the whole vector would depend on uniforms alone.
    Var s(new AttrNode("s", TypeFloat, ShapeScalar, material));
    Var first = (a * b).setName("k");
    Var second = (a + b).setName("k");
    Var third = (a - b).setName("k");
    p->vertexProgram.gl_FrontColor = Vec4(first * s, second * s, third * s, Var(1.0));
    p->code();
    ASSERT_EQ(p->insertUniform.variables.size(), 3u);
    EXPECT_EQ(p->insertUniform.variables[0].uniform->name.str(), "k");
    EXPECT_EQ(p->insertUniform.variables[1].uniform->name.str(), "k_0");
    EXPECT_EQ(p->insertUniform.variables[2].uniform->name.str(), "k_1");
    std::string v = vertexText(*p);
    // The declarations stand in the order of insertUniform.variables, each followed by its own
    // source, which shows that the suffixes went to the right expressions.
    EXPECT_NE(v.find("uniform float k; // (a * b)\nuniform float k_0; // (a + b)\nuniform float k_1; // (a - b)\n"),
              std::string::npos)
        << v;
}

// A renderer uniform read inside expressions of both stages is one computed
// uniform, declared in each stage.
TEST_F(ProgramTest, UniformOfBothStagesIsOneComputedUniform)
{
    KWPtr<Program> p(new Program());
    Uniform color("color", TypeFloat, ShapeVec4, material);
    Sampler2D tex("tex");
    p->fragmentProgram.gl_FragColor = Var(color) * tex(Var(vertex.gl_MultiTexCoord[0].xy));
    p->vertexProgram.gl_FrontColor = Var(color) * Var(vertex.gl_Color);
    p->code();
    ASSERT_EQ(p->insertUniform.variables.size(), 1u);
    EXPECT_EQ(p->insertUniform.variables[0].expression.get(), color.get());
    EXPECT_NE(fragment(*p).find("uniform vec4 color;\n"), std::string::npos) << fragment(*p);
    EXPECT_NE(vertexText(*p).find("uniform vec4 color;\n"), std::string::npos) << vertexText(*p);
    // The texture coordinate travels as _v0, while color is read in place as a uniform and needs
    // no varying.
    EXPECT_NE(fragment(*p).find("gl_FragColor = (color * texture2D(tex, _v0));"), std::string::npos)
        << fragment(*p);
}

// Shared subexpressions become temporaries, written after those they use.
TEST_F(ProgramTest, TemporariesAreNamedAndOrdered)
{
    KWPtr<Program> p(new Program());
    Sampler2D tex("tex");
    Var t = tex(Var(vertex.gl_MultiTexCoord[0].xy));
    // t is used twice by t * t and e twice by e + e, so both become temporaries. The outer one, e,
    // gets _1 and t gets _2, yet _2 is written first because the line for _1 reads it.
    Var e = t * t;
    p->fragmentProgram.gl_FragColor = e + e;
    p->code();
    EXPECT_EQ(fragment(*p), kHeader +
                                "uniform sampler2D tex;\nvarying vec2 _v0;\nvoid main() {\n"
                                "    vec4 _2 = texture2D(tex, _v0);\n"
                                "    vec4 _1 = (_2 * _2);\n"
                                "    gl_FragColor = (_1 + _1);\n}\n");
    EXPECT_EQ(vertexText(*p), kHeader +
                              "varying vec2 _v0;\nvoid main() {\n    gl_Position = ftransform();\n"
                              "    _v0 = (gl_MultiTexCoord0).xy;\n}\n");
    ASSERT_EQ(p->samplers.size(), 1u);
    EXPECT_EQ(p->samplers[0].get(), tex.get());
}

TEST_F(ProgramTest, NamedNodeUsedOnceIsATemporaryOfItsName)
{
    KWPtr<Program> p(new Program());
    Sampler2D tex("tex");
    Var t = tex(Var(vertex.gl_MultiTexCoord[0].xy));
    // A name is enough to earn a temporary, even with a single use. The unnamed lookup t is also
    // used once and is written inside the expression instead.
    p->fragmentProgram.gl_FragColor = (t * Var(0.5)).setName("shade") + uniform("k", ShapeVec4);
    p->code();
    EXPECT_NE(fragment(*p).find("    vec4 shade = (texture2D(tex, _v0) * 0.5);\n"
                                "    gl_FragColor = (shade + k);\n"),
              std::string::npos)
        << fragment(*p);
}

TEST_F(ProgramTest, MinimalVaryingsPassOnlyPositionAndNormal)
{
    Var lit = dot(Var(vertex.gl_Normal), uniform("l", ShapeVec3));
    for (auto preference : {Program::standard, Program::minimalVaryings}) {
        KWPtr<Program> p(new Program());
        // The preference has to be set before code(), where the varyings are decided. Both passes
        // share the same lit node, so a difference in the declarations comes from this setting.
        p->codePreference = preference;
        p->fragmentProgram.gl_FragColor = Vec4(lit, lit, Var(vertex.gl_Color.x), Var(1.0));
        p->code();
        std::string f = fragment(*p);
        if (preference == Program::standard) {
            EXPECT_NE(f.find("varying float _v0;\nvarying vec3 _v1;\n"), std::string::npos) << f;
        } else {
            // gl_Color is read per fragment from the built-in; only the normal travels.
            EXPECT_NE(f.find("varying vec3 _v0;\n"), std::string::npos) << f;
            EXPECT_NE(f.find("(gl_Color).x"), std::string::npos) << f;
        }
    }
}

TEST_F(ProgramTest, DeclarationsMergeByTypeInAStableOrder)
{
    VariableList list("varying");
    list.add("vec4", "_v0");
    list.add("vec3", "_v1");
    list.add("vec3", "_v2");
    list.add("float", "_v3");
    // The types were added as vec4, vec3, vec3, float but print as float, vec3, vec4. Names of one
    // type share a line in the order they were added.
    EXPECT_EQ(list.str().str(), "varying float _v3;\nvarying vec3 _v1, _v2;\nvarying vec4 _v0;\n");
    // An empty list prints nothing at all, not even its qualifier.
    EXPECT_EQ(VariableList("attribute").str().str(), "");
}

TEST_F(ProgramTest, TooManyVaryingFloats)
{
    // Nine vec4 varyings need 9 * 4 = 36 floats, four more than this limit allows.
    limits.limits.maxVaryingFloats = 32;
    KWPtr<Program> p(new Program());
    // Factors that vary must travel separately, because interpolating a product is not the same as
    // multiplying interpolated values. Halfway between 0 and 1, two factors give 0.5 * 0.5 = 0.25,
    // while their interpolated product would be 0.5.
    Var extra = Var(vertex.gl_Color);
    // Nine vec4 varyings: eight texture coordinates and the colour, each
    // multiplied per fragment.
    Var product = Var(vertex.gl_MultiTexCoord[0]) * extra;
    // Coordinate 0 is already in product, so the loop starts at 1 and adds the other seven.
    for (int i = 1; i < 8; ++i)
        product = product * Var(vertex.gl_MultiTexCoord[i]);
    p->fragmentProgram.gl_FragColor = product;
    EXPECT_TRUE(throwsWith<KWGLSLException>([&] { p->code(); }, "shader has too many varying floats"));
    EXPECT_EQ(p->status, ProgramBase::tooManyVaryings);
    // A limit error sticks: status remembers it, and a second code() refuses with a message of its
    // own instead of generating again.
    EXPECT_TRUE(throwsWith<KWGLSLException>([&] { p->code(); }, "error already detected building this program"));
}

TEST_F(ProgramTest, TooManySamplers)
{
    limits.limits.maxTextureImageUnits = 1;
    KWPtr<Program> p(new Program());
    // Two samplers meet a limit of one. They read the same coordinate, so the number of samplers
    // alone decides the outcome.
    Sampler2D a("a"), b("b");
    Var uv = Var(vertex.gl_MultiTexCoord[0].xy);
    p->fragmentProgram.gl_FragColor = a(uv) + b(uv);
    EXPECT_TRUE(throwsWith<KWGLSLException>([&] { p->code(); }, "shader has too many samplers"));
    EXPECT_EQ(p->status, ProgramBase::tooManySamplers);
}

// For an int uniform n, n / 2 and n / 2. hash alike (constants hash their
// stored numbers) but are different computations: generation keeps them apart.
TEST_F(ProgramTest, NeverSubstitutesAcrossTypes)
{
    Var n = uniform("n", ShapeScalar, TypeInt);
    Var asInt = n / Var(2);
    Var asFloat = n / Var(2.0);
    // The rest of the test depends on this collision, hence ASSERT: with different hashes there
    // would be no risk of one quotient being taken for the other.
    ASSERT_EQ(asInt.hash(), asFloat.hash());
    KWPtr<Program> p(new Program());
    Var a(new AttrNode("pos", TypeFloat, ShapeScalar, material));
    Var ia(new AttrNode("ia", TypeInt, ShapeScalar, material));
    // Each quotient is multiplied by an attribute of its own type, so it remains the uniform part
    // of a per-vertex product. The cast brings the int product to float for the vector.
    p->vertexProgram.gl_FrontColor = Vec4(cast(ia * asInt, 1, TypeFloat), a * asFloat, Var(0.0), Var(1.0));
    p->code();
    // For n = 5 an integer division gives 2 and a float division 2.5, so one uniform could not
    // serve both.
    ASSERT_EQ(p->insertUniform.variables.size(), 2u);
    EXPECT_EQ(p->insertUniform.variables[0].uniform->type, TypeInt);
    EXPECT_EQ(p->insertUniform.variables[1].uniform->type, TypeFloat);
    std::string u0 = p->insertUniform.variables[0].uniform->name.str();
    std::string u1 = p->insertUniform.variables[1].uniform->name.str();
    EXPECT_NE(u0, u1);
    std::string v = vertexText(*p);
    // Both source comments read (n / 2.), because the constant prints as a float literal in either
    // case. The declared type and the name are what tell the two apart.
    EXPECT_NE(v.find("uniform int " + u0 + "; // (n / 2.)\n"), std::string::npos) << v;
    EXPECT_NE(v.find("uniform float " + u1 + "; // (n / 2.)\n"), std::string::npos) << v;
    EXPECT_NE(v.find("vec4(float((ia * " + u0 + ")), (pos * " + u1 + "), 0., 1.)"), std::string::npos) << v;
}

// A node whose text fails once, as a compile-time refusal from any node would.
class FlakyNode : public Node {
public:
    explicit FlakyNode(int* failures) : _failures(failures)
    {
        // Fragment frequency lets the node be written straight into the fragment expression, with
        // no varying to carry it.
        shape = ShapeVec4;
        frequency = FrequencyFragment;
    }
    VxString repr() const override
    {
        // The old count is tested before it drops. Starting from 1, the first call sees 1, leaves
        // 0 and throws; the second sees 0 and returns the text, and later calls go on succeeding
        // with a negative count.
        if ((*_failures)-- > 0)
            throw KWException("refused");
        return "flaky";
    }
    VxString description() const override { return "flaky"; }
    // The hash is a constant, so all instances hash alike, clones included.
    void computeHash(KWHashWriteStream& out) const override { out.writeValue("flaky"); }
    void inputs(NodeList& out) const override { out.clear(); }
    // With no inputs there is nothing to rewrite, so the node returns itself. The const_cast is
    // needed because Var is built from a non-const pointer.
    Var apply(NodeOperator&) const override { return Var(const_cast<FlakyNode*>(this)); }
    bool atomic() const override { return false; }
    Node* clone() const override { return new FlakyNode(_failures); }
    void computeValue(const ValueList&, Value& r) const override { r.clear(); }

private:
    // Owned by the test, which must keep it alive longer than the node. Clones share the pointer,
    // so a refusal is counted once however many copies exist.
    int* _failures;
};

TEST_F(ProgramTest, FailedGenerationLeavesNothingBehind)
{
    int failures = 1;
    KWPtr<Program> p(new Program());
    p->fragmentProgram.gl_FragColor = Var(Uniform("color", TypeFloat, ShapeVec4, material)) * Var(new FlakyNode(&failures));
    EXPECT_THROW(p->code(), KWException);
    // The exception leaves repr() in the middle of generation, yet the program must not count as
    // built. The next code() then starts afresh, unlike after a limit error, which is remembered.
    EXPECT_FALSE(p->hasVertexShader);
    p->code();
    // Comparing the whole text also rules out a uniform declared twice or renamed because of
    // remains from the failed attempt.
    EXPECT_EQ(fragment(*p),
              kHeader + "uniform vec4 color;\nvoid main() {\n    gl_FragColor = (color * flaky);\n}\n");
}

TEST_F(ProgramTest, InputsOfTheWrongFrequencyAreRefused)
{
    KWPtr<Program> p(new Program());
    Var flag(new AttrNode("flag", TypeInt, ShapeScalar, material));
    // A non-float attribute cannot travel as a varying.
    p->fragmentProgram.gl_FragColor = Vec4(cast(flag * flag, 1, TypeFloat));
    EXPECT_THROW(p->code(), KWIllegalArgumentException);
}

TEST_F(ProgramTest, UnsupportedLookupFailsGeneration)
{
    KWPtr<Program> p(new Program());
    // Building the sampler and applying it both succeed; the refusal comes only when code() has to
    // write the lookup.
    Sampler s(new SamplerNode(GLe::kTexture3D, false, false, false, "volume"));
    p->fragmentProgram.gl_FragColor = s(Var(vertex.gl_MultiTexCoord[0].xyz));
    // EXPECT_THROW would check the type alone; the file and line carried by the exception are
    // wanted too.
    try {
        p->code();
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.file().toUTF8(), "Shading/YDTexture");
        EXPECT_EQ(e.line(), 286);
    }
}

TEST_F(ProgramTest, SnippetsAreWrittenOncePerProgram)
{
    static KWPtr<Snippet> snippet = Snippet::literal("float twice(float x) { return 2.0 * x; }");
    static External twice;
    static External again;
    // The statics live as long as the process, so they are defined once. Without this guard a
    // repeated run in the same process would add the argument x a second time.
    if (twice.arguments.empty()) {
        twice.define(snippet, "twice", TypeFloat, ShapeScalar);
        twice.addArgument(TypeFloat, ShapeScalar, "x");
        again.define(snippet, "twice", TypeFloat, ShapeScalar);
        again.addArgument(TypeFloat, ShapeScalar, "x");
    }
    KWPtr<Program> p(new Program());
    Var x = Var(vertex.gl_MultiTexCoord[0].x);
    // Two External objects share one snippet and are called with different arguments, so writing
    // it once cannot rest on the calls being equal.
    p->fragmentProgram.gl_FragColor = Vec4(twice(x), again(x * x), Var(0.0), Var(1.0));
    p->code();
    std::string f = fragment(*p);
    std::string code = "float twice(float x) { return 2.0 * x; }\n";
    ASSERT_NE(f.find(code), std::string::npos) << f;
    // The first and the last occurrence are at the same position exactly when the code stands
    // there once.
    EXPECT_EQ(f.find(code), f.rfind(code));
    // GLSL needs a function declared before it is called, so the snippet has to precede main.
    EXPECT_LT(f.find(code), f.find("void main()"));
}

TEST_F(ProgramTest, SameGraphSameText)
{
    Var c = uniform("tint", ShapeVec4);
    Var n = Var(vertex.gl_Normal);
    Var l = normalize(uniform("light", ShapeVec3));
    Var color = c * max(dot(n, l), Var(0.0)) + c * Var(0.1);
    // Each call makes a new Program from the one shared graph. Equal text therefore shows that the
    // first generation left nothing in the nodes that alters the second.
    auto build = [&] {
        KWPtr<Program> p(new Program());
        p->fragmentProgram.gl_FragColor = color;
        p->code();
        return std::make_pair(p->wholeVertexShader().str(), p->wholeFragmentShader().str());
    };
    auto first = build();
    // normalize(light) depends on a uniform alone, so it is declared as a computed uniform with
    // its source behind it.
    EXPECT_NE(first.second.find("// normalize(light)"), std::string::npos) << first.second;
    EXPECT_EQ(build(), first);
}

TEST_F(ProgramTest, ShaderSegments)
{
    YDShaderBase s(GLe::kFragmentShader);
    // Setting index 6 of an empty shader extends it to seven segments, 0 to 6. Emptying that
    // segment also drops the empty ones before it, so the count falls to 0 and not to 6.
    s.setSource("x", 6);
    EXPECT_EQ(s.getNumSources(), 7);
    s.setSource("", 6);
    EXPECT_EQ(s.getNumSources(), 0);
    EXPECT_STREQ(ProgramBase::typestring(GLe::kSampler2DRectShadow), "sampler2DShadowRect");
    EXPECT_STREQ(ProgramBase::typestring(GLe::kUnsignedByte), "int");
    // An unlisted type gives a null pointer, not an empty string, so a caller has to test for it
    // before using the text.
    EXPECT_EQ(ProgramBase::typestring(0x1234), nullptr);
    EXPECT_STREQ(ProgramBase::texturestring(GLe::kTextureRectangle), "texture2DRect");
}

TEST_F(ProgramTest, DebugPrintWritesTheStatements)
{
    Var x = uniform("x");
    Var e = (x * x).setName("sq");
    // po() writes to stderr, so the capture must begin before the call.
    testing::internal::CaptureStderr();
    e->po();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "    float sq = (x * x);\n    sq = sq;\n");
}

} // namespace

namespace {

// Texts that GLSL 1.20 refuses are still written as they are; the compiler
// reports them (the GL tests compile each one).
TEST(ProgramText, TextsTheCompilerRefusesAreKept)
{
    Var s = uniform("s");
    Var v = uniform("v", ShapeVec3);
    Var m = uniform("m", ShapeMat4);
    Var i = uniform("i", ShapeScalar, TypeInt);
    Var p(new AttrNode("p", TypeFloat, ShapeVec3, material));
    // Printing does no type checking of its own: comparisons and conditions on vectors are written
    // as built, the constant 1 / 0 folds to the text inf., and the 3 added to an int prints as a
    // float literal.
    struct Case {
        Var node;
        const char* text;
    } cases[] = {
        {Var(1.0) / Var(0.0), "inf."},
        {i + Var(3), "(i + 3.)"},
        {Var(m.xyz), "(m).xyz"},
        {s < v, "(s < v)"},
        {!v, "!v"},
        {cond(v, s, v), "((v) ? (s) : (v))"},
        {inverse(Var(new AttrNode("q", TypeFloat, ShapeMat4, material)) * m), "inverse((q * m))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.node), c.text);
    // A negated negation never prints as a decrement.
    EXPECT_EQ(text(-(-p)), "-(-p)");
}

} // namespace

namespace {

// A deep uniform-only graph that shares every level prints exponentially
// long; its computed uniform is declared without the source comment.
TEST(ProgramText, DeepUniformSourcesAreNotWrittenOut)
{
    Var e = uniform("seed");
    // Each level uses e twice, so the graph grows by a few nodes a step while its written form
    // doubles. After 40 levels the text would hold 2^40 copies of seed, about 10^12.
    for (int i = 0; i < 40; ++i)
        e = e * e + uniform("k");
    KWPtr<Program> p(new Program());
    Var a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    p->vertexProgram.gl_PointSize = e * a;
    p->code();
    ASSERT_EQ(p->insertUniform.variables.size(), 1u);
    std::string name = p->insertUniform.variables[0].uniform->name.str();
    // The line break straight after the semicolon is the point of the check: a source comment
    // would stand between the two.
    EXPECT_NE(p->wholeVertexShader().str().find("uniform float " + name + ";\n"), std::string::npos);
}

} // namespace

namespace {

// The analysis report of "YDProgram::shader", decided once per process, so
// checked in a fresh one.
TEST(ProgramText, DebugSwitchReportsTheAnalysis)
{
    // The threadsafe style runs the test binary anew for the child, so a switch decided once per
    // process is still undecided there. A plain fork would inherit the parent's decision.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has to leave through exit(0), and the pattern is matched against its stderr. Since
    // second uses first, the report must show the two trading places; (.|\n)* bridges the lines in
    // between.
    EXPECT_EXIT(
        {
            ::setenv("VANTRIX_DEBUG", "YDProgram::shader", 1);
            vxDebugReloadForTesting();
            Var x = uniform("x");
            Var y = uniform("y");
            Var first = (x * y).setName("first");
            Var second = (first + x).setName("second");
            std::vector<Output> outs{Output("out", second * first)};
            KWPtr<Program> p(new Program());
            VxString body;
            VxString snippets;
            p->shader(outs, body, snippets);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "depend 2 atomic false: \\(x \\* y\\)(.|\n)*swap #0 second and #1 first:");
}

} // namespace

namespace {

// Units are positions in the sampler list: fragment stage first, then vertex.
TEST(ProgramText, SamplerOfBothStagesIsListedTwice)
{
    Sampler2D shared("shared");
    Sampler2D vertexOnly("heights");
    Var uv = Var(vertex.gl_MultiTexCoord[0].xy);
    KWPtr<Program> p(new Program());
    p->fragmentProgram.gl_FragColor = shared(uv);
    p->vertexProgram.gl_FrontColor = vertexOnly(uv) + shared(uv);
    p->code();
    // The entry for the vertex stage is not merged with the fragment one, so two samplers take up
    // three units.
    ASSERT_EQ(p->samplers.size(), 3u);
    EXPECT_EQ(p->samplers[0].get(), shared.get());
    EXPECT_EQ(p->samplers[1].get(), vertexOnly.get());
    EXPECT_EQ(p->samplers[2].get(), shared.get());
}

} // namespace
