/*
 * Implements the expression graph of the shading library: typed values, constant, input,
 * constructor, selector and varying nodes, and the handles user code combines them through.
 * Building an expression checks widths, derives type, shape and frequency from the inputs, and
 * often folds constants at once. A graph is evaluated by Node::getValue, which gathers input
 * values recursively and passes them to computeValue, or rewritten by a NodeOperator, which visits
 * a node's inputs through apply. Nodes cache their hash and may be shared between expressions, so
 * a rewrite makes new nodes and leaves existing ones as they are.
 */
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWDebugger.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <rasterine/GLConstants.h>

namespace Tintwork {

// ------------------------------------------------------------ errors ----

void debuggerHook()
{
    KWDebugger();
}

// The raise functions call the debugger hook before throwing, so a debugger can stop with the
// failing stack still intact. They never return, which is why callers with a result type can end
// in a raise.
template <class E>
void Error<E>::raise()
{
    debuggerHook();
    throw E();
}

template <class E>
void Error<E>::raise(const char* message)
{
    debuggerHook();
    throw E(KWString(message));
}

template <class E>
void Error<E>::raise(const VxString& message)
{
    debuggerHook();
    throw E(KWString(message.c_str()));
}

// The bodies of raise live in this source file, so an exception type can be raised from elsewhere
// only if it is instantiated here. A new type needs its own line.
template struct Error<KWException>;
template struct Error<KWIllegalArgumentException>;
template struct Error<KWBadIndexException>;
template struct Error<KWDivideByZeroException>;
template struct Error<KWUnsupportedOperationException>;

void throwNullHandle()
{
    throw KWNullPointerException();
}

// ------------------------------------------------------ types, shapes ----

int typeGetSize(Type type)
{
    static const int sizes[] = {0, 1, 4, 8};
    if (type < 0 || type > 3)
        Error<KWIllegalArgumentException>::raise("unknown type");
    return sizes[type];
}

namespace {

// Both tables are indexed by the shape's value: 0 is void, 1 to 4 are scalar to vec4, 5 to 7 are
// mat2 to mat4 and 8 to 13 are samplers. For mat3 the width is 3 and the size 9. Samplers have -1
// because they hold no elements, so callers must clamp or test before using the result as a count.
const int shapeWidths[] = {0, 1, 2, 3, 4, 2, 3, 4, -1, -1, -1, -1, -1, -1};
const int shapeSizes[] = {0, 1, 2, 3, 4, 4, 9, 16, -1, -1, -1, -1, -1, -1};

void checkShape(Shape shape)
{
    if (shape < 0 || shape > 13)
        Error<KWIllegalArgumentException>::raise("unknown shape");
}

} // namespace

int shapeGetWidth(Shape shape)
{
    checkShape(shape);
    return shapeWidths[shape];
}

int shapeGetSize(Shape shape)
{
    checkShape(shape);
    return shapeSizes[shape];
}

bool shapeIsVector(Shape shape)
{
    return shape >= ShapeVec2 && shape <= ShapeVec4;
}

bool shapeIsMatrix(Shape shape)
{
    return shape >= ShapeMat2 && shape <= ShapeMat4;
}

// A width doubles as the shape's value, so 1 gives the scalar shape and 3 gives vec3. Several
// constructors below rely on this and cast a width straight to Shape.
Shape shapeVector(int n)
{
    if (n < 1 || n > 4)
        Error<KWIllegalArgumentException>::raise("invalid size");
    return static_cast<Shape>(n);
}

Shape shapeMatrix(int n)
{
    if (n < 2 || n > 4)
        Error<KWIllegalArgumentException>::raise("invalid size");
    // Matrix shapes follow the four vector shapes, so size 2 maps to value 5 and size 4 to value
    // 7.
    return static_cast<Shape>(n + 3);
}

Shape shapeTexture(unsigned target, bool shadow)
{
    // A shadow sampler exists for the cube map target alone. Other shadow targets, like unknown
    // plain targets, fall through to the raise at the end.
    if (shadow) {
        if (target == Rasterine::GLenums::kTextureCubeMap)
            return ShapeSamplerCubeShadow;
    } else {
        switch (target) {
        case 0x0DE0: return ShapeSampler1D;
        case 0x0DE1: return ShapeSampler2D;
        case 0x806F: return ShapeSampler3D;
        case 0x8513: return ShapeSamplerCube;
        case 0x84F5: return ShapeSampler2DRect;
        default: break;
        }
    }
    Error<KWIllegalArgumentException>::raise("invalid target");
}

VxString shapeString(Shape shape, Type type)
{
    static const char* const fixed[] = {"sampler1D", "sampler2D", "sampler3D", "samplerCube", "sampler2DRect",
                                        "samplerCubeShadow"};
    checkShape(shape);
    // Void and samplers are answered before the element type is looked at, so they print whatever
    // the type is. An empty value, whose type is TypeNone and shape void, therefore still gets the
    // name "void".
    if (shape == ShapeVoid)
        return "void";
    if (shape >= ShapeSampler1D)
        return fixed[shape - ShapeSampler1D];
    if (shapeIsMatrix(shape)) {
        if (type != TypeFloat)
            Error<KWException>::raise("matrices must be float");
        return VxString::format("mat%d", shapeWidths[shape]);
    }
    if (type != TypeBool && type != TypeInt && type != TypeFloat)
        Error<KWIllegalArgumentException>::raise();
    if (shape == ShapeScalar)
        return type == TypeBool ? "bool" : (type == TypeInt ? "int" : "float");
    const char* prefix = type == TypeBool ? "bvec" : (type == TypeInt ? "ivec" : "vec");
    return VxString::format("%s%d", prefix, shapeWidths[shape]);
}

// Converts count elements by reading each into three forms at once (truth, int, double) and
// writing the one the target needs. Elements are tightly packed at 1, 4 or 8 bytes. A count of
// zero or less copies nothing, which lets callers pass the -1 size of a sampler shape.
void copyData(Type from, const void* source, Type to, void* destination, int count)
{
    if (from == TypeNone || to == TypeNone)
        Error<KWIllegalArgumentException>::raise("no type");
    if (from < 1 || from > 3 || to < 1 || to > 3)
        Error<KWIllegalArgumentException>::raise("unknown type");
    const unsigned char* s = static_cast<const unsigned char*>(source);
    unsigned char* d = static_cast<unsigned char*>(destination);
    for (int i = 0; i < count; ++i) {
        // Equal types are copied bytewise, so doubles keep their exact bits, and memmove allows
        // source and destination to overlap.
        if (from == to) {
            int n = typeGetSize(from);
            std::memmove(d + i * n, s + i * n, static_cast<std::size_t>(n));
            continue;
        }
        double asDouble = 0;
        std::int32_t asInt = 0;
        bool truth = false;
        switch (from) {
        case TypeBool:
            truth = s[i] != 0;
            asInt = truth ? 1 : 0;
            asDouble = truth ? 1.0 : 0.0;
            break;
        case TypeInt: {
            std::int32_t v;
            // memcpy is used for the elements because the byte buffers need not be aligned for int
            // or double.
            std::memcpy(&v, s + 4 * i, 4);
            truth = v != 0;
            asInt = v;
            asDouble = static_cast<double>(v);
            break;
        }
        default: {
            double v;
            std::memcpy(&v, s + 8 * i, 8);
            // Written as a negated comparison so that NaN counts as true, in line with
            // Value::asBool. The int conversion of NaN is 0, so the two targets differ for it.
            truth = !(v == 0.0);
            asDouble = v;
            // Conversion toward zero; out-of-range values saturate instead of
            // being undefined.
            if (std::isnan(v))
                asInt = 0;
            else if (v >= 2147483647.0)
                asInt = 2147483647;
            else if (v <= -2147483648.0)
                asInt = static_cast<std::int32_t>(-2147483647 - 1);
            else
                asInt = static_cast<std::int32_t>(v);
            break;
        }
        }
        switch (to) {
        case TypeBool: d[i] = truth ? 1 : 0; break;
        case TypeInt: std::memcpy(d + 4 * i, &asInt, 4); break;
        default: std::memcpy(d + 8 * i, &asDouble, 8); break;
        }
    }
}

const char* frequencyCodeOf(Frequency f)
{
    switch (f) {
    case FrequencyConstant: return "c";
    case FrequencyUniform: return "u";
    case FrequencyVertex: return "v";
    case FrequencyFragment: return "f";
    default: return "?";
    }
}

// ------------------------------------------------------------- values ----

Value::Value(const Value& other) : type(other.type), shape(other.shape), cachedHash(other.cachedHash)
{
    // Only the bytes that type and shape account for are copied; the rest of the buffer is not
    // part of the value.
    int n = other.exists() ? other.getAllocSize() : 0;
    if (n > 0)
        std::memcpy(data, other.data, static_cast<std::size_t>(n));
}

Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        type = other.type;
        shape = other.shape;
        cachedHash = other.cachedHash;
        int n = other.exists() ? other.getAllocSize() : 0;
        if (n > 0)
            std::memcpy(data, other.data, static_cast<std::size_t>(n));
    }
    return *this;
}

