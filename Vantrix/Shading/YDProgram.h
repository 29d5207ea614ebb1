#pragma once

// Programs: GLSL generation from the output graphs of both stages, the CPU
// plan and workspace of computed uniforms, shader snippets and external
// functions, and the graph dump.

#include <Vantrix/Shading/YDNode.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWString.h>

#include <rasterine/ObjectHandle.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Rasterine {
class GL;
}

namespace Tintwork {

class SamplerNode;
class UniformWorkspace;

/// The failure of generation, compilation or linking; carries the compiler log.
class VX_EXPORT KWGLSLException : public KWException {
public:
    KWGLSLException() = default;
    explicit KWGLSLException(const KWString& message, const KWString& log = KWString());
    KWGLSLException(const KWGLSLException& other) = default;
    ~KWGLSLException() override;
    KWString className() const override;
    void report() const override;
    const KWString& log() const { return _log; }

private:
    KWString _log;
};

/// An expression assigned to a named GLSL variable.
class VX_EXPORT Output : public VarT<Node> {
public:
    Output() = default;
    explicit Output(const VxString& name) : name(name) {}
    Output(const VxString& name, const VarT<Node>& value) : VarT<Node>(value), name(name) {}
    Output& operator=(const VarT<Node>& value)
    {
        VarT<Node>::operator=(value);
        return *this;
    }
    VxString name;
};

class VX_EXPORT VertexProgram {
public:
    VertexProgram();
    void addOutputs(std::vector<Output>& out) const;
    VertexProgram apply(NodeOperator& op) const;

    Output gl_Position;
    Output gl_PointSize;
    Output gl_ClipVertex;
    Output gl_FrontColor;
    Output gl_BackColor;
    Output gl_FrontSecondaryColor;
    Output gl_BackSecondaryColor;
    Output gl_TexCoord[8];
    Output gl_FogFragCoord;
};

class VX_EXPORT FragmentProgram {
public:
    FragmentProgram();
    void addOutputs(std::vector<Output>& out) const;
    FragmentProgram apply(NodeOperator& op) const;

    Output gl_FragColor;
    Output gl_FragDepth;
    Output gl_FragData[8];
};

class VX_EXPORT Attr : public VarT<Node> {
public:
    Attr() = default;
    Attr(const VxString& name, Type type, Shape shape, ParameterDomain domain);
};

/// The GLSL built-in vertex inputs; never declared in program text.
class VX_EXPORT VertexAttributes {
public:
    VertexAttributes();
    Attr gl_Vertex;
    Attr gl_Normal;
    Attr gl_Color;
    Attr gl_SecondaryColor;
    Attr gl_MultiTexCoord[8];
    Attr gl_FogCoord;
};

VX_EXPORT extern const VertexAttributes vertex;

/// The generation record of one distinct node of a stage.
class VX_EXPORT ProgramVar : public VarT<Node> {
public:
    explicit ProgramVar(const VarT<Node>& h) : VarT<Node>(h) {}
    std::vector<ProgramVar*> users;
    bool visited = false;
    VxString name;
    KWHash128 hash;
};

/// A reference to a named program variable.
class VX_EXPORT NamedVar : public Node {
public:
    NamedVar(const VxString& name, Type type, Shape shape);
    VxString repr() const override { return name; }
    VxString description() const override { return "NamedVar"; }
    void computeHash(KWHashWriteStream& out) const override;
    void inputs(NodeList& out) const override { out.clear(); }
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return true; }
    Node* clone() const override;
    void computeValue(const ValueList& inputs, Value& result) const override;
};

/// Declarations of one qualifier, merged by type.
class VX_EXPORT VariableList {
public:
    struct VariableEntry {
        VxString type;
        VxString name;
    };
    explicit VariableList(const VxString& qualifier) : qualifier(qualifier) {}
    void add(const VxString& type, const VxString& name) { entries.push_back({type, name}); }
    /// One line per type, in byte order of the type text (stable, so names
    /// keep their order within a type).
    VxString str() const;

    std::vector<VariableEntry> entries;
    VxString qualifier;
};

class UniformNode;

struct VX_EXPORT UniformVariable {
    VarT<Node> expression;
    VarT<UniformNode> uniform;
    std::int32_t location = -1;
};

