/*
 * Checks the arithmetic, logical and comparison operators of the shading expression graph with
 * Google Test. Operands are wrapped as constants, uniforms or attributes, and an operator then
 * returns a folded constant, one of its operands, a rewritten graph or a new node. The tests tell
 * these outcomes apart by printed text, node type, shape, frequency and sometimes pointer
 * identity. CPU evaluation is checked in two ways: through a ValueVisitor seeded with the
 * uniforms' values before getValue is called, and by handing Values straight to the compute
 * functions. Each test builds its own nodes, so the tests can run in any order.
 */
#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <climits>
#include <cmath>

using namespace Tintwork;
using shadingtest::C;
using shadingtest::I;
using shadingtest::text;
using shadingtest::throwsWith;
using shadingtest::uniform;

namespace {

using Var = VarT<Node>;

// The elements are doubles, so the constant has TypeFloat even when it is written with whole
// numbers. Cases that need integer elements build their constant from a std::vector<int> instead.
Var vec3c(double a, double b, double c)
{
    return Var(Const::create(KWVector3<double>(a, b, c)));
}

// Constant folding: both operands constant, in the element type of the later operand.
TEST(Operators, FoldingTable)
{
    // The text alone can't show the element type, because integer constants print with a trailing
    // point too: I(7) / I(2) truncates to 3 and prints "3.". That is why each case also states its
    // type. Note that !I(0) stays an integer 1, whereas ! on a bool constant gives a bool.
    struct Case {
        Var result;
        const char* text;
        Type type;
    } cases[] = {
        {I(1) * I(2), "2.", TypeInt},
        {I(2) + C(3.0), "5.", TypeFloat},
        {I(7) / I(2), "3.", TypeInt},
        {I(-7) / I(2), "-3.", TypeInt},
        {I(INT_MAX) + I(1), "-2.14748e+09", TypeInt}, // 32-bit wrap
        {-I(INT_MIN), "-2.14748e+09", TypeInt},
        {C(1.0) / C(0.0), "inf.", TypeFloat},
        {!Var(Const::create(true)), "false", TypeBool},
        {!I(0), "1.", TypeInt},
        {vec3c(1, 2, 3) * C(2.0), "vec3(2, 4, 6)", TypeFloat},
        {C(2.0) * vec3c(1, 2, 3), "vec3(2, 4, 6)", TypeFloat},
        {vec3c(1, 2, 3) - vec3c(1, 1, 1), "vec3(0, 1, 2)", TypeFloat},
    };
    for (const auto& c : cases) {
        // The cast tells a folded constant from an operator node that would merely evaluate to the
        // same number.
        EXPECT_NE(dynamic_cast<const Const*>(c.result.get()), nullptr) << c.text;
        EXPECT_EQ(text(c.result), c.text);
        EXPECT_EQ(c.result->type, c.type) << c.text;
    }
    // NaN compares unequal to itself, so this case can't sit in the table and needs isnan. The
    // static_cast relies on 0/0 having been folded to a Const.
    EXPECT_TRUE(std::isnan(static_cast<const Const*>((C(0.0) / C(0.0)).get())->getFloat()));
}

TEST(Operators, FoldingErrors)
{
    Var t(Const::create(true));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { t + t; }, "+ operator doesn't apply to bool"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { -t; }, "- operator doesn't apply to bool"));
    EXPECT_TRUE(throwsWith<KWException>([&] { vec3c(1, 2, 3) + C(1.0); }, "mismatched operator inputs"));
    // No elements are given because the shape alone decides the outcome: adding two constant mat3
    // operands is refused while folding.
    Value m3;
    m3.set(TypeFloat, ShapeMat3);
    Var cm3(Const::create(m3));
    try {
        cm3 + cm3;
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        // The message and the location carried by the exception are compared exactly, so changing
        // the reported file or number fails this test even if the exception type stays the same.
        // ElementTestsOnValues expects the same pair.
        EXPECT_EQ(e.message().toUTF8(), "not implemented yet");
        EXPECT_EQ(e.file().toUTF8(), "Shading/YDOp");
        EXPECT_EQ(e.line(), 426);
    }
    // Integer division by zero and the one overflowing quotient.
    EXPECT_THROW(I(1) / I(0), KWDivideByZeroException);
    // The true quotient, 2147483648, is one more than a 32-bit int can hold. It is reported with
    // the same exception as a zero divisor, unlike the overflowing sum and negation in
    // FoldingTable, which wrap.
    EXPECT_THROW(I(INT_MIN) / I(-1), KWDivideByZeroException);
}

