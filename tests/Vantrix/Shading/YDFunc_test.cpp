/*
 * Exercises the shading expression functions along the two routes an argument can take. Constant
 * arguments fold at the call into a Const, which is compared by its printed text, while uniforms
 * give a node that is checked for shape, type and text and then evaluated with values supplied by
 * a ValueVisitor. The two routes have different rules for broadcasting, for types and for when an
 * error is thrown, and many cases pin down those differences. Later tests call the template forms
 * and trait statics directly and hold them to the results of the free functions. The tests share
 * small builders for constants and values but no state.
 */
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

// Builds a constant float vector as wide as the list, so calls on it take the folding route.
Var vec(std::vector<double> v)
{
    return Var(Const::create(v));
}

TEST(Functions, FoldingTable)
{
    // The calls run while the table is being built, so a function that throws ends the test before
    // a row is compared. Some rows settle edge cases: clamp(5, 3, 1) has its bounds reversed and
    // gives max(3, min(5, 1)) = 3, and reflect gives (1, -1) - 2 * (-1) * (0, 1) = (1, 1).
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
    // The text can't tell the types apart, as an int constant prints with a point too ("3."). The
    // type is therefore checked separately: sin turns an int into a float, abs keeps it an int.
    EXPECT_EQ(sin(I(0))->type, TypeFloat);
    EXPECT_EQ(abs(I(-3))->type, TypeInt);
    // With equal edges the ratio is (x - 1) / 0: infinite on either side of the edge, which clamps
    // to 1 or 0 as in the table, but 0 / 0 exactly on it, and that NaN is kept.
    EXPECT_TRUE(std::isnan(static_cast<const Const*>(smoothstep(C(1), C(1), C(1)).get())->getFloat()));
    KWMatrix44Tmpl<double> singular;
    singular(0, 0) = 0;
    // Folding the inverse of a singular matrix gives the zero matrix; it neither throws nor yields
    // infinities.
    Var inv = inverse(Var(Const::create(singular)));
    EXPECT_EQ(text(inv), "mat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
}

TEST(Functions, FoldingErrors)
{
    // Folding doesn't broadcast: a constant vec3 with a constant scalar is refused, although the
    // same mix of widths is accepted when a node is built from uniforms.
    EXPECT_THROW(min(vec({1, 2, 3}), C(1)), KWUnsupportedOperationException);
    EXPECT_THROW(mix(vec({1, 2, 3}), vec({1, 2, 3}), C(0.5)), KWUnsupportedOperationException);
    Var t(Const::create(true));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { sqrt(t); }, "sqrt doesn't apply to bool"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { dot(vec({1, 2}), vec({1, 2, 3})); },
                                                       "dot arguments must be the same length"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { cross(vec({1, 2}), vec({1, 2})); },
                                                       "cross arguments must be 3-vectors"));
    // Scalars are refused here, while dot accepts two constant scalars and folds them to their
    // product.
    EXPECT_TRUE(
        throwsWith<KWIllegalArgumentException>([&] { reflect(C(1), C(2)); }, "reflect arguments must be vectors"));
    // An int vector can't be normalised by folding, though length does fold one.
    EXPECT_THROW(normalize(Var(Const::create(std::vector<int>{1, 2}))), KWUnsupportedOperationException);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { inverse(vec({1, 2})); },
                                                       "inverse applies only to matrices"));
    // The predicate is a valid scalar bool, so the exception comes from the differing sizes of the
    // two branches.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { cond(t, vec({1, 2}), vec({1, 2, 3})); },
                                                       "cond arguments must be the same size"));
    // Here the branches agree and the predicate is a vec2, which isolates the check of the
    // predicate.
    EXPECT_TRUE(throwsWith<KWException>([&] { cond(vec({1, 2}), C(1), C(2)); }, "predicate not scalar"));
}