class VX_EXPORT InsertUniform : public NodeOperator {
public:
    VarT<Node> eval(const VarT<Node>& v) override;
    std::vector<UniformVariable> variables;
    std::set<VxString> names;
};

class VX_EXPORT InsertVarying : public NodeOperator {
public:
    explicit InsertVarying(bool minimal) : minimalVaryings(minimal) {}
    VarT<Node> eval(const VarT<Node>& v) override;
    bool minimalVaryings;
};

class VX_EXPORT SubstituteVar : public NodeOperator {
public:
    explicit SubstituteVar(std::vector<ProgramVar*>* vars) : vars(vars) {}
    VarT<Node> eval(const VarT<Node>& v) override;
    std::vector<ProgramVar*>* vars;
};

/// The text of one shader in numbered segments, and its GL shader object,
/// shared by every context of the share group.
class VX_EXPORT YDShaderBase {
public:
    explicit YDShaderBase(unsigned type) : _type(type) {}
    /// Copies the text only: the copy has no shader object and is not compiled.
    YDShaderBase(const YDShaderBase& other) : segments(other.segments), _type(other._type) {}
    YDShaderBase& operator=(const YDShaderBase&) = delete;
    virtual ~YDShaderBase();
    unsigned type() const { return _type; }
    void setSource(const VxString& text, int index);
    VxString getSource(int index) const;
    int getNumSources() const { return static_cast<int>(segments.size()); }
    VxString source() const;

    /// The shader object's GL name, made in the current context when missing.
    unsigned id();
    /// Compiles the current text once. On failure writes "YDShader compile
    /// failed", the log and the numbered text on standard error.
    /// @throws KWGLSLException "compile failed" carrying the log.
    void compile();
    /// Compiles (swallowing the failure) and returns the log of the last
    /// failed compile; empty when the shader compiled.
    KWString log();

    Rasterine::ObjectHandle shader;
    bool compiled = false;
    std::vector<VxString> segments;
    KWString infoLog;

private:
    unsigned _type;
};

/// The GL limits that generation checks. The GL layer installs a query that
/// reads them from the current context; tests install fixed numbers.
struct ProgramLimits {
    int maxVaryingFloats = 32;
    int maxTextureImageUnits = 16;
};

class VX_EXPORT ProgramLimitsQuery {
public:
    virtual ~ProgramLimitsQuery();
    virtual ProgramLimits query() = 0;
};

/// Installs the limits query (null restores the built-in one, which reads
/// GL_MAX_VARYING_FLOATS and GL_MAX_TEXTURE_IMAGE_UNITS of the current
/// context, and answers 32 varying floats and 16 units without one). Not owned.
VX_EXPORT void setProgramLimitsQuery(ProgramLimitsQuery* query);

/// The program's shaders, its executable in each GL context and its status.
/// Executable state is guarded by the program's recursive lock.
class VX_EXPORT ProgramBase : public virtual KWShared {
public:
    enum Status : std::int32_t { notBuilt = 0, built = 1, failed = 2, tooManyVaryings = 3, tooManySamplers = 4 };

    /// The program in one context. Made empty on first use in a context.
    struct VX_EXPORT Exe {
        Exe();
        ~Exe();
        Exe(const Exe&) = delete;
        Exe& operator=(const Exe&) = delete;
        Rasterine::ObjectHandle program;
        bool linked = false;
        bool usable = true;
        std::map<std::string, std::int32_t> uniformLocations;
        std::map<SamplerNode*, std::int32_t> samplerUnits;
        UniformWorkspace* workspace = nullptr;
        /// Shader objects attached to the program object, so a relink after
        /// reset() does not attach them twice.
        std::set<unsigned> attached;
    };

    ProgramBase();
    ~ProgramBase() override;