TEST(Operators, Products)
{
    // The elements run 0 to 15 along the rows, so the matrix is not symmetric and a mix-up of rows
    // and columns shows. With v = (1, 0, 0, 1), row 0 gives 0 + 3 = 3, while column 0 gives 0 + 12
    // = 12.
    KWMatrix44Tmpl<double> m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = r * 4 + c;
    Var M(Const::create(m));
    Var v(Const::create(KWVector4<double>(1, 0, 0, 1)));
    EXPECT_EQ(text(M * v), "vec4(3, 11, 19, 27)"); // rows dotted with v
    EXPECT_EQ(text(v * M), "vec4(12, 14, 16, 18)"); // v times columns
    Var MM = M * M;
    // Row 0 times column 0 is 0*0 + 1*4 + 2*8 + 3*12 = 56.
    EXPECT_EQ(static_cast<const Const*>(MM.get())->getMat4()(0, 0), 56.0);
}

// Simplifications when one operand is not constant.
TEST(Operators, SimplificationTable)
{
    Var x = uniform("x");
    Var v = uniform("v", ShapeVec3);
    Var zero3 = vec3c(0, 0, 0);
    // Where same is set, the operator must hand back the operand node itself and not an equal
    // copy. Null marks a result that is a new node, which is checked by text only. Not every
    // identity is simplified: x / 1 and -(-x) keep their operators.
    struct Case {
        Var result;
        const Node* same; // the node the result must be, or null
        const char* text;
    } cases[] = {
        {x + C(0.0), x.get(), "x"},
        {C(0.0) + x, x.get(), "x"},
        {x - C(0.0), x.get(), "x"},
        {C(0.0) - x, nullptr, "-x"},
        {x * C(1.0), x.get(), "x"},
        {I(1) * x, x.get(), "x"},
        {x * C(0.0), nullptr, "0."},
        {zero3 + x, x.get(), "x"},
        {v + C(0.0), v.get(), "v"},
        {x / C(1.0), nullptr, "(x / 1.)"},
        {C(0.0) / x, nullptr, "0."},
        {-(-x), nullptr, "-(-x)"},
        {x + v * x, nullptr, "(x + (v * x))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.result), c.text);
        if (c.same) {
            EXPECT_EQ(c.result.get(), c.same) << c.text;
        }
    }
    // A constant zero divisor is refused while the graph is being built, although x has no value
    // yet. A divisor that only turns out to be zero later is covered in the Evaluation failures.
    EXPECT_TRUE(throwsWith<KWDivideByZeroException>([&] { x / C(0.0); }, "x/0."));
}

// A vector narrower than the matrix is extended before the product and cut back afterwards. For a
// mat4 the vec3 gets a 1 as fourth element and the result is divided by its w. For a mat3 the vec2
// gets a 0, so the third column contributes nothing and there is no division.
TEST(Operators, WideningProducts)
{
    Var m4 = uniform("m", ShapeMat4);
    Var m3 = uniform("n", ShapeMat3);
    Var v3 = uniform("p", ShapeVec3);
    Var v2 = uniform("q", ShapeVec2);
    EXPECT_EQ(text(m4 * v3), "(((m * vec4(p, 1.))).xyz / ((m * vec4(p, 1.))).w)");
    EXPECT_EQ(text(m3 * v2), "((n * vec3(q, 0.))).xy");
}

TEST(Operators, ShapeRules)
{
    Var f = uniform("f");
    Var v2 = uniform("a", ShapeVec2);
    Var v3 = uniform("b", ShapeVec3);
    Var v4 = uniform("c", ShapeVec4);
    Var m4 = uniform("m", ShapeMat4);
    // A scalar combines with a vector of any width, as v3 + f shows below, but two vectors must
    // have equal widths.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { v2 + v3; }, "vector size mismatch"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { m4 * f; }, "matrix/vector width mismatch"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { f * m4; }, "vector/matrix width mismatch"));
    // Widening applies only with the matrix on the left. The same vec3 is accepted in m4 * v3, but
    // as a left operand it must already have the matrix's width.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { v3 * m4; }, "vector/matrix width mismatch"));
    EXPECT_EQ((v4 * m4)->shape, ShapeVec4);
    EXPECT_EQ((v3 + f)->shape, ShapeVec3);
    Var i = uniform("i", ShapeScalar, TypeInt);
    Var b = uniform("t", ShapeScalar, TypeBool);
    EXPECT_EQ((i + f)->type, TypeFloat);
    // Mixing bool with int is allowed and gives int; it is bool with bool that + rejects, as
    // FoldingErrors checks.
    EXPECT_EQ((b + i)->type, TypeInt);
    EXPECT_EQ(text(i + f), "(i + f)");
}

// An operation that is linear in interpolated values can stay at vertex frequency, since
// interpolating its result gives the same answer. A product of two attributes can't: if both run
// from 0 to 1, the product halfway is 0.25, but interpolating the end products gives 0.5. Hence a
// * b moves to the fragment stage while a + b, u * a and -a do not.
TEST(Operators, Frequencies)
{
    Var u = uniform("u");
    Var a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    Var b(new AttrNode("q", TypeFloat, ShapeScalar, material));
    EXPECT_EQ((a * b)->frequency, FrequencyFragment);
    EXPECT_EQ((a + b)->frequency, FrequencyVertex);
    EXPECT_EQ((u * a)->frequency, FrequencyVertex);
    EXPECT_EQ((a / b)->frequency, FrequencyFragment);
    EXPECT_EQ((!a)->frequency, FrequencyFragment);
    EXPECT_EQ((-a)->frequency, FrequencyVertex);
    EXPECT_EQ((u * u)->frequency, FrequencyUniform);
}

TEST(Comparisons, NodesAndFolding)
{
    Var x = uniform("x");
    Var y = uniform("y");
    Var lt = x < y;
    EXPECT_EQ(text(lt), "(x < y)");
    EXPECT_EQ(lt->type, TypeBool);
    EXPECT_EQ(lt->description().str(), "BinaryOp <");
    // Comparing two scalar constants still builds an operator node, unlike arithmetic on them. Its
    // frequency is constant, and the answer comes only from getValue, which needs no seeded values
    // here.
    Var constant = C(1.0) == C(1.0);
    EXPECT_EQ(text(constant), "(1. == 1.)");
    EXPECT_EQ(constant->frequency, FrequencyConstant);
    Value r;
    ValueVisitor visitor;
    constant->getValue(r, visitor);
    EXPECT_TRUE(r.asBool());

    Var v = uniform("v", ShapeVec3);
    Var w = uniform("w", ShapeVec3);
    EXPECT_EQ(text(v == w), "equal(v, w)");
    EXPECT_EQ((v == w)->description().str(), "Func equal");
    // A scalar on the right of a vector is repeated to the vector's width and the comparison
    // becomes a function call. A scalar on the left is not: x < v stays an infix node, though its
    // shape is already vec3.
    EXPECT_EQ(text(v < x), "lessThan(v, vec3(x, x, x))");
    Var sv = x < v;
    EXPECT_EQ(sv->shape, ShapeVec3);
    EXPECT_EQ(text(sv), "(x < v)");
    EXPECT_TRUE(throwsWith<KWException>([&] { (void)(uniform("a", ShapeVec2) < v); }, "width mismatch (first argument)"));
    EXPECT_TRUE(throwsWith<KWException>([&] { (void)(v < uniform("a", ShapeVec2)); }, "width mismatch (second argument)"));
    // Vector constants do fold, one element at a time: 1 < 2 is true, while 2 < 2 and 3 < 2 are
    // false.
    EXPECT_EQ(text(vec3c(1, 2, 3) < vec3c(2, 2, 2)), "bvec3(true, false, false)");
    Var ints(Const::create(std::vector<int>{1, 2, 3}));
    // The integers are compared as floats, so 2 differs from 2.5. Converting 2.5 to an integer
    // first would make the middle element true.
    EXPECT_EQ(text(ints == vec3c(1, 2.5, 3)), "bvec3(true, false, true)");
    EXPECT_THROW((void)(vec3c(1, 2, 3) == C(1.0)), KWUnsupportedOperationException);
    Var bv = uniform("bv", ShapeVec3, TypeBool);
    EXPECT_EQ(text(bv != bv), "notEqual(bv, bv)");
}

// Evaluation on the CPU of graphs over uniforms, each uniform given its
// value through the visitor beforehand.
TEST(Evaluation, GraphsOnTheCPU)
{
    // Every case below is computed from u = (1, 2, 3), s = 2 and i = INT_MAX. For example, the sum
    // is 1 + 2*3 = 7, the swizzle gives (2*2, 3*2) = (4, 6), and i + 1 wraps to INT_MIN.
    Var u = uniform("u", ShapeVec3);
    Var s = uniform("s");
    Var i = uniform("i", ShapeScalar, TypeInt);
    auto scalar = [](double d) {
        Value v;
        v.set(TypeFloat, ShapeScalar, &d);
        return v;
    };
    double uv[] = {1, 2, 3};
    Value uValue;
    uValue.set(TypeFloat, ShapeVec3, uv);
    std::int32_t big = INT_MAX;
    Value iValue;
    iValue.set(TypeInt, ShapeScalar, &big);

    struct Case {
        const char* name;
        Var graph;
        std::vector<double> expected;
    } cases[] = {
        {"swizzle of a product", VarT<Node>((u * s).yz), {4, 6}},
        {"sum", VarT<Node>(u.x) + s * C(3.0), {7}},
        {"dot", dot(u, u), {14}},
        {"length", length(u), {std::sqrt(14.0)}},
        {"clamp broadcast", clamp(u, C(1.5), C(2.5)), {1.5, 2, 2.5}},
        {"negate", -u, {-1, -2, -3}},
        {"cond", cond(s > C(1.0), VarT<Node>(u.x), VarT<Node>(u.y)), {1}},
        {"mix", mix(u, vec3c(3, 3, 3), C(0.5)), {2, 2.5, 3}},
        {"pow", pow(s, C(3.0)), {8}},
        {"normalize", normalize(Vec3(VarT<Node>(u.x), s, C(0.0))), {1 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0}},
        {"int wraps", i + I(1), {static_cast<double>(INT_MIN)}},
        {"min int", min(i, I(3)), {3}},
        {"comparison", s >= C(2.0), {1}},
        {"not", !(s > C(3.0)), {1}},
    };
    for (const auto& c : cases) {
        // A new visitor per case starts with nothing but the three uniform values, so nothing
        // recorded while evaluating one graph can reach the next. All three are seeded even when a
        // graph uses fewer.
        ValueVisitor visitor;
        visitor.addResult(u.get(), uValue);
        visitor.addResult(s.get(), scalar(2.0));
        visitor.addResult(i.get(), iValue);
        Value r;
        c.graph->getValue(r, visitor);
        // A size below zero counts as no elements. This has to be an ASSERT, because the loop
        // below reads as many elements as are expected and must not run on a result of another
        // size.
        ASSERT_EQ(std::max(shapeGetSize(r.shape), 0), static_cast<int>(c.expected.size())) << c.name;
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(r.elementAsDouble(static_cast<int>(k)), c.expected[k], 1e-12) << c.name;
    }
}

TEST(Evaluation, Failures)
{
    Var s = uniform("s");
    Var v = uniform("v", ShapeVec3);
    Var i = uniform("i", ShapeScalar, TypeInt);
    // Building s < v succeeds with a vec3 shape; the clash between scalar and vector surfaces only
    // when the node is evaluated.
    Var lt = s < v;
    ValueVisitor visitor;
    double one = 1, three[] = {1, 2, 3};
    Value sv, vv;
    sv.set(TypeFloat, ShapeScalar, &one);
    vv.set(TypeFloat, ShapeVec3, three);
    visitor.addResult(s.get(), sv);
    visitor.addResult(v.get(), vv);
    Value r;
    EXPECT_TRUE(throwsWith<KWException>([&] { lt->getValue(r, visitor); }, "mismatched operator inputs"));
    // Evaluation never broadcasts: only products take a scalar with a vector.
    Var quotient3 = v / s;
    EXPECT_TRUE(throwsWith<KWException>([&] { quotient3->getValue(r, visitor); }, "mismatched operator inputs"));
    std::int32_t zero = 0;
    Value iv;
    iv.set(TypeInt, ShapeScalar, &zero);
    ValueVisitor intVisitor;
    intVisitor.addResult(i.get(), iv);
    // The divisor is a uniform, so the operator can't see the zero while building. The exception
    // must come from getValue, once the visitor supplies i = 0.
    Var quotient = I(5) / i;
    EXPECT_THROW(quotient->getValue(r, intVisitor), KWDivideByZeroException);
    Var dx = dFdx(s);
    // The derivative node takes its operand's frequency, but even for a uniform it has no CPU
    // evaluation.
    EXPECT_EQ(dx->frequency, FrequencyUniform);
    EXPECT_THROW(dx->getValue(r, visitor), KWUnsupportedOperationException);
}

} // namespace

