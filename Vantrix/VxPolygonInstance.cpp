#include <Vantrix/VxPolygonInstance.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxCompositor.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxRenderInstance.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>

#include <cmath>
#include <limits>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// The sign of the determinant of the 2 x 2 Jacobian of the projective map
// (rows and columns 0, 1 and 3 of m) at the point (x, y).
double jacobianDeterminant(const Matrix& m, double x, double y)
{
    const double w = m[3][0] * x + m[3][1] * y + m[3][3];
    const double u = m[0][0] * x + m[0][1] * y + m[0][3];
    const double v = m[1][0] * x + m[1][1] * y + m[1][3];
    const double a = m[0][0] * w - u * m[3][0], b = m[0][1] * w - u * m[3][1];
    const double c = m[1][0] * w - v * m[3][0], d = m[1][1] * w - v * m[3][1];
    return a * d - b * c;
}

bool isInfiniteRect(const KWRect<int>& r)
{
    return r.width >= 2147483645 || r.height >= 2147483645;
}

} // namespace

VxPolygonInstance::VxPolygonInstance(VxRenderInstance* instance)
    : renderInstance(instance), agent(instance->params, true)
{
}

VxPolygonInstance::~VxPolygonInstance() = default;

void VxPolygonInstance::setMatrices(const Matrix& world, const Matrix& eye)
{
    localToWorld = world;
    localToEye = eye;
}

void VxPolygonInstance::setColor(VxImageSource* s)
{
    source = KWPtr<VxImageSource>(s);
}

bool VxPolygonInstance::makeNode(const VxClipSet& clipSet)
{
    VxRenderInstance& ri = *renderInstance;
    agent.clipPlanes = clipSet;
    worldToFilm = ri.worldToFilm;
    Matrix O = worldToFilm * localToWorld;
    const int space = filters.empty() ? coordinateSpace : 2;
    if (space == 3) {
        worldToFilm = ri.imageToDocument * worldToFilm;
        O = ri.imageToDocument * O;
    }
    Matrix inverseO;
    if (!inverseO.planarInverseZ(O, 1e-8)) {
        // Seen edge-on (or not planar): nothing to draw.
        return false;
    }
    agent.objectToWorld = &localToWorld;
    agent.objectToEye0 = &localToEye;
    agent.worldToFilm = &worldToFilm;
    agent.filmToDocument = &ri.imageToDocument;
    agent.worldClipPlanes = &ri.clipPlanes;
    filmToImage = Matrix();
    switch (space) {
    case 3: {
        Matrix inverseDocument;
        inverseDocument.planarInverseZ(ri.imageToDocument, 0.0);
        imageToPixel = ri.pixelTransform * inverseDocument;
        imageToWorld = localToWorld * inverseO * inverseDocument;
        objectToImage = O;
        agent.clipPlanes = ri.clipPlanes2D;
        break;
    }
    case 2:
        imageToPixel = ri.pixelTransform;
        imageToWorld = localToWorld * inverseO;
        objectToImage = O;
        agent.clipPlanes = ri.clipPlanes2D;
        break;
    case 1:
        imageToPixel = ri.eyeToPixel * ri.worldToEye * localToWorld;
        imageToWorld = localToWorld;
        objectToImage = Matrix();
        filmToImage = inverseO;
        break;
    default:
        KW_ABORT("unknown coordinate space");
    }
    agent.pixelTransform = &imageToPixel;
    agent.imageToWorld = &imageToWorld;
    agent.objectToImage = &objectToImage;
    agent.filmToImage = &filmToImage;
    agent.imageSpace = space;

    const KWVector3<double> origin = (ri.pixelTransform * O).transform(KWVector3<double>(0, 0, 0));
    position = origin;

    if (!source)
        return false;
    filters.setInput(source.get());
    output = filters.getTail();
    if (ri.roi.width >= 0 && ri.roi.height >= 0) {
        agent.inputROISet = true;
        agent.inputROI = ri.roi;
    }
    VxImageSource* delegate = output->getDelegate(ri.params);
    node = agent.getNimbrel(delegate ? delegate : output);
    if (!node)
        return false;

    // The outline: the agent's crop, else its extent.
    vertices().clear();
    if (agent.getCrop().size() > 0) {
        VxImagePolygon::operator=(agent.getCrop());
        cut = true;
    } else {
        bool infinite = false;
        KWRect<int> r = agent.getDOD(&infinite);
        if ((infinite || isInfiniteRect(r)) && ri.roi.width >= 0 && ri.roi.height >= 0)
            r = ri.roi;
        if (r.width < 0 || r.height < 0)
            return false;
        set(KWRect<double>(r.x, r.y, r.width, r.height), kHardEdge);
        cut = false;
    }
    if (size() == 0)
        return false;

    const Matrix toPixel = ri.pixelTransform * O;
    double cx = 0, cy = 0;
    for (int i = 0; i < size(); ++i) {
        cx += pos()[i].x;
        cy += pos()[i].y;
    }
    cx /= size();
    cy /= size();
    // The Jacobian at the object point under the outline's centre.
    Matrix pixelToObject;
    double ox = 0, oy = 0;
    if (pixelToObject.planarInverseZ(toPixel, 0.0)) {
        const KWVector3<double> o = pixelToObject.transform(KWVector3<double>(cx, cy, 0));
        ox = o.x;
        oy = o.y;
    }
    frontFacing = (ri.mirrored != flip) != (jacobianDeterminant(toPixel, ox, oy) > 0.0);

    // The outline need not reach beyond the region of interest grown by 2.
    if (!isStencil() && ri.roi.width >= 0 && ri.roi.height >= 0) {
        const bool wasCut = cut;
        crop(KWRect<double>(ri.roi.x - 2.0, ri.roi.y - 2.0, ri.roi.width + 4.0, ri.roi.height + 4.0), false);
        cut = wasCut;
    }
    for (int i = 0; i < size(); ++i)
        if (edges()[i] == kSoftEdge)
            cut = true;
    return size() > 2;
}

