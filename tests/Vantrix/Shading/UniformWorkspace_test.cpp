/*
 * Drives a uniform plan through its whole life without a GL program: UniformVariable entries go
 * into UniformProgram::initialize, a UniformWorkspace is built over the resulting registers,
 * values are set, outputs computed, and changes sent to a sink that writes them down as text. The
 * plan must be initialized before a workspace is built on it, and computeAllOutputs must run
 * before sendChangedUniforms for computed values to arrive. Expected strings therefore show both
 * the arithmetic and which registers were sent. Later tests cover UniformData as the source of
 * values, and a plan taken from a generated program.
 */
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cstring>
#include <functional>

#include <string>
#include <vector>

using namespace Tintwork;
using shadingtest::uniform;

namespace {

using Var = VarT<Node>;

// Records every send as "location:values".
class RecordingSink : public UniformSink {
public:
    void uniformInts(int location, int count, const std::int32_t* v) override
    {
        std::string s = std::to_string(location) + ":i";
        for (int i = 0; i < count; ++i)
            s += " " + std::to_string(v[i]);
        sent.push_back(s);
    }
    // Values are multiplied by 100 and cut to an integer, so 0.25 is logged as 25 and 6.5 as 650.
    // The cut drops fractions instead of rounding, so the tests use inputs such as 0.5 and 1.5
    // that binary floating point holds exactly.
    void uniformFloats(int location, int count, const float* v) override
    {
        std::string s = std::to_string(location) + ":f";
        for (int i = 0; i < count; ++i)
            s += " " + std::to_string(static_cast<int>(v[i] * 100));
        sent.push_back(s);
    }
    // Only the width, the transpose flag and element 1 are logged. Element 1 is off the diagonal,
    // so it shows the storage order, which element 0 could not.
    void uniformMatrix(int location, int width, bool transpose, const float* v) override
    {
        sent.push_back(std::to_string(location) + ":m" + std::to_string(width) + (transpose ? "t " : " ") +
                       std::to_string(static_cast<int>(v[1])));
    }
    // Swapping leaves the log empty, so each check sees just the sends made since the previous
    // take().
    std::vector<std::string> take()
    {
        std::vector<std::string> r;
        r.swap(sent);
        return r;
    }
    std::vector<std::string> sent;
};

using Strings = std::vector<std::string>;

// The data is handed over as a double although the type is TypeFloat; registers of this type hold
// doubles, as the memcpy in SharedRegistersAndUnusedLocations relies on.
Value scalar(double d)
{
    Value v;
    v.set(TypeFloat, ShapeScalar, &d);
    return v;
}

// "a" is sent as itself (the computed uniform of the same name) and read by
// the computed product a * b, which shares nothing else.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables are built over these same nodes, and the tests later pass the node
        // pointers to set() and registerOf(), so the handles have to be kept in the fixture.
        a = Uniform("a", TypeFloat, ShapeScalar, material);
        b = Uniform("b", TypeFloat, ShapeScalar, material);
        product = Var(a) * Var(b);
        std::vector<UniformVariable> vars(2);
        vars[0].expression = a;
        vars[0].uniform = VarT<UniformNode>(new UniformNode("a", Var(a)));
        vars[0].location = 0;
        vars[1].expression = product;
        vars[1].uniform = VarT<UniformNode>(new UniformNode("", product));
        vars[1].location = 1;
        plan.initialize(vars);
    }

    int reg(const Var& v) { return plan.registerOf(v.get()); }

    Uniform a, b;
    Var product;
    UniformProgram plan;
    RecordingSink sink;
};

TEST_F(WorkspaceTest, PlanPutsInputsFirst)
{
    ASSERT_EQ(plan.registers.size(), 3u);
    EXPECT_LT(reg(a), reg(product));
    EXPECT_LT(reg(b), reg(product));
    // b has a register but is no output: no variable sends it, it is only read by the product.
    EXPECT_EQ(plan.outputs, (std::vector<int>{reg(a), reg(product)}));
}