namespace {

// Elements are always passed as doubles, and the last argument of set names that source type, so
// they are converted to t: {3} with TypeInt becomes the integer 3. No length is passed on, so the
// caller must supply as many elements as the shape holds.
Value value(Type t, Shape s, std::initializer_list<double> elements)
{
    std::vector<double> d(elements);
    Value v;
    v.set(t, s, d.data(), TypeFloat);
    return v;
}

// The element tests of the six comparisons on the CPU, in the later of the
// two element types; NaN fails every test but inequality.
TEST(Comparisons, ElementTestsOnValues)
{
    const double nan = NAN;
    // The int 2 against the float 2.5 shows the choice of type: as floats 2 < 2.5 holds, as
    // integers 2 < 2 would not. Bools are ordered with false before true.
    struct Case {
        OpKind kind;
        Value a, b;
        bool expected;
    } cases[] = {
        {OpKind::GreaterThan, value(TypeFloat, ShapeScalar, {-1}), value(TypeFloat, ShapeScalar, {0}), false},
        {OpKind::GreaterThan, value(TypeFloat, ShapeScalar, {0}), value(TypeFloat, ShapeScalar, {0}), false},
        {OpKind::GreaterThan, value(TypeFloat, ShapeScalar, {2}), value(TypeFloat, ShapeScalar, {0}), true},
        {OpKind::LessThanEquals, value(TypeFloat, ShapeScalar, {0.5}), value(TypeFloat, ShapeScalar, {0.5}), true},
        {OpKind::LessThan, value(TypeInt, ShapeScalar, {2}), value(TypeFloat, ShapeScalar, {2.5}), true},
        {OpKind::LessThan, value(TypeBool, ShapeScalar, {0}), value(TypeBool, ShapeScalar, {1}), true},
        {OpKind::GreaterThanEquals, value(TypeBool, ShapeScalar, {0}), value(TypeBool, ShapeScalar, {1}), false},
        {OpKind::Equals, value(TypeBool, ShapeScalar, {1}), value(TypeBool, ShapeScalar, {1}), true},
        {OpKind::Equals, value(TypeFloat, ShapeScalar, {nan}), value(TypeFloat, ShapeScalar, {nan}), false},
        {OpKind::NotEquals, value(TypeFloat, ShapeScalar, {nan}), value(TypeFloat, ShapeScalar, {1}), true},
        {OpKind::LessThan, value(TypeFloat, ShapeScalar, {nan}), value(TypeFloat, ShapeScalar, {1}), false},
        {OpKind::GreaterThan, value(TypeFloat, ShapeScalar, {nan}), value(TypeFloat, ShapeScalar, {1}), false},
        {OpKind::LessThanEquals, value(TypeFloat, ShapeScalar, {1}), value(TypeFloat, ShapeScalar, {nan}), false},
        {OpKind::GreaterThanEquals, value(TypeFloat, ShapeScalar, {nan}), value(TypeFloat, ShapeScalar, {nan}),
         false},
    };
    for (const Case& c : cases) {
        Value r;
        computeBinary(c.kind, c.a, c.b, r);
        EXPECT_EQ(r.type, TypeBool);
        EXPECT_EQ(r.asBool(), c.expected) << static_cast<int>(c.kind) << " " << c.a.repr().str() << " "
                                          << c.b.repr().str();
    }
    Value m3 = value(TypeFloat, ShapeMat3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    try {
        Value r;
        computeBinary(OpKind::Equals, m3, m3, r);
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.file().toUTF8(), "Shading/YDOp");
        EXPECT_EQ(e.line(), 426);
    }
}

TEST(Comparisons, RelationalFoldingAndFrequencies)
{
    Var nan2(Const::create(std::vector<double>{NAN, 1}));
    Var same2(Const::create(std::vector<double>{NAN, 1}));
    // The two constants hold the same elements, yet the first compares false because NaN is
    // unequal to itself. Folding must therefore test elements and not take equal contents as a
    // shortcut.
    EXPECT_EQ(text(nan2 == same2), "bvec2(false, true)");
    EXPECT_EQ(text(nan2 != same2), "bvec2(true, false)");
    EXPECT_EQ(text(nan2 < same2), "bvec2(false, false)");

    Value m2 = value(TypeFloat, ShapeMat2, {1, 2, 3, 4});
    Var a(Const::create(m2)), b(Const::create(m2));
    // Comparing matrices gives one bool per element in a mat2 shape, not a single answer for the
    // whole matrix. A mat2 folds here, while computeBinary refuses the mat3 in the test above.
    Var eq = a == b;
    const Const* folded = dynamic_cast<const Const*>(eq.get());
    ASSERT_NE(folded, nullptr);
    Value r;
    folded->getValue(r);
    EXPECT_EQ(r.type, TypeBool);
    EXPECT_EQ(r.shape, ShapeMat2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.elementAsDouble(i), 1.0) << i;
    try {
        (void)(Var(Const::create(std::vector<double>{1, 2, 3})) == C(1.0));
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.file().toUTF8(), "Shading/YDFunc");
        EXPECT_EQ(e.line(), 443);
    }