void Value::set(Type t, Shape s)
{
    type = t;
    shape = s;
    cachedHash = -1;
    // The allocation size is computed from type and shape, so both must be assigned before this
    // call. The elements then start as zero, and callers such as the computeValue methods fill
    // them in through alloc.
    int n = getAllocSize();
    if (n > 0)
        std::memset(data, 0, static_cast<std::size_t>(n));
}

void Value::set(Type t, Shape s, const void* source)
{
    type = t;
    shape = s;
    cachedHash = -1;
    int n = getAllocSize();
    if (n > 0)
        std::memcpy(data, source, static_cast<std::size_t>(n));
}

void Value::set(Type t, Shape s, const void* source, Type sourceType)
{
    type = t;
    shape = s;
    cachedHash = -1;
    // The source is read as sourceType and stored as t, so set(TypeFloat, ShapeVec2, ints,
    // TypeInt) turns the ints 3 and 4 into the doubles 3.0 and 4.0.
    copyData(sourceType, source, t, data, shapeGetSize(s));
}

void Value::get(Type t, void* destination) const
{
    copyData(type, data, t, destination, shapeGetSize(shape));
}

void Value::clear()
{
    type = TypeNone;
    shape = ShapeVoid;
}

int Value::getTypeSize() const
{
    return typeGetSize(type);
}

int Value::getAllocSize() const
{
    int n = shapeGetSize(shape);
    // Sampler shapes have size -1, so the size is clamped to 0 here and the copying code skips
    // them.
    return n > 0 ? n * typeGetSize(type) : 0;
}

// Mixes the element bytes, then the type and the shape, in unsigned arithmetic that may wrap. The
// bytes are sign-extended, so 0xFF adds -1. For a bool scalar true, a is 1 and the hash is (1 +
// 137 * 1) * 5393 + 1 = 744235.
void Value::computeHash() const
{
    int n = getAllocSize();
    std::uint64_t a = 0;
    for (int i = 0; i < n; ++i)
        a = a * 13u + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(data[i])));
    std::uint64_t h = (static_cast<std::uint32_t>(type) + 137u * a) * 5393u + static_cast<std::uint32_t>(shape);
    cachedHash = static_cast<std::int64_t>(h);
}

double Value::elementAsDouble(int i) const
{
    double d = 0;
    switch (type) {
    case TypeBool: return data[i] ? 1.0 : 0.0;
    case TypeInt: {
        std::int32_t v;
        std::memcpy(&v, data + 4 * i, 4);
        return v;
    }
    case TypeFloat: std::memcpy(&d, data + 8 * i, 8); return d;
    default: return 0;
    }
}

// Lists elements without spaces, and bools as 1 or 0, so a bvec2 of true and false gives
// "bvec2(1,0)". An empty value gives "void(NULL)".
VxString Value::repr() const
{
    VxString s = shapeString(shape, type) + "(";
    if (type == TypeNone) {
        s = s + "NULL";
    } else {
        int n = shapeGetSize(shape);
        for (int i = 0; i < n; ++i) {
            if (i)
                s = s + ",";
            if (type == TypeFloat)
                s = s + VxString::format(elementAsDouble(i));
            else
                s = s + VxString::format(static_cast<int>(elementAsDouble(i)));
        }
    }
    return s + ")";
}

// Reads a value as a condition. Only scalars qualify; a vector raises instead of being reduced to
// one truth value. A NaN float is true.
bool Value::asBool() const
{
    if (shape != ShapeScalar)
        Error<KWException>::raise("predicate not scalar");
    switch (type) {
    case TypeBool: return data[0] != 0;
    case TypeInt: return elementAsDouble(0) != 0;
    case TypeFloat: return !(elementAsDouble(0) == 0.0);
    default: Error<KWException>::raise("unknown type");
    }
}

ValueVisitor::~ValueVisitor()
{
    delete results;
}

// A linear search by node address. The list is created by the first addResult, so a visitor that
// never stores anything allocates nothing.
bool ValueVisitor::alreadyComputed(const Node* node, Value& value) const
{
    if (!results)
        return false;
    for (const auto& r : *results) {
        if (r.first == node) {
            value = r.second;
            return true;
        }
    }
    return false;
}

void ValueVisitor::addResult(const Node* node, const Value& value)
{
    if (!results)
        results = new std::vector<std::pair<const Node*, Value>>();
    // The first result stored for a node stays; later ones for the same node are dropped.
    for (const auto& r : *results)
        if (r.first == node)
            return;
    results->emplace_back(node, value);
}

// -------------------------------------------------------------- nodes ----

Node::Node() = default;
Node::~Node() = default;

VxString Node::shortDescription() const
{
    return description();
}

void Node::dump(std::ostream& out, int indent) const
{
    // The indent is clamped at zero because a negative one cast to size_t would ask for a huge
    // string.
    out << std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') << description() << " (" << typeString()
        << " " << frequencyCode() << ")" << std::endl;
    NodeList in;
    inputs(in);
    // Inputs are printed depth first, four columns deeper than their user. A node shared by two
    // users appears once under each.
    for (const auto& i : in)
        if (i)
            i->dump(out, indent + 4);
}

// A zero hash stands for "not computed yet". With force only this node is recomputed: the
// computeHash methods ask their inputs for hash() without force, so cached input hashes are
// reused.
const KWHash128& Node::hash(bool force) const
{
    if (force || hashCache.isZero()) {
        KWHashWriteStream writer;
        computeHash(writer);
        hashCache = writer.getHash();
    }
    return hashCache;
}

// Evaluates the graph bottom up. The visitor remembers results by node address, so a subexpression
// reached along several paths is computed once per visitor. A visitor must not be reused after an
// input has changed, since it would return the old result.
void Node::getValue(Value& value, ValueVisitor& visitor) const
{
    if (visitor.alreadyComputed(this, value))
        return;
    NodeList in;
    inputs(in);
    ValueList values;
    values.reserve(in.size());
    for (const auto& i : in) {
        // Collection stops at the first empty input, so computeValue may receive fewer values than
        // there are inputs and they are always the leading ones.
        if (i.empty())
            break;
        values.emplace_back();
        i->getValue(values.back(), visitor);
    }
    computeValue(values, value);
    visitor.addResult(this, value);
}

VxString Node::typeString() const
{
    return shapeString(shape, type);
}

void Node::checkType(Type t, int s) const
{
    if (t != type || s != shape)
        Error<KWException>::raise("type mismatch");
}

// A node varies as often as its most frequently varying input, but never beyond maxFrequency. The
// comparisons depend on the enumerators being ordered from constant to fragment. Call it after the
// inputs and maxFrequency are set, as the Ctor constructors do; with no inputs the result is
// constant.
void Node::setFrequency()
{
    NodeList in;
    inputs(in);
    Frequency f = FrequencyConstant;
    for (const auto& i : in) {
        if (i.empty())
            continue;
        Frequency g = i.frequency();
        if (g > f)
            f = g;
        if (f >= FrequencyFragment)
            break;
    }
    frequency = f < maxFrequency ? f : maxFrequency;
}