TEST_F(WorkspaceTest, OnlyChangedRegistersAreComputedAndSent)
{
    UniformWorkspace ws(&plan);
    ws.set(a.get(), scalar(2));
    ws.set(b.get(), scalar(3));
    ws.computeAllOutputs();
    ws.sendChangedUniforms(sink);
    // 2 is logged as 200 and 2 * 3 as 600.
    EXPECT_EQ(sink.take(), (Strings{"0:f 200", "1:f 600"}));

    // An equal value: the register itself is sent again, the product that
    // reads it is neither recomputed nor sent.
    ws.set(a.get(), scalar(2));
    // Checked before computeAllOutputs, so it shows that set() itself left the product valid and
    // not that a recomputation restored it.
    EXPECT_TRUE(ws.getRegisterState(reg(product)).valid);
    ws.computeAllOutputs();
    ws.sendChangedUniforms(sink);
    EXPECT_EQ(sink.take(), (Strings{"0:f 200"}));

    // b has no location of its own, so the only visible effect is the product, 2 * 4, logged as
    // 800.
    ws.set(b.get(), scalar(4));
    EXPECT_FALSE(ws.getRegisterState(reg(product)).valid);
    ws.computeAllOutputs();
    ws.sendChangedUniforms(sink);
    EXPECT_EQ(sink.take(), (Strings{"1:f 800"}));

    // Nothing was set since the last send, and sending cleared the change marks, so a second call
    // has nothing to do.
    ws.sendChangedUniforms(sink);
    EXPECT_TRUE(sink.take().empty());
}

TEST_F(WorkspaceTest, SetRefusesAValueOfAnotherSize)
{
    UniformWorkspace ws(&plan);
    double four[4] = {1, 2, 3, 4};
    // The size is in bytes: 32 for four doubles, against the 8 of a scalar register.
    EXPECT_THROW(ws.set(a.get(), 32, four), KWIllegalArgumentException);
    Uniform other("other", TypeFloat, ShapeScalar, material);
    ws.set(other.get(), scalar(1)); // not read by the program: ignored
    // Neither the refused value nor the ignored one reached a's register, which is still waiting
    // for its first value.
    EXPECT_FALSE(ws.getRegisterState(reg(a)).valid);
}

TEST_F(WorkspaceTest, UnsetRendererUniformFailsWhenComputed)
{
    UniformWorkspace ws(&plan);
    // b is left unset on purpose; the product cannot be computed without it.
    ws.set(a.get(), scalar(2));
    // Capturing standard output keeps anything printed on the failure path out of the test log;
    // the captured text is dropped.
    testing::internal::CaptureStdout();
    EXPECT_THROW(ws.computeAllOutputs(), KWException);
    testing::internal::GetCapturedStdout();
}

TEST_F(WorkspaceTest, GlobalsCopyIntoTheWorkspace)
{
    UniformWorkspace ws(&plan);
    UniformData globals;
    globals.set<double>(a, 1.5);
    globals.set<double>(b, 2.0);
    // The plan has no register for this uniform, so copying the globals has to pass over it
    // without failing.
    Uniform unused("unused", TypeFloat, ShapeVec4, material);
    globals.set(unused, KWVector4<double>(1, 2, 3, 4));
    globals.setWorkspaceGlobals(ws);
    ws.computeAllOutputs();
    ws.sendChangedUniforms(sink);
    // 1.5 is logged as 150, and 1.5 * 2.0 as 300.
    EXPECT_EQ(sink.take(), (Strings{"0:f 150", "1:f 300"}));
}

