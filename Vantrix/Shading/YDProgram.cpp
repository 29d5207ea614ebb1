/*
 * Turns graphs of expression nodes, held as vertex and fragment outputs, into GLSL text, then
 * compiles, links and binds it for the current GL context. Linking calls the virtual
 * compileShaders, through which Program generates its text on first need. The fragment stage is
 * written first, because it finds the varyings that the vertex stage must then output. On the way,
 * rewriting passes put uniforms, varyings and named temporaries in place of subexpressions. The
 * text is shared between contexts, while the program object, uniform locations, sampler units and
 * workspace belong to a per-context Exe.
 */
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/Shading/YDTexture.h>
#include <Vantrix/VxDebug.h>
#include <Vantrix/VxGL.h>
#include <Vantrix/VxPerContext.h>

#include <kernwell/KWHashWriteStream.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <deque>
#include <iostream>
#include <sstream>

namespace GLe = Rasterine::GLenums;

namespace Tintwork {

// --------------------------------------------------------- exceptions ----

KWGLSLException::KWGLSLException(const KWString& message, const KWString& log) : KWException(message), _log(log) {}
KWGLSLException::~KWGLSLException() = default;

KWString KWGLSLException::className() const
{
    return "KWGLSLException";
}

void KWGLSLException::report() const
{
    KWException::report();
    std::cerr << _log.toUTF8() << std::endl;
}

// ------------------------------------------------------------ outputs ----

VertexProgram::VertexProgram()
    : gl_Position("gl_Position", ftransform()), gl_PointSize("gl_PointSize"), gl_ClipVertex("gl_ClipVertex"),
      gl_FrontColor("gl_FrontColor"), gl_BackColor("gl_BackColor"), gl_FrontSecondaryColor("gl_FrontSecondaryColor"),
      gl_BackSecondaryColor("gl_BackSecondaryColor"), gl_FogFragCoord("gl_FogFragCoord")
{
    for (int i = 0; i < 8; ++i)
        gl_TexCoord[i].name = VxString::format("gl_TexCoord[%d]", i);
}

// Collects just the outputs that have an expression, in a fixed order. That order becomes the
// order of the assignments in the generated main(), so changing it changes the shader text and
// with it the source hash.
void VertexProgram::addOutputs(std::vector<Output>& out) const
{
    const Output* slots[] = {&gl_Position,  &gl_PointSize,          &gl_ClipVertex,         &gl_FrontColor,
                             &gl_BackColor, &gl_FrontSecondaryColor, &gl_BackSecondaryColor};
    for (const Output* o : slots)
        if (!o->empty())
            out.push_back(*o);
    for (const Output& o : gl_TexCoord)
        if (!o.empty())
            out.push_back(o);
    if (!gl_FogFragCoord.empty())
        out.push_back(gl_FogFragCoord);
}

VertexProgram VertexProgram::apply(NodeOperator& op) const
{
    VertexProgram r = *this;
    Output* slots[] = {&r.gl_Position,  &r.gl_PointSize,          &r.gl_ClipVertex,         &r.gl_FrontColor,
                       &r.gl_BackColor, &r.gl_FrontSecondaryColor, &r.gl_BackSecondaryColor, &r.gl_FogFragCoord};
    for (Output* o : slots)
        *o = op(*o);
    for (Output& o : r.gl_TexCoord)
        o = op(o);
    return r;
}

// gl_FragColor starts as a vec4 of zeros, so a program whose colour was not set still writes one.
// The other outputs start without an expression and are skipped by addOutputs until they get one.
FragmentProgram::FragmentProgram()
    : gl_FragColor("gl_FragColor", Vec4(VarT<Node>(0), VarT<Node>(0), VarT<Node>(0), VarT<Node>(0))),
      gl_FragDepth("gl_FragDepth")
{
    for (int i = 0; i < 8; ++i)
        gl_FragData[i].name = VxString::format("gl_FragData[%d]", i);
}

void FragmentProgram::addOutputs(std::vector<Output>& out) const
{
    if (!gl_FragColor.empty())
        out.push_back(gl_FragColor);
    if (!gl_FragDepth.empty())
        out.push_back(gl_FragDepth);
    for (const Output& o : gl_FragData)
        if (!o.empty())
            out.push_back(o);
}

FragmentProgram FragmentProgram::apply(NodeOperator& op) const
{
    FragmentProgram r = *this;
    r.gl_FragColor = op(gl_FragColor);
    r.gl_FragDepth = op(gl_FragDepth);
    for (Output& o : r.gl_FragData)
        o = VarT<Node>();
    return r;
}

Attr::Attr(const VxString& name, Type type, Shape shape, ParameterDomain domain)
    : VarT<Node>(new AttrNode(name, type, shape, domain))
{
}

namespace {

// An attribute marked with the builtIn domain. GLSL declares these names itself, and find_vars
// passes over inputs that report builtIn(), so no attribute declaration is written for them.
class BuiltInAttr : public AttrNode {
public:
    BuiltInAttr(const VxString& n, Shape s)
    {
        name = n;
        type = TypeFloat;
        shape = s;
        frequency = FrequencyVertex;
        _domain = ParameterDomain::builtIn;
    }
};

Attr builtInAttr(const VxString& name, Shape shape)
{
    Attr a;
    // The node is put in through the base handle, because the naming constructor of Attr would
    // create a plain AttrNode instead.
    static_cast<VarT<Node>&>(a) = VarT<Node>(new BuiltInAttr(name, shape));
    return a;
}

} // namespace

VertexAttributes::VertexAttributes()
    : gl_Vertex(builtInAttr("gl_Vertex", ShapeVec4)), gl_Normal(builtInAttr("gl_Normal", ShapeVec3)),
      gl_Color(builtInAttr("gl_Color", ShapeVec4)), gl_SecondaryColor(builtInAttr("gl_SecondaryColor", ShapeVec4)),
      gl_FogCoord(builtInAttr("gl_FogCoord", ShapeScalar))
{
    for (int i = 0; i < 8; ++i)
        gl_MultiTexCoord[i] = builtInAttr(VxString::format("gl_MultiTexCoord%d", i), ShapeVec4);
}

const VertexAttributes vertex;

// ------------------------------------------------------ generation aids ----

bool sameComputation(const Node* a, const Node* b)
{
    // Expressions are matched by hash, not by walking both graphs. Type and shape are compared as
    // well, so nodes that share a hash but differ in either one stay separate.
    return a->hash(false) == b->hash(false) && a->type == b->type && a->shape == b->shape;
}

NamedVar::NamedVar(const VxString& n, Type t, Shape s)
{
    name = n;
    type = t;
    shape = s;
}

// Just the name goes into the hash; type and shape are left to the separate comparison in
// sameComputation.
void NamedVar::computeHash(KWHashWriteStream& out) const
{
    out.writeData(name.c_str(), static_cast<std::size_t>(name.length()));
}

// A name has no operands to rewrite, so it returns itself, and a later pass leaves an already
// substituted variable as it is. The const_cast is needed because the handle takes a non-const
// node.
VarT<Node> NamedVar::apply(NodeOperator&) const
{
    return VarT<Node>(const_cast<NamedVar*>(this));
}

Node* NamedVar::clone() const
{
    auto* n = new NamedVar(name, type, shape);
    n->copyFrom(this);
    return n;
}

void NamedVar::computeValue(const ValueList&, Value&) const
{
    throw KWUnsupportedOperationException("not implemented yet", "Shading/YDProgram", 259);
}

// Sorts by type and writes one declaration per type. The stable sort keeps the order of adding
// within a type, so equal input gives equal text. With the qualifier varying, the entries vec4 a,
// float b, vec4 c give "varying float b;" and then "varying vec4 a, c;". An empty list gives an
// empty string.
VxString VariableList::str() const
{
    std::vector<VariableEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VariableEntry& a, const VariableEntry& b) { return a.type < b.type; });
    VxString s;
    for (std::size_t i = 0; i < sorted.size();) {
        VxString names = sorted[i].name;
        std::size_t j = i + 1;
        for (; j < sorted.size() && sorted[j].type == sorted[i].type; ++j)
            names = names + ", " + sorted[j].name;
        s = s + qualifier + " " + sorted[i].type + " " + names + ";\n";
        i = j;
    }
    return s;
}