// Copies the common fields, including the cached hash, but not the inputs, which each clone method
// copies itself. Code that changes a clone in a way that affects its hash must call hash(true)
// afterwards.
void Node::copyFrom(const Node* other)
{
    hashCache = other->hashCache;
    type = other->type;
    shape = other->shape;
    name = other->name;
    frequency = other->frequency;
    maxFrequency = other->maxFrequency;
}

// A debugging aid that generates a shader with this node as its single output and writes the body
// to standard error. The snippets are collected but not printed.
void Node::po() const
{
    std::vector<Output> outs;
    outs.emplace_back(name, VarT<Node>(const_cast<Node*>(this)));
    KWPtr<Program> program(new Program());
    VxString body;
    VxString snippets;
    program->shader(outs, body, snippets);
    std::cerr << body;
}

// ------------------------------------------------------------ handles ----

VarBase::~VarBase() = default;

// A plain number becomes a new scalar constant node. An int stays TypeInt, while float and double
// both become TypeFloat, so the element type of an expression can depend on how a literal is
// written.
template <class N>
VarT<N>::VarT(int v) requires std::is_same_v<N, Node> : _node(Const::create(v)) {}
template <class N>
VarT<N>::VarT(float v) requires std::is_same_v<N, Node> : _node(Const::create(v)) {}
template <class N>
VarT<N>::VarT(double v) requires std::is_same_v<N, Node> : _node(Const::create(v)) {}

std::ostream& operator<<(std::ostream& out, const VarT<Node>& v)
{
    return out << v->repr();
}

namespace {

// Byte distance from the start of a handle to its selector member x, measured once on a probe
// handle. _select uses it to get from a selector back to the handle that contains it.
std::ptrdiff_t selectionOffset()
{
    static const std::ptrdiff_t offset = [] {
        VarT<Node> probe;
        const VarBase* base = &probe;
        return reinterpret_cast<const char*>(&base->x) - reinterpret_cast<const char*>(base);
    }();
    return offset;
}

} // namespace

// Turns a swizzle such as u.xy into a node. The selector object stores no pointer to its handle,
// so the handle is found by address arithmetic. This works only for a selector lying inside a
// handle at the same address as x; one copied out on its own would lead to unrelated memory.
KWPtr<Node> Selector_base::_select(Selection s) const
{
    const VarBase* handle =
        reinterpret_cast<const VarBase*>(reinterpret_cast<const char*>(this) - selectionOffset());
    VarT<Node> v = handle->asNode();
    // The highest component named must exist: .xz-like gaps aside, .yz needs width 3, so it raises
    // on a vec2.
    if (selection_required_width(s) > v.width())
        Error<KWBadIndexException>::raise(VxString("selector ") + selection_repr(s) + " out of range");
    VarT<Node> sel(new Selector(v.get(), s));
    // A selection from a constant is evaluated at once and comes back as a new constant, so later
    // folding still sees constant operands.
    if (dynamic_cast<const Const*>(v.get())) {
        Value value;
        ValueVisitor visitor;
        sel->getValue(value, visitor);
        return KWPtr<Node>(Const::create(value));
    }
    return sel.ptr();
}

NodeOperator::NodeOperator() = default;
NodeOperator::~NodeOperator() = default;

// Rewrites a node at most once per operator and returns the stored result afterwards. This keeps
// shared subexpressions shared in the new graph and avoids repeated work. Empty handles pass
// through, which lets node apply methods hand over unused argument slots.
VarT<Node> NodeOperator::operator()(const VarT<Node>& h)
{
    if (h.empty())
        return h;
    auto found = memo.find(h.get());
    if (found != memo.end())
        return found->second.result;
    VarT<Node> r = eval(h);
    // The entry keeps the original handle besides the result. While it is held the node cannot be
    // freed, so its address cannot come back as the key of another node.
    memo[h.get()] = Rewrite{h, r};
    return r;
}

// Rebuilds a node over its rewritten inputs. A replacement node takes over the original's name,
// which the constructors used by apply do not set.
VarT<Node> NodeOperator::apply(const VarT<Node>& h)
{
    VarT<Node> r = h->apply(*this);
    if (r.get() != h.get() && r)
        r->name = h->name;
    return r;
}

// ---------------------------------------------------------- selections ----

namespace {

// One swizzle: its letters, the number of components it yields, the vector width it needs and its
// component indices as digit characters. For "yzw" that is width 3, required 4 and digits "123".
struct SelectionInfo {
    char text[5];
    int width;
    int required;
    char digits[5];
};

// Built on first use and indexed by the Selection value, so the order of generation must match the
// enumerators. Each letter set gives 10 consecutive runs and 4 * 3 repeated patterns, 22 in total,
// and three sets give the 66 that the accessors check against. Index 7 is "xyz", 10 is "xx" and 22
// is "r".
const std::vector<SelectionInfo>& selectionTable()
{
    static const std::vector<SelectionInfo> table = [] {
        std::vector<SelectionInfo> t;
        const char* sets[] = {"xyzw", "rgba", "stpq"};
        for (const char* set : sets) {
            std::vector<std::vector<int>> patterns = {{0}, {1}, {2}, {3}, {0, 1}, {1, 2}, {2, 3}, {0, 1, 2}, {1, 2, 3},
                                                      {0, 1, 2, 3}};
            for (int c = 0; c < 4; ++c)
                for (int k = 2; k <= 4; ++k)
                    patterns.push_back(std::vector<int>(static_cast<std::size_t>(k), c));
            for (const auto& p : patterns) {
                // Value-initialized, so text and digits are zero-filled and end as C strings even
                // though only their letters are written.
                SelectionInfo info{};
                int highest = 0;
                for (std::size_t i = 0; i < p.size(); ++i) {
                    info.text[i] = set[p[i]];
                    info.digits[i] = static_cast<char>('0' + p[i]);
                    highest = std::max(highest, p[i]);
                }
                info.width = static_cast<int>(p.size());
                info.required = highest + 1;
                t.push_back(info);
            }
        }
        return t;
    }();
    return table;
}

} // namespace

const char* selection_repr(Selection s)
{
    return s >= 0 && s < 66 ? selectionTable()[static_cast<std::size_t>(s)].text : "";
}

// A selection outside the table has width 0, which the Selector constructor then rejects as an
// invalid size.
int selection_width(Selection s)
{
    return s >= 0 && s < 66 ? selectionTable()[static_cast<std::size_t>(s)].width : 0;
}

int selection_required_width(Selection s)
{
    return s >= 0 && s < 66 ? selectionTable()[static_cast<std::size_t>(s)].required : 0;
}

const char* selection_digits(Selection s)
{
    return s >= 0 && s < 66 ? selectionTable()[static_cast<std::size_t>(s)].digits : "";
}

// ---------------------------------------------------------- constants ----

namespace {

// Appends a point to a number printed without point or exponent, so 2 becomes "2." and GLSL reads
// it as a float literal. Text such as "0.5" or "1e-05" stays unchanged.
VxString formatScalar(double v)
{
    VxString s = VxString::format(v);
    const char* c = s.c_str();
    if (!std::strchr(c, '.') && !std::strchr(c, 'e') && !std::strchr(c, 'E'))
        s = s + ".";
    return s;
}

// Converts stored doubles to a vector of T, one element at a time because std::vector<bool> has no
// plain array to copy into. Ints go through copyData to share its truncation and saturation, so
// -1.7 becomes -1.
template <class T>
void convertInto(const double* values, int n, std::vector<T>& out)
{
    out.assign(static_cast<std::size_t>(n), T());
    for (int i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, bool>)
            out[static_cast<std::size_t>(i)] = values[i] != 0.0;
        else if constexpr (std::is_same_v<T, int>) {
            std::int32_t v;
            copyData(TypeFloat, &values[i], TypeInt, &v, 1);
            out[static_cast<std::size_t>(i)] = v;
        } else
            out[static_cast<std::size_t>(i)] = values[i];
    }
}

