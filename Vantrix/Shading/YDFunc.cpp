/*
 * Builds, types, folds, evaluates and prints the nodes for built-in shader functions. Each
 * function is described by one constant FuncInfo record. Builders such as max hand their arguments
 * to applyFunction, which returns a constant when all arguments are constant and the record can
 * fold, and otherwise a FuncNode whose constructor runs the record's type rule. The node's values
 * are computed later through the record's evaluator. FunctionRules reaches the same records by
 * name, for callers that have no FuncNode. Nodes keep a plain pointer to their record, so a record
 * must outlive every node made from it.
 */
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDFuncNode.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tintwork {

// ----------------------------------------------------------- the node ----

VxString func_repr(const VxString& name, const NodeList& args)
{
    // Gives call syntax, such as "dot(a, b)", by asking each argument for its own text in turn.
    VxString s = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            s = s + ", ";
        s = s + args[i]->repr();
    }
    return s + ")";
}

FuncNode::FuncNode(const FuncInfo* i, const NodeList& a, bool applyRules) : info(i), args(a)
{
    for (const auto& arg : args)
        arg.operator->();
    // With the rules off, type, shape and frequency are left for the caller to fill in: apply and
    // clone copy them from an existing node, and ftransform sets them by hand.
    if (!applyRules)
        return;
    // The first argument's type and shape are the starting point. One-argument component-wise
    // functions keep them; other rules overwrite them.
    if (!args.empty()) {
        type = args[0]->type;
        shape = args[0]->shape;
    }
    if (info->initType)
        info->initType(*this);
    // Must follow initType, because the type rule may have replaced scalar arguments with widened
    // ones.
    setFrequency();
    if (frequency == FrequencyVertex && maxFrequency == FrequencyFragment)
        frequency = FrequencyFragment;
}

VxString FuncNode::repr() const
{
    // A record with its own printer does not use call syntax; cond prints as a ?: expression this
    // way.
    if (info->print)
        return info->print(args);
    return func_repr(info->name, args);
}

VxString FuncNode::description() const
{
    return VxString("Func ") + info->name;
}

VxString FuncNode::shortDescription() const
{
    return info->name;
}

void FuncNode::computeHash(KWHashWriteStream& out) const
{
    // The name keeps dFdx(a) apart from dFdy(a), and the argument hashes go in by position, so
    // min(a, b) and min(b, a) hash differently. Type and shape are not written.
    out.writeValue("Func");
    out.writeValue(info->name);
    for (const auto& a : args)
        out.writeValue(a.hash());
}

void FuncNode::inputs(NodeList& out) const
{
    out = args;
}

VarT<Node> FuncNode::apply(NodeOperator& op) const
{
    NodeList results;
    bool changed = false;
    for (const auto& a : args) {
        VarT<Node> r = op(a);
        // Change is judged by node identity, not by equal content: an operator that returns an
        // equal copy still causes a rebuild.
        changed = changed || r.get() != a.get();
        results.push_back(r);
    }
    if (!changed)
        return VarT<Node>(const_cast<FuncNode*>(this));
    // The rules stay off because the type, shape and frequency come from copyFrom. The cached hash
    // has to be cleared after that call, since a hash taken over from this node would describe the
    // old arguments.
    auto* n = new FuncNode(info, results, false);
    VarT<Node> h(n);
    n->copyFrom(this);
    n->hashCache = KWHash128();
    return h;
}

Node* FuncNode::clone() const
{
    // The copy shares its argument nodes with this one; only the function node itself is new.
    auto* n = new FuncNode(info, args, false);
    n->copyFrom(this);
    return n;
}

void FuncNode::computeValue(const ValueList& in, Value& result) const
{
    info->evaluate(*this, in, result);
}

VarT<Node> applyFunction(const FuncInfo& info, const NodeList& args)
{
    // An empty argument list also counts as all constant, so a function without arguments reaches
    // the node branch only if its record has no fold.
    bool allConstant = true;
    for (const auto& a : args)
        if (!dynamic_cast<const Const*>(a.operator->()))
            allConstant = false;
    // Folding happens before any type rule, so fold functions receive the arguments as given, with
    // no scalar widened, and have to check the shapes themselves.
    if (allConstant && info.fold)
        return info.fold(args);
    return VarT<Node>(new FuncNode(&info, args, true));
}