// Replaces a uniform-rate expression by a uniform that the CPU computes. Vertex and fragment
// expressions are descended into until such a part is found, and constants stay in the text. The
// variables list is shared by both stages, so an expression used in each of them gets a single
// uniform.
VarT<Node> InsertUniform::eval(const VarT<Node>& v)
{
    Frequency f = v->frequency;
    if (f == FrequencyVertex || f == FrequencyFragment)
        return apply(v);
    if (f == FrequencyConstant)
        return v;
    // Samplers cannot be computed into a value, and a node with a source already stands for a
    // computed expression. Passing the latter through lets vertex_code run this pass again over
    // varying sources that fragment_code has already rewritten.
    if (dynamic_cast<const SamplerNode*>(v.get()) || v->hasSource())
        return v;
    UniformVariable* entry = nullptr;
    for (auto& var : variables)
        if (sameComputation(var.expression.get(), v.get())) {
            entry = &var;
            break;
        }
    if (!entry) {
        variables.push_back(UniformVariable{v, VarT<UniformNode>(), -1});
        entry = &variables.back();
    }
    if (entry->uniform.empty()) {
        VxString name = v->name;
        // Named expressions get a unique uniform name: if "a" is taken the next tries are "a_0",
        // then "a_1". An empty name is passed on to UniformNode as it is and is not entered in
        // names.
        if (!name.empty()) {
            VxString candidate = name;
            for (int i = 0; names.count(candidate); ++i)
                candidate = name + VxString::format("_%d", i);
            name = candidate;
            names.insert(name);
        }
        entry->uniform = VarT<UniformNode>(new UniformNode(name, v));
    }
    return entry->uniform;
}

// Decides where the vertex stage hands over to the fragment stage. Fragment-rate nodes are
// descended into; the first vertex-rate float node met on a path becomes a Varying, so everything
// below it is computed per vertex. Vertex-rate nodes of another type are not wrapped, and the
// search goes on in their operands.
VarT<Node> InsertVarying::eval(const VarT<Node>& v)
{
    switch (v->frequency) {
    case FrequencyConstant: return v;
    case FrequencyUniform:
        if (v->atomic())
            return v;
        return VarT<Node>(new Varying(v.get()));
    case FrequencyFragment: return apply(v);
    default:
        // In minimal mode vertex-rate nodes are descended into as well, and just gl_Normal and
        // gl_Vertex go on to the float test below. More of the arithmetic then runs per fragment,
        // in exchange for fewer distinct varyings.
        if (minimalVaryings && v->name != VxString("gl_Normal") && v->name != VxString("gl_Vertex"))
            return apply(v);
        if (v->type == TypeFloat)
            return VarT<Node>(new Varying(v.get()));
        return apply(v);
    }
}

VarT<Node> SubstituteVar::eval(const VarT<Node>& v)
{
    for (ProgramVar* var : *vars) {
        // The second test serves the temporaries in shader(): once a temporary's own expression
        // has been rewritten its current hash no longer matches the original graph, so the hash
        // saved beforehand is compared. A zero hash means that none was saved.
        bool match = sameComputation(var->get(), v.get()) ||
                     (!var->hash.isZero() && var->hash == v->hash(false) && (*var)->type == v->type &&
                      (*var)->shape == v->shape);
        if (match)
            return VarT<Node>(new NamedVar(var->name, v->type, v->shape));
    }
    return apply(v);
}

