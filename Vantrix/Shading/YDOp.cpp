/*
 * Builds, folds and evaluates the arithmetic, logical and comparison operators of the expression
 * graph. The arithmetic and logical operators fold constant operands into a new constant; the
 * binary ones then try the shortcuts of simplify, and a node is created only when neither applies.
 * Comparisons are not folded: compare picks a node or a relational function by the left operand's
 * width. Folding two constants and evaluating a binary node on the CPU share computeBinary, so the
 * two agree. Node constructors derive type, shape and frequency from the inputs, which lets apply
 * rebuild a node simply by constructing it again.
 */
#include <Vantrix/Shading/YDFuncNode.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tintwork {

namespace {

// The table is indexed by the numeric value of the kind, so its order must follow the enumerators
// of OpKind. Negate and Subtract share the token "-".
const char* tokenOf(OpKind k)
{
    static const char* const tokens[] = {"-", "!", "+", "-", "*", "/", "==", "!=", "<", ">", "<=", ">="};
    return tokens[static_cast<int>(k)];
}

// Relies on the comparison kinds being the last enumerators, starting with Equals; a kind added
// after them would count as a comparison.
bool isComparison(OpKind k)
{
    return k >= OpKind::Equals;
}

const char* boolMessage(OpKind k)
{
    switch (k) {
    case OpKind::Negate:
    case OpKind::Subtract: return "- operator doesn't apply to bool";
    case OpKind::Add: return "+ operator doesn't apply to bool";
    case OpKind::Multiply: return "* operator doesn't apply to bool";
    default: return "/ operator doesn't apply to bool";
    }
}

// Frequency of every binary kind except Add and Subtract. The product of two interpolated values
// is not the interpolation of their product, so vertex with vertex must move to the fragment
// program. Otherwise the higher frequency wins: uniform with vertex stays vertex.
Frequency productRule(Frequency a, Frequency b)
{
    if (a == FrequencyVertex && b == FrequencyVertex)
        return FrequencyFragment;
    return std::max(a, b);
}

// A scalar takes the shape of the other operand, and two non-scalars must match exactly: scalar
// with vec3 gives vec3, while vec2 with vec3 raises.
Shape broadcastShape(Shape a, Shape b)
{
    if (a == ShapeScalar)
        return b;
    if (b != ShapeScalar && b != a)
        Error<KWIllegalArgumentException>::raise("vector size mismatch");
    return a;
}

// Result shape of a product, tested matrix first because a matrix operand ties the widths
// together. A mat4 times a mat4 or vec4 takes the right operand's shape, and a vec4 times a mat4
// takes the left one's.
Shape multiplyShape(Shape a, Shape b)
{
    if (shapeIsMatrix(a)) {
        if (shapeGetWidth(b) == shapeGetWidth(a))
            return b;
        // A vector narrower than the matrix is accepted and keeps its own width, so mat4 times
        // vec3 is a vec3. The operator path expands the common cases in simplify before a node is
        // built.
        if (shapeIsVector(b) && shapeGetWidth(b) < shapeGetWidth(a))
            return b;
        Error<KWIllegalArgumentException>::raise("matrix/vector width mismatch");
    }
    if (shapeIsMatrix(b)) {
        if (shapeGetWidth(a) != shapeGetWidth(b))
            Error<KWIllegalArgumentException>::raise("vector/matrix width mismatch");
        return a;
    }
    if (a == ShapeScalar)
        return b;
    if (b != ShapeScalar && b != a)
        Error<KWIllegalArgumentException>::raise("vector size mismatch");
    return a;
}

// 32-bit two's-complement arithmetic without undefined behaviour.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined: the smallest int
// minus 1 becomes 2147483647.
std::int32_t wrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int32_t wrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The smallest int has no positive counterpart, so negating -2147483648 returns it unchanged.
std::int32_t wrapNeg(std::int32_t a)
{
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

class UnaryOpNode : public Node {
public:
    UnaryOpNode() = default;
    // The input is held by a handle before the null test, so a null pointer raises the library's
    // error instead of being dereferenced for its type and shape.
    UnaryOpNode(OpKind kind, Node* x, Frequency limit) : _kind(kind), _input(x)
    {
        if (!x)
            throwNullHandle();
        maxFrequency = limit;
        type = x->type;
        shape = x->shape;
        // Negation is linear and may stay at vertex frequency, since interpolating -x equals
        // negating the interpolated x. A logical not is not linear, so a vertex input pushes it to
        // the fragment program unless the limit below caps it.
        Frequency f = _input.frequency();
        if (kind == OpKind::Not && f >= FrequencyVertex)
            f = FrequencyFragment;
        frequency = std::min(f, maxFrequency);
    }
    VxString repr() const override
    {
        VxString x = _input->repr();
        // "--x" would be a decrement (or no valid text at all).
        if (_kind == OpKind::Negate && x.startsWith("-"))
            return VxString("-(") + x + ")";
        return VxString(tokenOf(_kind)) + x;
    }
    VxString description() const override { return VxString("UnaryOp ") + tokenOf(_kind); }
    VxString shortDescription() const override { return tokenOf(_kind); }
    void computeHash(KWHashWriteStream& out) const override
    {
        // Negate and Subtract write the same token; the number of input hashes that follow tells
        // them apart.
        out.writeValue(tokenOf(_kind));
        out.writeValue(_input.hash());
    }
    void inputs(NodeList& out) const override { out.assign(1, _input); }
    // Returns this very node when the rewriter leaves the input alone, so unchanged parts of the
    // graph stay shared and callers can detect "no change" by comparing pointers. The const_cast
    // is needed because handles hold non-const nodes. A changed input gives a new node whose type,
    // shape and frequency are derived afresh under the same limit.
    VarT<Node> apply(NodeOperator& op) const override
    {
        VarT<Node> r = op(_input);
        if (r.get() == _input.get())
            return VarT<Node>(const_cast<UnaryOpNode*>(this));
        return VarT<Node>(new UnaryOpNode(_kind, r.get(), maxFrequency));
    }
    bool atomic() const override { return false; }
    // Starts from an empty node and copies the fields, so nothing is derived again. The copy
    // shares the input node with the original rather than cloning the subgraph.
    Node* clone() const override
    {
        auto* n = new UnaryOpNode();
        n->_kind = _kind;
        n->_input = _input;
        n->copyFrom(this);
        return n;
    }
    void computeValue(const ValueList& in, Value& result) const override { computeUnary(_kind, in.at(0), result); }

private:
    OpKind _kind = OpKind::Negate;
    VarT<Node> _input;
};

class BinaryOpNode : public Node {
public:
    BinaryOpNode() = default;
    BinaryOpNode(OpKind kind, Node* a, Node* b, Frequency limit) : _kind(kind), _left(a), _right(b)
    {
        if (!a || !b)
            throwNullHandle();
        maxFrequency = limit;
        // Comparisons yield one bool per component. For the other kinds the larger enumerator is
        // the promoted type, which depends on the order bool, int, float in Type: int with float
        // gives float.
        if (isComparison(kind)) {
            shape = broadcastShape(a->shape, b->shape);
            type = TypeBool;
        } else {
            shape = kind == OpKind::Multiply ? multiplyShape(a->shape, b->shape) : broadcastShape(a->shape, b->shape);
            type = std::max(a->type, b->type);
        }
        Frequency fa = _left.frequency();
        Frequency fb = _right.frequency();
        // Sums and differences of interpolated values are linear, so vertex plus vertex can stay
        // in the vertex program, whereas vertex times vertex becomes fragment. The limit then caps
        // either result.
        Frequency f = (kind == OpKind::Add || kind == OpKind::Subtract) ? std::max(fa, fb) : productRule(fa, fb);
        frequency = std::min(f, maxFrequency);
    }
    VxString repr() const override
    {
        // The parentheses are unconditional, so nested operators keep their grouping without any
        // precedence rules here.
        return VxString("(") + _left->repr() + " " + tokenOf(_kind) + " " + _right->repr() + ")";
    }
    VxString description() const override { return VxString("BinaryOp ") + tokenOf(_kind); }
    VxString shortDescription() const override { return tokenOf(_kind); }
    void computeHash(KWHashWriteStream& out) const override
    {
        out.writeValue(tokenOf(_kind));
        out.writeValue(_left.hash());
        out.writeValue(_right.hash());
    }
    void inputs(NodeList& out) const override
    {
        out.clear();
        out.push_back(_left);
        out.push_back(_right);
    }
    VarT<Node> apply(NodeOperator& op) const override
    {
        VarT<Node> a = op(_left);
        VarT<Node> b = op(_right);
        if (a.get() == _left.get() && b.get() == _right.get())
            return VarT<Node>(const_cast<BinaryOpNode*>(this));
        return VarT<Node>(new BinaryOpNode(_kind, a.get(), b.get(), maxFrequency));
    }
    bool atomic() const override { return false; }
    Node* clone() const override
    {
        auto* n = new BinaryOpNode();
        n->_kind = _kind;
        n->_left = _left;
        n->_right = _right;
        n->copyFrom(this);
        return n;
    }
    void computeValue(const ValueList& in, Value& result) const override
    {
        computeBinary(_kind, in.at(0), in.at(1), result);
    }

private:
    OpKind _kind = OpKind::Add;
    VarT<Node> _left;
    VarT<Node> _right;
};

// Going through operator-> makes an empty handle raise before the cast. A null result therefore
// means "not a constant", never "no node".
const Const* constantOf(const VarT<Node>& x)
{
    return dynamic_cast<const Const*>(x.operator->());
}

// Folding of a unary operator on a constant keeps the constant's element type.
Const* foldUnary(OpKind kind, const Const* c)
{
    Value v;
    c->getValue(v);
    // The clamp leaves the loop empty for a shape whose size is not positive. Element strides
    // below follow the storage of Value: one byte for a bool, four for an int, eight for a float
    // held as a double.
    int n = std::max(shapeGetSize(v.shape), 0);
    Value r;
    r.set(v.type, v.shape);
    for (int i = 0; i < n; ++i) {
        switch (v.type) {
        case TypeBool:
            if (kind == OpKind::Negate)
                Error<KWIllegalArgumentException>::raise("- operator doesn't apply to bool");
            r.data[i] = v.data[i] ? 0 : 1;
            break;
        case TypeInt: {
            std::int32_t x;
            std::memcpy(&x, v.data + 4 * i, 4);
            // Not yields 1 or 0 in the constant's own type, so int 5 folds to int 0 and not to a
            // bool as in computeUnary.
            std::int32_t y = kind == OpKind::Negate ? wrapNeg(x) : (x == 0 ? 1 : 0);
            std::memcpy(r.data + 4 * i, &y, 4);
            break;
        }
        default: {
            double x;
            std::memcpy(&x, v.data + 8 * i, 8);
            double y = kind == OpKind::Negate ? -x : (x == 0.0 ? 1.0 : 0.0);
            std::memcpy(r.data + 8 * i, &y, 8);
            break;
        }
        }
    }
    return Const::create(r);
}

VarT<Node> unary(OpKind kind, const VarT<Node>& x)
{
    if (const Const* c = constantOf(x))
        return VarT<Node>(foldUnary(kind, c));
    return VarT<Node>(new UnaryOpNode(kind, x.get(), FrequencyFragment));
}

// A value without a type is read as bool. The caller's array must have room for n elements of type
// t.
template <class T>
void load(const Value& v, Type t, T* out, int n)
{
    if (n > 0)
        copyData(v.type == TypeNone ? TypeBool : v.type, v.data, t, out, n);
}

// With addT this defines the arithmetic the matrix products run on: for bools "and" and "or", for
// ints wrapping arithmetic, for doubles the ordinary operators.
template <class T>
T mulT(T a, T b)
{
    if constexpr (std::is_same_v<T, bool>)
        return a && b;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return wrapMul(a, b);
    else
        return a * b;
}

template <class T>
T addT(T a, T b)
{
    if constexpr (std::is_same_v<T, bool>)
        return a || b;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return wrapAdd(a, b);
    else
        return a + b;
}

template <class T>
void store(Value& r, Type t, Shape s, const T* elements)
{
    r.set(t, s);
    int n = std::max(shapeGetSize(s), 0);
    // Value keeps a bool as one byte holding 0 or 1, so bools are written one by one; the other
    // types already have the stored layout and are copied whole.
    if constexpr (std::is_same_v<T, bool>) {
        for (int i = 0; i < n; ++i)
            r.data[i] = elements[i] ? 1 : 0;
    } else {
        std::memcpy(r.data, elements, sizeof(T) * static_cast<std::size_t>(n));
    }
}

// Handles the products that are not component by component and returns false, with result
// untouched, for the rest, such as two scalars or two equal vectors. Matrices are read tightly
// packed, row by row: element (r, c) of an n by n matrix is at r * n + c.
template <class T>
bool products(const T* a, const T* b, const Value& av, const Value& bv, Type t, Value& result)
{
    T r[16];
    int n;
    if (shapeIsMatrix(av.shape) && shapeIsVector(bv.shape) && shapeGetWidth(av.shape) == shapeGetWidth(bv.shape)) {
        n = shapeGetWidth(av.shape);
        for (int i = 0; i < n; ++i) {
            T s = T();
            for (int k = 0; k < n; ++k)
                s = addT(s, mulT(a[i * n + k], b[k]));
            r[i] = s;
        }
        store(result, t, bv.shape, r);
        return true;
    }
    if (shapeIsVector(av.shape) && bv.shape == ShapeScalar) {
        n = shapeGetWidth(av.shape);
        for (int i = 0; i < n; ++i)
            r[i] = mulT(a[i], b[0]);
        store(result, t, av.shape, r);
        return true;
    }
    if (av.shape == ShapeScalar && shapeIsVector(bv.shape)) {
        n = shapeGetWidth(bv.shape);
        for (int i = 0; i < n; ++i)
            r[i] = mulT(a[0], b[i]);
        store(result, t, bv.shape, r);
        return true;
    }
    if (shapeIsVector(av.shape) && shapeIsMatrix(bv.shape) && shapeGetWidth(av.shape) == shapeGetWidth(bv.shape)) {
        n = shapeGetWidth(bv.shape);
        for (int j = 0; j < n; ++j) {
            T s = T();
            for (int k = 0; k < n; ++k)
                s = addT(s, mulT(a[k], b[k * n + j]));
            r[j] = s;
        }
        store(result, t, av.shape, r);
        return true;
    }
    if (shapeIsMatrix(av.shape) && bv.shape == av.shape) {
        n = shapeGetWidth(av.shape);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                T s = T();
                for (int k = 0; k < n; ++k)
                    s = addT(s, mulT(a[i * n + k], b[k * n + j]));
                r[i * n + j] = s;
            }
        store(result, t, av.shape, r);
        return true;
    }
    return false;
}

template <class T>
bool compareT(OpKind k, T a, T b)
{
    switch (k) {
    case OpKind::Equals: return a == b;
    case OpKind::NotEquals: return a != b;
    case OpKind::LessThan: return a < b;
    case OpKind::GreaterThan: return a > b;
    case OpKind::LessThanEquals: return a <= b;
    default: return a >= b;
    }
}

// Evaluates one binary operator with both operands converted to T, which must match t. Sixteen
// elements hold the largest shape, a mat4.
template <class T>
void binaryIn(OpKind kind, const Value& a, const Value& b, Type t, Value& result)
{
    T av[16] = {};
    T bv[16] = {};
    int na = std::max(shapeGetSize(a.shape), 0);
    int nb = std::max(shapeGetSize(b.shape), 0);
    if constexpr (std::is_same_v<T, bool>) {
        // Bools are loaded as bytes first, the form in which Value stores them, then normalised so
        // that any non-zero byte is true.
        unsigned char ab[16] = {}, bb[16] = {};
        load(a, t, ab, na);
        load(b, t, bb, nb);
        for (int i = 0; i < 16; ++i) {
            av[i] = ab[i] != 0;
            bv[i] = bb[i] != 0;
        }
    } else {
        load(a, t, av, na);
        load(b, t, bv, nb);
    }
    // Must come before the shape test, since matrix with vector and scalar with vector are legal
    // products of unequal shapes.
    if (kind == OpKind::Multiply && products(av, bv, a, b, t, result))
        return;
    if (a.shape != b.shape)
        Error<KWException>::raise("mismatched operator inputs");
    if (a.shape != ShapeScalar && !shapeIsVector(a.shape))
        throw KWUnsupportedOperationException("not implemented yet", "Shading/YDOp", 426);
    int n = na;
    if (isComparison(kind)) {
        // Four elements are enough here and below, because only scalars and vectors get past the
        // shape tests above.
        bool r[4];
        for (int i = 0; i < n; ++i)
            r[i] = compareT(kind, av[i], bv[i]);
        store(result, TypeBool, a.shape, r);
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (n > 0)
            Error<KWIllegalArgumentException>::raise(boolMessage(kind));
        result.set(t, a.shape);
    } else {
        T r[4];
        for (int i = 0; i < n; ++i) {
            switch (kind) {
            case OpKind::Add: r[i] = addT(av[i], bv[i]); break;
            case OpKind::Subtract:
                if constexpr (std::is_same_v<T, std::int32_t>)
                    r[i] = wrapSub(av[i], bv[i]);
                else
                    r[i] = av[i] - bv[i];
                break;
            case OpKind::Multiply: r[i] = mulT(av[i], bv[i]); break;
            default:
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    // Both cases would be undefined in C++: a zero divisor, and -2147483648 / -1,
                    // whose quotient 2147483648 does not fit. Other quotients truncate toward
                    // zero, so -7 / 2 is -3. Doubles skip this test and divide as they are.
                    if (bv[i] == 0 || (av[i] == std::numeric_limits<std::int32_t>::min() && bv[i] == -1))
                        Error<KWDivideByZeroException>::raise(a.repr() + "/" + b.repr());
                    r[i] = av[i] / bv[i];
                } else {
                    r[i] = av[i] / bv[i];
                }
                break;
            }
        }
        store(result, t, a.shape, r);
    }
}

