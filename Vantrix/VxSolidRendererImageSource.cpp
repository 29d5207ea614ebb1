#include <Vantrix/VxSolidRendererImageSource.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

/// One triangle ready to be drawn: corners in the agent's pixels, their
/// shaded colours (premultiplied) and its mean projected w, which grows
/// towards the eye in film space.
struct ShadedTriangle {
    float xy[6];
    float rgba[12];
    double distance;
};

struct SolidDrawing {
    Matrix worldToImage;
    std::vector<ShadedTriangle> triangles;
};

double dot(const KWVector3<double>& a, const KWVector3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/// The mesh's triangles in the agent's pixels, each corner lit by a light
/// from the upper left in front (in world space) in the colour of the
/// material's diffuse layer.
void shadeMesh(const VxPolyMesh& constMesh, const Matrix& toWorld, const VxMaterial* material, SolidDrawing& out)
{
    auto& mesh = const_cast<VxPolyMesh&>(constMesh);
    double color[3] = {constMesh.getColor().x, constMesh.getColor().y, constMesh.getColor().z};
    if (material) {
        if (const Tintwork::Value* c = material->getInForce(VxMaterialLayerUniform::forID(0).color)) {
            for (int i = 0; i < 3; ++i)
                color[i] = c->elementAsDouble(i);
        }
    }
    const Matrix toImage = out.worldToImage * toWorld;
    // Normals go to the world by the inverse transpose.
    Matrix inverse;
    const bool invertible = inverse.invert(toWorld, 1e-12);
    const double length = std::sqrt(0.16 + 0.25 + 1.0);
    const KWVector3<double> light(-0.4 / length, 0.5 / length, 1.0 / length);
    for (std::uint32_t t = 0; t < mesh.numTriangles(); ++t) {
        const VxPolyMesh::Triangle& triangle = mesh.triangle(t);
        ShadedTriangle shaded{};
        bool inFront = true;
        double depth = 0.0;
        for (int k = 0; k < 3 && inFront; ++k) {
            const auto index = static_cast<std::uint32_t>(triangle.index[k]);
            if (index >= mesh.numPoints()) {
                inFront = false;
                break;
            }
            const KWVector3<float>& p = mesh.point(index);
            const KWVector4<double> h = toImage.transform(KWVector4<double>(p.x, p.y, p.z, 1.0));
            // Only what lies in front of the eye is drawn.
            if (!(h.w > 1e-9)) {
                inFront = false;
                break;
            }
            depth += h.w;
            shaded.xy[2 * k] = static_cast<float>(h.x / h.w);
            shaded.xy[2 * k + 1] = static_cast<float>(h.y / h.w);
            double lit = 1.0;
            if (invertible) {
                const KWVector3<float>& m = mesh.normal(index);
                const KWVector3<double> n(inverse(0, 0) * m.x + inverse(1, 0) * m.y + inverse(2, 0) * m.z,
                                          inverse(0, 1) * m.x + inverse(1, 1) * m.y + inverse(2, 1) * m.z,
                                          inverse(0, 2) * m.x + inverse(1, 2) * m.y + inverse(2, 2) * m.z);
                const double norm = std::sqrt(dot(n, n));
                lit = norm > 0.0 ? std::max(dot(n, light) / norm, 0.0) : 0.0;
            }
            const double shade = 0.25 + 0.75 * lit;
            for (int c = 0; c < 3; ++c)
                shaded.rgba[4 * k + c] = static_cast<float>(std::clamp(color[c] * shade, 0.0, 1.0));
            shaded.rgba[4 * k + 3] = 1.0f;
        }
        if (!inFront)
            continue;
        shaded.distance = depth / 3.0;
        out.triangles.push_back(shaded);
    }
}

/// Walks the partition depth first: a material applies to the objects after
/// it in its group and below them; groups carry their transforms down.
void collect(const KWPtr<VxSceneObject>& scene, SolidDrawing& out)
{
    // The material in force in each group of the current path, outermost
    // first; a group entered starts with its parent's.
    std::vector<const VxMaterial*> inForce;
    for (VxSceneIterator<VxSceneObject, VxSceneIteratorAlways> it(scene); it; ++it) {
        const auto depth = static_cast<std::size_t>(it.depth());
        if (inForce.size() > depth)
            inForce.resize(depth);
        while (inForce.size() < depth)
            inForce.push_back(inForce.empty() ? nullptr : inForce.back());
        if (const auto* material = dynamic_cast<const VxMaterial*>(it.get())) {
            if (depth > 0)
                inForce.back() = material;
            continue;
        }
        if (const auto* mesh = dynamic_cast<const VxPolyMesh*>(it.get()))
            shadeMesh(*mesh, scene->transform * it.transform(), inForce.empty() ? nullptr : inForce.back(), out);
    }
}

} // namespace