// Two computed uniforms over one shared product: one register for it, and a
// computed uniform the linked program does not use is computed, never sent.
TEST(UniformPlan, SharedRegistersAndUnusedLocations)
{
    Uniform a("a", TypeFloat, ShapeScalar, material);
    Uniform b("b", TypeFloat, ShapeScalar, material);
    Uniform c("c", TypeFloat, ShapeScalar, material);
    Var shared = Var(a) * Var(b);
    Var sum = shared + Var(c);
    Var scaled = shared * Var(c);
    std::vector<UniformVariable> vars(2);
    vars[0] = {sum, VarT<UniformNode>(new UniformNode("", sum)), 3};
    vars[1] = {scaled, VarT<UniformNode>(new UniformNode("", scaled)), -1};
    UniformProgram plan;
    plan.initialize(vars);
    ASSERT_EQ(plan.registers.size(), 6u); // a, b, a*b, c, the sum, the product
    int s = plan.registerOf(shared.get());
    // The two dependents are the sum and the scaled product, both of which must be invalidated
    // when the shared register changes.
    EXPECT_EQ(plan.registers[static_cast<std::size_t>(s)].dependents.size(), 2u);
    EXPECT_EQ(plan.outputs, (std::vector<int>{plan.registerOf(sum.get())}));

    UniformWorkspace ws(&plan);
    RecordingSink sink;
    ws.set(a.get(), scalar(2));
    ws.set(b.get(), scalar(3));
    ws.set(c.get(), scalar(0.5));
    ws.computeAllOutputs();
    ws.sendChangedUniforms(sink);
    // 2 * 3 + 0.5 is 6.5. The scaled product has location -1 and does not appear.
    EXPECT_EQ(sink.take(), (Strings{"3:f 650"}));
    int p = plan.registerOf(scaled.get());
    EXPECT_TRUE(ws.getRegisterState(p).valid);
    // The change mark is still set because this register is not among the outputs that get sent.
    EXPECT_TRUE(ws.getRegisterState(p).changed);
    double product;
    // Register contents are raw bytes, so the double is copied out instead of being read through a
    // cast pointer. Its value is 2 * 3 * 0.5.
    std::memcpy(&product, ws.getRegisterData(p).data(), sizeof product);
    EXPECT_EQ(product, 3.0);

    // A new a invalidates the shared register and both users once.
    ws.set(a.get(), scalar(4));
    EXPECT_FALSE(ws.getRegisterState(s).valid);
    EXPECT_FALSE(ws.getRegisterState(p).valid);
    ws.computeAllOutputs();
    ws.sendChangedUniforms(sink);
    // 4 * 3 + 0.5 is 12.5.
    EXPECT_EQ(sink.take(), (Strings{"3:f 1250"}));
}

// The value made for each kind of renderer value.
TEST(UniformPlan, RendererValuesByKind)
{
    // Declared as a vec4, yet the cases below store ints, vectors and matrices under it: the type
    // and shape of the stored value follow the C++ argument, not the declaration.
    Uniform u("u", TypeFloat, ShapeVec4, material);
    UniformData data;
    struct Case {
        std::function<void()> store;
        Type type;
        Shape shape;
        double first;
    } cases[] = {
        {[&] { data.set<int>(u, 7); }, TypeInt, ShapeScalar, 7},
        {[&] { data.set<double>(u, 0.5); }, TypeFloat, ShapeScalar, 0.5},
        {[&] { data.set(u, KWVector2<double>(1, 2)); }, TypeFloat, ShapeVec2, 1},
        {[&] { data.set(u, KWVector3<double>(3, 2, 1)); }, TypeFloat, ShapeVec3, 3},
        {[&] { data.set(u, KWVector4<double>(4, 3, 2, 1)); }, TypeFloat, ShapeVec4, 4},
        {[&] { data.set(u, KWVector4<float>(0.25f, 0, 0, 1)); }, TypeFloat, ShapeVec4, 0.25},
        {[&] { data.set(u, KWMatrix44Tmpl<double>()); }, TypeFloat, ShapeMat4, 1},
        {[&] { data.set(u, KWMatrix44Tmpl<float>()); }, TypeFloat, ShapeMat4, 1},
    };
    for (const Case& c : cases) {
        c.store();
        // All cases store under the same uniform, so each one replaces the previous value and
        // begin() is the one just stored.
        ASSERT_EQ(data.values.size(), 1u);
        const Value& v = data.values.begin()->second;
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.shape, c.shape);
        EXPECT_EQ(v.elementAsDouble(0), c.first);
    }
    KWMatrix44Tmpl<double> m;
    m(0, 1) = 5; // row 0, column 1: stored at index 1
    data.set(u, m);
    EXPECT_EQ(data.values.begin()->second.elementAsDouble(1), 5.0);
}

