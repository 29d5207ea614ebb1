#pragma once

// The expression graph of the shading library: element types and shapes,
// typed values, nodes and their handles, constants, program inputs,
// constructors, component selections, casts and varyings.

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

class KWHashWriteStream;
template <class T> class KWVector2;
template <class T> class KWVector3;
template <class T> class KWVector4;
template <class T> class KWMatrix33Tmpl;
template <class T> class KWMatrix44Tmpl;

namespace Tintwork {

// ---------------------------------------------------------------- types ----

enum Type : std::int32_t { TypeNone = 0, TypeBool = 1, TypeInt = 2, TypeFloat = 3 };

enum Shape : std::int32_t {
    ShapeVoid = 0,
    ShapeScalar = 1,
    ShapeVec2 = 2,
    ShapeVec3 = 3,
    ShapeVec4 = 4,
    ShapeMat2 = 5,
    ShapeMat3 = 6,
    ShapeMat4 = 7,
    ShapeSampler1D = 8,
    ShapeSampler2D = 9,
    ShapeSampler3D = 10,
    ShapeSamplerCube = 11,
    ShapeSampler2DRect = 12,
    ShapeSamplerCubeShadow = 13
};

enum Frequency : std::int32_t {
    FrequencyConstant = 0,
    FrequencyUniform = 1,
    FrequencyVertex = 2,
    FrequencyFragment = 3
};

VX_EXPORT int typeGetSize(Type type);
VX_EXPORT int shapeGetWidth(Shape shape);
VX_EXPORT int shapeGetSize(Shape shape);
VX_EXPORT bool shapeIsVector(Shape shape);
VX_EXPORT bool shapeIsMatrix(Shape shape);
VX_EXPORT Shape shapeVector(int n);
VX_EXPORT Shape shapeMatrix(int n);
VX_EXPORT Shape shapeTexture(unsigned target, bool shadow);
VX_EXPORT VxString shapeString(Shape shape, Type type);
VX_EXPORT void copyData(Type from, const void* source, Type to, void* destination, int count);
VX_EXPORT const char* frequencyCodeOf(Frequency f);

/// Raises the library's errors: the debugger hook first, then E made from the
/// message (or default-made without one).
template <class E>
struct VX_EXPORT Error {
    [[noreturn]] static void raise();
    [[noreturn]] static void raise(const char* message);
    [[noreturn]] static void raise(const VxString& message);
};

/// Every library error passes here before it is thrown: the base library's
/// debugger hook (KWDebugger), which stops an attached debugger.
VX_EXPORT void debuggerHook();

/// A typed constant of at most sixteen elements; floats are held as doubles.
class VX_EXPORT Value {
public:
    Value() = default;
    Value(const Value& other);
    Value& operator=(const Value& other);

    void set(Type type, Shape shape);
    void set(Type type, Shape shape, const void* source);
    void set(Type type, Shape shape, const void* source, Type sourceType);
    void* alloc() { return data; }
    const void* bytes() const { return data; }
    void get(Type type, void* destination) const;
    void clear();
    bool exists() const { return type != TypeNone; }
    int getTypeSize() const;
    int getAllocSize() const;
    void resetHash() { cachedHash = -1; }
    void computeHash() const;
    VxString repr() const;
    bool asBool() const;

    /// Element i read as a double / int / bool whatever the stored type.
    double elementAsDouble(int i) const;