ConstVector* makeVector(Type type, Shape shape, std::initializer_list<double> values)
{
    return new ConstVector(type, shape, values.begin(), static_cast<int>(values.size()));
}

} // namespace

// Constants are leaves: they report no inputs, and rewriting them returns the same node.
void Const::inputs(NodeList& out) const
{
    out.clear();
}

VarT<Node> Const::apply(NodeOperator&) const
{
    return VarT<Node>(const_cast<Const*>(this));
}

void Const::computeValue(const ValueList&, Value& result) const
{
    getValue(result);
}

ConstVector::ConstVector()
{
    type = TypeFloat;
    shape = ShapeVoid;
}

// Constants of every element type are kept as doubles; type only says how they are printed and
// converted. At most four values are taken, however large count is.
ConstVector::ConstVector(Type t, Shape s, const double* v, int count)
{
    type = t;
    shape = s;
    for (int i = 0; i < 4 && i < count; ++i)
        values[i] = v[i];
}

VxString ConstVector::repr() const
{
    auto element = [this](double v) -> VxString {
        if (type == TypeBool)
            return v != 0.0 ? "true" : "false";
        return VxString::format(v);
    };
    if (shape == ShapeScalar) {
        if (type == TypeBool)
            return values[0] != 0.0 ? "true" : "false";
        return formatScalar(values[0]);
    }
    VxString s = shapeString(shape, type) + "(";
    int n = shapeGetWidth(shape);
    for (int i = 0; i < n && i < 4; ++i) {
        if (i)
            s = s + ", ";
        // Elements inside a constructor call are printed without a forced point, since GLSL
        // constructors convert integer literals themselves.
        s = s + element(values[i]);
    }
    return s + ")";
}

void ConstVector::computeHash(KWHashWriteStream& out) const
{
    out.writeData(values, sizeof values);
}

Node* ConstVector::clone() const
{
    auto* c = new ConstVector();
    std::memcpy(c->values, values, sizeof values);
    // copyFrom also replaces the type and shape set by the default constructor.
    c->copyFrom(this);
    return c;
}

double ConstVector::getFloat() const
{
    return values[0];
}

// The vector getters read the stored places without checking the width. A constant made from a
// KWVector2 thus gives (x, y, 0) as vec3 and (x, y, 0, 1) as vec4, while one made from a single
// number repeats it.
KWVector2<double> ConstVector::getVec2() const
{
    if (shapeIsMatrix(shape))
        Error<KWException>::raise("isMatrix");
    return KWVector2<double>(values[0], values[1]);
}

KWVector3<double> ConstVector::getVec3() const
{
    if (shapeIsMatrix(shape))
        Error<KWException>::raise("isMatrix");
    return KWVector3<double>(values[0], values[1], values[2]);
}

KWVector4<double> ConstVector::getVec4() const
{
    if (shapeIsMatrix(shape))
        Error<KWException>::raise("isMatrix");
    return KWVector4<double>(values[0], values[1], values[2], values[3]);
}

KWMatrix33Tmpl<double> ConstVector::getMat3() const
{
    Error<KWException>::raise("not a matrix");
}

KWMatrix44Tmpl<double> ConstVector::getMat4() const
{
    Error<KWException>::raise("not a matrix");
}

// Yields as many elements as the shape has. The maximum with 0 keeps the -1 size of a sampler
// shape from becoming a huge vector size.
void ConstVector::getData(std::vector<bool>& out) const
{
    convertInto(values, std::max(shapeGetSize(shape), 0), out);
}

void ConstVector::getData(std::vector<int>& out) const
{
    convertInto(values, std::max(shapeGetSize(shape), 0), out);
}

void ConstVector::getData(std::vector<double>& out) const
{
    convertInto(values, std::max(shapeGetSize(shape), 0), out);
}

void ConstVector::getValue(Value& value) const
{
    value.set(type, shape);
    int n = shapeGetSize(shape);
    if (n > 0 && type != TypeNone)
        copyData(TypeFloat, values, type, value.alloc(), std::min(n, 4));
    value.cachedHash = -1;
}

