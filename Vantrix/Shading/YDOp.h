#pragma once

// Arithmetic, logical and comparison operators on expression handles. Each
// folds at once when its operands are constants, simplifies identities, or
// builds an operator node.

#include <Vantrix/Shading/YDNode.h>

#include <cstdint>
#include <type_traits>

namespace Tintwork {

/// The operators of the operator nodes.
enum class OpKind : std::int32_t {
    Negate,
    Not,
    Add,
    Subtract,
    Multiply,
    Divide,
    Equals,
    NotEquals,
    LessThan,
    GreaterThan,
    LessThanEquals,
    GreaterThanEquals
};

VX_EXPORT VarT<Node> operator-(const VarT<Node>& x);
VX_EXPORT VarT<Node> operator!(const VarT<Node>& x);
VX_EXPORT VarT<Node> operator+(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator-(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator*(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator/(const VarT<Node>& a, const VarT<Node>& b);

// A scalar left operand gives an operator node; any other left operand the
// component-wise relational function (equal, lessThan, ...).
VX_EXPORT VarT<Node> operator==(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator!=(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator<(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator>(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator<=(const VarT<Node>& a, const VarT<Node>& b);
VX_EXPORT VarT<Node> operator>=(const VarT<Node>& a, const VarT<Node>& b);

/// True for a constant whose every element is zero (one).
VX_EXPORT bool isZero(const VarT<Node>& x);
VX_EXPORT bool isOne(const VarT<Node>& x);

/// Builds an operator node without folding or simplification (the rewrite
/// path); limit is the node's frequency limit.
VX_EXPORT VarT<Node> makeOperatorNode(OpKind kind, const VarT<Node>& a, const VarT<Node>& b,
                                      Frequency limit = FrequencyFragment);

/// CPU evaluation of an operator on values (folding and uniform evaluation).
VX_EXPORT void computeUnary(OpKind kind, const Value& x, Value& result);
VX_EXPORT void computeBinary(OpKind kind, const Value& a, const Value& b, Value& result);

// ----------------------------------------------------------------------
// The operators as templates over a tag. UnaryOp<Op>::unary and
// BinaryOp<Op>::binary apply the operator the tag names exactly as the
// operator functions above do (folding, simplification, node); the compute
// statics evaluate it on values.

/// The operator bodies the tags' static rules forward to.
namespace OperatorRules {
/// The simplification the operator applies before it builds a node; true
/// when it has put a simpler expression for a op b into result.
VX_EXPORT bool simplify(OpKind kind, const VarT<Node>& a, const VarT<Node>& b, VarT<Node>& result);
/// A unary operator folded on a constant: a new constant.
VX_EXPORT VarT<Const> fold(OpKind kind, const Const* c);
/// The evaluation with the operands' elements taken as type t first.
VX_EXPORT void computeUnaryIn(OpKind kind, Type t, const Value& x, Value& result);
VX_EXPORT void computeBinaryIn(OpKind kind, Type t, const Value& a, const Value& b, Value& result);
/// The matrix and vector products of a multiplication on elements already
/// converted; false when the pair is left to the component-wise rule.
VX_EXPORT bool products(const bool* a, const bool* b, const Value& av, const Value& bv, Value& result);
VX_EXPORT bool products(const std::int32_t* a, const std::int32_t* b, const Value& av, const Value& bv,
                        Value& result);
VX_EXPORT bool products(const double* a, const double* b, const Value& av, const Value& bv, Value& result);
} // namespace OperatorRules

/// The element type that stores T (bool, int, or double for floats).
template <class T>
constexpr Type elementTypeOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return TypeBool;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return TypeInt;
    else
        return TypeFloat;
}

#define TW_OPERATOR_TAG(tag, sym)                                                                     \
    struct tag {                                                                                       \
        static constexpr OpKind kind = OpKind::tag;                                                    \
        static constexpr char symbol = sym;                                                            \
    }
#define TW_SIMPLIFYING_OPERATOR_TAG(tag, sym)                                                         \
    struct tag {                                                                                       \
        static constexpr OpKind kind = OpKind::tag;                                                    \
        static constexpr char symbol = sym;                                                            \
        static bool simplify(const VarT<Node>& a, const VarT<Node>& b, VarT<Node>& result)             \
        {                                                                                              \
            return OperatorRules::simplify(kind, a, b, result);                                        \
        }                                                                                              \
    }

TW_OPERATOR_TAG(Negate, '-');
TW_OPERATOR_TAG(Not, '!');
TW_SIMPLIFYING_OPERATOR_TAG(Add, '+');
TW_SIMPLIFYING_OPERATOR_TAG(Subtract, '-');
struct VX_EXPORT Multiply {
    static constexpr OpKind kind = OpKind::Multiply;
    static constexpr char symbol = '*';
    /// The shape of a product: matrix times vector or matrix, vector times
    /// matrix, else as addition. Throws KWIllegalArgumentException.
    static Shape resultShape(Shape a, Shape b);
    static bool simplify(const VarT<Node>& a, const VarT<Node>& b, VarT<Node>& result)
    {
        return OperatorRules::simplify(kind, a, b, result);
    }
    /// Matrix and vector products of elements already converted to T (av
    /// and bv give the shapes); false when the pair is left to the
    /// component-wise evaluation.
    template <class T>
    static bool computeBinaryType(const T* a, const T* b, const Value& av, const Value& bv, Value& result)
    {
        return OperatorRules::products(a, b, av, bv, result);
    }
};
TW_SIMPLIFYING_OPERATOR_TAG(Divide, '/');
TW_OPERATOR_TAG(Equals, '=');
TW_OPERATOR_TAG(NotEquals, '!');
TW_OPERATOR_TAG(LessThan, '<');
TW_OPERATOR_TAG(GreaterThan, '>');
TW_OPERATOR_TAG(LessThanEquals, '<');
TW_OPERATOR_TAG(GreaterThanEquals, '>');

#undef TW_OPERATOR_TAG
#undef TW_SIMPLIFYING_OPERATOR_TAG

/// The operator evaluated with its operands' elements as T (bool, int or
/// double).
template <class Op, class T>
void computeUnaryType(const Value& x, Value& result)
{
    OperatorRules::computeUnaryIn(Op::kind, elementTypeOf<T>(), x, result);
}
template <class Op, class T>
void computeBinaryType(const Value& a, const Value& b, Value& result)
{
    OperatorRules::computeBinaryIn(Op::kind, elementTypeOf<T>(), a, b, result);
}

template <class Op>
struct UnaryOp {
    static_assert(Op::kind == OpKind::Negate || Op::kind == OpKind::Not, "not a unary operator");
    static VarT<Node> unary(const VarT<Node>& x)
    {
        if constexpr (Op::kind == OpKind::Negate)
            return -x;
        else
            return !x;
    }
    static void computeUnary(const Value& x, Value& result) { Tintwork::computeUnary(Op::kind, x, result); }
    /// The operator folded on a constant node.
    static VarT<Const> computeUnary(const Const* c) { return OperatorRules::fold(Op::kind, c); }
};

template <class Op>
struct BinaryOp {
    static_assert(Op::kind != OpKind::Negate && Op::kind != OpKind::Not, "not a binary operator");
    static VarT<Node> binary(const VarT<Node>& a, const VarT<Node>& b)
    {
        switch (Op::kind) {
        case OpKind::Add: return a + b;
        case OpKind::Subtract: return a - b;
        case OpKind::Multiply: return a * b;
        case OpKind::Divide: return a / b;
        case OpKind::Equals: return a == b;
        case OpKind::NotEquals: return a != b;
        case OpKind::LessThan: return a < b;
        case OpKind::GreaterThan: return a > b;
        case OpKind::LessThanEquals: return a <= b;
        case OpKind::GreaterThanEquals: return a >= b;
        default: break;
        }
        return VarT<Node>();
    }
    static void computeBinary(const Value& a, const Value& b, Value& result)
    {
        Tintwork::computeBinary(Op::kind, a, b, result);
    }
};

} // namespace Tintwork
