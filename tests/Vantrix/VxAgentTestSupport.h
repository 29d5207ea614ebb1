/*
 * Turns matrices, rectangles, polygons and node trees into text, so a test can compare whole
 * results as strings. Floating-point values all pass through one formatter, which settles
 * precision and the sign of zero. RecordingSource is set up through its public fields before it is
 * pulled; getNimbrel then writes the agent's state into seen, runs the hook and hands back node.
 * The box and matrix helpers build small inputs for such tests.
 */
#pragma once

// Image sources for the agent's tests: a source that records what its child
// agent carries and answers a fixed node, and a printer of node trees that
// names classes and parameters (never addresses).

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBTextureWrap.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

namespace vxagenttest {

using Matrix = KWMatrix44Tmpl<double>;

inline std::string fmt(double v)
{
    // Magnitudes below 5e-10 print as 0, which hides rounding noise and negative zero: 6.1e-17 and
    // -0.0 both give "0". The rest keep six significant digits, so 1.23456789 gives "1.23457".
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", std::fabs(v) < 5e-10 ? 0.0 : v);
    return b;
}

inline std::string matrixText(const Matrix& m)
{
    // Rows are parted by semicolons, the first index being the row: an identity gives "[1 0 0 0; 0
    // 1 0 0; 0 0 1 0; 0 0 0 1]".
    std::string s = "[";
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            s += (c ? " " : "") + fmt(m[r][c]);
        s += r < 3 ? "; " : "]";
    }
    return s;
}