VxSolidRendererImageSource::VxSolidRendererImageSource()
{
    setImageSpace(kImageSpaceFilm);
}

VxSolidRendererImageSource::VxSolidRendererImageSource(const VxSolidRendererImageSource& other) = default;
VxSolidRendererImageSource::~VxSolidRendererImageSource() = default;

KWPtr<VxImageSource> VxSolidRendererImageSource::clone() const
{
    return KWPtr<VxImageSource>(new VxSolidRendererImageSource(*this));
}

int VxSolidRendererImageSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxSolidRendererImageSource::getNimbrel(VxAgent& agent)
{
    // The least drawing of the partition: its meshes' triangles from the
    // farthest to the nearest (by their mean projected w) without a depth buffer,
    // which shows convex solids that do not pass through one another as
    // they are; no shadows, no reflections, the materials' other layers and
    // the scene's lights are not applied yet.
    if (!scene)
        return NBRef<NBNode>(new NBNode());
    SolidDrawing drawing;
    // The source is drawn straight into the agent's pixels.
    const Matrix pixel = agent.pixelTransform ? *agent.pixelTransform : Matrix();
    drawing.worldToImage = pixel * agent.getWorldToImageTransform();
    collect(scene, drawing);
    if (drawing.triangles.empty())
        return NBRef<NBNode>(new NBNode());
    std::stable_sort(drawing.triangles.begin(), drawing.triangles.end(),
                     [](const ShadedTriangle& a, const ShadedTriangle& b) { return a.distance < b.distance; });
    std::vector<float> xy, rgba;
    xy.reserve(drawing.triangles.size() * 6);
    rgba.reserve(drawing.triangles.size() * 12);
    for (const ShadedTriangle& t : drawing.triangles) {
        xy.insert(xy.end(), t.xy, t.xy + 6);
        rgba.insert(rgba.end(), t.rgba, t.rgba + 12);
    }
    const int count = static_cast<int>(drawing.triangles.size() * 3);
    NBRef<NBGLNode> node(new NBGLNode());
    node->nbglEnableClientState(NBGLNode::kVertexArray);
    node->nbglEnableClientState(NBGLNode::kColorArray);
    node->nbglVertexArray(2, xy.data(), count);
    node->nbglColorArray(rgba.data(), count);
    node->nbglDrawArrays(NBGLNode::kTriangles, 0, count);
    return NBRef<NBNode>(node);
}

uint64_t VxSolidRendererImageSource::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

bool VxSolidRendererImageSource::handlesDepthOfField()
{
    return true;
}

void VxSolidRendererImageSource::setClearColor(float r, float g, float b, float a)
{
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
}

void VxSolidRendererImageSource::print(std::ostream& os, int indent) const
{
    if (!scene)
        throw_KWNullPointerException(false);
    printIndent(os, indent);
    os << "----- VxSolidRendererImageSource: scene graph -----\n";
    if (camera) {
        camera->print(os, indent);
    } else {
        printIndent(os, indent);
        os << "Active camera\n";
    }
    scene->print(os, indent);
    os.flush();
}
