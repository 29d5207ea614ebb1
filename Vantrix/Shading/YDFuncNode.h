#pragma once

// The function node of the shading library, shared by the component-wise,
// relational, geometric and special functions. Private to the library.

#include <Vantrix/Shading/YDNode.h>

namespace Tintwork {

class FuncNode;

/// What one built-in function does: its name, the type rule of its node,
/// its constant folding and its evaluation on values.
struct FuncInfo {
    const char* name;
    /// Sets the node's element type and shape; may replace arguments by
    /// broadcast vectors. Null: the first argument's type and shape.
    void (*initType)(FuncNode& node);
    /// Folds constant arguments into a constant; null when it never folds.
    VarT<Node> (*fold)(const NodeList& args);
    /// Evaluates the node on its argument values.
    void (*evaluate)(const FuncNode& node, const ValueList& args, Value& result);
    /// The printed form; null for name(a, b, ...).
    VxString (*print)(const NodeList& args);
};

class FuncNode : public Node {
public:
    FuncNode() = default;
    FuncNode(const FuncInfo* info, const NodeList& args, bool applyRules);
    VxString repr() const override;
    VxString description() const override;
    VxString shortDescription() const override;
    void computeHash(KWHashWriteStream& out) const override;
    void inputs(NodeList& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return false; }
    Node* clone() const override;
    void computeValue(const ValueList& inputs, Value& result) const override;

    const FuncInfo* info = nullptr;
    NodeList args;
};

/// Applies a function: folds when every argument is constant and the
/// function folds, else builds its node.
VarT<Node> applyFunction(const FuncInfo& info, const NodeList& args);

/// The relational function of a comparison operator on a non-scalar left operand.
VarT<Node> relationalFunction(int which, const VarT<Node>& a, const VarT<Node>& b);

VxString func_repr(const VxString& name, const NodeList& args);

} // namespace Tintwork