namespace {

[[noreturn]] void notImplemented(int line)
{
    throw KWUnsupportedOperationException("not implemented yet", "Shading/YDFunc", line);
}

const Const* asConst(const VarT<Node>& x)
{
    // An unchecked cast: the caller must already know that the node is a Const. applyFunction
    // tests this before folding, and FunctionRules::compute accepts only Const pointers.
    return static_cast<const Const*>(x.get());
}

Value constValue(const VarT<Node>& x)
{
    Value v;
    asConst(x)->getValue(v);
    return v;
}

int elementCount(Shape s)
{
    // Shapes that report a negative size count as having no elements, so loops and copies over
    // them do nothing.
    return std::max(shapeGetSize(s), 0);
}

void readDoubles(const Value& v, double* out)
{
    // Converts any element type to double. For an empty shape or TypeNone nothing is written, so a
    // caller that needs zeros must clear the buffer first. The buffer must hold every element of
    // the shape, up to 16 for a 4x4 matrix.
    int n = elementCount(v.shape);
    if (n > 0 && v.type != TypeNone)
        copyData(v.type, v.data, TypeFloat, out, n);
}

// ------------------------------------------------ component-wise family ----

enum class Fn { Abs, Floor, Sqrt, Sin, Cos, Asin, Acos, Atan, Exp, Pow, Min, Max, Step, Mix, Clamp, Smoothstep };

// Extends a FuncInfo with what the shared evaluator needs. The info member must stay first,
// because componentInfo casts a FuncInfo pointer back to the whole record.
struct ComponentInfo {
    FuncInfo info;
    Fn fn;
    int arity;
    bool intResultIsInt;
};

double floatOp(Fn fn, const double* a)
{
    switch (fn) {
    case Fn::Abs: return std::fabs(a[0]);
    case Fn::Floor: return std::floor(a[0]);
    case Fn::Sqrt: return std::sqrt(a[0]);
    case Fn::Sin: return std::sin(a[0]);
    case Fn::Cos: return std::cos(a[0]);
    case Fn::Asin: return std::asin(a[0]);
    case Fn::Acos: return std::acos(a[0]);
    case Fn::Atan: return std::atan(a[0]);
    case Fn::Exp: return std::exp(a[0]);
    case Fn::Pow: return std::pow(a[0], a[1]);
    // Comparisons with NaN are false, so min and max return the first argument when either one is
    // NaN.
    case Fn::Min: return a[1] < a[0] ? a[1] : a[0];
    case Fn::Max: return a[1] > a[0] ? a[1] : a[0];
    // The edge itself counts as reached: step(2, 2) is 1.
    case Fn::Step: return a[0] <= a[1] ? 1.0 : 0.0;
    // mix(10, 20, 0.25) is 20 * 0.25 + 0.75 * 10 = 12.5.
    case Fn::Mix: return a[1] * a[2] + (1 - a[2]) * a[0];
    // The upper bound is applied first and the lower one second, so the lower bound wins when they
    // cross: clamp(5, 4, 2) goes to 2 and then to 4.
    case Fn::Clamp: {
        double m = a[2] < a[0] ? a[2] : a[0];
        return a[1] > m ? a[1] : m;
    }
    case Fn::Smoothstep: {
        // The arguments are edge0, edge1 and x. For 0, 4 and 1, t is 0.25 and the result is (3 -
        // 0.5) * 0.0625 = 0.15625.
        double t = (a[2] - a[0]) / (a[1] - a[0]);
        if (1.0 < t)
            t = 1.0;
        if (0.0 > t)
            t = 0.0;
        return (3.0 - (t + t)) * (t * t);
    }
    }
    return 0;
}

std::int32_t intOp(Fn fn, const std::int32_t* a)
{
    switch (fn) {
    // Negated as unsigned, because negating the smallest int32 as a signed value would overflow.
    // That one value comes back unchanged and still negative.
    case Fn::Abs: return a[0] > 0 ? a[0] : static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a[0]));
    case Fn::Floor: return a[0];
    case Fn::Min: return a[0] > a[1] ? a[1] : a[0];
    case Fn::Max: return a[0] < a[1] ? a[1] : a[0];
    case Fn::Clamp: {
        std::int32_t m = a[0] > a[2] ? a[2] : a[0];
        return m < a[1] ? a[1] : m;
    }
    // Not reached through the tables: only abs, floor, min, max and clamp are marked as keeping an
    // int result.
    default: return 0;
    }
}

const ComponentInfo& componentInfo(const FuncInfo* info)
{
    // Valid only for records made by TW_COMPONENT, where the FuncInfo is the first member of a
    // ComponentInfo.
    return *reinterpret_cast<const ComponentInfo*>(info);
}

void evaluateComponentwise(const ComponentInfo& ci, const ValueList& args, Value& result)
{
    const Value& first = args.at(0);
    // The widest argument type decides how the function is computed. This relies on the order of
    // the Type enumerators, so one float argument among ints moves the whole calculation to
    // doubles.
    Type t = TypeBool;
    for (const Value& v : args)
        t = std::max(t, v.type);
    // No broadcasting happens here. A node's scalars were already widened by its type rule, so
    // shapes that still differ are refused.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i].shape != first.shape)
            notImplemented(ci.arity == 2 ? 443 : 465);
    int n = elementCount(first.shape);
    if (t == TypeBool) {
        result.set(TypeBool, first.shape);
        if (n > 0)
            Error<KWIllegalArgumentException>::raise(VxString(ci.info.name) + " doesn't apply to bool");
        return;
    }
    // max(3, 5) on ints stays the int 5, while sqrt of the int 4 skips this branch, is computed in
    // doubles and gives the float 2.0.
    if (t == TypeInt && ci.intResultIsInt) {
        // One row per argument and one column per element, zeroed so that rows for absent
        // arguments read as 0 when the triple is built below.
        std::int32_t in[3][16] = {};
        for (std::size_t k = 0; k < args.size(); ++k)
            if (n > 0)
                copyData(args[k].type, args[k].data, TypeInt, in[k], n);
        std::int32_t out[16];
        for (int i = 0; i < n; ++i) {
            std::int32_t a[3] = {in[0][i], in[1][i], in[2][i]};
            out[i] = intOp(ci.fn, a);
        }
        result.set(TypeInt, first.shape, out);
        return;
    }
    double in[3][16] = {};
    for (std::size_t k = 0; k < args.size(); ++k)
        readDoubles(args[k], in[k]);
    double out[16];
    for (int i = 0; i < n; ++i) {
        double a[3] = {in[0][i], in[1][i], in[2][i]};
        // Both forms of step treat x equal to the edge as 1, and a double holds every int32
        // exactly, so converting the ints does not move the threshold.
        out[i] = (t == TypeInt && ci.fn == Fn::Step) ? (a[1] < a[0] ? 0.0 : 1.0) : floatOp(ci.fn, a);
    }
    result.set(TypeFloat, first.shape, out);
}

