/*
 * Implements what scene nodes have in common: composite-order numbering, placement setters, text
 * output and bounds. A new node draws its number from a process-wide counter. For bounds,
 * findBounds prepares the planes and hands them to widenBounds, which slides them along their
 * normals until the corners of the transformed local box lie on the inner side. Both build on
 * localBoundingBox, which derived classes supply.
 */
#include <Vantrix/VxSceneObject.h>

#include <Vantrix/VxSceneInstance.h>

#include <kernwell/KWBlendOptions.h>

#include <ostream>

namespace {

// The single-precision 1e-7, widened.
constexpr double kNormalTolerance = 1.0000000116860974e-7;

void indentLine(std::ostream& out, int indent)
{
    for (int i = 0; i < indent; ++i)
        out << "  ";
}

} // namespace

std::atomic<std::int32_t> VxSceneObject::serial_compositeOrder{0};

// fetch_add returns the count before the addition, hence the + 1. Relaxed order is enough because
// the counter guards no other data; atomicity alone keeps two threads from drawing the same
// number.
VxSceneObject::VxSceneObject()
    : compositeOrder(serial_compositeOrder.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

// A copy takes over the source's composite order and draws no new number from the counter.
VxSceneObject::VxSceneObject(const VxSceneObject& other) = default;
VxSceneObject& VxSceneObject::operator=(const VxSceneObject& other) = default;
VxSceneObject::~VxSceneObject() = default;

void VxSceneObject::setTransform(const KWMatrix44Tmpl<double>& m) { transform = m; }

void VxSceneObject::setPlacementTransform(const KWMatrix44Tmpl<double>& m)
{
    placementTransform = m;
    // The flag tells a matrix that was set to the identity from one that was never set.
    placementTransformSet = true;
}

void VxSceneObject::setPlacementBoundsTransform(const KWMatrix44Tmpl<double>& m)
{
    placementBoundsTransform = m;
    placementBoundsTransformSet = true;
}

void VxSceneObject::setPlacementJitterX(const KWVector2<double>& v) { placementJitterX = {v, true}; }
void VxSceneObject::setPlacementJitterY(const KWVector2<double>& v) { placementJitterY = {v, true}; }
void VxSceneObject::setPlacementJitterZ(const KWVector2<double>& v) { placementJitterZ = {v, true}; }
void VxSceneObject::setIndex(std::uint32_t index) { _index = {index, true}; }

void VxSceneObject::boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const
{
    KWBox<double> local;
    localBoundingBox(local);
    // An empty box stays empty: its stored corners are no points.
    box = local.isEmpty() ? KWBox<double>() : local.transformedBox(m);
}

bool VxSceneObject::findBounds(KWArray<KWPlane<double>>& planes, bool includeDegenerate) const
{
    // The distances in widenBounds are true lengths only for unit normals. The normals stay
    // normalised even when no bounds are found.
    for (KWPlane<double>& p : planes)
        p.normal.normalize(kNormalTolerance);
    bool initialised = false;
    widenBounds(planes, KWMatrix44Tmpl<double>(), initialised, includeDegenerate);
    return initialised;
}

void VxSceneObject::printCompositeOrder(std::ostream& out) const
{
    out << compositeOrder;
    // A set third key forces out a zero second one, so the positions stay readable: 7, 0, 3 prints
    // as 7/0/3, and 7, 0, 0 as 7.
    if (compositeOrder2 != 0 || compositeOrder3 != 0) {
        out << "/" << compositeOrder2;
        if (reverseCompositeOrder2)
            out << "(r)";
    }
    if (compositeOrder3 != 0)
        out << "/" << compositeOrder3;
}

void VxSceneObject::print(std::ostream& out, int indent) const
{
    indentLine(out, indent);
    out << "VxSceneObject(\"" << name.c_str() << "\"";
    out << ", compositeOrder=";
    printCompositeOrder(out);
    if (!doesReflect)
        out << ", doesReflect=false";
    if (!visibleOutsideReflection)
        out << ", visibleOutsideReflection=false";
    if (opacity != 1.0)
        out << ", opacity=" << opacity;
    out << ")\n";
    printTransform(out, indent);
}

void VxSceneObject::printTransform(std::ostream& out, int indent) const
{
    if (transform.isIdentity())
        return;
    transform.print(out, indent + 2);
    out << '\n';
}

void VxSceneObject::widenBounds(KWArray<KWPlane<double>>& planes, const KWMatrix44Tmpl<double>& m,
                                bool& initialised, bool includeDegenerate) const
{
    KWBox<double> box;
    localBoundingBox(box);
    if (box.isEmpty())
        return;
    if (!includeDegenerate) {
        const double dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
        // The sum is the squared diagonal, so this drops a box shrunk to a point; a flat or
        // line-like box still counts.
        if (dx * dx + dy * dy + dz * dz == 0)
            return;
    }
    const KWMatrix44Tmpl<double> full = m * transform;
    for (int corner = 0; corner < 8; ++corner) {
        // A clear bit takes the maximum, a set bit the minimum.
        const KWVector3<double> local((corner & 1) ? box.minX : box.maxX, (corner & 2) ? box.minY : box.maxY,
                                      (corner & 4) ? box.minZ : box.maxZ);
        const KWVector3<double> c = full.transform(local);
        for (KWPlane<double>& p : planes) {
            // The first corner pulls each plane onto itself, wherever the plane began; later
            // corners move it only when they lie behind it. With normal (1, 0, 0), a start at x =
            // 5 and a box from 0 to 2, x = 2 gives d = -3 and then x = 0 gives d = -2, so the
            // plane ends at x = 0.
            const double d = (c - p.point).dot(p.normal);
            if (!initialised || d < 0)
                p.point = p.point + p.normal * d;
        }
        // Set after the inner loop so that the first corner reaches every plane, not just the
        // first one.
        initialised = true;
    }
}

void VxSceneObject::setBlendMode(VxBlendMode mode, const KWPtr<KWBlendOptions>& options)
{
    _blendMode = mode;
    _blendOptions = options;
}