ConstMatrix::ConstMatrix()
{
    type = TypeFloat;
    shape = ShapeMat4;
    // Starts as the identity: in a 4 by 4 array the diagonal lies at places 0, 5, 10 and 15, the
    // multiples of 5.
    for (int i = 0; i < 16; ++i)
        values[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

ConstMatrix::ConstMatrix(const KWMatrix44Tmpl<double>& m)
{
    type = TypeFloat;
    shape = ShapeMat4;
    std::memcpy(values, m.data(), sizeof values);
}

VxString ConstMatrix::repr() const
{
    int n = shapeGetWidth(shape);
    VxString s = shapeString(shape, type) + "(";
    bool first = true;
    // Elements are stored with row r, column c at 4 * r + c, whatever the matrix size, while GLSL
    // constructors take whole columns. The outer loop therefore runs over columns: a mat2 prints
    // places 0, 4, 1 and 5.
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) {
            if (!first)
                s = s + ", ";
            first = false;
            s = s + VxString::format(values[4 * r + c]);
        }
    return s + ")";
}

void ConstMatrix::computeHash(KWHashWriteStream& out) const
{
    out.writeData(values, sizeof values);
}

Node* ConstMatrix::clone() const
{
    auto* c = new ConstMatrix();
    std::memcpy(c->values, values, sizeof values);
    c->copyFrom(this);
    return c;
}

double ConstMatrix::getFloat() const
{
    Error<KWException>::raise("isMatrix");
}

KWVector2<double> ConstMatrix::getVec2() const
{
    Error<KWException>::raise("isMatrix");
}

KWVector3<double> ConstMatrix::getVec3() const
{
    Error<KWException>::raise("isMatrix");
}

KWVector4<double> ConstMatrix::getVec4() const
{
    Error<KWException>::raise("isMatrix");
}

KWMatrix33Tmpl<double> ConstMatrix::getMat3() const
{
    if (shape != ShapeMat3)
        Error<KWException>::raise("can't cast to mat3");
    // A mat3 occupies the upper left of the 4 by 4 storage, so every fourth place and the last row
    // are skipped.
    return KWMatrix33Tmpl<double>(values[0], values[1], values[2], values[4], values[5], values[6], values[8],
                                  values[9], values[10]);
}

KWMatrix44Tmpl<double> ConstMatrix::getMat4() const
{
    if (shape != ShapeMat4)
        Error<KWException>::raise("can't cast to mat4");
    KWMatrix44Tmpl<double> m;
    std::memcpy(m.data(), values, sizeof values);
    return m;
}

void ConstMatrix::getData(std::vector<bool>& out) const
{
    convertInto(values, 16, out);
}

void ConstMatrix::getData(std::vector<int>& out) const
{
    convertInto(values, 16, out);
}

void ConstMatrix::getData(std::vector<double>& out) const
{
    convertInto(values, 16, out);
}

// A Value holds a matrix without gaps, so the n by n part is packed first. For a mat3, row 1
// starts at place 4 in storage and at place 3 in the value. Const::create(const Value&) does the
// reverse.
void ConstMatrix::getValue(Value& value) const
{
    int n = shapeGetWidth(shape);
    double packed[16];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            packed[r * n + c] = values[4 * r + c];
    value.set(type, shape);
    copyData(TypeFloat, packed, type, value.alloc(), n * n);
    value.cachedHash = -1;
}

// The create functions return a newly allocated node as a raw pointer, and callers put it in a
// handle. Scalars fill all four places with the number, so reading one as a wider vector gives a
// splat.
Const* Const::create(bool b)
{
    double v = b ? 1.0 : 0.0;
    return makeVector(TypeBool, ShapeScalar, {v, v, v, v});
}

Const* Const::create(int i)
{
    double v = i;
    return makeVector(TypeInt, ShapeScalar, {v, v, v, v});
}

Const* Const::create(float f)
{
    double v = f;
    return makeVector(TypeFloat, ShapeScalar, {v, v, v, v});
}

Const* Const::create(double d)
{
    return makeVector(TypeFloat, ShapeScalar, {d, d, d, d});
}

// Unused places are filled as for a position, with z as 0 and w as 1. The getVec3 and getVec4
// results of a short vector depend on this.
Const* Const::create(const KWVector2<int>& v)
{
    return makeVector(TypeInt, ShapeVec2, {double(v.x), double(v.y), 0, 1});
}

Const* Const::create(const KWVector3<int>& v)
{
    return makeVector(TypeInt, ShapeVec3, {double(v.x), double(v.y), double(v.z), 1});
}

Const* Const::create(const KWVector4<int>& v)
{
    return makeVector(TypeInt, ShapeVec4, {double(v.x), double(v.y), double(v.z), double(v.w)});
}

Const* Const::create(const KWVector2<float>& v)
{
    return makeVector(TypeFloat, ShapeVec2, {double(v.x), double(v.y), 0, 1});
}

Const* Const::create(const KWVector3<float>& v)
{
    return makeVector(TypeFloat, ShapeVec3, {double(v.x), double(v.y), double(v.z), 1});
}

Const* Const::create(const KWVector4<float>& v)
{
    return makeVector(TypeFloat, ShapeVec4, {double(v.x), double(v.y), double(v.z), double(v.w)});
}

Const* Const::create(const KWVector2<double>& v)
{
    return makeVector(TypeFloat, ShapeVec2, {v.x, v.y, 0, 1});
}

Const* Const::create(const KWVector3<double>& v)
{
    return makeVector(TypeFloat, ShapeVec3, {v.x, v.y, v.z, 1});
}

Const* Const::create(const KWVector4<double>& v)
{
    return makeVector(TypeFloat, ShapeVec4, {v.x, v.y, v.z, v.w});
}

namespace {

// The element count selects the shape, so one element gives a scalar and four a vec4. Missing
// places are 0 here, including w, unlike the overloads that take vector objects.
template <class T>
Const* fromArray(Type type, const std::vector<T>& v)
{
    if (v.empty() || v.size() > 4)
        Error<KWIllegalArgumentException>::raise("invalid size");
    double d[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < v.size(); ++i)
        d[i] = static_cast<double>(v[i]);
    return new ConstVector(type, static_cast<Shape>(v.size()), d, 4);
}

} // namespace

Const* Const::create(const std::vector<bool>& v)
{
    return fromArray(TypeBool, v);
}

Const* Const::create(const std::vector<int>& v)
{
    return fromArray(TypeInt, v);
}

Const* Const::create(const std::vector<double>& v)
{
    return fromArray(TypeFloat, v);
}

Const* Const::create(const KWMatrix44Tmpl<double>& m)
{
    return new ConstMatrix(m);
}

// Turns an evaluated value back into a constant node; _select uses it to fold a swizzle of a
// constant.
Const* Const::create(const Value& v)
{
    if (shapeIsMatrix(v.shape)) {
        // The new matrix starts as the identity, and only its upper left n by n part is
        // overwritten. Smaller matrices thus have the same remaining places each time, which
        // matters because computeHash covers all sixteen. A packed mat2 goes to places 0, 1, 4 and
        // 5.
        auto* m = new ConstMatrix();
        int n = shapeGetWidth(v.shape);
        double packed[16];
        copyData(v.type, v.data, TypeFloat, packed, n * n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                m->values[4 * r + c] = packed[r * n + c];
        m->type = v.type;
        m->shape = v.shape;
        return m;
    }
    int n = shapeGetSize(v.shape);
    if (n > 4)
        Error<KWIllegalArgumentException>::raise("invalid size");
    double d[4] = {0, 0, 0, 0};
    if (n > 0 && v.type != TypeNone)
        copyData(v.type, v.data, TypeFloat, d, n);
    // The places beyond the value's elements hold 0, also for a scalar: only
    // the scalar constructors splat.
    return new ConstVector(v.type, v.shape, d, 4);
}

// ------------------------------------------------------------- inputs ----

struct InputNodeData {
    std::vector<int> freeSerials;
    KWMutex mutex;
};

std::int32_t InputNode::s_serial = 0;

InputNodeData& getInputNodeData()
{
    // Kept to the end of the process: uniforms of materials that caches
    // still hold at exit give their serials back after static destruction.
    static InputNodeData& data = *new InputNodeData;
    return data;
}

namespace {

// Reuses the serial returned last before drawing a new one, starting at 1. After 1, 2 and 3 are
// drawn, and 2 and then 1 are returned, the next two calls give 1 and 2. Live nodes never share a
// drawn serial, but a generated name can return once its node is gone.
int drawSerial()
{
    InputNodeData& pool = getInputNodeData();
    KWLockGuard<KWMutex> lock(pool.mutex);
    if (!pool.freeSerials.empty()) {
        int s = pool.freeSerials.back();
        pool.freeSerials.pop_back();
        return s;
    }
    return ++InputNode::s_serial;
}

void returnSerial(int serial)
{
    // Serials start at 1, so zero or less means none was drawn and nothing goes back to the pool.
    if (serial <= 0)
        return;
    InputNodeData& pool = getInputNodeData();
    KWLockGuard<KWMutex> lock(pool.mutex);
    pool.freeSerials.push_back(serial);
}

} // namespace

const char* parameterDomainDescription(ParameterDomain d)
{
    switch (d) {
    case light: return "light";
    case builtIn: return "builtIn";
    case material: return "material";
    case unknown: return "unknown";
    default: return "scene";
    }
}

InputNode::InputNode() = default;

// Draws a serial from the pool, which the destructor returns. The frequency set here is
// provisional: the uniform and attribute constructors replace it.
InputNode::InputNode(Type t, Shape s, ParameterDomain domain) : _domain(domain)
{
    type = t;
    shape = s;
    frequency = FrequencyConstant;
    _serial = drawSerial();
}

InputNode::InputNode(const VxString& n, Type t, Shape s, ParameterDomain domain) : _domain(domain)
{
    name = n;
    type = t;
    shape = s;
    frequency = FrequencyConstant;
    _serial = drawSerial();
}

InputNode::~InputNode()
{
    returnSerial(_serial);
}

void InputNode::inputs(NodeList& out) const
{
    out.clear();
}

// An input is a leaf, so a rewrite keeps the node itself, and its identity as one uniform or
// attribute is preserved.
VarT<Node> InputNode::apply(NodeOperator&) const
{
    return VarT<Node>(const_cast<InputNode*>(this));
}

// An input has no value while the expression is being built. Reaching one during evaluation is an
// error, and its name is printed first to help locate it.
void InputNode::computeValue(const ValueList&, Value&) const
{
    std::cout << "InputNodes (uniforms etc) shouldn't be asked for their value:" << name << std::endl;
    Error<KWException>::raise("InputNodes (uniforms etc) shouldn't be asked for their value");
}

// The serial is left out on purpose of ownership: it is returned by the destructor of the node
// that drew it, so a copy must not carry it too.
void InputNode::copyFrom(const InputNode* other)
{
    _domain = other->_domain;
    Node::copyFrom(other);
}

UniformNode::UniformNode() = default;

UniformNode::UniformNode(Type t, Shape s) : UniformBaseNode(t, s, unknown)
{
    frequency = FrequencyUniform;
    // Unnamed uniforms are named after their serial, such as "_u5". Attributes use the same pool
    // with the prefix "_a".
    name = VxString::format("_u%d", _serial);
}

UniformNode::UniformNode(const VxString& n, Type t, Shape s, ParameterDomain domain)
    : UniformBaseNode(n, t, s, domain)
{
    frequency = FrequencyUniform;
    if (name.empty())
        name = VxString::format("_u%d", _serial);
}

// Takes its type and shape from the source expression, so the source handle must not be empty.
UniformNode::UniformNode(const VxString& n, const VarT<Node>& source)
    : UniformBaseNode(n, source->type, source->shape, unknown), _source(source)
{
    frequency = FrequencyUniform;
    if (name.empty())
        name = VxString::format("_u%d", _serial);
}

UniformNode::~UniformNode() = default;

VxString UniformNode::description() const
{
    return VxString("uniform ") + name;
}

VxString UniformNode::shortDescription() const
{
    return "uniform";
}

// The hash covers the kind of node and its name only, so two uniforms of one name count as the
// same computation. The tag keeps them apart from an attribute of that name.
void UniformNode::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("UniformNode");
    out.writeData(name.c_str(), static_cast<std::size_t>(name.length()));
}

// A uniform is identified by its node, so copying it is refused. PerVertex::eval, which clones
// nodes, returns uniforms before it gets that far.
Node* UniformNode::clone() const
{
    Error<KWException>::raise("warning: are you sure you want to copy a uniform?!?");
}

void UniformNode::copyFrom(const UniformNode*)
{
    Error<KWException>::raise("warning: are you sure you want to copy a uniform?!?");
}

// True for built-in uniforms even without a source expression, so sourceNode can still return an
// empty handle when this is true.
bool UniformNode::hasSource() const
{
    return builtIn() || !_source.empty();
}

VarT<Node> UniformNode::sourceNode() const
{
    return _source;
}

AttrNode::AttrNode() = default;

AttrNode::AttrNode(Type t, Shape s) : InputNode(t, s, unknown)
{
    frequency = FrequencyVertex;
    name = VxString::format("_a%d", _serial);
}

AttrNode::AttrNode(const VxString& n, Type t, Shape s, ParameterDomain domain) : InputNode(n, t, s, domain)
{
    frequency = FrequencyVertex;
}

void AttrNode::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("AttrNode");
    out.writeData(name.c_str(), static_cast<std::size_t>(name.length()));
}