inline std::string rectText(const KWRect<int>& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

inline std::string polygonText(const VxImagePolygon& p)
{
    std::string s = "{";
    // The number after k is the edges() entry with the vertex's own index. An empty polygon gives
    // "{}".
    for (int i = 0; i < p.size(); ++i)
        s += (i ? " " : "") + std::string("(") + fmt(p.pos()[i].x) + ", " + fmt(p.pos()[i].y) + " k" +
             std::to_string(p.edges()[i]) + ")";
    return s + "}";
}

/// The node tree, one node a line, indented by depth: class name and the
/// parameters that tell what the node does.
inline void printTree(std::ostream& os, NBNode* n, int depth = 0)
{
    os << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    // A null input still takes a line at its depth, so the inputs after it keep their visible
    // position.
    if (!n) {
        os << "(none)\n";
        return;
    }
    os << n->GetClassName();
    if (auto* x = dynamic_cast<NBXForm*>(n)) {
        const double* h = x->GetTransform().H();
        os << " H=[";
        for (int i = 0; i < 9; ++i)
            os << (i ? " " : "") << fmt(h[i]);
        os << "] filter=(" << fmt(x->GetFilterSize().x) << ", " << fmt(x->GetFilterSize().y) << ")";
    } else if (dynamic_cast<NBCrop*>(n) || std::string(n->GetClassName()) == "VxNbEdge") {
        // VxNbEdge is matched by its class name string, so renaming that class would drop its
        // parameters from the text without a compile error.
        float p[4] = {};
        n->GetParameter(0, p);
        os << " p0=(" << fmt(p[0]) << ", " << fmt(p[1]) << ", " << fmt(p[2]) << ", " << fmt(p[3]) << ")";
    } else if (auto* w = dynamic_cast<NBTextureWrap*>(n)) {
        const NBRect r = w->GetCropRect(nullptr);
        os << " mode=" << w->GetMode() << " crop=[" << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1 << "]";
    }
    os << '\n';
    // Inputs follow in index order. A node shared by two parents is printed under each of them.
    for (int i = 0; i < n->GetNumInputs(); ++i)
        printTree(os, n->GetInput(i), depth + 1);
}

inline std::string treeText(NBNode* n)
{
    std::ostringstream os;
    printTree(os, n);
    return os.str();
}

/// An image source whose behaviour the test sets and which records what its
/// child agent carried when it was pulled.
class RecordingSource : public VxImageSource {
public:
    explicit RecordingSource(ImageSpace space = kImageSpaceDefault, int level = 6) : level(level)
    {
        setImageSpace(space);
    }

    int pixelTransformSupport(const VxRenderParameters&) override { return level; }

    void fixPixelTransform(VxAgent& agent, Matrix* m, const VxRenderParameters& p) override
    {
        // A set hook replaces the base class behaviour entirely and sees only the matrix.
        if (fix)
            fix(*m);
        else
            VxImageSource::fixPixelTransform(agent, m, p);
    }

    bool filteredEdges() override { return edgesFiltered; }

    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        // Counted first, so a pull that ends in an exception still counts.
        ++pulls;
        std::ostringstream os;
        // These four matrices must be set on the agent, as they are dereferenced unchecked;
        // clientTransform and the ROI may be absent and then print "none".
        os << "pixel " << matrixText(*agent.pixelTransform) << "\n";
        os << "filmToImage " << matrixText(*agent.filmToImage) << "\n";
        os << "objectToImage " << matrixText(*agent.objectToImage) << "\n";
        os << "imageToWorld " << matrixText(*agent.imageToWorld) << "\n";
        os << "client " << (agent.clientTransform ? matrixText(*agent.clientTransform) : std::string("none")) << "\n";
        os << "clientROI " << (agent.haveROI() ? rectText(agent.getROI()) : std::string("none")) << "\n";
        os << "clipPlanes";
        for (int i = 0; i < agent.clipPlanes.count(); ++i) {
            const auto& e = agent.clipPlanes.plane(i);
            os << " (" << fmt(e.x) << ", " << fmt(e.y) << ", " << fmt(e.z) << ", " << fmt(e.w) << " k"
               << agent.clipPlanes.kind(i) << ")";
        }
        os << "\n";
        // Stored before the hook and the throw, so a test can read it after a failed pull. Each
        // pull overwrites the text of the last.
        seen = os.str();
        // The flag is copied during the pull, so it can be read once the agents are gone. No
        // parent reads the same as a parent with the flag off.
        childParentUseSourcePixelSpace = agent.parent ? agent.parent->useSourcePixelSpace : false;
        if (onPull)
            onPull(agent);
        if (throwInPull)
            KW_THROW(KWIllegalArgumentException, "source failed");
        return node;
    }

    int level;
    std::function<void(Matrix&)> fix;
    std::function<void(VxAgent&)> onPull;
    bool edgesFiltered = true;
    bool throwInPull = false;
    NBRef<NBNode> node;
    int pulls = 0;
    std::string seen;
    bool childParentUseSourcePixelSpace = false;
};

/// A solid colour cut to (x0, y0)–(x1, y1).
inline NBRef<NBNode> box(int x0, int y0, int x1, int y1)
{
    NBRef<NBNode> c(new NBCrop(x0, y0, x1, y1));
    // The colour components differ and are exact binary fractions, so swapped channels show and
    // comparisons need no tolerance.
    c->SetInput(0, NBRef<NBNode>(new NBSolidColor(0.5f, 0.25f, 0.125f, 1.0f)));
    return c;
}

using KWMath::translation;

inline Matrix scaling(double sx, double sy)
{
    // Only the two scale entries are written; the others keep what default construction gives.
    Matrix m;
    m[0][0] = sx;
    m[1][1] = sy;
    return m;
}

inline Matrix rotationZ(double degrees)
{
    // The angle is converted because std::cos and std::sin take radians. For 90 degrees, m[0][1]
    // is -1 and m[1][0] is 1, while the cosine is a tiny non-zero value that fmt prints as 0.
    const double a = degrees * M_PI / 180.0;
    Matrix m;
    m[0][0] = std::cos(a);
    m[0][1] = -std::sin(a);
    m[1][0] = std::sin(a);
    m[1][1] = std::cos(a);
    return m;
}

} // namespace vxagenttest