// Looks up the variable for an expression and appends a new one if there is none, so two
// separately built but equal expressions share an entry. The vector owns what it holds, and
// deleteVars must be called to release it.
ProgramVar* findVar(std::vector<ProgramVar*>& vars, const VarT<Node>& h)
{
    for (ProgramVar* v : vars)
        if (sameComputation(v->get(), h.get()))
            return v;
    vars.push_back(new ProgramVar(h));
    return vars.back();
}

bool dependsOn(const VarT<Node>& expression, const VxString& name)
{
    if (dynamic_cast<const NamedVar*>(expression.get()) && expression->name == name)
        return true;
    NodeList in;
    expression->inputs(in);
    for (const auto& i : in)
        if (!i.empty() && dependsOn(i, name))
            return true;
    return false;
}

void deleteVars(std::vector<ProgramVar*>& vars)
{
    for (ProgramVar* v : vars)
        delete v;
    vars.clear();
}

VxString makeMain(const VxString& body)
{
    return VxString("void main() {\n") + body + "}\n";
}

YDShaderBase::~YDShaderBase() = default;

void YDShaderBase::setSource(const VxString& text, int index)
{
    if (!text.empty()) {
        if (static_cast<int>(segments.size()) <= index)
            segments.resize(static_cast<std::size_t>(index) + 1);
        // Unchanged text keeps the compiled flag, so setting the same source again does not cause
        // another compile.
        if (segments[static_cast<std::size_t>(index)] != text) {
            segments[static_cast<std::size_t>(index)] = text;
            compiled = false;
        }
        return;
    }
    if (index < static_cast<int>(segments.size()))
        segments[static_cast<std::size_t>(index)] = VxString();
    // Trailing empty segments are dropped so that an empty vector means no source at all, which is
    // what ProgramBase::compileShaders tests. Empty segments in the middle stay, because the
    // positions of later ones depend on them.
    while (!segments.empty() && segments.back().empty())
        segments.pop_back();
}

VxString YDShaderBase::getSource(int index) const
{
    return index >= 0 && index < static_cast<int>(segments.size()) ? segments[static_cast<std::size_t>(index)]
                                                                   : VxString();
}

VxString YDShaderBase::source() const
{
    VxString s;
    for (const auto& seg : segments)
        s.append(seg);
    return s;
}

ProgramLimitsQuery::~ProgramLimitsQuery() = default;

namespace {

// Not owned here: whoever sets a query must keep it alive while it is set. The release store and
// acquire load make the fully built object visible to the thread that reads the pointer.
std::atomic<ProgramLimitsQuery*> limitsQuery{nullptr};

// An installed query takes precedence over GL. Without one the current context is asked, and
// without a context the defaults of ProgramLimits apply.
ProgramLimits currentLimits()
{
    ProgramLimitsQuery* q = limitsQuery.load(std::memory_order_acquire);
    if (q)
        return q->query();
    ProgramLimits limits;
    if (Rasterine::currentContext()) {
        Rasterine::GL gl;
        int varyings = 0;
        int units = 0;
        gl.getIntegerv(GLe::kMaxVaryingFloats, &varyings);
        gl.getIntegerv(GLe::kMaxTextureImageUnits, &units);
        // A value of zero or less means that GL gave no usable answer, so the default is kept.
        if (varyings > 0)
            limits.maxVaryingFloats = varyings;
        if (units > 0)
            limits.maxTextureImageUnits = units;
    }
    return limits;
}

// Goes into segment 0 of both shaders, because GLSL requires #version ahead of any other code.
const char* const kHeader = "#version 120\n#extension GL_EXT_gpu_shader4 : require\n";

} // namespace

void setProgramLimitsQuery(ProgramLimitsQuery* query)
{
    limitsQuery.store(query, std::memory_order_release);
}

// ------------------------------------------------- shader objects ----

unsigned YDShaderBase::id()
{
    if (shader.empty()) {
        Rasterine::GL gl;
        shader = Rasterine::createShaderObject(gl, _type);
    }
    return shader.name();
}

namespace {

// Prefixes each line with its number, counting from 1. The text "a\nb" prints as "   1: a" and "
// 2: b"; a last line without a newline is still written.
void printNumbered(std::ostream& out, const std::string& text)
{
    int line = 1;
    std::size_t start = 0;
    char number[16];
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        std::snprintf(number, sizeof number, "%4d: ", line++);
        out << number << text.substr(start, stop - start);
        start = stop;
    }
}

} // namespace

// Does nothing once the current text has compiled. On failure the log and the numbered source go
// to stderr, and the exception carries the log. The flag stays false, so the next call compiles
// again.
void YDShaderBase::compile()
{
    if (compiled)
        return;
    unsigned name = id();
    Rasterine::GL gl;
    std::vector<const char*> texts;
    // Empty segments are left out. The remaining ones are passed as separate zero-terminated
    // strings, which is what the null length array below tells GL.
    for (const auto& seg : segments)
        if (!seg.empty())
            texts.push_back(seg.c_str());
    gl.shaderSource(name, static_cast<int>(texts.size()), texts.data(), nullptr);
    gl.compileShader(name);
    int ok = 0;
    gl.getShaderiv(name, GLe::kCompileStatus, &ok);
    if (ok) {
        compiled = true;
        infoLog = KWString();
        return;
    }
    int length = 0;
    gl.getShaderiv(name, GLe::kInfoLogLength, &length);
    if (length <= 0)
        throw KWGLSLException("compile failed");
    std::string text(static_cast<std::size_t>(length), '\0');
    int written = 0;
    gl.getShaderInfoLog(name, length, &written, text.data());
    // The reported length includes the terminating zero. The text is first cut to what was
    // written, clamped to the buffer, and then at the first zero, so no padding ends up in the
    // message.
    text.resize(static_cast<std::size_t>(std::clamp(written, 0, length)));
    text.resize(std::strlen(text.c_str()));
    std::ostringstream out;
    out << "YDShader compile failed\n" << text << "\n";
    printNumbered(out, source().c_str());
    out << "\n\n";
    std::cerr << out.str() << std::flush;
    infoLog = KWString(text);
    throw KWGLSLException("compile failed", infoLog);
}