TEST(Functions, NodesBroadcastAndPrint)
{
    Var x = uniform("x");
    Var v = uniform("v", ShapeVec3);
    Var v2 = uniform("w", ShapeVec2);
    // When a node is built, a scalar beside a vector is widened by repeating it. This works in
    // either position, as the step call below shows.
    Var m = min(v, x);
    EXPECT_EQ(m->shape, ShapeVec3);
    EXPECT_EQ(text(m), "min(v, vec3(x, x, x))");
    EXPECT_EQ(text(step(x, v)), "step(vec3(x, x, x), v)");
    // Only scalars are widened. The message names the argument that falls short of the widest one,
    // here the vec2 in first place.
    EXPECT_TRUE(throwsWith<KWException>([&] { min(v2, v); }, "width mismatch (first argument)"));
    EXPECT_TRUE(throwsWith<KWException>([&] { clamp(v, v, v2); }, "width mismatch (third argument)"));
    Var i = uniform("i", ShapeScalar, TypeInt);
    // A sin node keeps its argument's int type, whereas folding sin of an int constant gives a
    // float.
    EXPECT_EQ(sin(i)->type, TypeInt);
    // pow is simplified while the node is built, even with a base that isn't constant. Exponent 0
    // gives a 1 of the base's width, and exponent 1 returns the base's own node, hence the pointer
    // comparison.
    EXPECT_EQ(text(pow(x, C(0))), "1.");
    EXPECT_EQ(text(pow(v, C(0))), "vec3(1., 1., 1.)");
    EXPECT_EQ(pow(x, C(1)).get(), x.get());
    Var n = normalize(v);
    // Normalising twice adds nothing: the second call recognises the normalize node and hands it
    // back.
    EXPECT_EQ(normalize(n).get(), n.get());
    EXPECT_EQ(text(cond(x > C(0.0), v, v)), "(((x > 0.)) ? (v) : (v))");
    Var f = ftransform();
    EXPECT_EQ(text(f), "ftransform()");
    // ftransform has no arguments to take these from, so its frequency and shape are fixed by the
    // function itself.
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
    // Elements are listed row by row, so the 1 at index 6 is row 2, column 0. In the inverse that
    // place holds -0.5, since 1 * 0.5 + 1 * (-0.5) must be 0.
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
    // Row 2, column 0 of m has moved to row 0, column 2.
    EXPECT_EQ(r.elementAsDouble(2), 1.0);
    double zeros[9] = {};
    Value singular;
    singular.set(TypeFloat, ShapeMat3, zeros);
    ValueVisitor second;
    second.addResult(m.get(), singular);
    // The same inverse node is evaluated again with another matrix. A singular value gives zeros
    // here too, in agreement with folding.
    inv->getValue(r, second);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(r.elementAsDouble(k), 0.0);
}

TEST(Functions, RewritingKeepsOrRebuilds)
{
    Var x = uniform("x");
    Var f = pow(x, uniform("y"));
    // A rewrite that changes nothing. apply runs the operator over the node's arguments, and as
    // these come back unchanged the original node must be returned and not an equal copy.
    struct Same : NodeOperator {
        Var eval(const Var& h) override { return apply(h); }
    } same;
    EXPECT_EQ(same(f).get(), f.get());
    Node* c = f->clone();
    // clone returns a raw pointer, which the handle takes over. The copy is a different object, so
    // the equal hashes show that hashing goes by content and not by address.
    Var copy(c);
    EXPECT_EQ(copy->repr(), f->repr());
    EXPECT_EQ(copy.hash(), f.hash());
}

} // namespace

