#include <Vantrix/VxPolygonInstance.h>
#include <Vantrix/VxGaussianBlur.h>
#include <Vantrix/VxImageReflection.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxCompositor.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxDofCamera.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSoftClip.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxRenderInstance.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxShapeSource.h>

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

// p carried by m with the homogeneous division (w = 0 kept as 1).
KWVector3<double> carry(const Matrix& m, const KWVector3<double>& p)
{
    const KWVector4<double> q = m.transform(KWVector4<double>(p.x, p.y, p.z, 1.0));
    const double w = q.w != 0.0 ? q.w : 1.0;
    return KWVector3<double>(q.x / w, q.y / w, q.z / w);
}

bool finite(const VxImagePolygon& p)
{
    for (int i = 0; i < p.size(); ++i)
        if (!std::isfinite(p.pos()[i].x) || !std::isfinite(p.pos()[i].y) || !std::isfinite(p.pos()[i].z))
            return false;
    return true;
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
    if (auto* fade = dynamic_cast<VxImageFilter*>(nearFade ? nearFade.get() : farFade.get()))
        fade->setInput(s);
}

bool VxPolygonInstance::makeNode(const VxClipSet& clipSet)
{
    VxRenderInstance& ri = *renderInstance;
    agent.clipPlanes = clipSet;
    worldToFilm = ri.worldToFilm;
    Matrix O = worldToFilm * localToWorld;
    int space = filters.empty() ? coordinateSpace : 2;
    if (space == 3) {
        worldToFilm = ri.imageToDocument * worldToFilm;
        O = ri.imageToDocument * O;
    }
    Matrix inverseO;
    bool invertible = inverseO.planarInverseZ(O, 1e-8);
    if (!invertible) {
        // Seen edge-on (or not planar): only a layer in its own plane that
        // allows it may become a sliver; its outline is measured in pixels.
        if (space != 1 || !source || (geode && !geode->edgeOnSliver))
            return false;
        KWRect<double> boundary;
        if (!source->getBoundary(agent, &boundary))
            return false;
        VxImagePolygon outline;
        outline.set(boundary, kHardEdge);
        outline.clip(agent.clipPlanes);
        const Matrix toPixel = ri.pixelTransform * O;
        for (int i = 0; i < outline.size(); ++i)
            outline.pos()[i] = carry(toPixel, outline.pos()[i]);
        if (finite(outline)) {
            VxImagePolygon::operator=(outline);
            if (size() > 0) {
                sliverify();
                if (size() == 0)
                    return false; // dropped
            }
            space = 2;
        }
    }
    agent.objectToWorld = &localToWorld;
    agent.objectToEye0 = &localToEye;
    agent.worldToFilm = &worldToFilm;
    agent.filmToDocument = &ri.imageToDocument;
    agent.worldClipPlanes = &ri.clipPlanes;
    // A projecting group keeps no depth in world space: what measures in the
    // group's own space goes back there through the layer's plane.
    agent.worldToGroup = nullptr;
    if (projectedGroup) {
        Matrix worldToLocal;
        if (worldToLocal.planarInverseZ(localToWorld, 0.0)) {
            worldToGroup = localToGroup * worldToLocal;
            agent.worldToGroup = &worldToGroup;
        }
    }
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
        // An edge-on layer has no way back from the film.
        imageToWorld = invertible ? localToWorld * inverseO : localToWorld;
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
    // Near and far fades sit between the image and the filters; a layer
    // whose image lives in film space is not faded.
    nearFade = KWPtr<VxImageSource>();
    farFade = KWPtr<VxImageSource>();
    VxImageSource* head = source.get();
    VxCamera* camera = ri.getCamera();
    if (camera && coordinateSpace != 2) {
        KWVector3<double> a, b;
        if ((!geode || geode->nearFade) && camera->getNearFadePoints(a, b)) {
            auto* fade = new VxImageSoftClip(a, b, 1.0);
            nearFade = KWPtr<VxImageSource>(fade);
            fade->setInput(head);
            head = fade;
        }
        if (camera->getFarFadePoints(a, b)) {
            auto* fade = new VxImageSoftClip(a, b, 1.0);
            farFade = KWPtr<VxImageSource>(fade);
            fade->setInput(head);
            head = fade;
        }
    }
    filters.setInput(head);
    output = filters.getTail();
    // Film-space layers (and filtered ones) take the renderer's clip planes
    // through their agent, carried into their image space.
    if (!(coordinateSpace == 1 && filters.empty()) && ri.clipPlanes.count() > 0 && space != 1) {
        VxClipSet planes(ri.clipPlanes);
        transform(imageToWorld, planes);
        agent.clipPlanes.add(planes);
    }
    if (ri.roi.width >= 0 && ri.roi.height >= 0) {
        agent.inputROISet = true;
        agent.inputROI = ri.roi;
    }
    VxImageSource* delegate = output->getDelegate(ri.params);
    node = agent.getNimbrel(delegate ? delegate : output);
    sliverPending = false;
    if (!node)
        return false;

    // The outline: the agent's crop, else its extent.
    vertices().clear();
    cutAtEye = false;
    if (agent.getCrop().size() > 0) {
        VxImagePolygon::operator=(agent.getCrop());
        cut = true;
        if (space == 1) {
            // Where the near plane cuts an endless layer, or one reaching
            // behind the eye, the crop is that cut.
            bool infinite = false;
            const KWRect<int> r = agent.getDOD(&infinite);
            cutAtEye = infinite || isInfiniteRect(r) || reachesBehindEye();
        }
    } else {
        bool infinite = false;
        KWRect<int> r = agent.getDOD(&infinite);
        VxImagePolygon inFront;
        if ((infinite || isInfiniteRect(r)) && space == 1 && boundaryInFront(inFront)) {
            // A layer reaching behind the eye has no bounded image: the
            // part of it before the near plane is its outline, and the image
            // is cut to it (what lies behind the eye would map into the
            // frame mirrored through it).
            VxImagePolygon::operator=(inFront);
            cut = true;
            cutAtEye = true;
        } else {
            if ((infinite || isInfiniteRect(r)) && ri.roi.width >= 0 && ri.roi.height >= 0)
                r = ri.roi;
            if (r.width < 0 || r.height < 0)
                return false;
            set(KWRect<double>(r.x, r.y, r.width, r.height), kHardEdge);
            cut = false;
        }
    }
    if (size() == 0)
        return false;
    if (space == 1 && ri.clipPlanes.count() > 0) {
        clipToRendererPlanes();
        if (size() == 0)
            return false;
    }
    if (size() > 0) {
        sliverify();
        if (size() == 0)
            return false;
        if (sliverPending && !pullSliver())
            return false;
    }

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
    frontFacing = ((ri.mirrored != mirroredInGroup) != flip) != (jacobianDeterminant(toPixel, ox, oy) > 0.0);

    // The outline need not reach beyond the region of interest grown by 2.
    if (!isStencil() && ri.roi.width >= 0 && ri.roi.height >= 0) {
        const bool wasCut = cut;
        crop(KWRect<double>(ri.roi.x - 2.0, ri.roi.y - 2.0, ri.roi.width + 4.0, ri.roi.height + 4.0), false);
        cut = wasCut;
    }
    // Cutting measures the plane again from the winding, so the normal is
    // turned last.
    orientPlane(toPixel);
    for (int i = 0; i < size(); ++i)
        if (edges()[i] == kSoftEdge)
            cut = true;
    return size() > 2;
}