    Var p(new AttrNode("p", TypeFloat, ShapeScalar, material));
    Var q(new AttrNode("q", TypeFloat, ShapeScalar, material));
    Var u = uniform("u");
    EXPECT_EQ((p < q)->frequency, FrequencyFragment);
    // Comparing an attribute with a uniform stays at vertex frequency when both are scalars. The
    // vector form below is fragment frequency with the same mix of operands, so the two kinds of
    // comparison node follow different rules.
    EXPECT_EQ((p < u)->frequency, FrequencyVertex);
    EXPECT_EQ((u < C(1.0))->frequency, FrequencyUniform);
    Var v(new AttrNode("v", TypeFloat, ShapeVec3, material));
    Var w = uniform("w", ShapeVec3);
    Var rel = v < w;
    EXPECT_EQ(rel->frequency, FrequencyFragment);
    EXPECT_EQ(rel->type, TypeBool);
    EXPECT_EQ(rel->shortDescription().str(), "lessThan");
    EXPECT_EQ((p != q)->type, TypeBool);
    EXPECT_EQ((p != q)->shortDescription().str(), "!=");
    // An operator node and a relational node never hash alike.
    Var bv = uniform("bv", ShapeVec3, TypeBool);
    EXPECT_EQ(text(bv == bv), "equal(bv, bv)");
}