    Type type = TypeNone;
    Shape shape = ShapeVoid;
    mutable std::int64_t cachedHash = -1;
    alignas(8) unsigned char data[128] = {};
};

class Node;

/// The memo of one CPU evaluation: each node's value, first result kept.
class VX_EXPORT ValueVisitor {
public:
    ValueVisitor() = default;
    ValueVisitor(const ValueVisitor&) = delete;
    ValueVisitor& operator=(const ValueVisitor&) = delete;
    ~ValueVisitor();
    bool alreadyComputed(const Node* node, Value& value) const;
    void addResult(const Node* node, const Value& value);

private:
    std::vector<std::pair<const Node*, Value>>* results = nullptr;
};

// ---------------------------------------------------------------- nodes ----

template <class N> class VarT;
class NodeOperator;
class Snippet;
using NodeList = std::vector<VarT<Node>>;
using ValueList = std::vector<Value>;

/// The abstract expression node. Nodes are immutable after construction apart
/// from their name, their hash cache and the frequency of generation copies.
class VX_EXPORT Node : public virtual KWShared {
public:
    Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    virtual VxString repr() const = 0;
    virtual VxString description() const = 0;
    virtual VxString shortDescription() const;
    virtual void dump(std::ostream& out, int indent) const;
    virtual const KWHash128& hash(bool force = false) const;
    virtual void computeHash(KWHashWriteStream& out) const = 0;
    virtual void inputs(NodeList& out) const = 0;
    virtual const Snippet* snippet() const { return nullptr; }
    virtual VarT<Node> apply(NodeOperator& op) const = 0;
    virtual bool atomic() const = 0;
    virtual Node* clone() const = 0;
    virtual void getValue(Value& value, ValueVisitor& visitor) const;
    virtual void computeValue(const ValueList& inputs, Value& result) const = 0;
    virtual VxString typeString() const;
    virtual void checkType(Type type, int shape) const;
    virtual bool builtIn() const { return false; }
    virtual bool hasSource() const { return false; }

    void setFrequency();
    void copyFrom(const Node* other);
    const char* frequencyCode() const { return frequencyCodeOf(frequency); }
    void setName(const VxString& n) { name = n; }
    /// Prints the node as a one-output program body on standard error.
    void po() const;