void VxPolygonInstance::crop(const KWRect<double>& r, bool antiAlias)
{
    bool inside = true;
    for (int i = 0; i < size() && inside; ++i) {
        const KWVector3<double>& p = pos()[i];
        inside = p.z == 0.0 && p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
    }
    if (inside)
        return;
    if (clip(r, antiAlias ? kSoftEdge : 2))
        cut = true;
}

NBRef<NBNode> VxPolygonInstance::getNimbrelNode()
{
    VxPolygonInstance* root = this;
    while (auto* p = dynamic_cast<VxPolygonInstance*>(root->parent()))
        root = p;
    return root->node;
}

bool VxPolygonInstance::isStencil()
{
    return geode && VxCompositor::isStencil(static_cast<KWBlendMode>(geode->blendMode()));
}

KWBlendMode VxPolygonInstance::getBlendMode()
{
    if (opacity <= 0.0)
        return kKWBlendModeCropReplace;
    return geode ? static_cast<KWBlendMode>(geode->blendMode()) : kKWBlendModeNormal;
}

void VxPolygonInstance::draw(VxBlender& blender)
{
    if (opacity <= 0.0 && !isStencil())
        return;
    NBRef<NBNode> n = getNimbrelNode();
    if (!n)
        return;
    VxPolygonInstance* root = this;
    while (auto* p = dynamic_cast<VxPolygonInstance*>(root->parent()))
        root = p;
    const bool needsEdgeCrop = root->agent.rasterizeEdges() && root->output && !root->output->filteredEdges();
    const bool bounded = size() > 0;
    if (bounded && (needsEdgeCrop || cut))
        blender.crop(this, (geode && geode->getSmoothEdges()) || cut);
    const KWBlendMode mode = geode ? static_cast<KWBlendMode>(geode->blendMode()) : kKWBlendModeNormal;
    blender.add(n, mode, opacity, false, geode && geode->preserveOpacity(),
                geode ? geode->blendOptions() : KWPtr<KWBlendOptions>());
}