// Returns true with r set when the operation needs no node of its own kind. The zero and one tests
// succeed only for constants, so a computed input never triggers them.
bool simplify(OpKind kind, const VarT<Node>& a, const VarT<Node>& b, VarT<Node>& r)
{
    switch (kind) {
    case OpKind::Add:
        if (isZero(a)) {
            r = b;
            return true;
        }
        if (isZero(b)) {
            r = a;
            return true;
        }
        return false;
    case OpKind::Subtract:
        if (isZero(a)) {
            r = unary(OpKind::Negate, b);
            return true;
        }
        if (isZero(b)) {
            r = a;
            return true;
        }
        return false;
    case OpKind::Multiply: {
        if (isZero(a)) {
            r = a;
            return true;
        }
        if (isZero(b)) {
            r = b;
            return true;
        }
        if (isOne(a)) {
            r = b;
            return true;
        }
        if (isOne(b)) {
            r = a;
            return true;
        }
        if (!shapeIsVector(b->shape))
            return false;
        int wa = a.width();
        int wb = b.width();
        // The vec3 is treated as a point: it gets w = 1 and the result is divided by its w. With a
        // first row of (1, 0, 0, 2) and identity elsewhere, (3, 4, 5) becomes (5, 4, 5, 1) and
        // then (5, 4, 5). The inner product has equal widths, so it is not expanded again.
        if (wa == 4 && wb == 3) {
            VarT<Node> t = a * Vec4(b, VarT<Node>(1));
            r = VarT<Node>(t.xyz) / VarT<Node>(t.w);
            return true;
        }
        if (wa == 4 && wb == 2) {
            VarT<Node> t = a * Vec4(b, VarT<Node>(0), VarT<Node>(1));
            r = VarT<Node>(t.xy) / VarT<Node>(t.w);
            return true;
        }
        // The added component is 0, not 1, so the third column of the matrix has no effect, and no
        // division follows.
        if (wa == 3 && wb == 2) {
            VarT<Node> t = a * Vec3(b, VarT<Node>(0));
            r = t.xy;
            return true;
        }
        return false;
    }
    case OpKind::Divide:
        if (isZero(a)) {
            r = a;
            return true;
        }
        // Refuses a constant divisor only when all its elements are zero; a divisor of (1, 0)
        // passes and becomes a node.
        if (isZero(b))
            Error<KWDivideByZeroException>::raise(a->repr() + "/" + b->repr());
        return false;
    default: return false;
    }
}