    /// This context's program object name, made when missing; 0 when the
    /// program failed in this context.
    unsigned id();
    /// Links this context's executable unless it is linked or failed here.
    /// @returns true when it linked now.
    /// @throws KWException with the message of the generation, compile or
    ///         link failure; the executable is then unusable in this context.
    virtual bool link();
    /// link(), glUseProgram(id()), and no shading program recorded current.
    virtual void use();
    /// Makes no program current.
    void unuse();
    /// Marks this context's executable for relinking.
    void reset();
    /// @throws KWException "no shader specified" when neither stage has text.
    virtual void compileShaders();
    virtual void initializeExe(Exe& exe);
    /// The uniform's location in this context, cached until the next link.
    int getUniformLocation(const char* name);
    int getAttributeLocation(const KWString& name);
    void computeHash();
    /// Links, then the hash of both texts.
    KWHash128 hash();
    /// How many contexts have an executable of this program (tests).
    std::size_t executableCount() const;

    VxString wholeVertexShader() const { return vertexShader.source(); }
    VxString wholeFragmentShader() const { return fragmentShader.source(); }
    static const char* typestring(unsigned glType);
    static const char* texturestring(unsigned glType);

    bool hasVertexShader = false;
    bool hasFragmentShader = false;
    YDShaderBase vertexShader{0x8B31};
    YDShaderBase fragmentShader{0x8B30};
    KWHash128 sourceHash;
    KWRecursiveMutex lock;
    Status status = notBuilt;

protected:
    /// This context's executable, made on first use. Call under lock.
    Exe& currentExe();

private:
    struct Executables;
    std::unique_ptr<Executables> _exes;
};

/// The CPU plan of a program's computed uniforms.
class VX_EXPORT UniformProgram {
public:
    struct Register {
        VarT<Node> node;
        VarT<UniformNode> uniform;
        int index = 0;
        int location = -1;
        std::vector<int> inputs;
        std::vector<int> dependents;
    };
    UniformProgram();
    ~UniformProgram();
    void initialize(const std::vector<UniformVariable>& variables);
    int registerOf(const Node* node) const;

    std::vector<Register> registers;
    std::map<const Node*, int> registerOfNode;
    std::vector<int> outputs;

private:
    struct CompileNode;
    int addVariable(std::vector<CompileNode>& nodes, std::map<const Node*, int>& seen, const VarT<Node>& node);
    int addRegister(std::vector<CompileNode>& nodes, int compileNode);
};

/// Where changed uniform values go: the GL layer sends them with glUniform*;
/// tests record them.
class VX_EXPORT UniformSink {
public:
    virtual ~UniformSink();
    /// glUniform1i .. glUniform4i
    virtual void uniformInts(int location, int count, const std::int32_t* values) = 0;
    /// glUniform1f .. glUniform4f
    virtual void uniformFloats(int location, int count, const float* values) = 0;
    /// glUniformMatrix3fv / glUniformMatrix4fv with one matrix
    virtual void uniformMatrix(int location, int width, bool transpose, const float* values) = 0;
};

/// The register values of one program in one GL context.
class VX_EXPORT UniformWorkspace {
public:
    struct RegisterState {
        bool valid = false;
        bool changed = false;
    };
    explicit UniformWorkspace(UniformProgram* program);
    ~UniformWorkspace();

    /// Stores a value for the register of node; ignored when the plan has
    /// none. @throws KWIllegalArgumentException when bytes is not the
    /// register's size.
    void set(const UniformNode* node, int bytes, const void* source);
    void set(const UniformNode* node, const Value& value);
    void dirty(const UniformProgram::Register& r);
    void computeRegister(const UniformProgram::Register& r);
    void getValue(const UniformProgram::Register& r, Value& out) const;
    void computeAllOutputs();
    void setUniform(int index, UniformSink& sink);
    void sendChangedUniforms(UniformSink& sink);
    /// Sends through the current context (glUniform*).
    void setUniform(int index);
    void sendChangedUniforms();
    RegisterState getRegisterState(int i) const { return states.at(static_cast<std::size_t>(i)); }
    const std::vector<unsigned char>& getRegisterData(int i) const { return data.at(static_cast<std::size_t>(i)); }

    UniformProgram* program;
    std::vector<RegisterState> states;
    std::vector<std::vector<unsigned char>> data;
};

/// Sends uniform values with glUniform* on a GL call object.
class VX_EXPORT GLUniformSink : public UniformSink {
public:
    explicit GLUniformSink(Rasterine::GL& gl) : _gl(gl) {}
    void uniformInts(int location, int count, const std::int32_t* values) override;
    void uniformFloats(int location, int count, const float* values) override;
    void uniformMatrix(int location, int width, bool transpose, const float* values) override;

private:
    Rasterine::GL& _gl;
};