void evaluateComponentNode(const FuncNode& node, const ValueList& args, Value& result)
{
    evaluateComponentwise(componentInfo(node.info), args, result);
}

VarT<Node> foldComponentwise(const FuncInfo& info, const NodeList& args)
{
    // Constants go through the same evaluator as nodes, so folding and later evaluation use the
    // same arithmetic.
    ValueList values;
    for (const auto& a : args)
        values.push_back(constValue(a));
    Value r;
    evaluateComponentwise(componentInfo(&info), values, r);
    return VarT<Node>(Const::create(r));
}

// The two- and three-argument type rule: the latest shape, scalars broadcast.
void broadcastArguments(FuncNode& node, bool relational)
{
    Shape s = ShapeVoid;
    Type t = TypeNone;
    for (const auto& a : node.args) {
        // Takes the greatest enumerator as the common shape. For max(vec3, float) that is vec3,
        // and the float becomes a vec3 constructor; vec2 with vec3 raises the message for
        // whichever argument is narrower.
        s = std::max(s, a->shape);
        t = std::max(t, a->type);
    }
    if (s != ShapeScalar) {
        static const char* const messages[] = {"width mismatch (first argument)", "width mismatch (second argument)",
                                               "width mismatch (third argument)"};
        int width = shapeGetWidth(s);
        for (std::size_t i = 0; i < node.args.size(); ++i) {
            // A reference, so the widened argument replaces the original in the node and becomes
            // part of its inputs, text and hash.
            VarT<Node>& a = node.args[i];
            if (a->shape >= s)
                continue;
            if (a->shape == ShapeScalar)
                a = Ctor::makeWidth(a->type, width, a);
            else
                Error<KWException>::raise(messages[i]);
        }
    }
    node.shape = s;
    // A comparison yields bool whatever it compares; other functions take the widest argument
    // type.
    node.type = relational ? TypeBool : t;
}

void initComponentwise(FuncNode& node)
{
    if (node.args.size() > 1)
        broadcastArguments(node, false);
}

// The fold pointer receives only the arguments, so each record has a lambda tied to its own
// variable. The lambda may name that variable inside its own initializer because it is a namespace
// constant, needs no capture and is read only when the lambda is called.
#define TW_COMPONENT(var, glsl, fn, arity, intResult)                                                     \
    const ComponentInfo var = {                                                                        \
        {glsl, initComponentwise, [](const NodeList& a) { return foldComponentwise(var.info, a); },     \
         evaluateComponentNode, nullptr},                                                              \
        fn, arity, intResult}

// The last two values are the argument count and whether int arguments give an int result. An
// entry marked true needs a case in intOp, which otherwise answers 0.
TW_COMPONENT(absInfo, "abs", Fn::Abs, 1, true);
TW_COMPONENT(floorInfo, "floor", Fn::Floor, 1, true);
TW_COMPONENT(sqrtInfo, "sqrt", Fn::Sqrt, 1, false);
TW_COMPONENT(sinInfo, "sin", Fn::Sin, 1, false);
TW_COMPONENT(cosInfo, "cos", Fn::Cos, 1, false);
TW_COMPONENT(asinInfo, "asin", Fn::Asin, 1, false);
TW_COMPONENT(acosInfo, "acos", Fn::Acos, 1, false);
TW_COMPONENT(atanInfo, "atan", Fn::Atan, 1, false);
TW_COMPONENT(expInfo, "exp", Fn::Exp, 1, false);
TW_COMPONENT(powInfo, "pow", Fn::Pow, 2, false);
TW_COMPONENT(minInfo, "min", Fn::Min, 2, true);
TW_COMPONENT(maxInfo, "max", Fn::Max, 2, true);
TW_COMPONENT(stepInfo, "step", Fn::Step, 2, false);
TW_COMPONENT(mixInfo, "mix", Fn::Mix, 3, false);
TW_COMPONENT(clampInfo, "clamp", Fn::Clamp, 3, true);
TW_COMPONENT(smoothstepInfo, "smoothstep", Fn::Smoothstep, 3, false);