// Both operands go through constantOf first, so an empty handle on either side raises before
// anything else happens. Errors of constant arithmetic, such as an int division by zero, surface
// here while the graph is being built.
VarT<Node> binary(OpKind kind, const VarT<Node>& a, const VarT<Node>& b)
{
    const Const* ca = constantOf(a);
    const Const* cb = constantOf(b);
    if (ca && cb) {
        Value va, vb, r;
        ca->getValue(va);
        cb->getValue(vb);
        computeBinary(kind, va, vb, r);
        return VarT<Node>(Const::create(r));
    }
    VarT<Node> r;
    if (simplify(kind, a, b, r))
        return r;
    return VarT<Node>(new BinaryOpNode(kind, a.get(), b.get(), FrequencyFragment));
}

// GLSL's ordering operators take scalars only, and its == on vectors gives a single bool, so wider
// operands go to relationalFunction, selected by which. The bare operator-> on b serves only to
// reject an empty handle.
VarT<Node> compare(OpKind kind, int which, const VarT<Node>& a, const VarT<Node>& b)
{
    if (a.width() == 1) {
        b.operator->();
        return VarT<Node>(new BinaryOpNode(kind, a.get(), b.get(), FrequencyFragment));
    }
    return relationalFunction(which, a, b);
}

// True when every element equals wanted, which includes a constant that yields no elements. The
// loop variable is auto because std::vector<bool> hands out proxies.
template <class T>
bool allElements(const VarT<Node>& x, T wanted)
{
    const Const* c = constantOf(x);
    if (!c)
        return false;
    std::vector<T> d;
    c->getData(d);
    for (auto e : d)
        if (!(e == wanted))
            return false;
    return true;
}