/// The current values of renderer-set uniforms in one context.
class VX_EXPORT UniformData {
public:
    /// The current context's values, made empty on first use.
    static UniformData& getCurrentContextUniformData();
    void set(UniformNode* node, const Value& value);
    template <class T>
    void set(const Uniform& uniform, const T& v);
    void setWorkspaceGlobals(UniformWorkspace& ws) const;
    std::map<UniformNode*, Value> values;
};

extern template VX_EXPORT void UniformData::set<int>(const Uniform&, const int&);
extern template VX_EXPORT void UniformData::set<double>(const Uniform&, const double&);
extern template VX_EXPORT void UniformData::set<KWVector2<double>>(const Uniform&, const KWVector2<double>&);
extern template VX_EXPORT void UniformData::set<KWVector3<double>>(const Uniform&, const KWVector3<double>&);
extern template VX_EXPORT void UniformData::set<KWVector4<double>>(const Uniform&, const KWVector4<double>&);
extern template VX_EXPORT void UniformData::set<KWVector4<float>>(const Uniform&, const KWVector4<float>&);
extern template VX_EXPORT void UniformData::set<KWMatrix44Tmpl<double>>(const Uniform&, const KWMatrix44Tmpl<double>&);
extern template VX_EXPORT void UniformData::set<KWMatrix44Tmpl<float>>(const Uniform&, const KWMatrix44Tmpl<float>&);

/// A program: the output graphs of a vertex and a fragment stage and the
/// GLSL text generated from them.
class VX_EXPORT Program : public ProgramBase {
public:
    enum CodePreference : std::int32_t { standard = 0, minimalVaryings = 1 };

    Program();
    ~Program() override;

    /// Generates the text when missing, then compiles both stages.
    void compileShaders() override;
    /// Gives the samplers their units, the uniform plan its locations (once
    /// per program) and the executable its uniform workspace.
    void initializeExe(Exe& exe) override;
    /// Binds each sampler's texture of the current context to its unit with
    /// its wrap mode. A sampler without a texture here binds texture 0.
    void bindTextures();
    /// This context's uniform workspace; null before the first link here.
    UniformWorkspace* getUniformWorkspace();

    /// Generates the text of both stages once.
    /// @throws KWGLSLException at the GL limits or after a refused generation.
    void code();
    UniformProgram& getUniformProgram() { return uniformProgram; }
    void getUniformInputs(std::vector<Uniform>& out) const;

    /// The statements of a stage: the body lines and the snippet code.
    void shader(std::vector<Output>& outputs, VxString& body, VxString& snippets);

    VertexProgram vertexProgram;
    FragmentProgram fragmentProgram;
    CodePreference codePreference = standard;
    InsertUniform insertUniform;
    std::vector<ProgramVar*> vertexVars;
    std::vector<ProgramVar*> fragmentVars;
    std::vector<VarT<SamplerNode>> samplers;
    UniformProgram uniformProgram;
    bool errorDetected = false;

private:
    void generate();
    void resetGeneration();
    void fragment_code(std::vector<Output>& F, std::vector<Output>& V, std::vector<ProgramVar*>& varyings,
                       bool minimal);
    void vertex_code(std::vector<Output>& V, std::vector<ProgramVar*>& varyings);
    VxString uniform_code(const std::vector<ProgramVar*>& uniforms) const;
    static VxString attribute_code(const std::vector<ProgramVar*>& attributes);
    static VxString varying_code(const std::vector<ProgramVar*>& varyings);
    static void find_vars(std::vector<VarT<Node>>& work, std::vector<ProgramVar*>& vars,
                          std::vector<Output>* varyingOutputs, std::vector<ProgramVar*>* varyings,
                          std::vector<ProgramVar*>* uniforms, std::vector<VarT<SamplerNode>>* samplers,
                          std::vector<ProgramVar*>* attributes);
};