    mutable KWHash128 hashCache;
    Type type = TypeFloat;
    Shape shape = ShapeVoid;
    VxString name;
    Frequency frequency = FrequencyConstant;
    Frequency maxFrequency = FrequencyFragment;
};

// -------------------------------------------------------------- handles ----

/// Component selections, numbered 0 to 65 in three letter sets.
enum Selection : std::int32_t {
    Sel_x, Sel_y, Sel_z, Sel_w, Sel_xy, Sel_yz, Sel_zw, Sel_xyz, Sel_yzw, Sel_xyzw,
    Sel_xx, Sel_xxx, Sel_xxxx, Sel_yy, Sel_yyy, Sel_yyyy, Sel_zz, Sel_zzz, Sel_zzzz, Sel_ww, Sel_www, Sel_wwww,
    Sel_r, Sel_g, Sel_b, Sel_a, Sel_rg, Sel_gb, Sel_ba, Sel_rgb, Sel_gba, Sel_rgba,
    Sel_rr, Sel_rrr, Sel_rrrr, Sel_gg, Sel_ggg, Sel_gggg, Sel_bb, Sel_bbb, Sel_bbbb, Sel_aa, Sel_aaa, Sel_aaaa,
    Sel_s, Sel_t, Sel_p, Sel_q, Sel_st, Sel_tp, Sel_pq, Sel_stp, Sel_tpq, Sel_stpq,
    Sel_ss, Sel_sss, Sel_ssss, Sel_tt, Sel_ttt, Sel_tttt, Sel_pp, Sel_ppp, Sel_pppp, Sel_qq, Sel_qqq, Sel_qqqq
};

VX_EXPORT const char* selection_repr(Selection s);
VX_EXPORT int selection_width(Selection s);
VX_EXPORT int selection_required_width(Selection s);
VX_EXPORT const char* selection_digits(Selection s);

class VarBase;

/// The base of the selection members: finds its handle from its own address.
class VX_EXPORT Selector_base {
public:
    KWPtr<Node> _select(Selection s) const;
};

/// One selection member of a handle (`v.xyz`): an empty object that converts
/// to the selection of the handle it lives in.
template <int S>
class Selector_member : public Selector_base {
public:
    operator VarT<Node>() const; // NOLINT: the point of the member
};

#define TW_SELECTION_MEMBERS(M)                                                                    \
    M(x) M(y) M(z) M(w) M(xy) M(yz) M(zw) M(xyz) M(yzw) M(xyzw) M(xx) M(xxx) M(xxxx) M(yy) M(yyy) \
    M(yyyy) M(zz) M(zzz) M(zzzz) M(ww) M(www) M(wwww) M(r) M(g) M(b) M(a) M(rg) M(gb) M(ba) M(rgb) \
    M(gba) M(rgba) M(rr) M(rrr) M(rrrr) M(gg) M(ggg) M(gggg) M(bb) M(bbb) M(bbbb) M(aa) M(aaa)      \
    M(aaaa) M(s) M(t) M(p) M(q) M(st) M(tp) M(pq) M(stp) M(tpq) M(stpq) M(ss) M(sss) M(ssss) M(tt) \
    M(ttt) M(tttt) M(pp) M(ppp) M(pppp) M(qq) M(qqq) M(qqqq)

/// The polymorphic base of every handle. Its selection members hold no data:
/// they are laid over one another at one place.
class VX_EXPORT VarBase {
public:
    VarBase() noexcept {}
    VarBase(const VarBase&) noexcept {}
    VarBase& operator=(const VarBase&) noexcept { return *this; }
    virtual void printout() const = 0;
    virtual ~VarBase();
    void po() const { printout(); }
    /// The handle as a general expression handle.
    virtual VarT<Node> asNode() const = 0;
    /// Self-check of replace: writes the result to standard error.
    static void testReplace();

#define TW_MEMBER(n) Selector_member<Sel_##n> n;
    union {
        TW_SELECTION_MEMBERS(TW_MEMBER)
    };
#undef TW_MEMBER
};

[[noreturn]] VX_EXPORT void throwNullHandle();

/// A counted handle on a node of kind N.
template <class N>
class VX_EXPORT VarT : public VarBase {
public:
    VarT() noexcept {}
    VarT(N* node) : _node(node) {} // NOLINT: handles are made from fresh nodes
    explicit VarT(const KWPtr<N>& node) noexcept : _node(node) {}
    template <class M>
        requires(std::is_convertible_v<M*, N*> && !std::is_same_v<M, N>)
    VarT(const VarT<M>& other) noexcept : _node(other.ptr()) // NOLINT
    {
    }
    VarT(const VarT& other) noexcept : VarBase(), _node(other._node) {}
    VarT& operator=(const VarT& other) noexcept
    {
        KWPtr<N> keep = other._node;
        _node = std::move(keep);
        return *this;
    }
    ~VarT() override = default;

    // Constants from numbers (expression handles only).
    VarT(int v) requires std::is_same_v<N, Node>;    // NOLINT
    VarT(float v) requires std::is_same_v<N, Node>;  // NOLINT
    VarT(double v) requires std::is_same_v<N, Node>; // NOLINT

    N* get() const noexcept { return _node.get(); }
    N* operator->() const
    {
        if (_node.get() == nullptr)
            throwNullHandle();
        return _node.get();
    }
    N& operator*() const { return *operator->(); }
    const KWPtr<N>& ptr() const noexcept { return _node; }
    explicit operator bool() const noexcept { return _node.get() != nullptr; }
    bool empty() const noexcept { return _node.get() == nullptr; }

    int width() const { return shapeGetWidth(operator->()->shape); }
    int bytes() const { return shapeGetSize(operator->()->shape) * typeGetSize(operator->()->type); }
    Frequency frequency() const
    {
        operator->()->hash(false);
        return _node->frequency;
    }
    KWHash128 hash() const { return operator->()->hash(false); }
    VarT setName(const VxString& name) const
    {
        operator->()->setName(name);
        return *this;
    }
    void printout() const override { operator->()->po(); }
    VarT<Node> asNode() const override;