// Compares in the constant's own element type, so -0.0 counts as zero. A constant without a type
// raises.
bool testConstant(const VarT<Node>& x, bool one)
{
    const Const* c = constantOf(x);
    if (!c)
        return false;
    switch (c->type) {
    case TypeNone: Error<KWIllegalArgumentException>::raise();
    case TypeBool: return allElements<bool>(x, one);
    case TypeInt: return allElements<int>(x, one ? 1 : 0);
    case TypeFloat: return allElements<double>(x, one ? 1.0 : 0.0);
    default: return false;
    }
}

} // namespace

namespace OperatorRules {

bool simplify(OpKind kind, const VarT<Node>& a, const VarT<Node>& b, VarT<Node>& result)
{
    // The qualification is needed: an unqualified call would find this function itself and
    // recurse.
    return Tintwork::simplify(kind, a, b, result);
}

VarT<Const> fold(OpKind kind, const Const* c)
{
    if (!c)
        throwNullHandle();
    return VarT<Const>(foldUnary(kind, c));
}

// Converts the operand to t before evaluating, which can change the outcome: negating a bool
// raises in computeUnary, but with t = TypeInt it is negated as an int. An untyped operand is
// passed on unconverted.
void computeUnaryIn(OpKind kind, Type t, const Value& x, Value& result)
{
    if (x.type == TypeNone || x.type == t) {
        Tintwork::computeUnary(kind, x, result);
        return;
    }
    Value in;
    in.set(t, x.shape, x.data, x.type);
    Tintwork::computeUnary(kind, in, result);
}

// Evaluates in the type the caller names, where computeBinary derives it from the operands.
void computeBinaryIn(OpKind kind, Type t, const Value& a, const Value& b, Value& result)
{
    switch (t) {
    case TypeBool: binaryIn<bool>(kind, a, b, TypeBool, result); break;
    case TypeInt: binaryIn<std::int32_t>(kind, a, b, TypeInt, result); break;
    default: binaryIn<double>(kind, a, b, TypeFloat, result); break;
    }
}

bool products(const bool* a, const bool* b, const Value& av, const Value& bv, Value& result)
{
    return Tintwork::products(a, b, av, bv, TypeBool, result);
}
bool products(const std::int32_t* a, const std::int32_t* b, const Value& av, const Value& bv, Value& result)
{
    return Tintwork::products(a, b, av, bv, TypeInt, result);
}
bool products(const double* a, const double* b, const Value& av, const Value& bv, Value& result)
{
    return Tintwork::products(a, b, av, bv, TypeFloat, result);
}

} // namespace OperatorRules