// Compiles if needed just to fill infoLog. The failure is swallowed because the log itself is the
// answer here; after a successful compile it is empty.
KWString YDShaderBase::log()
{
    try {
        compile();
    } catch (const KWGLSLException&) {
    }
    return infoLog;
}

// ------------------------------------------- per-context executables ----

ProgramBase::Exe::Exe() = default;

ProgramBase::Exe::~Exe()
{
    delete workspace;
}

// Holds one Exe per GL context, since program objects, locations and link state are valid just for
// the context they were made in or its share group.
struct ProgramBase::Executables {
    VxPerContext<Exe*, VxPerContextObject_Traits<Exe>, VxOpenGLContextGetter> exes;
};

ProgramBase::ProgramBase() : _exes(std::make_unique<Executables>()) {}
// Has to be defined after Executables: the unique_ptr member needs the complete type in order to
// delete it.
ProgramBase::~ProgramBase() = default;

ProgramBase::Exe& ProgramBase::currentExe()
{
    return *_exes->exes.get();
}

std::size_t ProgramBase::executableCount() const
{
    return _exes->exes.size();
}

// Creates the program object on first use in a context and returns 0 for an executable whose link
// has failed. A new object has nothing attached or linked, so both records are cleared with it.
unsigned ProgramBase::id()
{
    KWLockGuard<KWRecursiveMutex> guard(lock);
    Exe& exe = currentExe();
    if (!exe.usable)
        return 0;
    if (exe.program.empty()) {
        Rasterine::GL gl;
        exe.program = Rasterine::createProgramObject(gl);
        exe.linked = false;
        exe.attached.clear();
    }
    return exe.program.name();
}

// Returns true just when this call did the linking; an executable already linked or marked
// unusable gives false. The lock must be recursive, because id(), initializeExe() and
// getUniformLocation() take it again on the same thread.
bool ProgramBase::link()
{
    KWLockGuard<KWRecursiveMutex> guard(lock);
    Exe& exe = currentExe();
    if (exe.linked || !exe.usable)
        return false;
    try {
        unsigned program = id();
        compileShaders();
        Rasterine::GL gl;
        auto attach = [&](YDShaderBase& shader) {
            unsigned name = shader.id();
            // Attaching a shader twice to the same program is a GL error. The set remembers
            // attached names, so linking again after reset() does not repeat the call.
            if (exe.attached.insert(name).second)
                gl.attachShader(program, name);
        };
        if (hasVertexShader)
            attach(vertexShader);
        if (hasFragmentShader)
            attach(fragmentShader);
        gl.linkProgram(program);
        int ok = 0;
        gl.getProgramiv(program, GLe::kLinkStatus, &ok);
        if (!ok) {
            int length = 0;
            gl.getProgramiv(program, GLe::kInfoLogLength, &length);
            std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
            if (length > 0) {
                int written = 0;
                gl.getProgramInfoLog(program, length, &written, text.data());
                text.resize(std::strlen(text.c_str()));
            }
            throw KWGLSLException("link failed", KWString(text));
        }
        computeHash();
        // Must be set before initializeExe: that step calls getUniformLocation, which calls link()
        // again and relies on its early return. The cached locations are cleared first because
        // linking may assign new ones.
        exe.linked = true;
        exe.usable = true;
        exe.uniformLocations.clear();
        initializeExe(exe);
        status = built;
        return true;
    } catch (const KWException& error) {
        // A failed executable is not tried again: later link() calls return false and id() returns
        // 0. The hash is computed here too, so that it describes the text that failed.
        exe.usable = false;
        exe.uniformLocations.clear();
        status = failed;
        computeHash();
        throw KWException(error.message(), error.file(), error.line());
    }
}

// The program is bound directly through GL, past VxGL, so the program VxGL has on record is set to
// null. For an executable marked unusable id() is 0, which unbinds any program.
void ProgramBase::use()
{
    link();
    Rasterine::GL gl;
    gl.useProgram(id());
    VxGL().setCurrentProgram(nullptr);
}

void ProgramBase::unuse()
{
    VxGL().useProgram(nullptr);
}

// Makes the next link() in this context link again. The program object and its attached shaders
// are kept.
void ProgramBase::reset()
{
    KWLockGuard<KWRecursiveMutex> guard(lock);
    Exe& exe = currentExe();
    exe.linked = false;
    exe.uniformLocations.clear();
}

void ProgramBase::compileShaders()
{
    bool vertex = !vertexShader.segments.empty();
    bool fragment = !fragmentShader.segments.empty();
    if (!vertex && !fragment)
        Error<KWException>::raise("no shader specified");
    if (vertex)
        vertexShader.compile();
    if (fragment)
        fragmentShader.compile();
}

void ProgramBase::initializeExe(Exe&) {}

int ProgramBase::getUniformLocation(const char* name)
{
    KWLockGuard<KWRecursiveMutex> guard(lock);
    Exe& exe = currentExe();
    // Each name is asked of GL once per link. The answer -1, for a name GL does not know as an
    // active uniform or for an unusable program, is cached as well. The entry is stored after
    // link(), since linking empties the map.
    auto it = exe.uniformLocations.find(name);
    if (it != exe.uniformLocations.end())
        return it->second;
    link();
    unsigned program = id();
    int location = -1;
    if (program != 0) {
        Rasterine::GL gl;
        location = gl.getUniformLocation(program, name);
    }
    exe.uniformLocations[name] = location;
    return location;
}