void VxPolygonInstance::orientPlane(const Matrix& objectToPixel)
{
    if (size() == 0)
        return;
    KWPlane<double> plane = computePlane();
    const bool depthFlips = objectToPixel[2][2] * objectToPixel[3][3] < 0.0;
    if (depthFlips != (plane.normal.z < 0.0)) {
        plane.normal = plane.normal * -1.0;
        VxPolygon::setPlane(plane);
    }
}

bool VxPolygonInstance::boundaryInFront(VxImagePolygon& out)
{
    KWRect<double> boundary;
    if (!source || !agent.clipPlanes.count() || !source->getBoundary(agent, &boundary))
        return false;
    out.set(boundary, kHardEdge);
    out.clip(agent.clipPlanes);
    if (out.size() < 3)
        return false;
    // Every point left lies before the near plane, so none divides by a w
    // of 0 or below.
    for (int i = 0; i < out.size(); ++i) {
        const KWVector4<double> q =
            imageToPixel.transform(KWVector4<double>(out.pos()[i].x, out.pos()[i].y, out.pos()[i].z, 1.0));
        if (!(q.w > 0.0))
            return false;
        out.pos()[i] = KWVector3<double>(q.x / q.w, q.y / q.w, q.z / q.w);
    }
    return finite(out);
}