Shape Multiply::resultShape(Shape a, Shape b)
{
    return multiplyShape(a, b);
}

// False means "not known to be zero": any non-constant expression gives false, whatever it would
// evaluate to.
bool isZero(const VarT<Node>& x)
{
    return testConstant(x, false);
}

bool isOne(const VarT<Node>& x)
{
    return testConstant(x, true);
}

void computeUnary(OpKind kind, const Value& x, Value& result)
{
    int n = std::max(shapeGetSize(x.shape), 0);
    // Not converts its operand to bool and produces a bool whatever the input type, so float 2.5
    // gives false.
    if (kind == OpKind::Not) {
        unsigned char b[16] = {};
        if (n > 0)
            copyData(x.type == TypeNone ? TypeBool : x.type, x.data, TypeBool, b, n);
        for (int i = 0; i < n; ++i)
            b[i] = b[i] ? 0 : 1;
        result.set(TypeBool, x.shape, b);
        return;
    }
    switch (x.type) {
    case TypeInt: {
        result.set(TypeInt, x.shape);
        for (int i = 0; i < n; ++i) {
            std::int32_t v;
            std::memcpy(&v, x.data + 4 * i, 4);
            v = wrapNeg(v);
            std::memcpy(result.data + 4 * i, &v, 4);
        }
        return;
    }
    case TypeBool:
        result.set(TypeBool, x.shape);
        if (n > 0)
            Error<KWIllegalArgumentException>::raise("- operator doesn't apply to bool");
        return;
    // Floats and untyped values land here. An untyped one is not read; its elements come from the
    // zeroed buffer, and the result has type float.
    default: {
        double d[16] = {};
        if (n > 0 && x.type != TypeNone)
            copyData(x.type, x.data, TypeFloat, d, n);
        for (int i = 0; i < n; ++i)
            d[i] = -d[i];
        result.set(TypeFloat, x.shape, d);
        return;
    }
    }
}