TEST(Operators, ZeroTestsBoolProductsAndNarrowWidening)
{
    double zero[4] = {0, 0, 0, 0};
    // A constant without an element type can't be tested for zero, so isZero throws instead of
    // answering false.
    Var untyped(new ConstVector(TypeNone, ShapeScalar, zero, 4));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { isZero(untyped); }, ""));
    // Every element must equal zero. Negative zero does, NaN does not, and a node that isn't
    // constant gives false, as the uniform below shows.
    EXPECT_TRUE(isZero(Var(Const::create(std::vector<double>{0.0, -0.0}))));
    EXPECT_FALSE(isZero(Var(Const::create(std::vector<double>{0.0, NAN}))));
    EXPECT_TRUE(isOne(Var(Const::create(std::vector<bool>{true, true}))));
    EXPECT_FALSE(isOne(Var(Const::create(std::vector<int>{1, 2}))));
    EXPECT_FALSE(isZero(uniform("x")));

    // Bool products are and-or sums: a bool mat2 times a bool vec2 folds.
    Value m = value(TypeBool, ShapeMat2, {1, 0, 0, 0});
    // The first row gives (1 and 0) or (0 and 1), which is false, and the second row is all false.
    // Two scalar bools, in contrast, are rejected by * further down.
    Var product = Var(Const::create(m)) * Var(Const::create(std::vector<bool>{false, true}));
    EXPECT_EQ(text(product), "bvec2(false, false)");
    Var scaled = Var(Const::create(std::vector<bool>{true, false})) * Var(Const::create(true));
    EXPECT_EQ(text(scaled), "bvec2(true, false)");
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>(
        [] { (void)(Var(Const::create(true)) * Var(Const::create(false))); }, "* operator doesn't apply to bool"));

    Var m4 = uniform("m", ShapeMat4);
    Var v2 = uniform("q", ShapeVec2);
    // A vec2 is filled up to (q, 0, 1) for a mat4, and the result is again divided by w before xy
    // is used.
    EXPECT_EQ(text(m4 * v2), "(((m * vec4(q, 0., 1.))).xy / ((m * vec4(q, 0., 1.))).w)");
}