KWVector4<double> VxPolygonInstance::getPlane()
{
    return getPlaneEq();
}

void VxPolygonInstance::setPlane(const KWVector4<double>& plane)
{
    projectToPlane(plane, KWVector3<double>(0, 0, 1));
}

VxSceneObject* VxPolygonInstance::getSceneObject()
{
    return geode;
}

VxPolygonInstance* VxPolygonInstance::makePiece()
{
    auto* piece = new VxPolygonInstance(renderInstance);
    renderInstance->add(piece);
    piece->geode = geode;
    piece->localToWorld = localToWorld;
    piece->localToEye = localToEye;
    piece->opacity = opacity;
    piece->flip = flip;
    piece->frontFacing = frontFacing;
    piece->index = index;
    piece->coordinateSpace = coordinateSpace;
    piece->position = position;
    piece->defocusFlag = defocusFlag;
    piece->node = node;
    piece->setParent(parent() ? parent() : this);
    piece->cut = true;
    return piece;
}

void VxPolygonInstance::intersect(VxIntersection& intersection)
{
    const int n = size();
    for (VxShard* shard : intersection.shards) {
        if (!shard || shard->points.empty()) {
            if (shard)
                shard->result = nullptr;
            continue;
        }
        VxPolygonInstance* piece = makePiece();
        const int m = static_cast<int>(shard->points.size());
        if (static_cast<int>(shard->edgeCodes.size()) != m || static_cast<int>(shard->vertexIndices.size()) != m)
            KW_ABORT("n == sh->_reference.size()");
        VxSceneObject* other = intersection.pivot ? intersection.pivot->getSceneObject() : nullptr;
        for (int i = 0; i < m; ++i) {
            int kind = 0;
            switch (shard->edgeCodes[static_cast<std::size_t>(i)]) {
            case 1: {
                kind = kHardEdge;
                if (geode && other && geode->blendMode() == other->blendMode())
                    kind = KWBlend::isAbelian(static_cast<KWBlendMode>(geode->blendMode())) ? 2 : kHardEdge;
                break;
            }
            case 0: {
                int ref = shard->vertexIndices[static_cast<std::size_t>(i)];
                if (ref < 0) {
                    const int next = shard->vertexIndices[static_cast<std::size_t>((i + 1) % m)];
                    ref = next >= 0 ? (next + n - 1) % n : -1;
                }
                kind = ref >= 0 && ref < n ? edges()[ref] : 0;
                break;
            }
            default:
                kind = shard->edgeCodes[static_cast<std::size_t>(i)];
                break;
            }
            piece->append(shard->points[static_cast<std::size_t>(i)], kind);
        }
        piece->computePlane();
        shard->result = piece;
    }
}

VxString VxPolygonInstance::name()
{
    return geode ? geode->name : VxString("layer");
}

bool VxPolygonInstance::defocus(KWMatrix44Tmpl<double>*, VxDofInfo*)
{
    // Depth of field comes with the lighting filters.
    return false;
}

VxString VxPolygonInstance::repr() const
{
    VxString out("VxPolygonInstance(");
    if (geode)
        out.append(geode->name.c_str(), geode->name.length());
    out.append(";", 1);
    for (int i = 0; i < size(); ++i) {
        const KWVector3<double>& p = pos()[i];
        const VxString v = VxString::format("%s[%s,%s,%s]", i ? "," : "", VxString::formatDouble(p.x).c_str(),
                                            VxString::formatDouble(p.y).c_str(), VxString::formatDouble(p.z).c_str());
        out.append(v.c_str(), v.length());
    }
    out.append(")", 1);
    return out;
}