bool VxPolygonInstance::reachesBehindEye()
{
    KWRect<double> boundary;
    if (!source || !source->getBoundary(agent, &boundary))
        return false;
    VxImagePolygon corners;
    corners.set(boundary, kHardEdge);
    for (int i = 0; i < corners.size(); ++i) {
        const KWVector3<double>& p = corners.pos()[i];
        if (!(imageToPixel.transform(KWVector4<double>(p.x, p.y, p.z, 1.0)).w > 0.0))
            return true;
    }
    return false;
}

bool VxPolygonInstance::projectedBoundary(VxImagePolygon& out)
{
    // Filters may reach beyond the source's boundary.
    KWRect<double> boundary;
    if (!source || !filters.empty() || !source->getBoundary(agent, &boundary))
        return false;
    out.set(boundary, kHardEdge);
    if (agent.clipPlanes.count() > 0)
        out.clip(agent.clipPlanes);
    if (out.size() < 3)
        return false;
    for (int i = 0; i < out.size(); ++i) {
        const KWVector4<double> q =
            imageToPixel.transform(KWVector4<double>(out.pos()[i].x, out.pos()[i].y, out.pos()[i].z, 1.0));
        if (!(q.w > 0.0))
            return false;
        out.pos()[i] = KWVector3<double>(q.x / q.w, q.y / q.w, q.z / q.w);
    }
    return finite(out);
}

void VxPolygonInstance::sliverify()
{
    KWVector2<double> centre, axis;
    double length = 0.0, width = 0.0;
    vxPolygonDimensions(*this, centre, axis, length, width);
    if (!std::isfinite(width) || !std::isfinite(length))
        throw KWDivideByZeroException("sliver of no measure");
    if (!(width < 0.1)) {
        // An outline taken from the image's whole-pixel box is at least a
        // pixel wide even when the layer, seen nearly edge-on, projects to a
        // wedge thinner than the threshold that misses every pixel centre:
        // measure the layer's own boundary carried to pixels instead.
        VxImagePolygon projected;
        if (cut || !projectedBoundary(projected))
            return;
        double thin = 0.0, along = 0.0;
        KWVector2<double> at, dir;
        vxPolygonDimensions(projected, at, dir, along, thin);
        if (!std::isfinite(thin) || !std::isfinite(along) || !(thin < 0.1))
            return;
        VxImagePolygon::operator=(projected);
        centre = at;
        axis = dir;
        length = along;
        width = thin;
    }
    VxRenderer* renderer = renderInstance->renderer;
    const bool line = renderer && renderer->sliverify && (!geode || geode->edgeOnSliver);
    if (!line) {
        vertices().clear();
        source = KWPtr<VxImageSource>(new VxEmptyImage());
        node = NBRef<NBNode>();
        return;
    }
    double z = 0.0;
    for (int i = 0; i < size(); ++i)
        z += pos()[i].z;
    z /= size();
    const KWVector2<double> across(-axis.y, axis.x);
    const double h = 0.5 * length;
    vertices().clear();
    auto corner = [&](double along, double side) {
        return KWVector3<double>(centre.x + along * axis.x + side * across.x,
                                 centre.y + along * axis.y + side * across.y, z);
    };
    append(corner(-h, -0.5), kHardEdge);
    append(corner(h, -0.5), kHardEdge);
    append(corner(h, 0.5), kHardEdge);
    append(corner(-h, 0.5), kHardEdge);
    computePlane();
    // The line's image: the rectangle filled in the renderer's colour, in
    // film space (the pixel transform carries it back to these pixels).
    auto* shape = new VxShapeSource();
    shape->color = renderer->sliverColor;
    Matrix pixelToFilm;
    if (!pixelToFilm.planarInverseZ(renderInstance->pixelTransform, 0.0))
        throw KWDivideByZeroException("no way back from pixels");
    for (int i = 0; i < size(); ++i) {
        const KWVector3<double> f = carry(pixelToFilm, pos()[i]);
        shape->points.append(KWVector2<double>(f.x, f.y));
    }
    source = KWPtr<VxImageSource>(shape);
    node = NBRef<NBNode>();
    filters.clear();
    nearFade = farFade = KWPtr<VxImageSource>();
    coordinateSpace = 2;
    cut = false;
    sliverPending = true;
}

bool VxPolygonInstance::pullSliver()
{
    sliverPending = false;
    VxRenderInstance& ri = *renderInstance;
    imageToPixel = ri.pixelTransform;
    objectToImage = Matrix();
    filmToImage = Matrix();
    agent.pixelTransform = &imageToPixel;
    agent.objectToImage = &objectToImage;
    agent.filmToImage = &filmToImage;
    agent.imageSpace = 2;
    agent.clipPlanes = ri.clipPlanes2D;
    filters.setInput(source.get());
    output = filters.getTail();
    node = agent.getNimbrel(output);
    return static_cast<bool>(node);
}