// ----------------------------------------------------------- relational ----

template <class T>
bool relationalTest(int which, T a, T b)
{
    // The codes run ==, !=, <, >, <=, >=. The TW_RELATIONAL records and the table in
    // relationalFunction depend on this order.
    switch (which) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a < b;
    case 3: return a > b;
    case 4: return a <= b;
    default: return a >= b;
    }
}

void evaluateRelational(int which, const ValueList& args, Value& result)
{
    const Value& a = args.at(0);
    const Value& b = args.at(1);
    if (a.shape != b.shape)
        notImplemented(443);
    // A single float operand makes the whole comparison run in doubles; otherwise both sides are
    // compared as ints, with bool and typeless values read as bool first.
    Type t = std::max({a.type, b.type, TypeBool});
    int n = elementCount(a.shape);
    unsigned char out[16] = {};
    if (t == TypeFloat) {
        double x[16] = {}, y[16] = {};
        readDoubles(a, x);
        readDoubles(b, y);
        for (int i = 0; i < n; ++i)
            out[i] = relationalTest(which, x[i], y[i]);
    } else {
        std::int32_t x[16] = {}, y[16] = {};
        if (n > 0) {
            copyData(a.type == TypeNone ? TypeBool : a.type, a.data, TypeInt, x, n);
            copyData(b.type == TypeNone ? TypeBool : b.type, b.data, TypeInt, y, n);
        }
        for (int i = 0; i < n; ++i)
            out[i] = relationalTest(which, x[i], y[i]);
    }
    // The answer is given per component, not as one bool: lessThan((1, 5, 2), (3, 3, 3)) gives
    // (true, false, true).
    result.set(TypeBool, a.shape, out);
}

// As in ComponentInfo, the FuncInfo must come first, because evaluateRelationalNode casts the
// node's record pointer back to this type.
struct RelationalInfo {
    FuncInfo info;
    int which;
};

void initRelational(FuncNode& node)
{
    broadcastArguments(node, true);
}

void evaluateRelationalNode(const FuncNode& node, const ValueList& args, Value& result)
{
    evaluateRelational(reinterpret_cast<const RelationalInfo*>(node.info)->which, args, result);
}

VarT<Node> foldRelational(int which, const NodeList& args)
{
    ValueList values{constValue(args[0]), constValue(args[1])};
    Value r;
    evaluateRelational(which, values, r);
    return VarT<Node>(Const::create(r));
}

// The code is pasted into the fold lambda as a literal and also stored in the record, where the
// node evaluator reads it.
#define TW_RELATIONAL(var, glsl, which)                                                                   \
    const RelationalInfo var = {                                                                       \
        {glsl, initRelational, [](const NodeList& a) { return foldRelational(which, a); },              \
         evaluateRelationalNode, nullptr},                                                             \
        which}

TW_RELATIONAL(equalInfo, "equal", 0);
TW_RELATIONAL(notEqualInfo, "notEqual", 1);
TW_RELATIONAL(lessThanInfo, "lessThan", 2);
TW_RELATIONAL(greaterThanInfo, "greaterThan", 3);
TW_RELATIONAL(lessThanEqualInfo, "lessThanEqual", 4);
TW_RELATIONAL(greaterThanEqualInfo, "greaterThanEqual", 5);

// ------------------------------------------------------------- special ----

void typeOfFirst(FuncNode& node)
{
    node.type = node.args[0]->type;
    node.shape = node.args[0]->shape;
}

void scalarOfWider(FuncNode& node)
{
    node.type = std::max(node.args[0]->type, node.args[1]->type);
    node.shape = ShapeScalar;
}

void shapeOfFirstWider(FuncNode& node)
{
    node.type = std::max(node.args[0]->type, node.args[1]->type);
    node.shape = node.args[0]->shape;
}

void scalarOfFirst(FuncNode& node)
{
    node.type = node.args[0]->type;
    node.shape = ShapeScalar;
}

void condType(FuncNode& node)
{
    // The type is the wider of the two branches and the shape is that of the first branch; the
    // condition contributes to neither.
    node.type = std::max(node.args[1]->type, node.args[2]->type);
    node.shape = node.args[1]->shape;
}

// The evaluator for functions that can be built and printed but not computed for a node; calling
// it throws.
void unsupported(const FuncNode&, const ValueList&, Value&)
{
    notImplemented(500);
}

std::vector<double> components(const VarT<Node>& x)
{
    std::vector<double> d;
    Value v = constValue(x);
    // An empty shape gives an empty vector. Elements of any type come back as doubles, so the fold
    // functions below need no per-type cases.
    d.resize(static_cast<std::size_t>(elementCount(v.shape)));
    if (!d.empty())
        readDoubles(v, d.data());
    return d;
}

VarT<Node> foldDot(const NodeList& a)
{
    if (shapeIsMatrix(a[0]->shape) || shapeIsMatrix(a[1]->shape))
        Error<KWIllegalArgumentException>::raise("dot doesn't apply to matrices");
    auto x = components(a[0]);
    auto y = components(a[1]);
    // Only the element counts are compared, so two scalars are accepted as vectors of length one.
    // (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
    if (x.size() != y.size())
        Error<KWIllegalArgumentException>::raise("dot arguments must be the same length");
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        s += x[i] * y[i];
    return VarT<Node>(Const::create(s));
}

