/*
 * Flattens uniform expressions into a list of registers, so that after an input changes only the
 * invalidated results are recomputed before they go to GL. UniformProgram holds the graph; a
 * UniformWorkspace holds bytes and state flags for it, indexed by register. The working order is
 * set for the inputs, then computeAllOutputs, then sendChangedUniforms, which passes values
 * through a UniformSink. UniformData keeps values by uniform node, per context or per thread, and
 * setWorkspaceGlobals loads them into a workspace.
 */
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxPerContext.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <rasterine/GL.h>

#include <algorithm>
#include <cstring>

namespace Tintwork {

// Scratch record for building the graph: inputs are indices into the node list, whereas reg is an
// index into registers, -1 until one is assigned.
struct UniformProgram::CompileNode {
    VarT<Node> node;
    VarT<UniformNode> uniform;
    int location = -1;
    std::vector<int> inputs;
    int reg = -1;
};

UniformProgram::UniformProgram() = default;
UniformProgram::~UniformProgram() = default;

// Walks the expression depth first and gives each distinct node one index, so a shared
// subexpression is stored once. A parent is numbered before its inputs: in an empty list, node A
// with inputs B and C gets 0, B gets 1 and C gets 2.
int UniformProgram::addVariable(std::vector<CompileNode>& nodes, std::map<const Node*, int>& seen,
                                const VarT<Node>& node)
{
    auto found = seen.find(node.get());
    if (found != seen.end())
        return found->second;
    int index = static_cast<int>(nodes.size());
    nodes.push_back(CompileNode{node, VarT<UniformNode>(), -1, {}, -1});
    seen[node.get()] = index;
    NodeList in;
    node->inputs(in);
    std::vector<int> inputs;
    for (const auto& i : in)
        inputs.push_back(addVariable(nodes, seen, i));
    // Looked up again by index rather than held as a reference, because the recursive calls push
    // into nodes and may move its storage.
    nodes[static_cast<std::size_t>(index)].inputs = inputs;
    return index;
}

// Emits registers in post-order, so an input has a lower index than the registers that use it.
// With A at 0 taking B and C, the registers come out as B 0, C 1, A 2. computeAllOutputs depends
// on this order.
int UniformProgram::addRegister(std::vector<CompileNode>& nodes, int c)
{
    if (nodes[static_cast<std::size_t>(c)].reg >= 0)
        return nodes[static_cast<std::size_t>(c)].reg;
    std::vector<int> inputs;
    for (int i : std::vector<int>(nodes[static_cast<std::size_t>(c)].inputs))
        inputs.push_back(addRegister(nodes, i));
    CompileNode& cn = nodes[static_cast<std::size_t>(c)];
    Register r;
    r.node = cn.node;
    r.uniform = cn.uniform;
    r.index = static_cast<int>(registers.size());
    r.location = cn.location;
    r.inputs = inputs;
    cn.reg = r.index;
    registerOfNode[cn.node.get()] = r.index;
    // The inputs are in registers by now, so the back links can be written. A node using the same
    // input twice is listed twice, which dirty tolerates by stopping at an invalid register.
    for (int i : inputs)
        registers[static_cast<std::size_t>(i)].dependents.push_back(r.index);
    if (r.location >= 0)
        outputs.push_back(r.index);
    registers.push_back(r);
    return cn.reg;
}

void UniformProgram::initialize(const std::vector<UniformVariable>& variables)
{
    std::vector<CompileNode> nodes;
    std::map<const Node*, int> seen;
    for (const auto& v : variables) {
        int c = addVariable(nodes, seen, v.expression);
        nodes[static_cast<std::size_t>(c)].uniform = v.uniform;
        nodes[static_cast<std::size_t>(c)].location = v.location;
    }
    // A separate pass, because addRegister copies uniform and location into the register: a
    // variable's expression may also be an input of an earlier one, and its location must be known
    // by then.
    for (std::size_t c = 0; c < nodes.size(); ++c)
        addRegister(nodes, static_cast<int>(c));
}

int UniformProgram::registerOf(const Node* node) const
{
    auto found = registerOfNode.find(node);
    return found == registerOfNode.end() ? -1 : found->second;
}

UniformSink::~UniformSink() = default;

namespace {

int registerBytes(const Node* n)
{
    return std::max(shapeGetSize(n->shape), 0) * typeGetSize(n->type);
}

} // namespace

// states and data run parallel to the program's registers and are sized here, so the program must
// be initialized first.
UniformWorkspace::UniformWorkspace(UniformProgram* p) : program(p)
{
    states.resize(p->registers.size());
    for (const auto& r : p->registers)
        data.emplace_back(static_cast<std::size_t>(registerBytes(r.node.get())));
}

UniformWorkspace::~UniformWorkspace() = default;

// Stores an input and invalidates what was computed from it. A node outside the program is
// ignored; a byte count other than the buffer's size raises an exception.
void UniformWorkspace::set(const UniformNode* node, int bytes, const void* source)
{
    int i = program->registerOf(node);
    if (i < 0)
        return;
    auto& buffer = data[static_cast<std::size_t>(i)];
    if (bytes != static_cast<int>(buffer.size()))
        Error<KWIllegalArgumentException>::raise(VxString::format("uniform %s takes %d bytes, not %d",
                                                                  node->name.c_str(),
                                                                  static_cast<int>(buffer.size()), bytes));
    RegisterState& state = states[static_cast<std::size_t>(i)];
    state.valid = true;
    // Flagged before the comparison, so a value is sent again even when its bytes are unchanged;
    // equal bytes save only the invalidation of dependents.
    state.changed = true;
    if (bytes == 0 || std::memcmp(buffer.data(), source, static_cast<std::size_t>(bytes)) == 0)
        return;
    std::memcpy(buffer.data(), source, static_cast<std::size_t>(bytes));
    for (int d : program->registers[static_cast<std::size_t>(i)].dependents)
        dirty(program->registers[static_cast<std::size_t>(d)]);
}

void UniformWorkspace::set(const UniformNode* node, const Value& value)
{
    set(node, value.getAllocSize(), value.bytes());
}

// Invalidates a register and, recursively, what depends on it. Stopping at an invalid one relies
// on its dependents being invalid too, and keeps paths that meet again from being walked twice.
void UniformWorkspace::dirty(const UniformProgram::Register& r)
{
    RegisterState& state = states[static_cast<std::size_t>(r.index)];
    if (!state.valid)
        return;
    state.valid = false;
    for (int d : r.dependents)
        dirty(program->registers[static_cast<std::size_t>(d)]);
}

void UniformWorkspace::getValue(const UniformProgram::Register& r, Value& out) const
{
    out.set(r.node->type, r.node->shape, data[static_cast<std::size_t>(r.index)].data());
}

// Evaluates one node from the stored bytes of its inputs, passed in the node's own input order.
// Their valid flags are not checked, so the inputs have to be computed first.
void UniformWorkspace::computeRegister(const UniformProgram::Register& r)
{
    ValueList inputs;
    for (int i : r.inputs) {
        inputs.emplace_back();
        getValue(program->registers[static_cast<std::size_t>(i)], inputs.back());
    }
    Value result;
    r.node->computeValue(inputs, result);
    auto& buffer = data[static_cast<std::size_t>(r.index)];
    int n = std::max(shapeGetSize(result.shape), 0);
    // A missing or empty result leaves the old bytes in place. Otherwise the buffer grows if
    // needed: three TypeFloat elements, kept as doubles, need 3 × 8 = 24 bytes. copyData gets both
    // types because the result's may differ from the node's.
    if (result.exists() && n > 0) {
        int need = n * typeGetSize(r.node->type);
        if (need > static_cast<int>(buffer.size()))
            buffer.resize(static_cast<std::size_t>(need));
        copyData(result.type, result.data, r.node->type, buffer.data(), n);
    }
    RegisterState& state = states[static_cast<std::size_t>(r.index)];
    state.valid = true;
    state.changed = true;
}

// Covers intermediate registers as well as outputs. Inputs precede their users in registers, so
// one pass in index order is enough.
void UniformWorkspace::computeAllOutputs()
{
    for (const auto& r : program->registers)
        if (!states[static_cast<std::size_t>(r.index)].valid)
            computeRegister(r);
}

// index is a register index, not a GL location; a register without a location is an intermediate
// value and is not sent.
void UniformWorkspace::setUniform(int index, UniformSink& sink)
{
    const auto& r = program->registers[static_cast<std::size_t>(index)];
    if (r.location < 0)
        return;
    states[static_cast<std::size_t>(index)].changed = false;
    const Node* n = r.node.get();
    const auto& buffer = data[static_cast<std::size_t>(index)];
    int width = shapeGetWidth(n->shape);
    bool vectorOrScalar = n->shape >= ShapeScalar && n->shape <= ShapeVec4;
    switch (n->type) {
    case TypeBool:
    case TypeInt: {
        if (!vectorOrScalar)
            Error<KWIllegalArgumentException>::raise();
        std::int32_t v[4];
        copyData(n->type, buffer.data(), TypeInt, v, width);
        sink.uniformInts(r.location, width, v);
        return;
    }
    case TypeFloat: {
        double d[16];
        float f[16];
        if (vectorOrScalar) {
            // TypeFloat values are stored as doubles, so they are narrowed to the floats the sink
            // takes.
            std::memcpy(d, buffer.data(), sizeof(double) * static_cast<std::size_t>(width));
            for (int i = 0; i < width; ++i)
                f[i] = static_cast<float>(d[i]);
            sink.uniformFloats(r.location, width, f);
            return;
        }
        if (n->shape == ShapeMat3 || n->shape == ShapeMat4) {
            int count = width * width;
            std::memcpy(d, buffer.data(), sizeof(double) * static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                f[i] = static_cast<float>(d[i]);
            // The transpose flag is set because GL otherwise reads matrix elements column by
            // column.
            sink.uniformMatrix(r.location, width, true, f);
            return;
        }
        Error<KWIllegalArgumentException>::raise();
    }
    default: Error<KWIllegalArgumentException>::raise();
    }
}

// Recomputes nothing, so computeAllOutputs has to run first for the new results to be flagged and
// current.
void UniformWorkspace::sendChangedUniforms(UniformSink& sink)
{
    for (int i : program->outputs)
        if (states[static_cast<std::size_t>(i)].changed)
            setUniform(i, sink);
}

// GL writes uniforms to the program in use, so the matching program must be bound before this
// call.
void UniformWorkspace::setUniform(int index)
{
    Rasterine::GL gl;
    GLUniformSink sink(gl);
    setUniform(index, sink);
}

void UniformWorkspace::sendChangedUniforms()
{
    // Finding the current context costs more than the scan: look only when
    // there is something to send.
    bool any = false;
    for (int i : program->outputs)
        any = any || states[static_cast<std::size_t>(i)].changed;
    if (!any)
        return;
    Rasterine::GL gl;
    GLUniformSink sink(gl);
    sendChangedUniforms(sink);
}

void GLUniformSink::uniformInts(int location, int count, const std::int32_t* v)
{
    switch (count) {
    case 1: _gl.uniform1i(location, v[0]); break;
    case 2: _gl.uniform2i(location, v[0], v[1]); break;
    case 3: _gl.uniform3i(location, v[0], v[1], v[2]); break;
    case 4: _gl.uniform4i(location, v[0], v[1], v[2], v[3]); break;
    default: break;
    }
}

void GLUniformSink::uniformFloats(int location, int count, const float* v)
{
    switch (count) {
    case 1: _gl.uniform1f(location, v[0]); break;
    case 2: _gl.uniform2f(location, v[0], v[1]); break;
    case 3: _gl.uniform3f(location, v[0], v[1], v[2]); break;
    case 4: _gl.uniform4f(location, v[0], v[1], v[2], v[3]); break;
    default: break;
    }
}

void GLUniformSink::uniformMatrix(int location, int width, bool transpose, const float* values)
{
    unsigned char t = transpose ? 1 : 0;
    if (width == 3)
        _gl.uniformMatrix3fv(location, 1, t, values);
    else if (width == 4)
        _gl.uniformMatrix4fv(location, 1, t, values);
}

// The table belongs to the current context or thread, so fetch it again after a context switch
// instead of keeping the reference.
UniformData& UniformData::getCurrentContextUniformData()
{
    // A context is current on one thread at a time, so its table is written
    // by one thread at a time. Threads without a context (processor renders,
    // whose programs never read the table) would all meet in the one
    // context-less slot: each keeps a table of its own instead.
    if (!VxGLState::getCurrentContext()) {
        thread_local UniformData own;
        return own;
    }
    static VxPerContextObject<UniformData> data;
    return data.get();
}

void UniformData::set(UniformNode* node, const Value& value)
{
    values[node] = value;
}

namespace {

// Declared without a generic body: a type needs its own specialization below to be usable.
template <class T>
Value valueOf(const T& v);

template <>
Value valueOf(const int& v)
{
    Value r;
    std::int32_t i = v;
    r.set(TypeInt, ShapeScalar, &i);
    return r;
}

template <>
Value valueOf(const double& v)
{
    Value r;
    r.set(TypeFloat, ShapeScalar, &v);
    return r;
}

template <>
Value valueOf(const KWVector2<double>& v)
{
    double d[2] = {v.x, v.y};
    Value r;
    r.set(TypeFloat, ShapeVec2, d);
    return r;
}

template <>
Value valueOf(const KWVector3<double>& v)
{
    double d[3] = {v.x, v.y, v.z};
    Value r;
    r.set(TypeFloat, ShapeVec3, d);
    return r;
}

template <>
Value valueOf(const KWVector4<double>& v)
{
    double d[4] = {v.x, v.y, v.z, v.w};
    Value r;
    r.set(TypeFloat, ShapeVec4, d);
    return r;
}

template <>
Value valueOf(const KWVector4<float>& v)
{
    // Widened to double, the storage TypeFloat uses: the four floats fill 16 bytes, but a
    // ShapeVec4 value takes 32.
    double d[4] = {v.x, v.y, v.z, v.w};
    Value r;
    r.set(TypeFloat, ShapeVec4, d);
    return r;
}

template <>
Value valueOf(const KWMatrix44Tmpl<double>& m)
{
    Value r;
    r.set(TypeFloat, ShapeMat4, m.data());
    return r;
}

template <>
Value valueOf(const KWMatrix44Tmpl<float>& m)
{
    double d[16];
    for (int i = 0; i < 16; ++i)
        d[i] = m.data()[i];
    Value r;
    r.set(TypeFloat, ShapeMat4, d);
    return r;
}

} // namespace

template <class T>
void UniformData::set(const Uniform& uniform, const T& v)
{
    set(uniform.operator->(), valueOf(v));
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. A new type needs a valueOf specialization and a line in this list.
template VX_EXPORT void UniformData::set<int>(const Uniform&, const int&);
template VX_EXPORT void UniformData::set<double>(const Uniform&, const double&);
template VX_EXPORT void UniformData::set<KWVector2<double>>(const Uniform&, const KWVector2<double>&);
template VX_EXPORT void UniformData::set<KWVector3<double>>(const Uniform&, const KWVector3<double>&);
template VX_EXPORT void UniformData::set<KWVector4<double>>(const Uniform&, const KWVector4<double>&);
template VX_EXPORT void UniformData::set<KWVector4<float>>(const Uniform&, const KWVector4<float>&);
template VX_EXPORT void UniformData::set<KWMatrix44Tmpl<double>>(const Uniform&, const KWMatrix44Tmpl<double>&);
template VX_EXPORT void UniformData::set<KWMatrix44Tmpl<float>>(const Uniform&, const KWMatrix44Tmpl<float>&);

// Uniforms the program does not use are skipped by the workspace's set. Those it does use are all
// flagged as changed, so each call causes them to be sent again, even with equal values.
void UniformData::setWorkspaceGlobals(UniformWorkspace& ws) const
{
    for (const auto& [node, value] : values)
        ws.set(node, value.getAllocSize(), value.bytes());
}

} // namespace Tintwork