void computeBinary(OpKind kind, const Value& a, const Value& b, Value& result)
{
    // TypeBool in the list is a lower bound, so two untyped operands are evaluated as bools.
    // Otherwise the larger type wins, and a bool with an int is computed in int.
    Type t = std::max({a.type, b.type, TypeBool});
    switch (t) {
    case TypeBool: binaryIn<bool>(kind, a, b, t, result); break;
    case TypeInt: binaryIn<std::int32_t>(kind, a, b, t, result); break;
    default: binaryIn<double>(kind, a, b, TypeFloat, result); break;
    }
}

// Builds the node directly, without folding or simplifying, even when the operands are constants.
// For Negate and Not, b is ignored and may be empty. The limit caps the frequency the node would
// otherwise derive.
VarT<Node> makeOperatorNode(OpKind kind, const VarT<Node>& a, const VarT<Node>& b, Frequency limit)
{
    if (kind == OpKind::Negate || kind == OpKind::Not)
        return VarT<Node>(new UnaryOpNode(kind, a.get(), limit));
    return VarT<Node>(new BinaryOpNode(kind, a.get(), b.get(), limit));
}

VarT<Node> operator-(const VarT<Node>& x)
{
    return unary(OpKind::Negate, x);
}

VarT<Node> operator!(const VarT<Node>& x)
{
    return unary(OpKind::Not, x);
}