void evalDot(const FuncNode&, const ValueList& v, Value& result)
{
    if (v.at(0).type != TypeFloat || v.at(1).type != TypeFloat)
        notImplemented(520);
    // These checks must come before the reads, because the buffers below hold just four elements,
    // enough for a vector but not for a matrix.
    if (!shapeIsVector(v[0].shape))
        Error<KWIllegalArgumentException>::raise("dot applies only to vectors");
    if (v[1].shape != v[0].shape)
        Error<KWIllegalArgumentException>::raise("dot vectors are not the same shape");
    double x[4], y[4];
    readDoubles(v[0], x);
    readDoubles(v[1], y);
    double s = 0;
    for (int i = 0; i < shapeGetWidth(v[0].shape); ++i)
        s += x[i] * y[i];
    result.set(TypeFloat, ShapeScalar, &s);
}

VarT<Node> foldCross(const NodeList& a)
{
    if (shapeIsMatrix(a[0]->shape) || shapeIsMatrix(a[1]->shape))
        Error<KWIllegalArgumentException>::raise("cross doesn't apply to matrices");
    auto x = components(a[0]);
    auto y = components(a[1]);
    if (x.size() != 3 || y.size() != 3)
        Error<KWIllegalArgumentException>::raise("cross arguments must be 3-vectors");
    // (1, 0, 0) and (0, 1, 0) give (0, 0, 1), the right-handed order.
    std::vector<double> r{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    return VarT<Node>(Const::create(r));
}

VarT<Node> foldLength(const NodeList& a)
{
    if (shapeIsMatrix(a[0]->shape))
        Error<KWIllegalArgumentException>::raise("length doesn't apply to matrices");
    // A scalar is accepted as well and gives its absolute value: the length of -3 is 3.
    double s = 0;
    for (double c : components(a[0]))
        s += c * c;
    return VarT<Node>(Const::create(std::sqrt(s)));
}

void evalLength(const FuncNode&, const ValueList& v, Value& result)
{
    const Value& x = v.at(0);
    // The result is set to a float 0 before the checks, so it holds that value if one of them
    // throws. Because this happens before x is read, the result must not be one of the arguments.
    double zero = 0;
    result.set(TypeFloat, ShapeScalar, &zero);
    if (shapeIsMatrix(x.shape))
        Error<KWIllegalArgumentException>::raise("length doesn't apply to matrices");
    if (x.type == TypeBool || x.type == TypeInt)
        notImplemented(560);
    if (x.type != TypeFloat)
        Error<KWIllegalArgumentException>::raise();
    double d[16];
    readDoubles(x, d);
    double s = 0;
    for (int i = 0; i < elementCount(x.shape); ++i)
        s += d[i] * d[i];
    s = std::sqrt(s);
    result.set(TypeFloat, ShapeScalar, &s);
}

void normalizeValue(const Value& x, Value& result)
{
    if (shapeIsMatrix(x.shape))
        Error<KWIllegalArgumentException>::raise("normalize doesn't apply to matrices");
    // The result already has its type and shape when the checks below throw.
    result.set(x.type, x.shape);
    if (x.type == TypeBool || x.type == TypeInt)
        notImplemented(580);
    if (x.type != TypeFloat)
        Error<KWIllegalArgumentException>::raise();
    double d[16];
    readDoubles(x, d);
    int n = elementCount(x.shape);
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += d[i] * d[i];
    // The sum of squares covers all elements before any is divided: (3, 0, 4) has root 5 and
    // becomes (0.6, 0, 0.8).
    double root = std::sqrt(s);
    for (int i = 0; i < n; ++i)
        d[i] /= root;
    result.set(x.type, x.shape, d);
}

VarT<Node> foldNormalize(const NodeList& a)
{
    Value r;
    normalizeValue(constValue(a[0]), r);
    return VarT<Node>(Const::create(r));
}

void evalNormalize(const FuncNode&, const ValueList& v, Value& result)
{
    normalizeValue(v.at(0), result);
}

VarT<Node> foldReflect(const NodeList& a)
{
    if (shapeIsMatrix(a[0]->shape) || shapeIsMatrix(a[1]->shape))
        Error<KWIllegalArgumentException>::raise("reflect doesn't apply to matrices");
    if (a[0]->shape != a[1]->shape)
        Error<KWIllegalArgumentException>::raise("reflect arguments must be the same length");
    if (!shapeIsVector(a[0]->shape))
        Error<KWIllegalArgumentException>::raise("reflect arguments must be vectors");
    auto i = components(a[0]);
    auto n = components(a[1]);
    double d = 0;
    for (std::size_t k = 0; k < i.size(); ++k)
        d += n[k] * i[k];
    // Computes i - 2 * dot(n, i) * n, so n is expected to have unit length; it is not normalized
    // here. i = (1, -1) and n = (0, 1) give a dot product of -1 and the result (1, 1).
    std::vector<double> r(i.size());
    for (std::size_t k = 0; k < i.size(); ++k)
        r[k] = i[k] - (2 * d) * n[k];
    return VarT<Node>(Const::create(r));
}

// Matrices as packed row-major arrays of n*n doubles, inverted by the base
// library's inverses with tolerance 0, so that only an exactly singular
// matrix fails.
bool invertPacked(int n, const double* m, double* out)
{
    if (n == 3) {
        KWMatrix33Tmpl<double> inverse;
        if (!inverse.invert(KWMatrix33Tmpl<double>(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]), 0.0))
            return false;
        std::memcpy(out, inverse.data(), 9 * sizeof(double));
        return true;
    }
    // Any size other than 3 is handled as 4x4, so the caller must refuse 2x2 matrices first, as
    // matrixFunction does.
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(KWMatrix44Tmpl<double>(m), 0.0))
        return false;
    std::memcpy(out, inverse.data(), 16 * sizeof(double));
    return true;
}