namespace {

// Elements are written as doubles whatever t is; set is told that the source is float data and
// converts it, so {3, 4} with TypeInt becomes ints. d must hold as many elements as s needs,
// because set gets only a pointer and no count.
Value valueOf(Type t, Shape s, std::vector<double> d)
{
    Value v;
    v.set(t, s, d.data(), TypeFloat);
    return v;
}

// Evaluation on values of the special functions, and the kinds refused.
TEST(Functions, SpecialFunctionsOnValues)
{
    Var f = uniform("f");
    Var g = uniform("g");
    Var iv = uniform("iv", ShapeVec2, TypeInt);
    Var v3 = uniform("v3", ShapeVec3);
    Var v2 = uniform("v2", ShapeVec2);
    Var m2 = uniform("m2", ShapeMat2);
    Var m4 = uniform("m4", ShapeMat4);
    ValueVisitor visitor;
    // These values are registered per node, so the expressions below must be built from these same
    // handles to find them.
    visitor.addResult(f.get(), valueOf(TypeFloat, ShapeScalar, {2}));
    visitor.addResult(g.get(), valueOf(TypeFloat, ShapeScalar, {3}));
    visitor.addResult(iv.get(), valueOf(TypeInt, ShapeVec2, {3, 4}));
    visitor.addResult(v3.get(), valueOf(TypeFloat, ShapeVec3, {1, 2, 3}));
    visitor.addResult(v2.get(), valueOf(TypeFloat, ShapeVec2, {1, 2}));
    visitor.addResult(m2.get(), valueOf(TypeFloat, ShapeMat2, {1, 2, 3, 4}));
    std::vector<double> m4values(16);
    // Each element equals its own index, which makes a move visible: element 1 of the transpose
    // must be 4.
    for (int i = 0; i < 16; ++i)
        m4values[static_cast<std::size_t>(i)] = i;
    visitor.addResult(m4.get(), valueOf(TypeFloat, ShapeMat4, m4values));

    Value r;
    // Building a dot node checks nothing, so the complaint comes from getValue. Scalars are
    // refused here although constant scalars fold.
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { dot(f, g)->getValue(r, visitor); },
                                                       "dot applies only to vectors"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { dot(v3, v2)->getValue(r, visitor); },
                                                       "dot vectors are not the same shape"));
    // The nodes are built without complaint and refuse only when evaluated. Several of these
    // functions, cross and reflect among them, do fold constants, so folding and evaluation don't
    // cover the same cases.
    struct Refused {
        const char* name;
        Var node;
    } refused[] = {
        {"dot of int vectors", dot(iv, iv)},
        {"length of an int vector", length(iv)},
        {"normalize of an int vector", normalize(iv)},
        {"inverse of a mat2", inverse(m2)},
        {"transpose of a mat2", transpose(m2)},
        {"cross", cross(v3, v3)},
        {"reflect", reflect(v2, v2)},
        {"dFdy", dFdy(f)},
        {"fwidth", fwidth(f)},
    };
    for (const Refused& c : refused) {
        try {
            c.node->getValue(r, visitor);
            // Reached only when the evaluation didn't throw. An exception of another type isn't
            // caught here and fails the test by itself.
            ADD_FAILURE() << c.name;
        } catch (const KWUnsupportedOperationException& e) {
            EXPECT_EQ(e.message().toUTF8(), "not implemented yet") << c.name;
            EXPECT_EQ(e.file().toUTF8(), "Shading/YDFunc") << c.name;
        }
    }
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { length(m4)->getValue(r, visitor); },
                                                       "length doesn't apply to matrices"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { inverse(v3)->getValue(r, visitor); },
                                                       "inverse applies only to matrices"));

    transpose(m4)->getValue(r, visitor);
    ASSERT_EQ(r.shape, ShapeMat4);
    EXPECT_EQ(r.elementAsDouble(1), 4.0); // row 0, column 1 of the transpose
    EXPECT_EQ(r.elementAsDouble(4), 1.0);
    // 2 > 3 is false, so the second branch is taken: (1, 2, 3) * 2, whose last element is 6.
    cond(f > g, v3, v3 * f)->getValue(r, visitor);
    EXPECT_EQ(r.elementAsDouble(2), 6.0);
}