int ProgramBase::getAttributeLocation(const KWString& name)
{
    link();
    unsigned program = id();
    if (program == 0)
        return -1;
    Rasterine::GL gl;
    return gl.getAttribLocation(program, name.toUTF8().c_str());
}

void ProgramBase::computeHash()
{
    KWHashWriteStream out;
    out.writeValue(KWString(vertexShader.source().c_str()));
    out.writeValue(KWString(fragmentShader.source().c_str()));
    sourceHash = out.getHash();
}

// Links first because the text may not exist until then: Program generates it on the way through
// compileShaders.
KWHash128 ProgramBase::hash()
{
    link();
    return sourceHash;
}

// Maps a GL type to its GLSL name. Several values can share a name: 0x0DE1 and 0x8B5E both give
// sampler2D. The result is null for a type not listed, so callers must test it before building a
// string.
const char* ProgramBase::typestring(unsigned t)
{
    switch (t) {
    case 0x1400: case 0x1401: case 0x1402: case 0x1403: case 0x1404: case 0x1405: return "int";
    case 0x1406: return "float";
    case 0x140A: return "double";
    case 0x8B50: return "vec2";
    case 0x8B51: return "vec3";
    case 0x8B52: return "vec4";
    case 0x8B53: return "ivec2";
    case 0x8B54: return "ivec3";
    case 0x8B55: return "ivec4";
    case 0x8B56: return "bool";
    case 0x8B57: return "bvec2";
    case 0x8B58: return "bvec3";
    case 0x8B59: return "bvec4";
    case 0x8B5A: return "mat2";
    case 0x8B5B: return "mat3";
    case 0x8B5C: return "mat4";
    case 0x0DE0: case 0x8B5D: return "sampler1D";
    case 0x0DE1: case 0x8B5E: return "sampler2D";
    case 0x806F: case 0x8B5F: return "sampler3D";
    case 0x8513: case 0x8B60: return "samplerCube";
    case 0x84F5: case 0x8B63: return "sampler2DRect";
    case 0x8B61: return "sampler1DShadow";
    case 0x8B62: return "sampler2DShadow";
    case 0x8B64: return "sampler2DShadowRect";
    default: return nullptr;
    }
}

const char* ProgramBase::texturestring(unsigned t)
{
    switch (t) {
    case 0x0DE0: case 0x8B5D: return "texture1D";
    case 0x0DE1: case 0x8B5E: return "texture2D";
    case 0x806F: case 0x8B5F: return "texture3D";
    case 0x8513: case 0x8B60: return "textureCube";
    case 0x84F5: case 0x8B63: return "texture2DRect";
    case 0x8B61: return "texture1DShadow";
    case 0x8B62: return "texture2DShadow";
    case 0x8B64: return "texture2DShadowRect";
    default: return nullptr;
    }
}

// ------------------------------------------------------------ program ----

Program::Program() = default;

Program::~Program()
{
    // Computed uniforms go newest first, so that a program generated again
    // from the same graph draws the same default names.
    uniformProgram.registers.clear();
    uniformProgram.registerOfNode.clear();
    resetGeneration();
}

// Returns the generator to its starting state. Samplers, computed uniforms and taken names all go,
// because a leftover name would push the next attempt to a suffixed one and so change its text.
void Program::resetGeneration()
{
    deleteVars(vertexVars);
    deleteVars(fragmentVars);
    samplers.clear();
    insertUniform.clearMemo();
    // Computed uniforms are released newest first, so that their serial
    // numbers return to the pool in the order a new attempt draws them.
    while (!insertUniform.variables.empty()) {
        UniformVariable last = insertUniform.variables.back();
        insertUniform.variables.pop_back();
        last.uniform = VarT<UniformNode>();
    }
    insertUniform.names.clear();
}

void Program::code()
{
    // hasVertexShader is the last thing vertex_code sets, so it marks finished text and generation
    // runs once. A program that went over a limit keeps this flag together with errorDetected, and
    // therefore throws on each later call.
    if (hasVertexShader) {
        if (errorDetected)
            throw KWGLSLException("error already detected building this program");
        return;
    }
    resetGeneration();
    try {
        generate();
    } catch (...) {
        if (!errorDetected) {
            // A refused generation leaves nothing behind: the next attempt
            // starts from the same state and writes the same text.
            hasVertexShader = false;
            hasFragmentShader = false;
            vertexShader.segments.clear();
            fragmentShader.segments.clear();
            resetGeneration();
        }
        throw;
    }
}

// The text must be in the segments before the base class looks at them, or it would find no shader
// and raise.
void Program::compileShaders()
{
    code();
    ProgramBase::compileShaders();
}

// Runs at the end of link(), once per link in each context. It gives sampler i texture unit i,
// finds the computed uniforms' locations and makes a fresh workspace.
void Program::initializeExe(Exe& exe)
{
    KWLockGuard<KWRecursiveMutex> guard(lock);
    Rasterine::GL gl;
    // glUniform1i acts on the program in use, so this one has to be bound first. A sampler that
    // the linker removed has location -1, for which GL ignores the call.
    gl.useProgram(exe.program.name());
    VxGL().setCurrentProgram(nullptr);
    for (std::size_t i = 0; i < samplers.size(); ++i) {
        SamplerNode* node = samplers[i].get();
        int location = getUniformLocation(node->name.c_str());
        exe.samplerUnits[node] = static_cast<std::int32_t>(i);
        gl.uniform1i(location, static_cast<int>(i));
    }
    // The uniform program is shared between contexts and built when it has no registers yet; the
    // workspace below is separate for each executable.
    if (uniformProgram.registers.empty()) {
        for (auto& variable : insertUniform.variables)
            variable.location = getUniformLocation(variable.uniform->name.c_str());
        uniformProgram.initialize(insertUniform.variables);
    }
    delete exe.workspace;
    // Cleared before the allocation: if that throws, the destructor of Exe must not delete the old
    // workspace a second time.
    exe.workspace = nullptr;
    exe.workspace = new UniformWorkspace(&uniformProgram);
}