void VxPolygonInstance::clipToRendererPlanes()
{
    VxRenderInstance& ri = *renderInstance;
    if (ri.clipPlanes.count() == 0 || size() == 0)
        return;
    // Pixels back to the layer's own plane, where the planes are cut.
    Matrix pixelToObject;
    if (!pixelToObject.planarInverseZ(imageToPixel, 0.0))
        return;
    VxClipSet planes(ri.clipPlanes);
    transform(localToWorld, planes);
    if (planes.isEmpty()) {
        vertices().clear();
        return;
    }
    for (int i = 0; i < size(); ++i)
        pos()[i] = carry(pixelToObject, pos()[i]);
    bool changed = false;
    for (int i = 0; i < planes.count() && size() > 0; ++i) {
        const KWVector4<double>& e = planes.plane(i);
        if (e.x == 0.0 && e.y == 0.0 && e.z == 0.0) {
            if (e.w < 0.0) {
                vertices().clear();
                changed = true;
            }
            continue; // keeps everything
        }
        // Kind 0 stays anti-aliased, every other kind cuts hard.
        if (clip(e, planes.kind(i) == kSoftEdge ? kSoftEdge : 2))
            changed = true;
    }
    for (int i = 0; i < size(); ++i)
        pos()[i] = carry(imageToPixel, pos()[i]);
    if (changed)
        cut = true;
}

bool VxPolygonInstance::isAxisRectangle() const
{
    if (size() != 4)
        return false;
    auto eq = [](double a, double b) { return std::fabs(a - b) <= 1e-6; };
    const auto& p = pos();
    for (int i = 0; i < 4; ++i)
        if (p[i].z != 0.0)
            return false;
    return (eq(p[0].x, p[1].x) && eq(p[1].y, p[2].y) && eq(p[2].x, p[3].x) && eq(p[3].y, p[0].y))
           || (eq(p[0].y, p[1].y) && eq(p[1].x, p[2].x) && eq(p[2].y, p[3].y) && eq(p[3].x, p[0].x));
}

void VxPolygonInstance::crop(double a, double b, double c, double d, bool antiAlias)
{
    if (a == 0.0 && b == 0.0 && c == 0.0) {
        if (d < 0.0) {
            vertices().clear();
            cut = true;
        }
        return;
    }
    KWPlane<double> plane;
    plane.setImplicit(KWVector4<double>(a, b, c, d));
    crop(plane, antiAlias);
}

void VxPolygonInstance::crop(const KWPlane<double>& plane, bool antiAlias)
{
    if (size() == 0)
        return;
    // The layer's own plane leaves nothing on either side.
    KWVector3<double> n = plane.normal;
    const double length = n.length();
    if (length > 0.0) {
        n = n * (1.0 / length);
        const KWVector4<double> mine = getPlaneEq();
        const KWVector4<double> theirs(n.x, n.y, n.z, -n.dot(plane.point));
        if (std::fabs(mine.x - theirs.x) <= 1e-7 && std::fabs(mine.y - theirs.y) <= 1e-7
            && std::fabs(mine.z - theirs.z) <= 1e-7 && std::fabs(mine.w - theirs.w) <= 1e-7) {
            vertices().clear();
            cut = true;
            return;
        }
    }
    if (clip(plane, antiAlias ? kSoftEdge : 2))
        cut = true;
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
    const int kind = antiAlias ? kSoftEdge : 2;
    if (isAxisRectangle()) {
        // Intersect directly: sides that move take the new kind.
        double x0 = pos()[0].x, y0 = pos()[0].y, x1 = x0, y1 = y0;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, pos()[i].x);
            y0 = std::min(y0, pos()[i].y);
            x1 = std::max(x1, pos()[i].x);
            y1 = std::max(y1, pos()[i].y);
        }
        // The kind of the edge lying on each side of the old rectangle.
        int left = kHardEdge, top = kHardEdge, right = kHardEdge, bottom = kHardEdge;
        for (int i = 0; i < 4; ++i) {
            const KWVector3<double>& p = pos()[i];
            const KWVector3<double>& q = pos()[(i + 1) % 4];
            const int k = edges()[i];
            if (p.x == q.x)
                (p.x == x0 ? left : right) = k;
            else
                (p.y == y0 ? top : bottom) = k;
        }
        const double nx0 = std::max(x0, r.x), ny0 = std::max(y0, r.y);
        const double nx1 = std::min(x1, r.x + r.width), ny1 = std::min(y1, r.y + r.height);
        vertices().clear();
        cut = true;
        if (!(nx0 < nx1) || !(ny0 < ny1))
            return;
        append(KWVector3<double>(nx0, ny0, 0.0), nx0 > x0 ? kind : left);
        append(KWVector3<double>(nx0, ny1, 0.0), ny1 < y1 ? kind : bottom);
        append(KWVector3<double>(nx1, ny1, 0.0), nx1 < x1 ? kind : right);
        append(KWVector3<double>(nx1, ny0, 0.0), ny0 > y0 ? kind : top);
        return;
    }
    const KWVector4<double> sides[4] = {KWVector4<double>(1, 0, 0, -r.x), KWVector4<double>(0, 1, 0, -r.y),
                                        KWVector4<double>(-1, 0, 0, r.x + r.width),
                                        KWVector4<double>(0, -1, 0, r.y + r.height)};
    for (const KWVector4<double>& side : sides) {
        if (size() == 0)
            break;
        if (clip(side, kind))
            cut = true;
    }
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
    // A geode may forbid the crop, but not the cut at the eye, and not the
    // crop of a piece split from it: every piece pours the layer's whole
    // image, so uncropped each would draw all of it once more.
    const bool mayCrop = !geode || geode->allowCrop || root->cutAtEye || root != this;
    if (mayCrop && bounded && (needsEdgeCrop || cut))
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
    if (sceneObjectOverride)
        return sceneObjectOverride;
    return geode;
}