    /// Components start .. start + count - 1 (expression handles only).
    VarT<Node> select(int start, int count) const requires std::is_same_v<N, Node>;
    /// The components from start on replaced by value, widening as needed.
    VarT<Node> replace(int start, const VarT<Node>& value) const requires std::is_same_v<N, Node>;

private:
    KWPtr<N> _node;
};

template <class N>
VarT<Node> VarT<N>::asNode() const
{
    return VarT<Node>(KWPtr<Node>(_node));
}

template <int S>
Selector_member<S>::operator VarT<Node>() const
{
    return VarT<Node>(_select(static_cast<Selection>(S)));
}

/// Writes the node's text.
VX_EXPORT std::ostream& operator<<(std::ostream& out, const VarT<Node>& v);

/// The memoising graph rewriter: each distinct node is rewritten once.
class VX_EXPORT NodeOperator {
public:
    NodeOperator();
    NodeOperator(const NodeOperator&) = delete;
    NodeOperator& operator=(const NodeOperator&) = delete;
    virtual ~NodeOperator();
    virtual VarT<Node> operator()(const VarT<Node>& h);
    virtual VarT<Node> eval(const VarT<Node>& h) = 0;
    VarT<Node> apply(const VarT<Node>& h);
    /// Forgets every rewrite made so far.
    void clearMemo() { memo.clear(); }

protected:
    /// Each rewritten node, kept alive with its rewrite: a node freed while
    /// the operator lives could otherwise leave its address to a new node,
    /// which would then be taken for it.
    struct Rewrite {
        VarT<Node> node;
        VarT<Node> result;
    };
    std::map<const Node*, Rewrite> memo;
};

// ------------------------------------------------------------ constants ----

/// A constant leaf: numbers, vectors and matrices.
class VX_EXPORT Const : public Node {
public:
    virtual double getFloat() const = 0;
    virtual KWVector2<double> getVec2() const = 0;
    virtual KWVector3<double> getVec3() const = 0;
    virtual KWVector4<double> getVec4() const = 0;
    virtual KWMatrix33Tmpl<double> getMat3() const = 0;
    virtual KWMatrix44Tmpl<double> getMat4() const = 0;
    virtual void getData(std::vector<bool>& out) const = 0;
    virtual void getData(std::vector<int>& out) const = 0;
    virtual void getData(std::vector<double>& out) const = 0;
    virtual void getValue(Value& value) const = 0;
    using Node::getValue;

    static Const* create(bool b);
    static Const* create(int i);
    static Const* create(float f);
    static Const* create(double d);
    static Const* create(const KWVector2<int>& v);
    static Const* create(const KWVector3<int>& v);
    static Const* create(const KWVector4<int>& v);
    static Const* create(const KWVector2<float>& v);
    static Const* create(const KWVector3<float>& v);
    static Const* create(const KWVector4<float>& v);
    static Const* create(const KWVector2<double>& v);
    static Const* create(const KWVector3<double>& v);
    static Const* create(const KWVector4<double>& v);
    static Const* create(const std::vector<bool>& v);
    static Const* create(const std::vector<int>& v);
    static Const* create(const std::vector<double>& v);
    static Const* create(const KWMatrix44Tmpl<double>& m);
    static Const* create(const Value& v);

    bool atomic() const override { return true; }
    void inputs(NodeList& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    void computeValue(const ValueList& inputs, Value& result) const override;
    VxString description() const override { return repr(); }
};

/// Scalars and vectors: four doubles, a scalar splatted.
class VX_EXPORT ConstVector : public Const {
public:
    ConstVector();
    ConstVector(Type type, Shape shape, const double* values, int count);
    VxString repr() const override;
    void computeHash(KWHashWriteStream& out) const override;
    Node* clone() const override;
    double getFloat() const override;
    KWVector2<double> getVec2() const override;
    KWVector3<double> getVec3() const override;
    KWVector4<double> getVec4() const override;
    KWMatrix33Tmpl<double> getMat3() const override;
    KWMatrix44Tmpl<double> getMat4() const override;
    void getData(std::vector<bool>& out) const override;
    void getData(std::vector<int>& out) const override;
    void getData(std::vector<double>& out) const override;
    void getValue(Value& value) const override;
    using Node::getValue;