// Uses the units handed out by initializeExe, so the program has to be linked in this context
// first; before that the map is empty and nothing is bound. The last unit used stays active
// afterwards.
void Program::bindTextures()
{
    KWLockGuard<KWRecursiveMutex> guard(lock);
    Exe& exe = currentExe();
    if (exe.samplerUnits.empty())
        return;
    Rasterine::GL gl;
    for (const auto& [node, unit] : exe.samplerUnits) {
        // A sampler given no texture in this context reads texture 0, so a
        // texture another program left on the unit is never sampled.
        int texture = 0;
        if (!node->getTextureID(texture))
            texture = 0;
        unsigned target = node->target();
        gl.activeTexture(GLe::kTexture0 + static_cast<unsigned>(unit));
        gl.bindTexture(target, static_cast<unsigned>(texture));
        // Texture parameters apply to the texture bound on the active unit, so this must follow
        // the bind. A parameter of 0 leaves the wrap mode alone.
        int parameter = wrapModeParameter(node->getWrapMode(), target);
        if (parameter != 0) {
            gl.texParameteri(target, GLe::kTextureWrapS, parameter);
            gl.texParameteri(target, GLe::kTextureWrapT, parameter);
        }
    }
}

UniformWorkspace* Program::getUniformWorkspace()
{
    KWLockGuard<KWRecursiveMutex> guard(lock);
    return currentExe().workspace;
}

// Builds both shader texts and then checks them against the limits. fragment_code must run first:
// it fills varyings and appends one output per varying to V, which vertex_code then writes.
void Program::generate()
{
    std::vector<Output> V;
    std::vector<Output> F;
    vertexProgram.addOutputs(V);
    fragmentProgram.addOutputs(F);
    std::vector<ProgramVar*> varyings;
    fragment_code(F, V, varyings, codePreference == minimalVaryings);
    vertex_code(V, varyings);
    int widths = 0;
    // Measured before deleteVars, because varyings holds plain pointers into fragmentVars. A
    // negative width counts as 0.
    for (ProgramVar* v : varyings)
        widths += std::max(v->width(), 0);
    int samplerCount = static_cast<int>(samplers.size());
    deleteVars(vertexVars);
    deleteVars(fragmentVars);
    ProgramLimits limits = currentLimits();
    if (widths > limits.maxVaryingFloats) {
        // Set before the throw so that code() does not treat this as a refused generation: the
        // text stays, and later calls fail at once without generating again.
        errorDetected = true;
        status = tooManyVaryings;
        throw KWGLSLException("shader has too many varying floats");
    }
    if (samplerCount > limits.maxTextureImageUnits) {
        errorDetected = true;
        status = tooManySamplers;
        throw KWGLSLException("shader has too many samplers");
    }
}

// Walks the graph breadth first from the outputs and sorts its inputs into the lists it is given.
// Equal expressions share a ProgramVar, and its visited flag means that each is handled once. The
// lists borrow pointers that vars owns. An empty handle anywhere in the graph raises.
void Program::find_vars(std::vector<VarT<Node>>& work, std::vector<ProgramVar*>& vars,
                        std::vector<Output>* varyingOutputs, std::vector<ProgramVar*>* varyings,
                        std::vector<ProgramVar*>* uniforms, std::vector<VarT<SamplerNode>>* samplerList,
                        std::vector<ProgramVar*>* attributes)
{
    std::deque<VarT<Node>> queue(work.begin(), work.end());
    while (!queue.empty()) {
        VarT<Node> h = queue.front();
        queue.pop_front();
        if (h.empty())
            throwNullHandle();
        ProgramVar* var = findVar(vars, h);
        if (var->visited)
            continue;
        var->visited = true;
        if (varyings && varyingOutputs) {
            // A varying gets its name from its position, "_v0" and then "_v1", and its source
            // becomes a vertex output of the same name. The walk stops here, so the inputs below
            // it are declared in the vertex shader and not in this one.
            if (const auto* v = dynamic_cast<const Varying*>(h.get())) {
                var->name = VxString::format("_v%d", static_cast<int>(varyings->size()));
                varyings->push_back(var);
                varyingOutputs->emplace_back(var->name, v->source());
                continue;
            }
        }
        if (const auto* input = dynamic_cast<const InputNode*>(h.get()); input && !input->builtIn()) {
            switch (input->frequency) {
            case FrequencyUniform: {
                if (uniforms)
                    uniforms->push_back(var);
                VarT<Node> node = h;
                // A sampler can sit behind a uniform node as its source, so the test looks through
                // to the source before asking whether it is a sampler.
                if (const auto* u = dynamic_cast<const UniformNode*>(input); u && !u->sourceNode().empty())
                    node = u->sourceNode();
                if (auto* s = dynamic_cast<SamplerNode*>(node.get()); s && samplerList)
                    samplerList->push_back(VarT<SamplerNode>(s));
                break;
            }
            case FrequencyVertex:
                // The fragment walk passes no attribute list, since GLSL 1.20 has no attributes in
                // that stage. An attribute of the program's own that InsertVarying did not cover
                // ends here as an error.
                if (!attributes)
                    Error<KWIllegalArgumentException>::raise(VxString("attribute ") + input->name +
                                                              " reaches the fragment stage without a varying");
                attributes->push_back(var);
                break;
            default: Error<KWIllegalArgumentException>::raise();
            }
        }
        NodeList in;
        h->inputs(in);
        for (const auto& i : in)
            queue.push_back(i);
    }
}

