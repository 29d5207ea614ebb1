/*
 * Holds what manipulation controls share: do-nothing defaults for the notifications, axis colours
 * and directions, and helpers for the subjects being manipulated. vxTransformSubjects narrows a
 * mixed subject list to those that can be transformed, in a form vxSubjectBounds accepts to find
 * their common box and its centre.
 */
#include <Vantrix/VxControl.h>

#include <Vantrix/VxTransformSubject.h>

#include <kernwell/KWException.h>

#include <algorithm>

VxControl::~VxControl() = default;

void VxControl::setSubjectList(const SubjectList&) {}

void VxControl::subjectChanged(VxSubject*) {}

void VxControl::wasLocked(bool) {}

KWManagedColorTemplate<0> axisColor(int index)
{
    // Indices do not wrap here, unlike in axisDirection: 3 throws, and so does a negative one.
    switch (static_cast<unsigned>(index)) {
    case 0: return KWManagedColorTemplate<0>(1, 0.1f, 0.1f, 1);
    case 1: return KWManagedColorTemplate<0>(0, 1, 0, 1);
    case 2: return KWManagedColorTemplate<0>(0, 0.5f, 1, 1);
    default: throw KWIllegalArgumentException("axisColor: index");
    }
}

KWVector3<double> axisDirection(int index)
{
    // Indices wrap, so 4 gives the y axis. The remainder keeps the sign of a negative index, so −1
    // stays −1 and throws.
    const int axis = index % 3;
    if (axis < 0)
        throw KWIllegalArgumentException("axisDirection: index");
    return KWVector3<double>(axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0);
}

KWManagedColorTemplate<0> axisHighlightColor() { return KWManagedColorTemplate<0>(1, 1, 0, 1); }

KWVector3<double> convert(const MGenVector<double>& from)
{
    // Checked before the elements are read, so a vector of another length throws instead of being
    // cut or read past its end.
    if (from.size() != 3)
        throw KWIllegalArgumentException("from.length() == 3");
    return KWVector3<double>(from[0], from[1], from[2]);
}

KWArray<KWPtr<VxTransformSubject>> vxTransformSubjects(const VxControl::SubjectList& subjects)
{
    int n = 0;
    // A first pass counts the matches so that the array can be made at its final size.
    // dynamic_cast yields null for a null pointer, so empty entries are left out as well.
    for (const KWPtr<VxSubject>& s : subjects)
        n += dynamic_cast<VxTransformSubject*>(s.get()) != nullptr;
    KWArray<KWPtr<VxTransformSubject>> out(n, n);
    int k = 0;
    // Applies the same test as the counting pass, which keeps k below n; the list's order is
    // preserved.
    for (const KWPtr<VxSubject>& s : subjects)
        if (auto* t = dynamic_cast<VxTransformSubject*>(s.get()))
            out[k++] = KWPtr<VxTransformSubject>(t);
    return out;
}

void vxSubjectBounds(const KWArray<KWPtr<VxTransformSubject>>& subjects, KWBox<double>& bounds,
                     KWVector3<double>& centre)
{
    bounds = KWBox<double>();
    for (const KWPtr<VxTransformSubject>& s : subjects) {
        if (!s)
            throw KWNullPointerException("control: empty subject");
        KWBox<double> b;
        s->worldBoundingBox(b);
        // Subjects without extent are left out, so they cannot pull the common box towards their
        // coordinates.
        if (b.isEmpty())
            continue;
        // The first real box is copied whole, because the limits of an empty box are no basis for
        // min and max.
        if (bounds.isEmpty()) {
            bounds = b;
            continue;
        }
        bounds.minX = std::min(bounds.minX, b.minX);
        bounds.maxX = std::max(bounds.maxX, b.maxX);
        bounds.minY = std::min(bounds.minY, b.minY);
        bounds.maxY = std::max(bounds.maxY, b.maxY);
        bounds.minZ = std::min(bounds.minZ, b.minZ);
        bounds.maxZ = std::max(bounds.maxZ, b.maxZ);
    }
    // Without subjects the box stays empty and the centre is set to the origin instead of being
    // computed from its limits.
    if (subjects.isEmpty()) {
        centre = KWVector3<double>(0, 0, 0);
        return;
    }
    // Centre of the common box, not the mean of the subjects' centres: boxes spanning x 0 to 2 and
    // 4 to 10 give x = 5.
    centre = KWVector3<double>((bounds.minX + bounds.maxX) / 2, (bounds.minY + bounds.maxY) / 2,
                               (bounds.minZ + bounds.maxZ) / 2);
}