void matrixFunction(bool invert, const Value& x, Value& result, bool folding)
{
    // Folding accepts constants of other types because readDoubles converts them; evaluating a
    // node insists on float. The result is float in both cases.
    if (!folding && x.type != TypeFloat)
        notImplemented(600);
    if (!shapeIsMatrix(x.shape))
        Error<KWIllegalArgumentException>::raise(invert ? "inverse applies only to matrices"
                                                        : "transpose applies only to matrices");
    if (x.shape == ShapeMat2)
        notImplemented(610);
    int n = shapeGetWidth(x.shape);
    double m[16], out[16] = {};
    readDoubles(x, m);
    if (invert) {
        // A singular matrix produces the zero matrix instead of an error.
        if (!invertPacked(n, m, out))
            std::fill(out, out + 16, 0.0);
    } else {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                out[r * n + c] = m[c * n + r];
    }
    result.set(TypeFloat, x.shape, out);
}

VarT<Node> foldInverse(const NodeList& a)
{
    Value r;
    matrixFunction(true, constValue(a[0]), r, true);
    return VarT<Node>(Const::create(r));
}

VarT<Node> foldTranspose(const NodeList& a)
{
    Value r;
    matrixFunction(false, constValue(a[0]), r, true);
    return VarT<Node>(Const::create(r));
}

void evalInverse(const FuncNode&, const ValueList& v, Value& result)
{
    matrixFunction(true, v.at(0), result, false);
}

void evalTranspose(const FuncNode&, const ValueList& v, Value& result)
{
    matrixFunction(false, v.at(0), result, false);
}

VarT<Node> foldCond(const NodeList& a)
{
    if (a[1]->shape != a[2]->shape)
        Error<KWIllegalArgumentException>::raise("cond arguments must be the same size");
    // The condition is constant too, so the branch can be chosen now, and the result is a constant
    // holding only the selected value.
    bool truth = constValue(a[0]).asBool();
    return VarT<Node>(Const::create(constValue(truth ? a[1] : a[2])));
}

void evalCond(const FuncNode&, const ValueList& v, Value& result)
{
    // Both branches have been evaluated by the time this runs; it only selects one of the two
    // values.
    result = v.at(0).asBool() ? v.at(1) : v.at(2);
}

VxString printCond(const NodeList& a)
{
    // Every part and the whole are parenthesized, so the text can stand inside a larger expression
    // without operator precedence regrouping it.
    return VxString("((") + a[0]->repr() + ") ? (" + a[1]->repr() + ") : (" + a[2]->repr() + "))";
}

VarT<Node> foldDerivative(const NodeList&)
{
    // A constant does not vary between neighbouring fragments, so its derivative is zero.
    return VarT<Node>(Const::create(0.0));
}

// The fields are name, type rule, fold, evaluator and printer. A null type rule keeps the
// constructor's defaults, a null fold stops constant folding and a null printer selects call
// syntax. The evaluator is called without a null test, so it must always be set.
const FuncInfo dotInfo = {"dot", scalarOfWider, foldDot, evalDot, nullptr};
const FuncInfo crossInfo = {"cross", shapeOfFirstWider, foldCross, unsupported, nullptr};
const FuncInfo lengthInfo = {"length", scalarOfFirst, foldLength, evalLength, nullptr};
const FuncInfo normalizeInfo = {"normalize", typeOfFirst, foldNormalize, evalNormalize, nullptr};
const FuncInfo reflectInfo = {"reflect", typeOfFirst, foldReflect, unsupported, nullptr};
const FuncInfo inverseInfo = {"inverse", typeOfFirst, foldInverse, evalInverse, nullptr};
const FuncInfo transposeInfo = {"transpose", typeOfFirst, foldTranspose, evalTranspose, nullptr};
const FuncInfo condInfo = {"cond", condType, foldCond, evalCond, printCond};
const FuncInfo dFdxInfo = {"dFdx", typeOfFirst, foldDerivative, unsupported, nullptr};
const FuncInfo dFdyInfo = {"dFdy", typeOfFirst, foldDerivative, unsupported, nullptr};
const FuncInfo fwidthInfo = {"fwidth", typeOfFirst, foldDerivative, unsupported, nullptr};
const FuncInfo ftransformInfo = {"ftransform", nullptr, nullptr, unsupported, nullptr};

