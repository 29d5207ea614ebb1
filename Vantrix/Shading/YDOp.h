#pragma once

// Arithmetic, logical and comparison operators on expression handles. Each
// folds at once when its operands are constants, simplifies identities, or
// builds an operator node.

#include <Vantrix/Shading/YDNode.h>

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

} // namespace Tintwork