    double values[4] = {0, 0, 0, 0};
};

/// Matrices: a 4x4 store, row by row. A mat2 or mat3 occupies the upper-left
/// block of the store (row r, column c at 4r + c); the rest stays identity.
class VX_EXPORT ConstMatrix : public Const {
public:
    ConstMatrix();
    explicit ConstMatrix(const KWMatrix44Tmpl<double>& m);
    VxString repr() const override;
    void computeHash(KWHashWriteStream& out) const override;
    Node* clone() const override;
    double getFloat() const override;
    KWVector2<double> getVec2() const override;
    KWVector3<double> getVec3() const override;
    KWVector4<double> getVec4() const override;
    KWMatrix33Tmpl<double> getMat3() const override;
    KWMatrix44Tmpl<double> getMat4() const override;
    void getData(std::vector<bool>& out) const override;
    void getData(std::vector<int>& out) const override;
    void getData(std::vector<double>& out) const override;
    void getValue(Value& value) const override;
    using Node::getValue;

    double values[16];
};

// --------------------------------------------------------------- inputs ----

enum ParameterDomain : std::int32_t { scene = 0, light = 1, builtIn = 2, material = 3, unknown = 4 };

VX_EXPORT const char* parameterDomainDescription(ParameterDomain d);

/// A program input: a serial number from the process-wide pool (default
/// names) and the domain that supplies its value.
class VX_EXPORT InputNode : public Node {
public:
    InputNode();
    InputNode(Type type, Shape shape, ParameterDomain domain);
    InputNode(const VxString& name, Type type, Shape shape, ParameterDomain domain);
    ~InputNode() override;

    VxString repr() const override { return name; }
    void inputs(NodeList& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return true; }
    void computeValue(const ValueList& inputs, Value& result) const override;
    bool builtIn() const override { return _domain == ParameterDomain::builtIn; }
    virtual ParameterDomain domain() const { return _domain; }
    void copyFrom(const InputNode* other);
    int serial() const { return _serial; }

    static std::int32_t s_serial;

protected:
    std::int32_t _serial = 0;
    ParameterDomain _domain = ParameterDomain::unknown;
};

/// The serial pool: free numbers used as a stack, under one mutex.
struct InputNodeData;
VX_EXPORT InputNodeData& getInputNodeData();

class VX_EXPORT UniformBaseNode : public InputNode {
public:
    using InputNode::InputNode;
};

/// A uniform: set by the renderer, or computed on the CPU from a source.
class VX_EXPORT UniformNode : public UniformBaseNode {
public:
    UniformNode();
    UniformNode(Type type, Shape shape);
    UniformNode(const VxString& name, Type type, Shape shape, ParameterDomain domain);
    UniformNode(const VxString& name, const VarT<Node>& source);
    ~UniformNode() override;

    VxString description() const override;
    VxString shortDescription() const override;
    void computeHash(KWHashWriteStream& out) const override;
    Node* clone() const override;
    bool hasSource() const override;
    virtual VarT<Node> sourceNode() const;
    void copyFrom(const UniformNode* other);

private:
    VarT<Node> _source; // the uniform-frequency source; empty when renderer-set
};

/// A vertex attribute.
class VX_EXPORT AttrNode : public InputNode {
public:
    AttrNode();
    AttrNode(Type type, Shape shape);
    AttrNode(const VxString& name, Type type, Shape shape, ParameterDomain domain);
    VxString description() const override { return "attr"; }
    void computeHash(KWHashWriteStream& out) const override;
    Node* clone() const override;
    virtual void getValue(Value& result) const;
    using Node::getValue;
};

class VX_EXPORT Uniform : public VarT<UniformNode> {
public:
    Uniform() = default;
    Uniform(Type type, Shape shape);
    Uniform(const VxString& name, Type type, Shape shape, ParameterDomain domain);
    Uniform(const Uniform& other) = default;
    Uniform& operator=(const Uniform& other) = default;
    explicit Uniform(UniformNode* node) : VarT<UniformNode>(node) {}
};

class VX_EXPORT Uniform4f : public Uniform {
public:
    Uniform4f();
};

class VX_EXPORT Uniform44f : public Uniform {
public:
    Uniform44f();
};

// ------------------------------------------ constructors and selections ----

/// A GLSL vector constructor over up to four arguments.
class VX_EXPORT Ctor : public Node {
public:
    Ctor();
    Ctor(Type type, Node* a, Node* b);
    Ctor(Type type, Node* a, Node* b, Node* c);
    Ctor(Type type, Node* a, Node* b, Node* c, Node* d);
    Ctor(Type type, Shape shape, Frequency limit, const NodeList& args);
    ~Ctor() override;