Node* AttrNode::clone() const
{
    // The default constructor draws no serial, so the clone keeps the original's name without
    // taking a number from the pool.
    auto* a = new AttrNode();
    a->InputNode::copyFrom(this);
    return a;
}

void AttrNode::getValue(Value& result) const
{
    result.clear();
}

Uniform::Uniform(Type t, Shape s) : VarT<UniformNode>(new UniformNode(t, s)) {}

Uniform::Uniform(const VxString& n, Type t, Shape s, ParameterDomain domain)
    : VarT<UniformNode>(new UniformNode(n, t, s, domain))
{
}

Uniform4f::Uniform4f() : Uniform(TypeFloat, ShapeVec4) {}
Uniform44f::Uniform44f() : Uniform(TypeFloat, ShapeMat4) {}

// ------------------------------------------------------- constructors ----

Ctor::Ctor() = default;
Ctor::~Ctor() = default;

// Shared by the constructors from 2, 3 or 4 arguments. The sum of the argument widths becomes the
// result's width: a vec2 and a scalar give 2 + 1 = 3, a vec3. The sum must reach the number of
// arguments and stay within 4, and a null argument raises.
void Ctor::build(Type t, std::initializer_list<Node*> args, int minimum)
{
    int n = 0;
    for (Node* a : args) {
        if (!a)
            throwNullHandle();
        n += shapeGetWidth(a->shape);
    }
    static const char* const atLeast[] = {"", "", "at least vec2", "at least vec3", "at least vec4"};
    if (n < minimum)
        Error<KWIllegalArgumentException>::raise(atLeast[minimum]);
    if (n > 4)
        Error<KWIllegalArgumentException>::raise("at most vec4");
    type = t;
    shape = static_cast<Shape>(n);
    int slot = 0;
    for (Node* a : args)
        _args[slot++] = VarT<Node>(a);
    setFrequency();
}

Ctor::Ctor(Type t, Node* a, Node* b)
{
    build(t, {a, b}, 2);
}

Ctor::Ctor(Type t, Node* a, Node* b, Node* c)
{
    build(t, {a, b, c}, 3);
}

Ctor::Ctor(Type t, Node* a, Node* b, Node* c, Node* d)
{
    build(t, {a, b, c, d}, 4);
}

// Takes type, shape and frequency limit as given, without checking them against the argument
// widths. It serves callers that have already worked these out, such as apply and replace.
Ctor::Ctor(Type t, Shape s, Frequency limit, const NodeList& args)
{
    type = t;
    shape = s;
    maxFrequency = limit;
    for (std::size_t i = 0; i < args.size() && i < 4; ++i)
        _args[i] = args[i];
    setFrequency();
}

// Converts x to element type t and the given width. A scalar is repeated in as many slots as the
// width, while an x of that width fills one slot and is only converted. Any other width raises. A
// scalar that already has the type is returned without a new node.
VarT<Node> Ctor::makeWidth(Type t, int width, const VarT<Node>& x)
{
    if (width == 1 && x->shape == ShapeScalar && x->type == t)
        return x;
    if (width < 1 || width > 4)
        Error<KWIllegalArgumentException>::raise("invalid size");
    VarT<Node> r(new Ctor());
    Ctor* c = static_cast<Ctor*>(r.get());
    c->type = t;
    c->shape = static_cast<Shape>(width);
    if (x.width() == 1) {
        for (int i = 0; i < width; ++i)
            c->_args[i] = x;
    } else if (x.width() != width) {
        Error<KWIllegalArgumentException>::raise("x not scalar");
    } else {
        c->_args[0] = x;
    }
    c->setFrequency();
    return r;
}

VxString Ctor::repr() const
{
    VxString s = typeString() + "(";
    int n = std::max(shapeGetSize(shape), 0);
    // Slots are filled from the front, so the first empty one ends the list. A vec4 built from two
    // vec2 uses two slots though its shape has four elements.
    for (int i = 0; i < n && i < 4 && _args[i]; ++i) {
        if (i)
            s = s + ", ";
        s = s + _args[i]->repr();
    }
    return s + ")";
}

void Ctor::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("Ctor");
    // The element type and shape take part, so that a float and an int
    // conversion of one value never count as the same computation.
    out.writeValue(static_cast<std::int32_t>(type));
    out.writeValue(static_cast<std::int32_t>(shape));
    int n = std::max(shapeGetSize(shape), 0);
    for (int i = 0; i < n && i < 4 && _args[i]; ++i)
        out.writeValue(_args[i].hash());
}

void Ctor::inputs(NodeList& out) const
{
    out.clear();
    for (const auto& a : _args)
        if (a)
            out.push_back(a);
}

// Rewrites each slot and returns this same node if none changed, so untouched parts of a graph
// remain shared. Otherwise a new node is built with the same type, shape and frequency limit.
VarT<Node> Ctor::apply(NodeOperator& op) const
{
    NodeList results;
    bool changed = false;
    for (const auto& a : _args) {
        VarT<Node> r = op(a);
        changed = changed || r.get() != a.get();
        results.push_back(r);
    }
    if (!changed)
        return VarT<Node>(const_cast<Ctor*>(this));
    NodeList filled;
    for (const auto& r : results)
        if (r)
            filled.push_back(r);
    return VarT<Node>(new Ctor(type, shape, maxFrequency, filled));
}

Node* Ctor::clone() const
{
    auto* c = new Ctor();
    for (int i = 0; i < 4; ++i)
        c->_args[i] = _args[i];
    c->copyFrom(this);
    return c;
}

// Lays the argument values end to end, converted to the result type. For a vec4 from a vec2 and
// two scalars, at goes 0, 2, 3 while the remaining n goes 4, 2, 1, 0. Data that overshoots or
// falls short of the width raises.
void Ctor::computeValue(const ValueList& in, Value& result) const
{
    result.set(type, shape);
    int n = shapeGetWidth(shape);
    unsigned char* d = static_cast<unsigned char*>(result.alloc());
    int es = typeGetSize(type);
    int at = 0;
    for (const Value& v : in) {
        int k = shapeGetSize(v.shape);
        if (k > n)
            Error<KWException>::raise("too much data for constructor");
        copyData(v.type, v.data, type, d + at * es, k);
        at += k;
        n -= k;
    }
    if (n > 0)
        Error<KWException>::raise("too little data for constructor");
}