Var apply1(const ComponentInfo& ci, const Var& x)
{
    return applyFunction(ci.info, {x});
}

const FuncInfo& infoNamed(const char* name)
{
    // A function can be found by name only if it is listed here. Component-wise and relational
    // entries point at the info inside their larger record, which keeps the casts in their
    // evaluators valid.
    static const FuncInfo* const all[] = {
        &absInfo.info,       &floorInfo.info,      &sqrtInfo.info,        &sinInfo.info,
        &cosInfo.info,       &asinInfo.info,       &acosInfo.info,        &atanInfo.info,
        &expInfo.info,       &powInfo.info,        &minInfo.info,         &maxInfo.info,
        &stepInfo.info,      &mixInfo.info,        &clampInfo.info,       &smoothstepInfo.info,
        &equalInfo.info,     &notEqualInfo.info,   &lessThanInfo.info,    &greaterThanInfo.info,
        &lessThanEqualInfo.info, &greaterThanEqualInfo.info, &dotInfo,    &crossInfo,
        &lengthInfo,         &normalizeInfo,       &reflectInfo,          &inverseInfo,
        &transposeInfo,      &condInfo,            &dFdxInfo,             &dFdyInfo,
        &fwidthInfo,         &ftransformInfo};
    // The null test comes before strcmp, so a null name ends in the same exception as an unknown
    // one.
    for (const FuncInfo* info : all)
        if (name && std::strcmp(info->name, name) == 0)
            return *info;
    Error<KWIllegalArgumentException>::raise(VxString("no built-in function ") + (name ? name : "(null)"));
}

} // namespace

namespace FunctionRules {

VarT<Const> compute(const char* name, std::initializer_list<const Const*> constants)
{
    // Calls fold directly, without counting the arguments. Fold functions read them by index, so
    // the caller has to pass as many as the function takes.
    const FuncInfo& info = infoNamed(name);
    NodeList args;
    for (const Const* c : constants) {
        if (!c)
            throwNullHandle();
        args.push_back(VarT<Node>(const_cast<Const*>(c)));
    }
    // An empty handle tells the caller that the function cannot be folded, which is the case for
    // ftransform.
    if (!info.fold)
        return VarT<Const>();
    const VarT<Node> folded = info.fold(args);
    return VarT<Const>(dynamic_cast<Const*>(folded.get()));
}

void computeValue(const char* name, const ValueList& args, Value& result)
{
    // A bare node carrying only its record. This is enough because the evaluators here read
    // nothing from the node except info; one that used its arguments or type would find them
    // unset.
    FuncNode node;
    node.info = &infoNamed(name);
    node.info->evaluate(node, args, result);
}

void computeValueIn(const char* name, Type type, const ValueList& args, Value& result)
{
    ValueList in;
    for (const Value& a : args) {
        Value v = a;
        // Typeless values pass through untouched. Converting first changes the kind of arithmetic:
        // with the float type, max of the ints 2 and 3 yields the float 3.
        if (a.type != TypeNone && a.type != type)
            v.set(type, a.shape, a.data, a.type);
        in.push_back(v);
    }
    computeValue(name, in, result);
}

void initType(const char* name, Node* node, std::initializer_list<VarT<Node>*> args)
{
    if (!node)
        throwNullHandle();
    // The type rule runs on a scratch node with the same starting type and shape that the FuncNode
    // constructor would use.
    FuncNode rule;
    rule.info = &infoNamed(name);
    for (VarT<Node>* a : args) {
        if (!a)
            throwNullHandle();
        rule.args.push_back(*a);
    }
    if (!rule.args.empty()) {
        rule.type = rule.args[0]->type;
        rule.shape = rule.args[0]->shape;
    }
    if (rule.info->initType)
        rule.info->initType(rule);
    std::size_t i = 0;
    // The rule may have widened scalars, so the handles are written back to the caller. If the
    // rule throws, this point is not reached and the caller's handles are unchanged. Frequency is
    // not set here.
    for (VarT<Node>* a : args)
        *a = rule.args[i++];
    node->type = rule.type;
    node->shape = rule.shape;
}

VxString repr(const char* name, const NodeList& args)
{
    const FuncInfo& info = infoNamed(name);
    // Makes the same choice as FuncNode::repr, so both give the same text for the same arguments.
    return info.print ? info.print(args) : func_repr(info.name, args);
}

void normalize(const Value& x, Value& result)
{
    normalizeValue(x, result);
}

} // namespace FunctionRules

VarT<Node> relationalFunction(int which, const VarT<Node>& a, const VarT<Node>& b)
{
    // Indexed by the codes of relationalTest, so the order must match them. The index is not
    // checked: which has to be from 0 to 5.
    static const RelationalInfo* const infos[] = {&equalInfo,    &notEqualInfo,      &lessThanInfo,
                                                  &greaterThanInfo, &lessThanEqualInfo, &greaterThanEqualInfo};
    return applyFunction(infos[which]->info, {a, b});
}