VX_EXPORT ProgramVar* findVar(std::vector<ProgramVar*>& vars, const VarT<Node>& h);
VX_EXPORT bool dependsOn(const VarT<Node>& expression, const VxString& name);
VX_EXPORT void deleteVars(std::vector<ProgramVar*>& vars);
VX_EXPORT VxString makeMain(const VxString& body);
/// True when two nodes count as one computation: equal hash, element type and shape.
VX_EXPORT bool sameComputation(const Node* a, const Node* b);

// ------------------------------------------------------------ snippets ----

/// A piece of GLSL text that defines functions.
class VX_EXPORT Snippet : public KWShared {
public:
    Snippet();
    ~Snippet() override;
    static KWPtr<Snippet> literal(const KWString& code);
    /// The snippet resource of that name embedded in the library.
    /// @throws KWIllegalArgumentException naming an unknown snippet.
    static KWPtr<Snippet> loadFromBundle(const KWString& name);
    void computeHash();
    const KWString& code() const { return codeText; }
    const KWHash128& hash() const { return codeHash; }

    KWString codeText;
    KWHash128 codeHash;
};

/// A function defined by a snippet.
class VX_EXPORT External {
public:
    struct Argument {
        Type type;
        Shape shape;
        KWString name;
    };
    void define(KWPtr<Snippet>& snippet, const KWString& name, Type type, Shape shape);
    void addArgument(Type type, Shape shape, KWString name);
    VarT<Node> operator()();
    VarT<Node> operator()(const VarT<Node>& a1);
    VarT<Node> operator()(const VarT<Node>& a1, const VarT<Node>& a2);
    VarT<Node> operator()(const VarT<Node>& a1, const VarT<Node>& a2, const VarT<Node>& a3);
    VarT<Node> operator()(const VarT<Node>& a1, const VarT<Node>& a2, const VarT<Node>& a3, const VarT<Node>& a4);
    VarT<Node> operator()(const VarT<Node>& a1, const VarT<Node>& a2, const VarT<Node>& a3, const VarT<Node>& a4,
                          const VarT<Node>& a5);

    KWPtr<Snippet> snippet;
    KWString name;
    Type type = TypeNone;
    Shape shape = ShapeVoid;
    std::vector<Argument> arguments;

private:
    VarT<Node> call(const NodeList& args);
};

class VX_EXPORT ExternalNode : public Node {
public:
    ExternalNode() = default;
    ExternalNode(External* external, const NodeList& args);
    void setup();
    VxString repr() const override;
    VxString description() const override;
    void computeHash(KWHashWriteStream& out) const override;
    void inputs(NodeList& out) const override { out = args; }
    const Snippet* snippet() const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return false; }
    Node* clone() const override;
    void computeValue(const ValueList& inputs, Value& result) const override;
    virtual void setFrequency();

    External* external = nullptr;
    NodeList args;
};

// ---------------------------------------------------------- graph dump ----

/// A program's expression graph in the dot language.
class VX_EXPORT DotGraph {
public:
    struct NodeInfo : public KWShared {
        VarT<Node> node;
        VxString id;
        VxString label;
        std::map<VxString, VxString> attributes;
    };
    struct EdgeInfo : public KWShared {
        KWPtr<NodeInfo> fromBox;
        KWPtr<NodeInfo> toBox;
        VarT<Node> fromNode;
        VarT<Node> toNode;
    };

    static void writeProgram(const KWPtr<Program>& program, const KWString& path);
    void add(const KWPtr<Program>& program);
    void add(const VarT<Node>& node);
    /// Writes through a new file beside the path, renamed over it; a failure
    /// is reported on standard error and nothing is thrown.
    void write(const KWString& path);
    /// The graph text that write puts in the file.
    std::string text();
    VxString id(const KWPtr<NodeInfo>& box);
    static VxString id(const VarT<Node>& node);
    static void initNode(const VarT<Node>& node, const KWPtr<NodeInfo>& box);
    KWPtr<NodeInfo> makeAnonymous();

    int anonymousCount = 0;
    std::map<KWHash128, KWPtr<NodeInfo>> nodes;
    std::map<std::pair<KWHash128, KWHash128>, KWPtr<EdgeInfo>> edges;
};

VX_EXPORT VxString combine(const VxString& a, const VxString& b);
VX_EXPORT VxString wrap(const VxString& s);

} // namespace Tintwork