// The order of the steps matters: uniforms are inserted first so that the varying pass sees them
// as finished inputs, then find_vars names the varyings, and just then can their nodes be replaced
// by those names. Both shaders use the same segment positions: 0 header, 1 uniforms, 3 attributes,
// 4 varyings, 5 snippets, 6 main.
void Program::fragment_code(std::vector<Output>& F, std::vector<Output>& V, std::vector<ProgramVar*>& varyings,
                            bool minimal)
{
    InsertVarying insertVarying(minimal);
    std::vector<VarT<Node>> work;
    for (Output& o : F) {
        VarT<Node> r = insertUniform.apply(o);
        o = insertVarying(r);
        work.push_back(o);
    }
    std::vector<ProgramVar*> uniforms;
    std::vector<VarT<SamplerNode>> local;
    find_vars(work, fragmentVars, &V, &varyings, &uniforms, &local, nullptr);
    SubstituteVar substitute(&varyings);
    for (Output& o : F)
        o = substitute(o);
    samplers.insert(samplers.end(), local.begin(), local.end());
    VxString body, snippets;
    VxString uniformText = uniform_code(uniforms);
    VxString varyingText = varying_code(varyings);
    shader(F, body, snippets);
    hasFragmentShader = true;
    fragmentShader.setSource(kHeader, 0);
    fragmentShader.setSource(uniformText, 1);
    fragmentShader.setSource(varyingText, 4);
    fragmentShader.setSource(snippets, 5);
    fragmentShader.setSource(makeMain(body), 6);
}

// V already holds the varying outputs added by fragment_code, so their sources are assigned in
// main() like any other output. The varying declarations come from the same list, which keeps
// names and types equal in both stages, as linking requires.
void Program::vertex_code(std::vector<Output>& V, std::vector<ProgramVar*>& varyings)
{
    std::vector<VarT<Node>> work;
    for (Output& o : V) {
        o = insertUniform.apply(o);
        work.push_back(o);
    }
    std::vector<ProgramVar*> uniforms, attributes;
    std::vector<VarT<SamplerNode>> local;
    find_vars(work, vertexVars, nullptr, nullptr, &uniforms, &local, &attributes);
    samplers.insert(samplers.end(), local.begin(), local.end());
    VxString body, snippets;
    VxString uniformText = uniform_code(uniforms);
    VxString attributeText = attribute_code(attributes);
    VxString varyingText = varying_code(varyings);
    shader(V, body, snippets);
    vertexShader.setSource(kHeader, 0);
    vertexShader.setSource(uniformText, 1);
    vertexShader.setSource(attributeText, 3);
    vertexShader.setSource(varyingText, 4);
    vertexShader.setSource(snippets, 5);
    vertexShader.setSource(makeMain(body), 6);
    hasVertexShader = true;
}

namespace {

// The number of nodes the printed form of an expression writes, a shared
// node counted at each use; saturates at limit.
long printedSize(const Node* n, std::map<const Node*, long>& memo, long limit)
{
    auto found = memo.find(n);
    if (found != memo.end())
        return found->second;
    long size = 1;
    NodeList in;
    n->inputs(in);
    for (const auto& i : in) {
        if (!i.empty())
            size += printedSize(i.get(), memo, limit);
        // Stopping at the limit keeps the count from overflowing. For x + x nested over itself, a
        // level has 1 + 2n nodes: 1, 3, 7 and so on. Eleven levels give 4095, which is still
        // printed, and the twelfth reaches 4096 and is left out.
        if (size >= limit) {
            size = limit;
            break;
        }
    }
    memo[n] = size;
    return size;
}

// Longer sources are left out of the comment: the printed form of a shared
// uniform-only graph grows exponentially with its depth.
constexpr long kCommentNodeLimit = 4096;

} // namespace

// Writes one declaration per line, followed for a computed uniform by a comment with the
// expression it stands for. The comment is dropped when it would just repeat the name or when the
// expression is too large; the declaration is written either way.
VxString Program::uniform_code(const std::vector<ProgramVar*>& uniforms) const
{
    VxString s;
    for (ProgramVar* var : uniforms) {
        const Node* n = var->get();
        s = s + "uniform " + n->typeString() + " " + n->name + ";";
        for (const auto& u : insertUniform.variables) {
            if (!u.uniform.empty() && u.uniform->name == n->name) {
                std::map<const Node*, long> memo;
                if (printedSize(u.expression.get(), memo, kCommentNodeLimit) >= kCommentNodeLimit)
                    break;
                VxString text = u.expression->repr();
                if (text != n->name)
                    s = s + " // " + text;
                break;
            }
        }
        s = s + "\n";
    }
    return s;
}

VxString Program::attribute_code(const std::vector<ProgramVar*>& attributes)
{
    VariableList list("attribute");
    for (ProgramVar* var : attributes)
        list.add((*var)->typeString(), (*var)->name);
    return list.str();
}

VxString Program::varying_code(const std::vector<ProgramVar*>& varyings)
{
    VariableList list("varying");
    for (ProgramVar* var : varyings)
        list.add((*var)->typeString(), var->name);
    return list.str();
}