// These names hide the standard math functions inside this namespace, which is why floatOp spells
// out std:: on its calls.
Var abs(const Var& x) { return apply1(absInfo, x); }
Var floor(const Var& x) { return apply1(floorInfo, x); }
Var sqrt(const Var& x) { return apply1(sqrtInfo, x); }
Var sin(const Var& x) { return apply1(sinInfo, x); }
Var cos(const Var& x) { return apply1(cosInfo, x); }
Var asin(const Var& x) { return apply1(asinInfo, x); }
Var acos(const Var& x) { return apply1(acosInfo, x); }
Var atan(const Var& x) { return apply1(atanInfo, x); }
Var exp(const Var& x) { return apply1(expInfo, x); }

bool pow_traits::simplify(const Var& x, const Var& y, Var& result)
{
    // Two constants are left to folding, which computes the actual power.
    bool constant = dynamic_cast<const Const*>(x.operator->()) && dynamic_cast<const Const*>(y.operator->());
    if (constant)
        return false;
    if (isZero(y)) {
        Var one(Const::create(1.0));
        // The constant 1 is widened to match x, so a vec3 raised to the power 0 still gives a
        // three-component value.
        result = x->shape == ShapeScalar ? one : Ctor::makeWidth(x->type, x.width(), one);
        return true;
    }
    if (isOne(y)) {
        result = x;
        return true;
    }
    return false;
}

Var pow(const Var& x, const Var& y)
{
    Var simpler;
    // On false the simplified handle was not assigned, and the call goes on to fold or to build a
    // node.
    if (pow_traits::simplify(x, y, simpler))
        return simpler;
    return applyFunction(powInfo.info, {x, y});
}

Var min(const Var& x, const Var& y) { return applyFunction(minInfo.info, {x, y}); }
Var max(const Var& x, const Var& y) { return applyFunction(maxInfo.info, {x, y}); }
// The argument order here is the index order floatOp reads: the edge comes before x in step and
// smoothstep, while clamp takes x first and then its bounds.
Var step(const Var& edge, const Var& x) { return applyFunction(stepInfo.info, {edge, x}); }
Var mix(const Var& x, const Var& y, const Var& a) { return applyFunction(mixInfo.info, {x, y, a}); }
Var clamp(const Var& x, const Var& lo, const Var& hi) { return applyFunction(clampInfo.info, {x, lo, hi}); }
Var smoothstep(const Var& e0, const Var& e1, const Var& x) { return applyFunction(smoothstepInfo.info, {e0, e1, x}); }

Var dot(const Var& a, const Var& b) { return applyFunction(dotInfo, {a, b}); }
Var cross(const Var& a, const Var& b) { return applyFunction(crossInfo, {a, b}); }
Var length(const Var& a) { return applyFunction(lengthInfo, {a}); }

Var normalize(const Var& a)
{
    // Normalizing twice changes nothing, so an existing normalize node is returned as it is.
    // Comparing the record pointer is enough because the function has a single record.
    if (auto* f = dynamic_cast<const FuncNode*>(a.operator->()); f && f->info == &normalizeInfo)
        return a;
    return applyFunction(normalizeInfo, {a});
}

Var reflect(const Var& i, const Var& n) { return applyFunction(reflectInfo, {i, n}); }
Var inverse(const Var& m) { return applyFunction(inverseInfo, {m}); }
Var transpose(const Var& m) { return applyFunction(transposeInfo, {m}); }
Var cond(const Var& c, const Var& a, const Var& b) { return applyFunction(condInfo, {c, a, b}); }
Var dFdx(const Var& a) { return applyFunction(dFdxInfo, {a}); }
Var dFdy(const Var& a) { return applyFunction(dFdyInfo, {a}); }
Var fwidth(const Var& a) { return applyFunction(fwidthInfo, {a}); }

// Both operands go through the broadcasting rule when a node is built, so a vector can be compared
// with a scalar; the node's type is bool with the common shape.
Var equal(const Var& a, const Var& b) { return applyFunction(equalInfo.info, {a, b}); }
Var notEqual(const Var& a, const Var& b) { return applyFunction(notEqualInfo.info, {a, b}); }
Var lessThan(const Var& a, const Var& b) { return applyFunction(lessThanInfo.info, {a, b}); }
Var greaterThan(const Var& a, const Var& b) { return applyFunction(greaterThanInfo.info, {a, b}); }
Var lessThanEqual(const Var& a, const Var& b) { return applyFunction(lessThanEqualInfo.info, {a, b}); }
Var greaterThanEqual(const Var& a, const Var& b) { return applyFunction(greaterThanEqualInfo.info, {a, b}); }

Var ftransform()
{
    // There are no arguments to derive anything from, so the rules are off and the node is
    // described by hand as a float vec4 computed per vertex.
    auto* n = new FuncNode(&ftransformInfo, {}, false);
    n->type = TypeFloat;
    n->shape = ShapeVec4;
    n->frequency = FrequencyVertex;
    return Var(n);
}

} // namespace Tintwork