VarT<Node> operator+(const VarT<Node>& a, const VarT<Node>& b)
{
    return binary(OpKind::Add, a, b);
}

VarT<Node> operator-(const VarT<Node>& a, const VarT<Node>& b)
{
    return binary(OpKind::Subtract, a, b);
}

VarT<Node> operator*(const VarT<Node>& a, const VarT<Node>& b)
{
    return binary(OpKind::Multiply, a, b);
}

VarT<Node> operator/(const VarT<Node>& a, const VarT<Node>& b)
{
    return binary(OpKind::Divide, a, b);
}

// Builds an expression and does not test whether two handles share a node; compare the get()
// pointers for that. The numbers 0 to 5 passed by the six comparisons select the function for
// operands wider than a scalar and must stay in step with relationalFunction.
VarT<Node> operator==(const VarT<Node>& a, const VarT<Node>& b)
{
    return compare(OpKind::Equals, 0, a, b);
}

VarT<Node> operator!=(const VarT<Node>& a, const VarT<Node>& b)
{
    return compare(OpKind::NotEquals, 1, a, b);
}

VarT<Node> operator<(const VarT<Node>& a, const VarT<Node>& b)
{
    return compare(OpKind::LessThan, 2, a, b);
}

VarT<Node> operator>(const VarT<Node>& a, const VarT<Node>& b)
{
    return compare(OpKind::GreaterThan, 3, a, b);
}

VarT<Node> operator<=(const VarT<Node>& a, const VarT<Node>& b)
{
    return compare(OpKind::LessThanEquals, 4, a, b);
}

VarT<Node> operator>=(const VarT<Node>& a, const VarT<Node>& b)
{
    return compare(OpKind::GreaterThanEquals, 5, a, b);
}

} // namespace Tintwork