// Writes the body of main() for one stage: temporaries first, then the outputs. It finds all
// distinct expressions, picks those worth a temporary, names them, replaces their uses by the
// names and orders the declarations so that each follows what it uses.
void Program::shader(std::vector<Output>& outputs, VxString& body, VxString& snippetText)
{
    static const bool debug = vxDebug("YDProgram::shader");
    std::vector<ProgramVar*> vars;
    // Keyed by hash, so a snippet used by many nodes is written once, and the order in the text
    // does not depend on addresses.
    std::map<KWHash128, const Snippet*> snippetMap;
    try {
        std::deque<VarT<Node>> queue;
        for (const Output& o : outputs)
            queue.push_back(o);
        while (!queue.empty()) {
            VarT<Node> h = queue.front();
            queue.pop_front();
            if (h.empty())
                throwNullHandle();
            ProgramVar* var = findVar(vars, h);
            if (var->visited)
                continue;
            var->visited = true;
            if (const Snippet* s = h->snippet())
                snippetMap.emplace(s->hash(), s);
            NodeList in;
            h->inputs(in);
            for (const auto& i : in) {
                if (i.empty())
                    throwNullHandle();
                ProgramVar* iv = findVar(vars, i);
                // One entry per use, not per user: in x * x the operand gets two entries and so
                // counts as shared.
                iv->users.push_back(var);
                queue.push_back(i);
            }
        }
        if (debug)
            for (ProgramVar* v : vars)
                std::cerr << "depend " << v->users.size() << " atomic " << ((*v)->atomic() ? "true" : "false")
                          << ": " << (*v)->repr() << "\n";

        std::vector<ProgramVar*> temps;
        // Shared expressions are computed once, and named ones keep their name in the text. Atomic
        // nodes are left inline, as a temporary would save nothing.
        for (ProgramVar* v : vars)
            if (!(*v)->atomic() && (v->users.size() >= 2 || !(*v)->name.empty()))
                temps.push_back(v);

        // Unnamed temporaries become "_1", "_2"; those named "n" become "n", "n_1". Names taken by
        // computed uniforms are skipped, because a local of the same name would hide the uniform
        // inside main().
        std::map<VxString, int> nextIndex;
        for (ProgramVar* t : temps) {
            VxString base = (*t)->name;
            auto found = nextIndex.find(base);
            int index = found != nextIndex.end() ? found->second : (base.empty() ? 1 : 0);
            VxString candidate;
            for (;; ++index) {
                candidate = index > 0 ? base + VxString::format("_%d", index) : base;
                if (!insertUniform.names.count(candidate))
                    break;
            }
            t->name = candidate;
            nextIndex[base] = index + 1;
        }

        // The original hash is saved before the rewrite, so that other temporaries and the outputs
        // can still find this one. apply is called on the node itself, so just its operands are
        // replaced; otherwise a temporary would be declared as its own name.
        for (ProgramVar* t : temps) {
            t->hash = (*t)->hash(false);
            SubstituteVar substitute(&temps);
            VarT<Node> replaced = (*t)->apply(substitute);
            static_cast<VarT<Node>&>(*t) = replaced;
        }

        auto writeTemps = [&](VxString& out, const char* indent) {
            for (ProgramVar* t : temps)
                out = out + indent + (*t)->typeString() + " " + t->name + " = " + (*t)->repr() + ";\n";
        };

        // The names each temporary refers to, collected once per temporary.
        std::map<const ProgramVar*, std::set<VxString>> refers;
        for (ProgramVar* t : temps) {
            std::set<VxString>& names = refers[t];
            std::set<const Node*> seen;
            std::vector<const Node*> stack{t->get()};
            NodeList in;
            while (!stack.empty()) {
                const Node* n = stack.back();
                stack.pop_back();
                if (!seen.insert(n).second)
                    continue;
                if (dynamic_cast<const NamedVar*>(n))
                    names.insert(n->name);
                n->inputs(in);
                for (const auto& i : in)
                    if (!i.empty())
                        stack.push_back(i.get());
            }
        }
        // Position m is settled once its temporary refers to none after it; until then it is
        // swapped with one it needs. If A uses B and B uses C, the order A, B, C becomes B, A, C,
        // then C, A, B, and at the next position C, B, A. This ends because an expression cannot
        // depend on itself. The refers map is keyed by pointer, so swapping does not disturb it.
        for (std::size_t m = 0; m < temps.size();) {
            bool swapped = false;
            for (std::size_t j = m + 1; j < temps.size(); ++j) {
                if (refers[temps[m]].count(temps[j]->name)) {
                    if (debug) {
                        std::cerr << "swap #" << m << " " << temps[m]->name << " and #" << j << " " << temps[j]->name
                                  << ":\n";
                    }
                    std::swap(temps[m], temps[j]);
                    if (debug) {
                        VxString dump;
                        writeTemps(dump, "    ");
                        std::cerr << dump;
                    }
                    swapped = true;
                }
            }
            if (!swapped)
                ++m;
        }

        VxString lines;
        writeTemps(lines, "    ");
        SubstituteVar substitute(&temps);
        for (const Output& o : outputs) {
            // The same substitution on the outputs makes them print the temporaries' names in
            // place of the shared expressions.
            VarT<Node> e = substitute(o);
            lines = lines + "    " + o.name + " = " + e->repr() + ";\n";
        }
        body = body + lines;
        for (const auto& [hash, s] : snippetMap) {
            (void)hash;
            snippetText = snippetText + VxString(s->code()) + "\n";
        }
    } catch (...) {
        // vars owns the variables and temps just borrows them, so this one call frees both, here
        // and on the normal way out.
        deleteVars(vars);
        throw;
    }
    deleteVars(vars);
}

// Finds the uniforms that the computed ones are calculated from. A uniform with a source is
// followed into that source, and just those without one are reported, each node once. The list is
// empty until the program text has been generated.
void Program::getUniformInputs(std::vector<Uniform>& out) const
{
    std::vector<VarT<Node>> stack;
    for (const auto& u : insertUniform.variables)
        stack.push_back(u.expression);
    std::set<const Node*> visited;
    std::set<const Node*> appended;
    while (!stack.empty()) {
        VarT<Node> h = stack.back();
        stack.pop_back();
        if (h.empty() || !visited.insert(h.get()).second)
            continue;
        if (auto* u = dynamic_cast<UniformNode*>(h.get())) {
            if (!u->sourceNode().empty())
                stack.push_back(u->sourceNode());
            else if (appended.insert(u).second)
                out.push_back(Uniform(u));
        }
        NodeList in;
        h->inputs(in);
        for (const auto& i : in)
            stack.push_back(i);
    }
}

} // namespace Tintwork