Selector::Selector() = default;
Selector::~Selector() = default;

// One component always gives a scalar. From a vector, several give a vector of that width; from a
// matrix they give a square submatrix, so .xyz of a mat4 is a mat3. Type and frequency are those
// of the input.
Selector::Selector(Node* input, Selection s) : _input(input), _selection(s)
{
    if (!input)
        throwNullHandle();
    type = input->type;
    int w = selection_width(s);
    if (w == 1)
        shape = ShapeScalar;
    else if (shapeIsMatrix(input->shape)) {
        if (w < 2 || w > 4)
            Error<KWIllegalArgumentException>::raise("invalid size");
        shape = shapeMatrix(w);
    } else {
        if (w < 1 || w > 4)
            Error<KWIllegalArgumentException>::raise("invalid size");
        shape = static_cast<Shape>(w);
    }
    frequency = input->frequency;
}

VxString Selector::repr() const
{
    return VxString("(") + _input->repr() + ")." + selection_repr(_selection);
}

VxString Selector::description() const
{
    return VxString(".") + selection_repr(_selection);
}

void Selector::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("Selector");
    out.writeValue(_input.hash());
    out.writeValue(static_cast<std::int32_t>(_selection));
}

void Selector::inputs(NodeList& out) const
{
    out.assign(1, _input);
}

VarT<Node> Selector::apply(NodeOperator& op) const
{
    VarT<Node> r = op(_input);
    if (r.get() == _input.get())
        return VarT<Node>(const_cast<Selector*>(this));
    return VarT<Node>(new Selector(r.get(), _selection));
}

// A selection adds no computation of its own, so it is atomic exactly when its input is.
bool Selector::atomic() const
{
    return _input->atomic();
}

Node* Selector::clone() const
{
    auto* s = new Selector();
    s->_input = _input;
    s->_selection = _selection;
    s->copyFrom(this);
    return s;
}

void Selector::computeValue(const ValueList& in, Value& result) const
{
    const Value& v = in.at(0);
    result.set(type, shape);
    if (v.type != TypeBool && v.type != TypeInt && v.type != TypeFloat)
        Error<KWIllegalArgumentException>::raise("unknown type");
    const char* d = selection_digits(_selection);
    int es = typeGetSize(v.type);
    unsigned char* out = static_cast<unsigned char*>(result.alloc());
    if (!shapeIsMatrix(v.shape)) {
        int n = shapeGetSize(shape);
        // Each digit is the index of a source component: .yz has the digits "12", so elements 1
        // and 2 go to places 0 and 1.
        for (int k = 0; k < n; ++k)
            copyData(v.type, v.data + (d[k] - '0') * es, type, out + k * es, 1);
    } else {
        int w = shapeGetWidth(shape);
        int m = shapeGetWidth(v.shape);
        if (shape == ShapeScalar) {
            // A single component of a matrix is its diagonal element: .y of a mat3 reads place 1 *
            // 3 + 1 = 4.
            copyData(v.type, v.data + ((d[0] - '0') * m + (d[0] - '0')) * es, type, out, 1);
            return;
        }
        // The same indices select both rows and columns. For .yz of a mat3 the places 4, 5, 7 and
        // 8 become the mat2's elements 0 to 3.
        for (int c = 0; c < w; ++c)
            for (int r = 0; r < w; ++r)
                copyData(v.type, v.data + ((d[c] - '0') * m + (d[r] - '0')) * es, type, out + (c * w + r) * es, 1);
    }
}

Varying::Varying() = default;
Varying::~Varying() = default;

// Marks the point where a value is handed to the fragment stage: the node has fragment frequency
// whatever frequency its input has.
Varying::Varying(Node* input) : _input(input)
{
    if (!input)
        throwNullHandle();
    type = input->type;
    shape = input->shape;
    frequency = FrequencyFragment;
}

VxString Varying::repr() const
{
    return VxString("varying(") + _input->repr() + ")";
}

void Varying::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("Varying");
    out.writeValue(_input.hash());
}

void Varying::inputs(NodeList& out) const
{
    out.assign(1, _input);
}

VarT<Node> Varying::apply(NodeOperator& op) const
{
    VarT<Node> r = op(_input);
    if (r.get() == _input.get())
        return VarT<Node>(const_cast<Varying*>(this));
    return VarT<Node>(new Varying(r.get()));
}

Node* Varying::clone() const
{
    auto* v = new Varying();
    v->_input = _input;
    v->copyFrom(this);
    return v;
}

// No value can be known for an interpolated quantity while building, so the result is left empty
// instead of raising.
void Varying::computeValue(const ValueList&, Value& result) const
{
    result.clear();
}

VarT<Node> Varying::source() const
{
    return _input;
}

// Brings x to a width and element type, returning it unchanged when both already fit. Only a width
// of 1 can be broadcast: 2.5 cast to three floats gives (2.5, 2.5, 2.5), but a vec2 cast to width
// 3 raises. Constants are converted at once; other expressions get a Ctor node.
VarT<Node> cast(const VarT<Node>& x, int width, Type t)
{
    if (x.width() == width && x->type == t)
        return x;
    if (const Const* c = dynamic_cast<const Const*>(x.get())) {
        switch (t) {
        case TypeBool: {
            std::vector<bool> d;
            c->getData(d);
            while (d.size() == 1 && width > 1 && static_cast<int>(d.size()) < width)
                d.assign(static_cast<std::size_t>(width), d[0]);
            if (static_cast<int>(d.size()) != width)
                Error<KWException>::raise("argument mismatch");
            return VarT<Node>(Const::create(d));
        }
        case TypeInt: {
            std::vector<int> d;
            c->getData(d);
            if (d.size() == 1 && width > 1)
                d.assign(static_cast<std::size_t>(width), d[0]);
            if (static_cast<int>(d.size()) != width)
                Error<KWException>::raise("argument mismatch");
            return VarT<Node>(Const::create(d));
        }
        case TypeFloat: {
            std::vector<double> d;
            c->getData(d);
            if (d.size() == 1 && width > 1)
                d.assign(static_cast<std::size_t>(width), d[0]);
            if (static_cast<int>(d.size()) != width)
                Error<KWException>::raise("argument mismatch");
            return VarT<Node>(Const::create(d));
        }
        default: Error<KWIllegalArgumentException>::raise();
        }
    }
    if (x.width() != 1 && x.width() != width)
        Error<KWException>::raise("argument mismatch");
    return Ctor::makeWidth(t, width, x);
}

// Rewrites an expression to be computed per vertex. Parts below fragment frequency are kept as
// they are; for the others, apply first brings their inputs back through this operator, so the
// change reaches down the graph.
VarT<Node> PerVertex::eval(const VarT<Node>& y)
{
    if (y->frequency < FrequencyFragment)
        return y;
    VarT<Node> rebuilt = y->apply(*this);
    // apply returns the original node when no input changed, so a clone is needed before altering
    // frequencies; otherwise other users of that node would be affected.
    VarT<Node> copy(rebuilt->clone());
    copy->name = y->name;
    copy->frequency = FrequencyVertex;
    copy->maxFrequency = FrequencyVertex;
    // The clone carries the cached hash of the node it came from, so the hash is recomputed.
    copy->hash(true);
    return copy;
}

VarT<Node> perVertex(const VarT<Node>& x)
{
    PerVertex op;
    return op(x);
}

// ------------------------------------------------- select and replace ----

template <class N>
VarT<Node> VarT<N>::select(int start, int count) const requires std::is_same_v<N, Node>
{
    int w = width();
    if (start < 0)
        Error<KWIllegalArgumentException>::raise();
    if (start + count > w)
        Error<KWBadIndexException>::raise();
    if (start == 0 && count == w)
        return *this;
    static const int table[3][4] = {{Sel_x, Sel_y, Sel_z, Sel_w}, {Sel_xy, Sel_yz, Sel_zw, -1}, {Sel_xyz, Sel_yzw, -1, -1}};
    if (count < 1 || count > 3 || start > 3 || table[count - 1][start] < 0)
        Error<KWBadIndexException>::raise();
    return VarT<Node>(new Selector(get(), static_cast<Selection>(table[count - 1][start])));
}