int VxPolygonInstance::getFilterIntersections()
{
    return geode ? geode->filterIntersections : 2;
}

VxPolygonInstance* VxPolygonInstance::makePiece()
{
    auto* piece = new VxPolygonInstance(renderInstance);
    renderInstance->add(piece);
    piece->geode = geode;
    piece->sceneObjectOverride = sceneObjectOverride;
    piece->VxPolygon::setPlane(VxPolygon::getPlane());
    piece->setPlaneID(getPlaneID());
    piece->localToWorld = localToWorld;
    piece->localToEye = localToEye;
    piece->worldToFilm = worldToFilm;
    piece->imageToPixel = imageToPixel;
    piece->imageToWorld = imageToWorld;
    piece->objectToImage = objectToImage;
    piece->filmToImage = filmToImage;
    piece->projectedGroup = projectedGroup;
    piece->localToGroup = localToGroup;
    piece->worldToGroup = worldToGroup;
    piece->mirroredInGroup = mirroredInGroup;
    piece->agent.result = agent.result;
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
    piece->cutAtEye = cutAtEye;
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
        if (static_cast<int>(shard->vertexIndices.size()) != static_cast<int>(shard->edgeCodes.size()))
            KW_ABORT("n == sh->_reference.size()");
        if (m != static_cast<int>(shard->edgeCodes.size()))
            KW_ABORT("n == sh->_pos.size()");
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
        // The piece lies in the plane it was cut from, which it keeps.
        shard->result = piece;
    }
}

VxString VxPolygonInstance::name()
{
    return geode ? geode->name : VxString("layer");
}

