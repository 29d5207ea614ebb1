/*
 * Stands in for a drawer whose content is already a graph node. Drawing hands the node to the
 * blender with this drawer's own mode and opacity, while questions about the scene object,
 * planarity, filtering and depth of field go to the source drawer, which is not deleted here.
 * Intersection makes copies that share the node, take over a shard's outline and have cropping
 * turned on.
 */
#include <Vantrix/VxNodeDrawer.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>

#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>

#include <cstdio>

VxNodeDrawer::VxNodeDrawer(const NBRef<NBNode>& n, const VxPolygon& b, double o, KWBlendMode mode, bool preserve,
                           VxDrawer* s)
    : node(n), opacity(o), blendMode(mode), preserveOpacity(preserve), source(s)
{
    bounds.set(b, VxImagePolygon::kSoftEdge);
    _parent = s;
}

VxNodeDrawer::VxNodeDrawer(const VxNodeDrawer& other)
    : VxDrawer(other), node(other.node), bounds(other.bounds), plane(other.plane), cropToBounds(other.cropToBounds),
      opacity(other.opacity), blendMode(other.blendMode), preserveOpacity(other.preserveOpacity),
      source(other.source)
{
}

VxNodeDrawer::~VxNodeDrawer() = default;

void VxNodeDrawer::draw(VxBlender& blender)
{
    // Split pieces alone are cropped to their outline, and the crop must come before the add it
    // applies to.
    if (cropToBounds)
        blender.crop(&bounds, true);
    blender.add(node, blendMode, opacity, false, preserveOpacity, KWPtr<KWBlendOptions>());
}

bool VxNodeDrawer::isPlanar()
{
    return source ? source->isPlanar() : true;
}

void VxNodeDrawer::setPlane(const KWVector4<double>& p)
{
    plane = p;
    // A planar drawer with an outline has its corners moved onto the new plane along z, so bounds
    // and plane stay in agreement.
    if (isPlanar() && bounds.size() > 0)
        bounds.projectToPlane(plane, KWVector3<double>(0, 0, 1));
}

VxSceneObject* VxNodeDrawer::getSceneObject()
{
    return source ? source->getSceneObject() : nullptr;
}

int VxNodeDrawer::getFilterIntersections()
{
    return source ? source->getFilterIntersections() : 1;
}

bool VxNodeDrawer::defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info)
{
    // Unlike the other forwarded questions, this one has no fallback answer, so a missing source
    // throws.
    if (!source)
        throw KWNullPointerException();
    return source->defocus(matrix, info);
}

void VxNodeDrawer::intersect(VxIntersection& intersection)
{
    for (VxShard* shard : intersection.shards) {
        if (!shard || shard->points.empty())
            continue;
        auto* piece = new VxNodeDrawer(*this);
        if (intersection.collector)
            intersection.collector->add(piece);
        // Replaces the copied outline by the shard's points, keeping the position and edge arrays
        // the same length. Null and empty shards were skipped above.
        piece->bounds.pos().resize(static_cast<int>(shard->points.size()));
        piece->bounds.edges().resize(static_cast<int>(shard->points.size()));
        for (std::size_t i = 0; i < shard->points.size(); ++i) {
            piece->bounds.pos()[static_cast<int>(i)] = shard->points[i];
            piece->bounds.edges()[static_cast<int>(i)] = VxImagePolygon::kSoftEdge;
        }
        piece->cropToBounds = true;
        shard->result = piece;
        if (!intersection.collector)
            delete piece;
    }
}

VxString VxNodeDrawer::name()
{
    if (!source)
        return VxString("Node");
    const VxString inner = source->name();
    return VxString::format("Node(%s)", inner.c_str());
}

void VxNodeDrawer::dump(const VxString& prefix)
{
    const VxString n = name();
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), n.c_str());
    if (source) {
        VxString inner(prefix);
        inner.append("  pre ", 6);
        source->dump(inner);
    }
}