TEST(Functions, MatrixFoldingAndArgumentChecks)
{
    Value m2v;
    double two[4] = {1, 2, 3, 4};
    m2v.set(TypeFloat, ShapeMat2, two);
    Var m2(Const::create(m2v));
    // With a constant argument the refusal comes from the call itself, as folding is tried at
    // once; the mat2 uniform gets as far as a node.
    EXPECT_THROW(inverse(m2), KWUnsupportedOperationException);
    EXPECT_THROW(transpose(m2), KWUnsupportedOperationException);
    KWMatrix44Tmpl<double> m;
    m(0, 3) = 7;
    Var t = transpose(Var(Const::create(m)));
    // The 7 written at (0, 3) is read back at (3, 0). The cast relies on transpose having folded
    // to a Const.
    EXPECT_EQ(static_cast<const Const*>(t.get())->getMat4()(3, 0), 7.0);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { dot(Var(Const::create(m)), Var(Const::create(m))); },
                                                       "dot doesn't apply to matrices"));
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>(
        [] { reflect(Var(Const::create(std::vector<double>{1, 2})), Var(Const::create(std::vector<double>{1, 2, 3}))); },
        "reflect arguments must be the same length"));
    Var v = uniform("v", ShapeVec3);
    EXPECT_TRUE(throwsWith<KWException>([&] { min(v, uniform("w", ShapeVec2)); }, "width mismatch (second argument)"));
    // Non-constant arguments are not checked: the node is built.
    EXPECT_EQ(dot(v, uniform("w4", ShapeVec4))->shape, ShapeScalar);
    EXPECT_EQ(text(dFdx(Var(Const::create(std::vector<double>{1, 2, 3})))), "0.");
}