// The operator templates and their tags forward to the operators: folding,
// simplification and the nodes built, and evaluation on values.
TEST(Operators, TemplateFormsForwardToTheOperators)
{
    Var a = uniform("oa", ShapeVec2);
    Var b = uniform("ob", ShapeVec2);
    Var s = uniform("os");
    struct Case {
        const char* label;
        Var templated;
        Var op;
    } cases[] = {
        {"negate", UnaryOp<Negate>::unary(a), -a},
        {"not", UnaryOp<Not>::unary(s < C(1)), !(s < C(1))},
        {"add", Tintwork::BinaryOp<Tintwork::Add>::binary(a, b), a + b},
        {"add zero", BinaryOp<Add>::binary(a, I(0)), a},
        {"subtract", BinaryOp<Subtract>::binary(a, b), a - b},
        {"multiply", BinaryOp<Multiply>::binary(a, s), a * s},
        {"divide", BinaryOp<Divide>::binary(a, s), a / s},
        {"fold", BinaryOp<Multiply>::binary(I(1), I(2)), I(1) * I(2)},
        {"equals", BinaryOp<Equals>::binary(s, C(1)), s == C(1)},
        {"not equals", BinaryOp<NotEquals>::binary(a, b), a != b},
        {"less", BinaryOp<LessThan>::binary(s, C(1)), s < C(1)},
        {"greater", BinaryOp<GreaterThan>::binary(s, C(1)), s > C(1)},
        {"less or equal", BinaryOp<LessThanEquals>::binary(s, C(1)), s <= C(1)},
        {"greater or equal", BinaryOp<GreaterThanEquals>::binary(a, b), a >= b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The two sides come from separate calls and may be different nodes, so they are compared
        // by text and hash and not by pointer.
        EXPECT_EQ(text(c.templated), text(c.op));
        EXPECT_EQ(c.templated->hash(), c.op->hash());
    }
    EXPECT_EQ(text(BinaryOp<Multiply>::binary(I(1), I(2))), "2.");
    EXPECT_NE(dynamic_cast<const Const*>(BinaryOp<Multiply>::binary(I(1), I(2)).get()), nullptr);
    EXPECT_EQ(Add::symbol, '+');
    EXPECT_EQ(Multiply::resultShape(ShapeMat3, ShapeVec3), ShapeVec3);
    EXPECT_EQ(Multiply::resultShape(ShapeVec4, ShapeMat4), ShapeVec4);
    // The result takes the shape of the vector as passed in, not that of the vec4 it is widened to
    // for the product.
    EXPECT_EQ(Multiply::resultShape(ShapeMat4, ShapeVec2), ShapeVec2);
    EXPECT_EQ(Multiply::resultShape(ShapeScalar, ShapeVec3), ShapeVec3);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { Multiply::resultShape(ShapeScalar, ShapeMat2); },
                                                        "vector/matrix width mismatch"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { Multiply::resultShape(ShapeMat4, ShapeScalar); },
                                                        "matrix/vector width mismatch"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([] { Multiply::resultShape(ShapeVec2, ShapeVec3); },
                                                        "vector size mismatch"));
    EXPECT_EQ(Multiply::kind, OpKind::Multiply);

    double two[2] = {1, 2};
    double three[2] = {3, 5};
    Value x, y, r;
    x.set(TypeFloat, ShapeVec2, two);
    y.set(TypeFloat, ShapeVec2, three);
    // The operands go in as y, x, giving 3 - 1 = 2 and 5 - 2 = 3; swapped operands would change
    // the signs. The same r serves all three calls, so each must set the type as well as the
    // elements.
    BinaryOp<Subtract>::computeBinary(y, x, r);
    EXPECT_EQ(r.elementAsDouble(0), 2.0);
    EXPECT_EQ(r.elementAsDouble(1), 3.0);
    BinaryOp<LessThan>::computeBinary(x, y, r);
    EXPECT_EQ(r.type, TypeBool);
    UnaryOp<Negate>::computeUnary(x, r);
    EXPECT_EQ(r.elementAsDouble(1), -2.0);
}


