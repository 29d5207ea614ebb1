#pragma once

// Built-in GLSL functions on expression handles: component-wise, geometric,
// matrix, conditional, derivative and the fixed-function vertex position.
// Each folds at once on constant arguments, or builds a function node.

#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDOp.h>

#include <initializer_list>

namespace Tintwork {

using Var = VarT<Node>;

VX_EXPORT Var abs(const Var& x);
VX_EXPORT Var floor(const Var& x);
VX_EXPORT Var sqrt(const Var& x);
VX_EXPORT Var sin(const Var& x);
VX_EXPORT Var cos(const Var& x);
VX_EXPORT Var asin(const Var& x);
VX_EXPORT Var acos(const Var& x);
VX_EXPORT Var atan(const Var& y_over_x);
VX_EXPORT Var exp(const Var& x);
VX_EXPORT Var pow(const Var& x, const Var& y);
VX_EXPORT Var min(const Var& x, const Var& y);
VX_EXPORT Var max(const Var& x, const Var& y);
VX_EXPORT Var step(const Var& edge, const Var& x);
VX_EXPORT Var mix(const Var& x, const Var& y, const Var& a);
VX_EXPORT Var clamp(const Var& x, const Var& minVal, const Var& maxVal);
VX_EXPORT Var smoothstep(const Var& edge0, const Var& edge1, const Var& x);

VX_EXPORT Var dot(const Var& a, const Var& b);
VX_EXPORT Var cross(const Var& a, const Var& b);
VX_EXPORT Var length(const Var& a);
VX_EXPORT Var normalize(const Var& a);
VX_EXPORT Var reflect(const Var& i, const Var& n);
VX_EXPORT Var inverse(const Var& m);
VX_EXPORT Var transpose(const Var& m);
/// ((c) ? (a) : (b))
VX_EXPORT Var cond(const Var& c, const Var& a, const Var& b);
VX_EXPORT Var dFdx(const Var& a);
VX_EXPORT Var dFdy(const Var& a);
VX_EXPORT Var fwidth(const Var& a);
VX_EXPORT Var ftransform();

// Component-wise comparisons of vectors and matrices (bool results).
VX_EXPORT Var equal(const Var& a, const Var& b);
VX_EXPORT Var notEqual(const Var& a, const Var& b);
VX_EXPORT Var lessThan(const Var& a, const Var& b);
VX_EXPORT Var greaterThan(const Var& a, const Var& b);
VX_EXPORT Var lessThanEqual(const Var& a, const Var& b);
VX_EXPORT Var greaterThanEqual(const Var& a, const Var& b);

/// The built-in functions' own rules, by GLSL name, which the traits'
/// statics forward to.
namespace FunctionRules {
/// The function folded on constants (held by handles): a new constant, or
/// an empty handle for a function that never folds.
VX_EXPORT VarT<Const> compute(const char* name, std::initializer_list<const Const*> constants);
/// The function evaluated on values, in argument order.
VX_EXPORT void computeValue(const char* name, const ValueList& args, Value& result);
/// The same with every argument's elements taken as type first.
VX_EXPORT void computeValueIn(const char* name, Type type, const ValueList& args, Value& result);
/// The type rule of the function's node: sets the node's element type and
/// shape and may replace the arguments by broadcast vectors.
VX_EXPORT void initType(const char* name, Node* node, std::initializer_list<VarT<Node>*> args);
/// The printed form of the function's node over the arguments.
VX_EXPORT VxString repr(const char* name, const NodeList& args);
/// A vector value normalized as normalize folds and evaluates it.
VX_EXPORT void normalize(const Value& x, Value& result);
} // namespace FunctionRules

/// The element-wise evaluation of a two- or three-argument function F in
/// the element type E (bool, int or double).
template <class F, class E>
void eval_type(const Value& a, const Value& b, Value& result)
{
    FunctionRules::computeValueIn(F::name, elementTypeOf<E>(), ValueList{a, b}, result);
}
template <class F, class E>
void eval_type(const Value& a, const Value& b, const Value& c, Value& result)
{
    FunctionRules::computeValueIn(F::name, elementTypeOf<E>(), ValueList{a, b, c}, result);
}

// ----------------------------------------------------------------------
// The functions as templates over a traits class. Func<Traits>::eval with
// one, two or three handles applies the function the traits name; each
// traits class forwards to the free function of the same GLSL name above,
// so folding, type rules and nodes are those of the free functions.

template <class Traits>
struct Func {
    static Var eval(const Var& x)
        requires requires { Traits::apply(x); }
    {
        return Traits::apply(x);
    }
    static Var eval(const Var& a, const Var& b)
        requires requires { Traits::apply(a, b); }
    {
        return Traits::apply(a, b);
    }
    static Var eval(const Var& a, const Var& b, const Var& c)
        requires requires { Traits::apply(a, b, c); }
    {
        return Traits::apply(a, b, c);
    }
    static const char* name() { return Traits::name; }
};

/// Adapters of the component-wise functions by arity: F names the function
/// (F::name) and applies it (F::apply).
template <class F>
struct ScalarFunctionTraits_1 {
    static constexpr const char* name = F::name;
    static Var apply(const Var& x) { return F::apply(x); }
    /// The function of one constant value.
    static void eval(const Value& x, Value& result) { FunctionRules::computeValue(F::name, ValueList{x}, result); }
};

template <class F>
struct ScalarFunctionTraits_2 {
    static constexpr const char* name = F::name;
    static Var apply(const Var& a, const Var& b) { return F::apply(a, b); }
    static VarT<Const> compute(const Const* a, const Const* b) { return FunctionRules::compute(F::name, {a, b}); }
    static void initType(Node* node, VarT<Node>* a, VarT<Node>* b) { FunctionRules::initType(F::name, node, {a, b}); }
};

template <class F>
struct ScalarFunctionTraits_3 {
    static constexpr const char* name = F::name;
    static Var apply(const Var& a, const Var& b, const Var& c) { return F::apply(a, b, c); }
    static VarT<Const> compute(const Const* a, const Const* b, const Const* c)
    {
        return FunctionRules::compute(F::name, {a, b, c});
    }
    static void initType(Node* node, VarT<Node>* a, VarT<Node>* b, VarT<Node>* c)
    {
        FunctionRules::initType(F::name, node, {a, b, c});
    }
};

#define TW_FUNCTION_TRAITS_1(traits, fn)                                                              \
    struct traits {                                                                                    \
        static constexpr const char* name = #fn;                                                       \
        static Var apply(const Var& x) { return Tintwork::fn(x); }                                     \
    }
#define TW_FUNCTION_TRAITS_2(traits, fn)                                                              \
    struct traits {                                                                                    \
        static constexpr const char* name = #fn;                                                       \
        static Var apply(const Var& a, const Var& b) { return Tintwork::fn(a, b); }                    \
    }
#define TW_FUNCTION_TRAITS_3(traits, fn)                                                              \
    struct traits {                                                                                    \
        static constexpr const char* name = #fn;                                                       \
        static Var apply(const Var& a, const Var& b, const Var& c) { return Tintwork::fn(a, b, c); }   \
    }

TW_FUNCTION_TRAITS_1(abs_traits, abs);
TW_FUNCTION_TRAITS_1(floor_traits, floor);
TW_FUNCTION_TRAITS_1(sqrt_traits, sqrt);
TW_FUNCTION_TRAITS_1(sin_traits, sin);
TW_FUNCTION_TRAITS_1(cos_traits, cos);
TW_FUNCTION_TRAITS_1(asin_traits, asin);
TW_FUNCTION_TRAITS_1(acos_traits, acos);
TW_FUNCTION_TRAITS_1(atan_traits, atan);
TW_FUNCTION_TRAITS_1(exp_traits, exp);
struct VX_EXPORT pow_traits {
    static constexpr const char* name = "pow";
    static Var apply(const Var& x, const Var& y) { return Tintwork::pow(x, y); }
    /// True when it has put a simpler expression for pow(x, y) into result:
    /// 1 (of x's width) for a zero exponent, x for an exponent of one. Never
    /// for constant x and y, which fold instead.
    static bool simplify(const Var& x, const Var& y, Var& result);
};
TW_FUNCTION_TRAITS_2(min_traits, min);
TW_FUNCTION_TRAITS_2(max_traits, max);
TW_FUNCTION_TRAITS_2(step_traits, step);
TW_FUNCTION_TRAITS_3(mix_traits, mix);
TW_FUNCTION_TRAITS_3(clamp_traits, clamp);
TW_FUNCTION_TRAITS_3(smoothstep_traits, smoothstep);

TW_FUNCTION_TRAITS_2(equal_traits, equal);
TW_FUNCTION_TRAITS_2(notEqual_traits, notEqual);
TW_FUNCTION_TRAITS_2(lessThan_traits, lessThan);
TW_FUNCTION_TRAITS_2(greaterThan_traits, greaterThan);
TW_FUNCTION_TRAITS_2(lessThanEqual_traits, lessThanEqual);
TW_FUNCTION_TRAITS_2(greaterThanEqual_traits, greaterThanEqual);

// The geometric, matrix, conditional and derivative functions, with their
// folding (compute), evaluation on values (computeValue) and the rules of
// their own.
#define TW_COMPUTE_VALUE                                                                              \
    static void computeValue(const ValueList& args, Value& result)                                     \
    {                                                                                                  \
        FunctionRules::computeValue(name, args, result);                                               \
    }
#define TW_GEOMETRIC_TRAITS_1(traits, fn)                                                             \
    struct traits {                                                                                    \
        static constexpr const char* name = #fn;                                                       \
        static Var apply(const Var& x) { return Tintwork::fn(x); }                                     \
        static VarT<Const> compute(const Const* x) { return FunctionRules::compute(name, {x}); }       \
        TW_COMPUTE_VALUE                                                                               \
    }
#define TW_GEOMETRIC_TRAITS_2(traits, fn)                                                             \
    struct traits {                                                                                    \
        static constexpr const char* name = #fn;                                                       \
        static Var apply(const Var& a, const Var& b) { return Tintwork::fn(a, b); }                    \
        static VarT<Const> compute(const Const* a, const Const* b)                                     \
        {                                                                                              \
            return FunctionRules::compute(name, {a, b});                                               \
        }                                                                                              \
        TW_COMPUTE_VALUE                                                                               \
    }
#define TW_DERIVATIVE_TRAITS(traits, fn)                                                              \
    struct traits {                                                                                    \
        static constexpr const char* name = #fn;                                                       \
        static Var apply(const Var& x) { return Tintwork::fn(x); }                                     \
        TW_COMPUTE_VALUE                                                                               \
    }

TW_GEOMETRIC_TRAITS_2(Func_dot, dot);
TW_GEOMETRIC_TRAITS_2(Func_cross, cross);
TW_GEOMETRIC_TRAITS_1(Func_length, length);
struct Func_normalize {
    static constexpr const char* name = "normalize";
    static Var apply(const Var& x) { return Tintwork::normalize(x); }
    /// The value normalized, as normalize folds it.
    static void eval(const Value& x, Value& result) { FunctionRules::normalize(x, result); }
};
struct Func_reflect {
    static constexpr const char* name = "reflect";
    static Var apply(const Var& i, const Var& n) { return Tintwork::reflect(i, n); }
    static VarT<Const> compute(const Const* i, const Const* n) { return FunctionRules::compute(name, {i, n}); }
    TW_COMPUTE_VALUE
    /// The node takes the element type and shape of I.
    static void initType(Node* node, VarT<Node>* i, VarT<Node>* n) { FunctionRules::initType(name, node, {i, n}); }
};
TW_GEOMETRIC_TRAITS_1(Func_inverse, inverse);
TW_GEOMETRIC_TRAITS_1(Func_transpose, transpose);
struct Func_cond {
    static constexpr const char* name = "cond";
    static Var apply(const Var& c, const Var& a, const Var& b) { return Tintwork::cond(c, a, b); }
    /// ((c) ? (a) : (b))
    static VxString repr(const NodeList& args) { return FunctionRules::repr(name, args); }
};
TW_DERIVATIVE_TRAITS(Func_dFdx, dFdx);
TW_DERIVATIVE_TRAITS(Func_dFdy, dFdy);
TW_DERIVATIVE_TRAITS(Func_fwidth, fwidth);

#undef TW_GEOMETRIC_TRAITS_1
#undef TW_GEOMETRIC_TRAITS_2
#undef TW_DERIVATIVE_TRAITS

#undef TW_FUNCTION_TRAITS_1
#undef TW_FUNCTION_TRAITS_2
#undef TW_FUNCTION_TRAITS_3

/// ftransform takes no argument: Func<Func_ftransform>::eval().
struct Func_ftransform {
    static constexpr const char* name = "ftransform";
    TW_COMPUTE_VALUE
};
#undef TW_COMPUTE_VALUE
template <>
struct Func<Func_ftransform> {
    static Var eval() { return ftransform(); }
    static const char* name() { return Func_ftransform::name; }
};

} // namespace Tintwork