template <class N>
VarT<Node> VarT<N>::replace(int start, const VarT<Node>& value) const requires std::is_same_v<N, Node>
{
    int m = value.width();
    int W = empty() ? 0 : width();
    int e = start + m;
    int n = std::max(W, e);
    if (n < 1 || n > 4)
        Error<KWIllegalArgumentException>::raise("invalid size");
    Type t = empty() ? value->type : get()->type;
    NodeList parts;
    if (start > 0) {
        int c = std::min(start, W);
        if (c > 0)
            parts.push_back(select(0, c));
        // The gap between the old end and start is filled with zeros: writing a scalar at 3 into a
        // scalar keeps the first component, adds two zeros and gives a vec4.
        if (W < start)
            parts.push_back(Ctor::makeWidth(t, start - W, VarT<Node>(0.0)));
    }
    parts.push_back(value);
    // Components after the written range are kept. This and the zero filling exclude each other,
    // so there are at most three parts, which fits the four slots of a Ctor.
    if (e < W)
        parts.push_back(select(e, W - e));
    if (parts.size() == 1)
        return parts[0];
    return VarT<Node>(new Ctor(t, static_cast<Shape>(n), FrequencyFragment, parts));
}

void VarBase::testReplace()
{
    Uniform ufoo("ufoo", TypeFloat, ShapeVec4, unknown);
    Uniform four("four", TypeFloat, ShapeVec4, unknown);
    VarT<Node> r;
    VarT<Node> u = ufoo;
    // Starting empty, r becomes (0, u.x, u.y), then widens to (0, u.x, u.y, u.z), and finally u.w
    // replaces the leading zero. The steps cover padding, widening and keeping the tail.
    r = r.replace(1, u.xy);
    r = r.replace(2, u.yz);
    r = r.replace(0, u.w);
    std::cerr << r << "\n";
}

// ------------------------------------------------------ typed handles ----

namespace {

bool allConst(std::initializer_list<const VarT<Node>*> args)
{
    for (const auto* a : args)
        if (!dynamic_cast<const Const*>((*a).operator->()))
            return false;
    return true;
}

int sumWidths(std::initializer_list<const VarT<Node>*> args)
{
    int n = 0;
    for (const auto* a : args)
        n += a->width();
    return n;
}

// Joins the arguments into one vector, or into a single constant when all of them are constant.
// Only the constant path checks the exact width. For other arguments the Ctor just limits the sum,
// and the caller's checkType raises when the width differs, as for Vec2 from a vec2 and a scalar.
VarT<Node> buildVector(int width, std::initializer_list<const VarT<Node>*> args)
{
    if (allConst(args)) {
        std::vector<double> d;
        for (const auto* a : args) {
            std::vector<double> part;
            static_cast<const Const*>(a->get())->getData(part);
            d.insert(d.end(), part.begin(), part.end());
        }
        if (static_cast<int>(d.size()) < width)
            Error<KWIllegalArgumentException>::raise(VxString::format("two few arguments for vec%d", width));
        if (static_cast<int>(d.size()) > width)
            Error<KWIllegalArgumentException>::raise(VxString::format("two many arguments for vec%d", width));
        return VarT<Node>(Const::create(d));
    }
    std::vector<Node*> nodes;
    for (const auto* a : args)
        nodes.push_back(a->get());
    switch (nodes.size()) {
    case 2: return VarT<Node>(new Ctor(TypeFloat, nodes[0], nodes[1]));
    case 3: return VarT<Node>(new Ctor(TypeFloat, nodes[0], nodes[1], nodes[2]));
    default: return VarT<Node>(new Ctor(TypeFloat, nodes[0], nodes[1], nodes[2], nodes[3]));
    }
}

} // namespace

Vec2::Vec2(const VarT<Node>& a, const VarT<Node>& b) : VarT<Node>(buildVector(2, {&a, &b}))
{
    checkType();
}

Vec2::Vec2(const VarT<Node>& x) : VarT<Node>(x)
{
    checkType();
}

// Normalizes the handle to two floats: a scalar is repeated, other element types are converted,
// and a different width raises. Vec3 and Vec4 do the same for their widths.
void Vec2::checkType()
{
    VarT<Node>::operator=(cast(*this, 2, TypeFloat));
}

Vec3::Vec3() : VarT<Node>(Const::create(KWVector3<double>(0.0, 0.0, 0.0))) {}

Vec3::Vec3(const VarT<Node>& a, const VarT<Node>& b)
{
    // Two scalars are completed with a zero to (a, b, 0). Wider arguments must add up to three by
    // themselves.
    if (sumWidths({&a, &b}) <= 2) {
        VarT<Node> zero(0.0);
        VarT<Node>::operator=(buildVector(3, {&a, &b, &zero}));
    } else {
        VarT<Node>::operator=(buildVector(3, {&a, &b}));
    }
    checkType();
}

Vec3::Vec3(const VarT<Node>& a, const VarT<Node>& b, const VarT<Node>& c)
    : VarT<Node>(buildVector(3, {&a, &b, &c}))
{
    checkType();
}

Vec3::Vec3(const VarT<Node>& x) : VarT<Node>(x)
{
    checkType();
}

void Vec3::checkType()
{
    VarT<Node>::operator=(cast(*this, 3, TypeFloat));
}

Vec4::Vec4(const VarT<Node>& a, const VarT<Node>& b)
{
    // Two scalars give (a, b, 0, 1), while a total width of three gets one trailing 0. From a
    // width of four on nothing is added.
    if (sumWidths({&a, &b}) <= 3) {
        VarT<Node> zero(0.0);
        if (sumWidths({&a, &b, &zero}) <= 3) {
            VarT<Node> one(1.0);
            VarT<Node>::operator=(buildVector(4, {&a, &b, &zero, &one}));
        } else {
            VarT<Node>::operator=(buildVector(4, {&a, &b, &zero}));
        }
    } else {
        VarT<Node>::operator=(buildVector(4, {&a, &b}));
    }
    checkType();
}

Vec4::Vec4(const VarT<Node>& a, const VarT<Node>& b, const VarT<Node>& c)
{
    // Three scalars are completed with w as 1; otherwise the widths must add up to four.
    if (sumWidths({&a, &b, &c}) <= 3) {
        VarT<Node> one(1.0);
        VarT<Node>::operator=(buildVector(4, {&a, &b, &c, &one}));
    } else {
        VarT<Node>::operator=(buildVector(4, {&a, &b, &c}));
    }
    checkType();
}

Vec4::Vec4(const VarT<Node>& a, const VarT<Node>& b, const VarT<Node>& c, const VarT<Node>& d)
    : VarT<Node>(buildVector(4, {&a, &b, &c, &d}))
{
    checkType();
}

Vec4::Vec4(const VarT<Node>& x) : VarT<Node>(x)
{
    checkType();
}

Vec4::Vec4(const KWVector4<double>& v) : VarT<Node>(Const::create(v)) {}

void Vec4::checkType()
{
    VarT<Node>::operator=(cast(*this, 4, TypeFloat));
}

Float::Float(const VarT<Node>& x) : VarT<Node>(x)
{
    checkType();
}

Float::Float(double v) : VarT<Node>(Const::create(v)) {}

// Unlike the vector handles, this checks without converting, so an int or a vector expression
// raises a type mismatch.
void Float::checkType()
{
    (*this)->checkType(TypeFloat, ShapeScalar);
}

Mat4::Mat4(const KWMatrix44Tmpl<double>& m) : VarT<Node>(Const::create(m)) {}

// Only the expression handle has members defined here; the handles of other
// node kinds are made wherever they are used.
template class VX_EXPORT_INSTANTIATION VarT<Node>;

} // namespace Tintwork