TEST(UniformSending, MatricesAreTransposedAndMat2Refused)
{
    Uniform m("m", TypeFloat, ShapeMat4, material);
    Uniform n("n", TypeFloat, ShapeMat2, material);
    Uniform i("i", TypeInt, ShapeVec2, material);
    std::vector<UniformVariable> vars(3);
    vars[0] = {Var(m), VarT<UniformNode>(new UniformNode("m", Var(m))), 0};
    vars[1] = {Var(n), VarT<UniformNode>(new UniformNode("n", Var(n))), 1};
    vars[2] = {Var(i), VarT<UniformNode>(new UniformNode("i", Var(i))), -1};
    UniformProgram plan;
    plan.initialize(vars);
    UniformWorkspace ws(&plan);
    KWMatrix44Tmpl<double> mm;
    mm(0, 1) = 7;
    UniformData data;
    data.set(m, mm);
    data.setWorkspaceGlobals(ws);
    // Four doubles make the 32 bytes passed below. The workspace accepts a mat2 value; the refusal
    // comes only when it is sent.
    double n4[4] = {1, 0, 0, 1};
    ws.set(n.get(), 32, n4);
    std::int32_t iv[2] = {1, 2};
    ws.set(i.get(), 8, iv);
    RecordingSink sink;
    ws.setUniform(plan.registerOf(m.get()), sink);
    // Width 4, transpose requested, and element 1 holding the 7 written at row 0, column 1.
    EXPECT_EQ(sink.take(), (Strings{"0:m4t 7"}));
    EXPECT_THROW(ws.setUniform(plan.registerOf(n.get()), sink), KWIllegalArgumentException);
    // The refused register is not left marked as changed, although nothing reached the sink.
    EXPECT_FALSE(ws.getRegisterState(plan.registerOf(n.get())).changed);
    ws.setUniform(plan.registerOf(i.get()), sink); // location -1: never sent
    EXPECT_TRUE(sink.take().empty());
}

// The plan and workspace of a generated program: the renderer sets "color",
// the program sends the computed uniforms.
TEST(UniformSending, GeneratedProgram)
{
    KWPtr<Program> p(new Program());
    Uniform color("color", TypeFloat, ShapeVec4, material);
    Uniform scale("scale", TypeFloat, ShapeScalar, material);
    Var a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    p->vertexProgram.gl_FrontColor = Var(color) * (Var(scale) * Var(2.0)) * a;
    // Generating the code is what fills insertUniform.variables, so it has to come before they are
    // read.
    p->code();
    // Everything that depends on uniforms alone, color * (scale * 2), becomes one computed
    // uniform; the attribute stays outside it.
    ASSERT_EQ(p->insertUniform.variables.size(), 1u);
    std::vector<UniformVariable> vars = p->insertUniform.variables;
    // No program is linked here, so the location is filled in by hand, on a copy of the variables.
    vars[0].location = 5;
    UniformProgram& plan = p->getUniformProgram();
    plan.initialize(vars);
    UniformWorkspace ws(&plan);
    UniformData data;
    data.set(color, KWVector4<double>(1, 0.5, 0, 1));
    data.set<double>(scale, 0.25);
    data.setWorkspaceGlobals(ws);
    ws.computeAllOutputs();
    RecordingSink sink;
    ws.sendChangedUniforms(sink);
    // scale * 2 is 0.5, and (1, 0.5, 0, 1) times that is (0.5, 0.25, 0, 0.5).
    EXPECT_EQ(sink.take(), (Strings{"5:f 50 25 0 50"}));
}

} // namespace