bool VxPolygonInstance::defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info)
{
    if (auto* p = dynamic_cast<VxPolygonInstance*>(parent()))
        return p->defocus(matrix, info);
    if (!defocusFlag)
        return false;
    if (matrix)
        *matrix = CalcEyeSpaceTransform(agent, geode && geode->uniformDepthBlur);
    if (info)
        setVxDofInfoFromCamera(*info, agent.renderParameters ? agent.renderParameters->camera : nullptr);
    return true;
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

void VxPolygonInstance::addReflectionFilter()
{
    if (!geode || !renderInstance)
        return;
    const double reflectivity = geode->reflectivity();
    const VxRenderParameters& params = renderInstance->params;
    if (!(reflectivity > 0) || !params.reflections)
        return;
    if (params.reflectionBudget < 1) {
        opacity *= std::max(1.0 - reflectivity, 0.0);
        return;
    }
    KWPtr<VxImageFilter> filter = makeReflectionFilter();
    if (!filter)
        return;
    if (auto* reflection = dynamic_cast<VxImageReflection*>(filter.get()))
        reflection->setBlendMode(static_cast<KWBlendMode>(geode->reflectionBlendMode));
    filters.append(filter.get());
}

KWPtr<VxImageFilter> VxPolygonInstance::makeReflectionFilter()
{
    // A layer inside a projecting group (a flattened 3-D group) lies in the
    // group's projection, which keeps no depth: it mirrors in the group's
    // own space, where its plane and the other members stand in 3-D.
    const VxCamera* groupCamera = projectedGroup ? projectedGroup->camera().get() : nullptr;
    KWMatrix44Tmpl<double> m = groupCamera ? localToGroup : localToWorld;
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(m, 0.0)) {
        // A flattened layer: rebuild its third axis from the other two.
        KWVector3<double> x(m[0][0], m[1][0], m[2][0]), y(m[0][1], m[1][1], m[2][1]);
        KWVector3<double> z = x.cross(y);
        if (z.length() >= 1e-7)
            z = z / z.length();
        m[0][2] = z.x;
        m[1][2] = z.y;
        m[2][2] = z.z;
        if (!inverse.invert(m, 0.0))
            return KWPtr<VxImageFilter>();
    }
    // The layer's plane z = 0 in world space (in the group's space).
    KWVector4<double> plane = inverse.transform_row(KWVector4<double>(0, 0, 1, 0));
    const double len = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    if (!(len > 0))
        return KWPtr<VxImageFilter>();
    plane = plane * (1.0 / len);

    KWMatrix44Tmpl<double> reflect;
    reflect.setReflect(plane);
    KWPtr<VxRenderer> mirror(new VxRenderer());
    if (groupCamera) {
        mirror->setRootTransform(renderInstance->getRootTransform());
        mirror->reflectedGroup = projectedGroup;
        mirror->groupReflection = reflect;
    } else {
        mirror->setRootTransform(reflect * renderInstance->getRootTransform());
    }
    if (VxRenderer* own = renderInstance->renderer) {
        mirror->setScene(own->getScene());
        if (own->getBackground())
            mirror->setBackground(own->getBackground());
    }
    mirror->omitted.push_back(KWPtr<VxSceneObject>(geode));
    mirror->setCamera(renderInstance->getCamera());
    mirror->reflectionPass = true;
    mirror->setShadowMaps(renderInstance->getShadowMaps());

    // Keep what lies behind the mirror once reflected: the side away from
    // the eye (the group's own eye inside a projecting group).
    KWVector4<double> clip = plane;
    if (const VxCamera* camera = groupCamera ? groupCamera : renderInstance->getCamera()) {
        const KWMatrix44Tmpl<double> eyeToWorld = camera->eyeToWorldMatrix();
        const KWVector3<double> eye(eyeToWorld[0][3], eyeToWorld[1][3], eyeToWorld[2][3]);
        if (clip.x * eye.x + clip.y * eye.y + clip.z * eye.z + clip.w > 0)
            clip = clip * -1.0;
    }
    if (groupCamera)
        mirror->groupClipPlane = clip;
    else
        mirror->clipPlanes.add(clip, 0);

    // Fall-off: the mirrored layers sit on the clip plane's positive side,
    // as far behind the mirror as they stand before it, and that is where
    // their agents place them. The soft clip fades in from its first point
    // to its second, so it runs from the end distance (nothing left) back to
    // the begin distance (the whole reflection).
    const double end = geode->getReflectionEndLimit();
    if (end > 0) {
        const double begin = std::min(geode->getReflectionBeginLimit(), end - 1.0);
        const KWVector3<double> origin(m[0][3], m[1][3], m[2][3]);
        const KWVector3<double> normal(clip.x, clip.y, clip.z);
        auto* fade = new VxImageSoftClip(origin + normal * end, origin + normal * begin,
                                         std::max(geode->getReflectionFalloffExponent(), 0.01));
        fade->inGroupSpace = groupCamera != nullptr;
        mirror->addFilter(fade);
    }

    KWPtr<VxImageSource> reflected(mirror);
    if (geode->reflectionBlur() > 0) {
        KWPtr<VxGaussianBlur> blur(new VxGaussianBlur(geode->reflectionBlur(), geode->reflectionBlur()));
        blur->setInput(mirror.get());
        reflected = blur;
    }
    // The mirror renderer draws through the render's camera, so the mix
    // happens on the film, where the layer and its reflection line up.
    KWPtr<VxImageReflection> filter(new VxImageReflection());
    filter->setImageSpace(VxImageSource::kImageSpaceFilm);
    filter->setReflectivity(geode->reflectivity());
    filter->setReflectionInput(reflected.get());
    return filter;
}