// The tags' static rules are the operators' own: the simplifications, the
// folding of a unary operator on a constant, the evaluation in one element
// type and the products of a multiplication.
TEST(Operators, TagRulesAreTheOperatorsOwn)
{
    Var a = uniform("ra", ShapeVec2);
    Var s = uniform("rs");
    Var m4 = uniform("rm", ShapeMat4);
    Var v3 = uniform("rv", ShapeVec3);
    Var r;
    // The return value says whether a simplification applied. On true the replacement node is in
    // r; on false the caller has to go on and build the ordinary node. Divide can also throw, when
    // the divisor is a constant zero.
    EXPECT_TRUE(Add::simplify(a, I(0), r));
    EXPECT_EQ(r.get(), a.get()) << "x + 0 is x";
    EXPECT_FALSE(Add::simplify(a, s, r));
    EXPECT_TRUE(Subtract::simplify(I(0), s, r));
    EXPECT_EQ(text(r), text(-s)) << "0 - x is -x";
    EXPECT_TRUE(Multiply::simplify(I(1), a, r));
    EXPECT_EQ(r.get(), a.get()) << "1 * x is x";
    EXPECT_TRUE(Multiply::simplify(m4, v3, r));
    EXPECT_EQ(text(r), text(m4 * v3)) << "a mat4 times a vec3 divides by w";
    EXPECT_FALSE(Multiply::simplify(a, s, r));
    EXPECT_TRUE(Divide::simplify(I(0), s, r));
    EXPECT_EQ(text(r), text(I(0)));
    EXPECT_THROW(Divide::simplify(s, I(0), r), KWDivideByZeroException);

    const VarT<Const> twoAndAHalf(Const::create(2.5)), yes(Const::create(true));
    VarT<Const> negated = UnaryOp<Negate>::computeUnary(twoAndAHalf.get());
    Value v;
    negated->getValue(v);
    EXPECT_EQ(v.type, TypeFloat);
    EXPECT_EQ(v.elementAsDouble(0), -2.5);
    VarT<Const> notted = UnaryOp<Not>::computeUnary(yes.get());
    notted->getValue(v);
    EXPECT_EQ(v.type, TypeBool);
    EXPECT_EQ(v.elementAsDouble(0), 0.0);

    const Value three = value(TypeInt, ShapeScalar, {3});
    const Value two = value(TypeInt, ShapeScalar, {2});
    // The template argument, not the operand's own type, chooses the arithmetic and the result
    // type: the integer 3 is negated as a float here. Likewise 3 / 2 below is 1 as int32 and 1.5
    // as double. A comparison gives a bool whichever type it works in.
    computeUnaryType<Negate, double>(three, v);
    EXPECT_EQ(v.type, TypeFloat) << "negated as a float";
    EXPECT_EQ(v.elementAsDouble(0), -3.0);
    computeUnaryType<Negate, std::int32_t>(three, v);
    EXPECT_EQ(v.type, TypeInt);
    EXPECT_EQ(v.elementAsDouble(0), -3.0);
    computeBinaryType<Divide, std::int32_t>(three, two, v);
    EXPECT_EQ(v.type, TypeInt);
    EXPECT_EQ(v.elementAsDouble(0), 1.0) << "integer division";
    computeBinaryType<Divide, double>(three, two, v);
    EXPECT_EQ(v.elementAsDouble(0), 1.5);
    computeBinaryType<LessThan, double>(two, three, v);
    EXPECT_EQ(v.type, TypeBool);
    EXPECT_EQ(v.elementAsDouble(0), 1.0);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>(
        [&] { computeBinaryType<Add, bool>(value(TypeBool, ShapeScalar, {1}), value(TypeBool, ShapeScalar, {0}), v); },
        "+ operator doesn't apply to bool"));
    const Value zero = value(TypeInt, ShapeScalar, {0});
    // The extra parentheses keep the macro from splitting its argument at the comma in the
    // template argument list.
    EXPECT_THROW((computeBinaryType<Divide, std::int32_t>(three, zero, v)), KWDivideByZeroException);

    // A mat2 times a vec2: the product; two vec2s are left to the
    // component-wise rule.
    const Value m = value(TypeFloat, ShapeMat2, {1, 2, 3, 4});
    const Value x = value(TypeFloat, ShapeVec2, {5, 6});
    // These arrays repeat the elements of m and x as doubles and must stay in step with them,
    // since the call takes the raw elements and the Values side by side. The matrix is read by
    // rows: 1*5 + 2*6 = 17 and 3*5 + 4*6 = 39. Read by columns it would give 23 and 34.
    const double me[4] = {1, 2, 3, 4}, xe[2] = {5, 6};
    ASSERT_TRUE(Multiply::computeBinaryType<double>(me, xe, m, x, v));
    EXPECT_EQ(v.shape, ShapeVec2);
    EXPECT_EQ(v.elementAsDouble(0), 17.0);
    EXPECT_EQ(v.elementAsDouble(1), 39.0);
    EXPECT_FALSE(Multiply::computeBinaryType<double>(xe, xe, x, x, v));
}

} // namespace
