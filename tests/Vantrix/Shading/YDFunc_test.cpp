#include "ShadingTestSupport.h"

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cmath>

using namespace Tintwork;
using shadingtest::C;
using shadingtest::I;
using shadingtest::text;
using shadingtest::throwsWith;
using shadingtest::uniform;

namespace {

using Var = VarT<Node>;

Var vec(std::vector<double> v)
{
    return Var(Const::create(v));
}

TEST(Functions, FoldingTable)
{
    struct Case {
        Var result;
        const char* text;
    } cases[] = {
        {sin(I(0)), "0."},
        {abs(I(-3)), "3."},
        {floor(I(4)), "4."},
        {floor(C(-1.5)), "-2."},
        {step(I(2), I(1)), "0."},
        {step(I(1), I(1)), "1."},
        {clamp(I(5), I(3), I(1)), "3."},
        {mix(I(0), I(10), I(1)), "10."},
        {min(I(2), C(3.5)), "2."},
        {smoothstep(C(1), C(1), C(2)), "1."},
        {smoothstep(C(1), C(1), C(0)), "0."},
        {dot(vec({1, 2, 3}), vec({4, 5, 6})), "32."},
        {dot(I(3), I(4)), "12."},
        {cross(vec({1, 0, 0}), vec({0, 1, 0})), "vec3(0, 0, 1)"},
        {length(vec({3, 4})), "5."},
        {length(Var(Const::create(std::vector<int>{3, 4}))), "5."},
        {normalize(vec({3, 0, 4})), "vec3(0.6, 0, 0.8)"},
        {reflect(vec({1, -1}), vec({0, 1})), "vec2(1, 1)"},
        {cond(Var(Const::create(true)), vec({1, 2, 3}), vec({4, 5, 6})), "vec3(1, 2, 3)"},
        {dFdx(Var(Const::create(std::vector<double>{1, 2, 3, 4}))), "0."},
        {fwidth(C(3)), "0."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.result), c.text);
    EXPECT_EQ(sin(I(0))->type, TypeFloat);
    EXPECT_EQ(abs(I(-3))->type, TypeInt);
    EXPECT_TRUE(std::isnan(static_cast<const Const*>(smoothstep(C(1), C(1), C(1)).get())->getFloat()));
    KWMatrix44Tmpl<double> singular;
    singular(0, 0) = 0;
    Var inv = inverse(Var(Const::create(singular)));
    EXPECT_EQ(text(inv), "mat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
}

TEST(Functions, FoldingErrors)
{
    EXPECT_THROW(min(vec({1, 2, 3}), C(1)), KWUnsupportedOperationException);
    EXPECT_THROW(mix(vec({1, 2, 3}), vec({1, 2, 3}), C(0.5)), KWUnsupportedOperationException);
    Var t(Const::create(true));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { sqrt(t); }, "sqrt doesn't apply to bool"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { dot(vec({1, 2}), vec({1, 2, 3})); },
                                                       "dot arguments must be the same length"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { cross(vec({1, 2}), vec({1, 2})); },
                                                       "cross arguments must be 3-vectors"));
    EXPECT_TRUE(
        throwsWith<KWIllegalArgumentException>([&] { reflect(C(1), C(2)); }, "reflect arguments must be vectors"));
    EXPECT_THROW(normalize(Var(Const::create(std::vector<int>{1, 2}))), KWUnsupportedOperationException);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { inverse(vec({1, 2})); },
                                                       "inverse applies only to matrices"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { cond(t, vec({1, 2}), vec({1, 2, 3})); },
                                                       "cond arguments must be the same size"));
    EXPECT_TRUE(throwsWith<KWException>([&] { cond(vec({1, 2}), C(1), C(2)); }, "predicate not scalar"));
}

TEST(Functions, NodesBroadcastAndPrint)
{
    Var x = uniform("x");
    Var v = uniform("v", ShapeVec3);
    Var v2 = uniform("w", ShapeVec2);
    Var m = min(v, x);
    EXPECT_EQ(m->shape, ShapeVec3);
    EXPECT_EQ(text(m), "min(v, vec3(x, x, x))");
    EXPECT_EQ(text(step(x, v)), "step(vec3(x, x, x), v)");
    EXPECT_TRUE(throwsWith<KWException>([&] { min(v2, v); }, "width mismatch (first argument)"));
    EXPECT_TRUE(throwsWith<KWException>([&] { clamp(v, v, v2); }, "width mismatch (third argument)"));
    Var i = uniform("i", ShapeScalar, TypeInt);
    EXPECT_EQ(sin(i)->type, TypeInt);
    EXPECT_EQ(text(pow(x, C(0))), "1.");
    EXPECT_EQ(text(pow(v, C(0))), "vec3(1., 1., 1.)");
    EXPECT_EQ(pow(x, C(1)).get(), x.get());
    Var n = normalize(v);
    EXPECT_EQ(normalize(n).get(), n.get());
    EXPECT_EQ(text(cond(x > C(0.0), v, v)), "(((x > 0.)) ? (v) : (v))");
    Var f = ftransform();
    EXPECT_EQ(text(f), "ftransform()");
    EXPECT_EQ(f->frequency, FrequencyVertex);
    EXPECT_EQ(f->shape, ShapeVec4);
    Var a(new AttrNode("p", TypeFloat, ShapeScalar, material));
    EXPECT_EQ(sin(a)->frequency, FrequencyFragment);
    EXPECT_EQ(dFdx(a)->frequency, FrequencyFragment);
    EXPECT_EQ(dot(x, x)->description().str(), "Func dot");
}

TEST(Functions, MatrixFunctionsOnTheCPU)
{
    Var m = uniform("m", ShapeMat3);
    double values[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    Value mv;
    mv.set(TypeFloat, ShapeMat3, values);
    ValueVisitor visitor;
    visitor.addResult(m.get(), mv);
    Value r;
    Var inv = inverse(m);
    Var tr = transpose(m);
    inv->getValue(r, visitor);
    ASSERT_EQ(r.shape, ShapeMat3);
    double expected[9] = {0.5, 0, 0, 0, 0.25, 0, -0.5, 0, 1};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(r.elementAsDouble(k), expected[k], 1e-12);
    tr->getValue(r, visitor);
    EXPECT_EQ(r.elementAsDouble(2), 1.0);
    double zeros[9] = {};
    Value singular;
    singular.set(TypeFloat, ShapeMat3, zeros);
    ValueVisitor second;
    second.addResult(m.get(), singular);
    inv->getValue(r, second);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(r.elementAsDouble(k), 0.0);
}

TEST(Functions, RewritingKeepsOrRebuilds)
{
    Var x = uniform("x");
    Var f = pow(x, uniform("y"));
    struct Same : NodeOperator {
        Var eval(const Var& h) override { return apply(h); }
    } same;
    EXPECT_EQ(same(f).get(), f.get());
    Node* c = f->clone();
    Var copy(c);
    EXPECT_EQ(copy->repr(), f->repr());
    EXPECT_EQ(copy.hash(), f.hash());
}

} // namespace
