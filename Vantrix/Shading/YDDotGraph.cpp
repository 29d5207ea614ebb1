/*
 * Turns a shading program's node graph into Graphviz dot text and writes it to disk. Starting from
 * the outputs of both stages, add walks the inputs breadth first and fills two maps: boxes keyed
 * by node hash, and edges keyed by the pair of input hash and consumer hash. Those maps are all
 * that text prints, so whatever should be drawn must be added before text or write is called. A
 * failed write is reported on stderr, not thrown.
 */
#include <Vantrix/Shading/YDProgram.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace Tintwork {

VxString wrap(const VxString& s)
{
    // Braces flip the layout direction of a record label, so a braced label gets a second pair:
    // "{vec3|dot}" joined with an empty name becomes "{{vec3|dot}}", nested as deep as
    // "{{vec3|dot}|n}" is with a name.
    if (s.startsWith("{"))
        return VxString("{") + s + "}";
    return s;
}

VxString combine(const VxString& a, const VxString& b)
{
    if (!a.empty() && !b.empty())
        return VxString("{") + a + "|" + b + "}";
    if (!a.empty())
        return wrap(a);
    if (!b.empty())
        return wrap(b);
    return VxString();
}

void DotGraph::writeProgram(const KWPtr<Program>& program, const KWString& path)
{
    DotGraph graph;
    graph.add(program);
    graph.write(path);
}

void DotGraph::add(const KWPtr<Program>& program)
{
    if (program.get() == nullptr)
        throwNullHandle();
    std::vector<Output> outs;
    program->vertexProgram.addOutputs(outs);
    program->fragmentProgram.addOutputs(outs);
    for (const Output& o : outs)
        add(static_cast<const VarT<Node>&>(o));
}

void DotGraph::add(const VarT<Node>& start)
{
    std::deque<VarT<Node>> work{start};
    while (!work.empty()) {
        VarT<Node> h = work.front();
        work.pop_front();
        NodeList in;
        h->inputs(in);
        KWHash128 hh = h.hash();
        // A node reached by several paths is queued several times; only its first visit draws and
        // expands it.
        if (nodes.count(hh))
            continue;
        KWPtr<NodeInfo> box(new NodeInfo());
        box->node = h;
        initNode(h, box);
        nodes[hh] = box;
        for (const auto& i : in) {
            // One edge per pair of input and consumer, so a node that takes the same input twice
            // shows a single arrow.
            auto key = std::make_pair(i.hash(), hh);
            if (edges.count(key))
                continue;
            KWPtr<EdgeInfo> edge(new EdgeInfo());
            edge->toNode = h;
            edges[key] = edge;
            if (i.frequency() != FrequencyConstant) {
                edge->fromNode = i;
                work.push_back(i);
            } else {
                // Constants are never queued. Each such edge gets a box of its own, so consumers
                // of one shared constant are not tied together in the drawing.
                KWPtr<NodeInfo> anonymous = makeAnonymous();
                initNode(i, anonymous);
                edge->fromBox = anonymous;
            }
        }
    }
}

KWPtr<DotGraph::NodeInfo> DotGraph::makeAnonymous()
{
    KWPtr<NodeInfo> box(new NodeInfo());
    ++anonymousCount;
    box->id = VxString::format("a%d", anonymousCount);
    // The counter takes the place of a hash, giving each anonymous box a separate key. The id is
    // set above because the box holds no node to derive one from.
    nodes[KWHash128(0, 0, 0, static_cast<std::uint32_t>(anonymousCount))] = box;
    return box;
}

VxString DotGraph::id(const VarT<Node>& node)
{
    return VxString("n") + VxString(node.hash().getString());
}

VxString DotGraph::id(const KWPtr<NodeInfo>& box)
{
    if (box->id.empty())
        box->id = id(box->node);
    return box->id;
}

void DotGraph::initNode(const VarT<Node>& node, const KWPtr<NodeInfo>& box)
{
    box->label = combine(combine(node->typeString(), node->shortDescription()), node->name);
    box->attributes["style"] = "filled";
    const char* colour;
    switch (node->frequency) {
    case FrequencyConstant: colour = "#e0d0e0"; break;
    case FrequencyUniform: colour = "#e0d8d0"; break;
    case FrequencyVertex: colour = "#d0e0d0"; break;
    case FrequencyFragment: colour = "#d0d8e0"; break;
    default: colour = "#ff8080"; break;
    }
    box->attributes["fillcolor"] = colour;
}

std::string DotGraph::text()
{
    std::string s = "digraph tintwork\n{\nnode [shape=Mrecord];\n\n";
    for (auto& [hash, box] : nodes) {
        (void)hash;
        s += id(box).str() + " [label=\"" + box->label.str() + "\"";
        for (const auto& [key, value] : box->attributes)
            s += " " + key.str() + "=\"" + value.str() + "\"";
        s += "];\n";
    }
    s += "\n";
    for (auto& [key, edge] : edges) {
        (void)key;
        // An end without a box is named from its node's hash, which gives the same id as that
        // node's own box.
        s += (edge->fromBox ? id(edge->fromBox) : id(edge->fromNode)).str();
        s += " -> ";
        s += (edge->toBox ? id(edge->toBox) : id(edge->toNode)).str();
        s += ";\n";
    }
    s += "}\n";
    return s;
}

void DotGraph::write(const KWString& path)
{
    std::string target = path.toUTF8();
    std::string content = text();
    // A fresh file beside the target (never following a link planted there),
    // renamed over it, so the previous dump is replaced as a whole.
    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name that already exists, so the next suffix is tried; any other error ends
    // the search at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        std::cerr << "tintwork: cannot write the graph " << target << ": " << std::strerror(errno) << std::endl;
        return;
    }
    const char* p = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        // A write may accept only part of the data, so the loop advances by the count returned.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Kept here because close and unlink may overwrite errno. A close error is recorded only when
    // writing succeeded, so the first failure is the one reported.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        std::cerr << "tintwork: cannot write the graph " << target << ": " << std::strerror(saved) << std::endl;
    }
}

} // namespace Tintwork