// Folding gives NaN for every element of a normalised zero vector (0 / 0),
// and a constant mat3 folds through inverse and transpose to the values the
// CPU evaluation gives.
TEST(Functions, ZeroVectorsAndConstantMat3Fold)
{
    Value zero;
    Var unit = normalize(vec({0, 0, 0}));
    // Makes sure that the call really folded. Otherwise getValue below would test the evaluation
    // of a node and not the folding.
    ASSERT_NE(dynamic_cast<const Const*>(unit.get()), nullptr);
    // A constant needs no values from outside, so an empty visitor is enough.
    ValueVisitor none;
    unit->getValue(zero, none);
    ASSERT_EQ(zero.shape, ShapeVec3);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::isnan(zero.elementAsDouble(k))) << k;

    double values[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    Value mv;
    mv.set(TypeFloat, ShapeMat3, values);
    Var m(Const::create(mv));
    struct Case {
        const char* label;
        Var folded;
        double expected[9];
    } cases[] = {
        {"inverse", inverse(m), {0.5, 0, 0, 0, 0.25, 0, -0.5, 0, 1}},
        {"transpose", transpose(m), {2, 0, 1, 0, 4, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Stops before reading values if no folding took place, since a node would give the same
        // numbers and hide it.
        ASSERT_NE(dynamic_cast<const Const*>(c.folded.get()), nullptr);
        EXPECT_EQ(c.folded->shape, ShapeMat3);
        Value r;
        ValueVisitor visitor;
        c.folded->getValue(r, visitor);
        ASSERT_EQ(r.shape, ShapeMat3);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(r.elementAsDouble(k), c.expected[k], 1e-12) << k;
    }
}

// The template forms other subsystems call by name give the same nodes and
// folds as the free functions: same hash, same text.
TEST(Functions, TemplateFormsForwardToTheFreeFunctions)
{
    Var a = uniform("ta", ShapeVec3);
    Var b = uniform("tb", ShapeVec3);
    Var s = uniform("ts");
    Var m = uniform("tm", ShapeMat4);
    // Each row holds one call made both ways. The label is also the function's expected short
    // description, so it must be the exact name: the operator < goes by "lessThan".
    struct Case {
        const char* label;
        Var templated;
        Var free;
    } cases[] = {
        {"dot", Tintwork::Func<Tintwork::Func_dot>::eval(a, b), dot(a, b)},
        {"cross", Func<Func_cross>::eval(a, b), cross(a, b)},
        {"normalize", Tintwork::Func<Tintwork::Func_normalize>::eval(a), normalize(a)},
        {"length", Tintwork::Func<Tintwork::Func_length>::eval(a), length(a)},
        {"reflect", Func<Func_reflect>::eval(a, b), reflect(a, b)},
        {"inverse", Tintwork::Func<Tintwork::Func_inverse>::eval(m), inverse(m)},
        {"transpose", Func<Func_transpose>::eval(m), transpose(m)},
        {"cond", Func<Func_cond>::eval(s < C(1), a, b), cond(s < C(1), a, b)},
        {"dFdx", Tintwork::Func<Tintwork::Func_dFdx>::eval(s), dFdx(s)},
        {"dFdy", Tintwork::Func<Tintwork::Func_dFdy>::eval(s), dFdy(s)},
        {"fwidth", Func<Func_fwidth>::eval(s), fwidth(s)},
        {"ftransform", Func<Func_ftransform>::eval(), ftransform()},
        {"abs", Func<ScalarFunctionTraits_1<abs_traits>>::eval(s), abs(s)},
        {"sqrt", Func<ScalarFunctionTraits_1<sqrt_traits>>::eval(s), sqrt(s)},
        {"pow", Func<ScalarFunctionTraits_2<pow_traits>>::eval(a, s), pow(a, s)},
        {"min", Func<ScalarFunctionTraits_2<min_traits>>::eval(a, s), min(a, s)},
        {"max", Func<ScalarFunctionTraits_2<max_traits>>::eval(a, b), max(a, b)},
        {"mix", Func<ScalarFunctionTraits_3<mix_traits>>::eval(a, b, s), mix(a, b, s)},
        {"smoothstep", Func<ScalarFunctionTraits_3<smoothstep_traits>>::eval(C(0), C(1), a), smoothstep(C(0), C(1), a)},
        {"clamp", Func<ScalarFunctionTraits_3<clamp_traits>>::eval(a, C(0), C(1)), clamp(a, C(0), C(1))},
        {"lessThan", Func<ScalarFunctionTraits_2<lessThan_traits>>::eval(a, b), a < b},
        {"equal", Func<ScalarFunctionTraits_2<equal_traits>>::eval(a, b), a == b},
        {"greaterThanEqual", Func<ScalarFunctionTraits_2<greaterThanEqual_traits>>::eval(a, b), a >= b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(text(c.templated), text(c.free));
        // The two nodes are separate objects, so equal hashes mean that the template form builds
        // the same content, broadcasts included.
        EXPECT_EQ(c.templated->hash(), c.free->hash());
        EXPECT_EQ(c.templated->shortDescription().str(), c.label);
    }
    EXPECT_STREQ(Func<Func_dot>::name(), "dot");
    EXPECT_STREQ(Func<ScalarFunctionTraits_2<notEqual_traits>>::name(), "notEqual");
    // Constant arguments fold through the template as through the function.
    EXPECT_EQ(text(Func<Func_dot>::eval(vec({1, 2, 3}), vec({4, 5, 6}))), "32.");
    EXPECT_EQ(text(Func<ScalarFunctionTraits_2<max_traits>>::eval(I(2), C(3.5))), "3.5");
    // pow's simplification, on its own: x^0 is 1 of x's width, x^1 is x,
    // constants are left to folding.
    Var simpler;
    // simplify reports through its return value whether it found a shorter form, and writes that
    // form to the last argument. ASSERT is used because the next check reads it.
    ASSERT_TRUE(pow_traits::simplify(a, I(0), simpler));
    EXPECT_EQ(text(simpler), text(pow(a, I(0))));
    ASSERT_TRUE(pow_traits::simplify(a, C(1), simpler));
    EXPECT_EQ(simpler.get(), a.get());
    // An exponent that isn't constant can't be simplified.
    EXPECT_FALSE(pow_traits::simplify(a, s, simpler));
    EXPECT_FALSE(pow_traits::simplify(C(2), C(0), simpler));
    // normalize of a normalised handle is the same node.
    Var unit = Func<Func_normalize>::eval(a);
    EXPECT_EQ(Func<Func_normalize>::eval(unit).get(), unit.get());
}


// Gives null if v isn't a constant. The pointer is borrowed, so a handle must keep the constant
// alive while it is used; the callers hold theirs in named variables.
const Const* constant(const Var& v)
{
    return dynamic_cast<const Const*>(v.get());
}

// The statics of the adapters and traits are the functions' own rules:
// evaluation in one element type, folding of constants, the type rule with
// its broadcasts, evaluation on values, normalizing a value and cond's text.
TEST(Functions, TraitsStaticsAreTheFunctionsOwnRules)
{
    const Value three = valueOf(TypeInt, ShapeScalar, {3});
    const Value two = valueOf(TypeInt, ShapeScalar, {2});
    Value r;
    // The element type named in the template decides the result's type, not the arguments: the
    // same two ints give an int here and a float when evaluated as double.
    eval_type<min_traits, std::int32_t>(three, two, r);
    EXPECT_EQ(r.type, TypeInt);
    EXPECT_EQ(r.elementAsDouble(0), 2.0);
    eval_type<min_traits, double>(three, two, r);
    EXPECT_EQ(r.type, TypeFloat) << "evaluated as floats";
    EXPECT_EQ(r.elementAsDouble(0), 2.0);
    eval_type<mix_traits, double>(valueOf(TypeFloat, ShapeScalar, {0}), valueOf(TypeFloat, ShapeScalar, {10}),
                                  valueOf(TypeFloat, ShapeScalar, {0.25}), r);
    // 0 * 0.75 + 10 * 0.25 = 2.5.
    EXPECT_EQ(r.elementAsDouble(0), 2.5);
    EXPECT_TRUE(throwsWith<KWIllegalArgumentException>([&] { eval_type<min_traits, bool>(three, two, r); },
                                                       "min doesn't apply to bool"));
    const Value pair = valueOf(TypeFloat, ShapeVec2, {1, 2});
    // Values are not broadcast, so a vec2 with a scalar is refused. The extra parentheses are
    // needed because the macro would otherwise split its argument at the comma between the
    // template arguments.
    EXPECT_THROW((eval_type<max_traits, double>(pair, three, r)), KWUnsupportedOperationException);
    eval_type<lessThan_traits, double>(two, three, r);
    // Comparisons are the exception to the rule above: computed in double, they still give a bool.
    EXPECT_EQ(r.type, TypeBool);
    EXPECT_EQ(r.elementAsDouble(0), 1.0);
    ScalarFunctionTraits_1<sqrt_traits>::eval(valueOf(TypeFloat, ShapeScalar, {16}), r);
    EXPECT_EQ(r.elementAsDouble(0), 4.0);

    const Var i2 = I(2), c35 = C(3.5), c5 = C(5), c0 = C(0), c1 = C(1);
    // compute is the folding step taken alone. It works on borrowed constants, and an int beside a
    // float is compared as a float.
    EXPECT_EQ(text(ScalarFunctionTraits_2<max_traits>::compute(constant(i2), constant(c35))), "3.5");
    EXPECT_EQ(text(ScalarFunctionTraits_3<clamp_traits>::compute(constant(c5), constant(c0), constant(c1))), "1.");
    const Var p = vec({1, 5}), q = vec({2, 3});
    EXPECT_EQ(text(ScalarFunctionTraits_2<lessThan_traits>::compute(constant(p), constant(q))),
              text(lessThan(p, q)));

    // The type rule: the wider shape, a scalar broadcast to it.
    Var a = uniform("ta", ShapeVec3);
    Var s = uniform("ts");
    // Only a target for initType, which overwrites its shape and type. The uniform starts as a
    // scalar, so a vec3 afterwards was put there by the call.
    Var node = uniform("tn");
    // Copies, because initType gets pointers to the handles and may replace them. y ends up as the
    // widened scalar while s stays as it was.
    Var x = a, y = s;
    ScalarFunctionTraits_2<min_traits>::initType(node.get(), &x, &y);
    EXPECT_EQ(node->shape, ShapeVec3);
    EXPECT_EQ(node->type, TypeFloat);
    // An argument that already has the full width keeps its node.
    EXPECT_EQ(x.get(), a.get());
    EXPECT_EQ(text(min(a, s)), "min(" + text(a) + ", " + text(y) + ")") << "the scalar made a vec3";
    Var ex = a, ey = a, ez = a;
    ScalarFunctionTraits_3<mix_traits>::initType(node.get(), &ex, &ey, &ez);
    EXPECT_EQ(node->shape, ShapeVec3);
    Var lx = a, ly = s;
    ScalarFunctionTraits_2<greaterThan_traits>::initType(node.get(), &lx, &ly);
    // A comparison takes its shape from the arguments but its type is bool; the mix call before
    // had left the same node a float.
    EXPECT_EQ(node->type, TypeBool);

    // Geometric folding and evaluation.
    const Var u = vec({1, 2, 3}), v = vec({4, 5, 6}), w = vec({3, 4});
    EXPECT_EQ(text(Func_dot::compute(constant(u), constant(v))), "32.");
    EXPECT_EQ(text(Func_cross::compute(constant(u), constant(v))), text(cross(u, v)));
    EXPECT_EQ(text(Func_reflect::compute(constant(u), constant(v))), text(reflect(u, v)));
    EXPECT_EQ(text(Func_length::compute(constant(w))), "5.");
    const Var m = Var(Const::create(valueOf(TypeFloat, ShapeMat3, {2, 0, 0, 0, 4, 0, 1, 0, 1})));
    EXPECT_EQ(text(Func_inverse::compute(constant(m))), text(inverse(m)));
    EXPECT_EQ(text(Func_transpose::compute(constant(m))), text(transpose(m)));
    const Value uv = valueOf(TypeFloat, ShapeVec3, {1, 2, 3}), vv = valueOf(TypeFloat, ShapeVec3, {4, 5, 6});
    // computeValue works on plain values without a node: 1 * 4 + 2 * 5 + 3 * 6 = 32.
    Func_dot::computeValue(ValueList{uv, vv}, r);
    EXPECT_EQ(r.elementAsDouble(0), 32.0);
    const Value mv = valueOf(TypeFloat, ShapeMat3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Func_transpose::computeValue(ValueList{mv}, r);
    // Row 1, column 0 of the input, the 4, is now at row 0, column 1.
    EXPECT_EQ(r.elementAsDouble(1), 4.0);
    Func_inverse::computeValue(ValueList{valueOf(TypeFloat, ShapeMat3, {2, 0, 0, 0, 4, 0, 0, 0, 1})}, r);
    EXPECT_EQ(r.elementAsDouble(4), 0.25);
    // These functions have no evaluation on values, so the static throws just as getValue does on
    // their nodes. cross and reflect still fold through compute.
    EXPECT_THROW(Func_cross::computeValue(ValueList{uv, vv}, r), KWUnsupportedOperationException);
    EXPECT_THROW(Func_reflect::computeValue(ValueList{uv, vv}, r), KWUnsupportedOperationException);
    EXPECT_THROW(Func_dFdx::computeValue(ValueList{uv}, r), KWUnsupportedOperationException);
    EXPECT_THROW(Func_dFdy::computeValue(ValueList{uv}, r), KWUnsupportedOperationException);
    EXPECT_THROW(Func_fwidth::computeValue(ValueList{uv}, r), KWUnsupportedOperationException);
    EXPECT_THROW(Func_ftransform::computeValue(ValueList{}, r), KWUnsupportedOperationException);
    // The length of (3, 4) is 5, hence 0.6 and 0.8.
    Func_normalize::eval(valueOf(TypeFloat, ShapeVec2, {3, 4}), r);
    EXPECT_NEAR(r.elementAsDouble(0), 0.6, 1e-12);
    EXPECT_NEAR(r.elementAsDouble(1), 0.8, 1e-12);

    // Starts as a vec2 so that the change to the arguments' vec3 can be seen.
    Var n2 = uniform("tr", ShapeVec2);
    Var ri = a, rn = a;
    Func_reflect::initType(n2.get(), &ri, &rn);
    EXPECT_EQ(n2->shape, ShapeVec3) << "the shape of I";
    Var c = uniform("tc") < C(1);
    // The static repr must print the arguments exactly as the node does, so the predicate, a bool
    // built from a comparison, comes first in the list.
    EXPECT_EQ(Func_cond::repr(NodeList{c, a, a}).str(), text(cond(c, a, a)));
}

} // namespace