    static VarT<Node> makeWidth(Type type, int width, const VarT<Node>& x);

    VxString repr() const override;
    VxString description() const override { return "Constructor"; }
    VxString shortDescription() const override { return VxString(); }
    void computeHash(KWHashWriteStream& out) const override;
    void inputs(NodeList& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return false; }
    Node* clone() const override;
    void computeValue(const ValueList& inputs, Value& result) const override;

private:
    void build(Type type, std::initializer_list<Node*> args, int minimum);
    VarT<Node> _args[4];
};

/// A component selection (swizzle).
class VX_EXPORT Selector : public Node {
public:
    Selector();
    Selector(Node* input, Selection s);
    ~Selector() override;
    VxString repr() const override;
    VxString description() const override;
    void computeHash(KWHashWriteStream& out) const override;
    void inputs(NodeList& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override;
    Node* clone() const override;
    void computeValue(const ValueList& inputs, Value& result) const override;
    Selection selection() const { return _selection; }

private:
    VarT<Node> _input;
    Selection _selection = Sel_x;
};

/// A per-vertex value read by the fragment program.
class VX_EXPORT Varying : public Node {
public:
    Varying();
    explicit Varying(Node* input);
    ~Varying() override;
    VxString repr() const override;
    VxString description() const override { return "varying"; }
    void computeHash(KWHashWriteStream& out) const override;
    void inputs(NodeList& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return false; }
    Node* clone() const override;
    void computeValue(const ValueList& inputs, Value& result) const override;
    VarT<Node> source() const;

private:
    VarT<Node> _input;
};

VX_EXPORT VarT<Node> cast(const VarT<Node>& x, int width, Type type);
VX_EXPORT VarT<Node> perVertex(const VarT<Node>& x);

class VX_EXPORT PerVertex : public NodeOperator {
public:
    VarT<Node> eval(const VarT<Node>& x) override;
};

// Typed float handles.
class VX_EXPORT Vec2 : public VarT<Node> {
public:
    Vec2(const VarT<Node>& a, const VarT<Node>& b);
    explicit Vec2(const VarT<Node>& x);
    void checkType();
};

class VX_EXPORT Vec3 : public VarT<Node> {
public:
    Vec3();
    Vec3(const VarT<Node>& a, const VarT<Node>& b);
    Vec3(const VarT<Node>& a, const VarT<Node>& b, const VarT<Node>& c);
    explicit Vec3(const VarT<Node>& x);
    void checkType();
};

class VX_EXPORT Vec4 : public VarT<Node> {
public:
    Vec4(const VarT<Node>& a, const VarT<Node>& b);
    Vec4(const VarT<Node>& a, const VarT<Node>& b, const VarT<Node>& c);
    Vec4(const VarT<Node>& a, const VarT<Node>& b, const VarT<Node>& c, const VarT<Node>& d);
    explicit Vec4(const VarT<Node>& x);
    explicit Vec4(const KWVector4<double>& v);
    void checkType();
};

class VX_EXPORT Float : public VarT<Node> {
public:
    explicit Float(const VarT<Node>& x);
    explicit Float(double v);
    void checkType();
};

class VX_EXPORT Mat4 : public VarT<Node> {
public:
    explicit Mat4(const KWMatrix44Tmpl<double>& m);
};

extern template class VX_EXPORT_INSTANTIATION VarT<Node>;

} // namespace Tintwork
