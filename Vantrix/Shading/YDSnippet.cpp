/*
 * Builds shader snippets from source text and turns functions they define into callable graph
 * nodes. A Snippet pairs its text with a hash, and an External ties a snippet to a function name,
 * a result type and shape, and an argument list. Calling an External checks the argument count and
 * yields an ExternalNode, which prints as a call expression. The node copies type and shape from
 * the External when it is constructed, so define() has to come before the first call.
 */
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/Shading/YDSnippetTable.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <cstring>

namespace Tintwork {

Snippet::Snippet() = default;
Snippet::~Snippet() = default;

KWPtr<Snippet> Snippet::literal(const KWString& code)
{
    KWPtr<Snippet> s(new Snippet());
    s->codeText = code;
    // The hash is computed once from codeText, so the text has to be set first.
    s->computeHash();
    return s;
}

KWPtr<Snippet> Snippet::loadFromBundle(const KWString& name)
{
    std::string wanted = name.toUTF8();
    // Linear search by exact UTF-8 name: the first match wins, and reaching the null name raises
    // the exception below.
    for (const EmbeddedSnippet* e = embeddedSnippets(); e->name; ++e) {
        if (wanted == e->name)
            return literal(KWString(std::string_view(e->text, e->length)));
    }
    Error<KWIllegalArgumentException>::raise(VxString("unknown shader snippet \"") + VxString(wanted) + "\"");
}

void Snippet::computeHash()
{
    KWHashWriteStream writer;
    writer.writeValue(codeText);
    codeHash = writer.getHash();
}

void External::define(KWPtr<Snippet>& s, const KWString& n, Type t, Shape sh)
{
    snippet = s;
    name = n;
    type = t;
    shape = sh;
}

// Arguments are positional, so the order of these calls is the order of the function's parameters.
// call() compares their number with what it is given.
void External::addArgument(Type t, Shape s, KWString n)
{
    arguments.push_back(Argument{t, s, n});
}

VarT<Node> External::call(const NodeList& args)
{
    if (arguments.size() != args.size())
        Error<KWIllegalArgumentException>::raise(VxString::format(
            "expected %d arguments, got %d", static_cast<int>(arguments.size()), static_cast<int>(args.size())));
    return VarT<Node>(new ExternalNode(this, args));
}

VarT<Node> External::operator()()
{
    return call({});
}

VarT<Node> External::operator()(const VarT<Node>& a1)
{
    return call({a1});
}

VarT<Node> External::operator()(const VarT<Node>& a1, const VarT<Node>& a2)
{
    return call({a1, a2});
}

VarT<Node> External::operator()(const VarT<Node>& a1, const VarT<Node>& a2, const VarT<Node>& a3)
{
    return call({a1, a2, a3});
}

VarT<Node> External::operator()(const VarT<Node>& a1, const VarT<Node>& a2, const VarT<Node>& a3,
                                const VarT<Node>& a4)
{
    return call({a1, a2, a3, a4});
}

VarT<Node> External::operator()(const VarT<Node>& a1, const VarT<Node>& a2, const VarT<Node>& a3,
                                const VarT<Node>& a4, const VarT<Node>& a5)
{
    return call({a1, a2, a3, a4, a5});
}

ExternalNode::ExternalNode(External* e, const NodeList& a) : external(e), args(a)
{
    setup();
}

void ExternalNode::setup()
{
    type = external->type;
    shape = external->shape;
    setFrequency();
}

void ExternalNode::setFrequency()
{
    // The base class has to set frequency first, because the test below adjusts its result: vertex
    // becomes fragment when maxFrequency is fragment, and other results stand.
    Node::setFrequency();
    if (frequency == FrequencyVertex && maxFrequency == FrequencyFragment)
        frequency = FrequencyFragment;
}

// Prints nested calls recursively: name "f" with arguments printing as "a" and "b" gives "f(a,
// b)", and no arguments gives "f()".
VxString ExternalNode::repr() const
{
    VxString s = VxString(external->name) + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            s = s + ", ";
        s = s + args[i]->repr();
    }
    return s + ")";
}

VxString ExternalNode::description() const
{
    return VxString(external->name);
}

void ExternalNode::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("ExternalNode");
    std::string n = external->name.toUTF8();
    out.writeData(n.data(), n.size());
    // Arguments enter in call order, so f(a, b) and f(b, a) feed the hash differently.
    for (const auto& a : args)
        out.writeValue(a.hash());
}

const Snippet* ExternalNode::snippet() const
{
    return external ? external->snippet.get() : nullptr;
}

VarT<Node> ExternalNode::apply(NodeOperator& op) const
{
    NodeList results;
    bool changed = false;
    for (const auto& a : args) {
        VarT<Node> r = op(a);
        // Compares node identity, not content. If the operator returns each argument itself, this
        // node is reused and unchanged subgraphs stay shared; otherwise the new node runs setup()
        // again, which recomputes its frequency.
        changed = changed || r.get() != a.get();
        results.push_back(r);
    }
    if (!changed)
        return VarT<Node>(const_cast<ExternalNode*>(this));
    return VarT<Node>(new ExternalNode(external, results));
}

Node* ExternalNode::clone() const
{
    auto* n = new ExternalNode();
    n->external = external;
    n->args = args;
    n->copyFrom(this);
    return n;
}

// The function exists only as shader text, so no value can be computed here and the result is left
// cleared.
void ExternalNode::computeValue(const ValueList&, Value& result) const
{
    result.clear();
}

} // namespace Tintwork
