#include <Vantrix/VxControl.h>

#include <kernwell/KWException.h>

VxControl::~VxControl() = default;

void VxControl::setSubjectList(const SubjectList&) {}

void VxControl::subjectChanged(VxSubject*) {}

void VxControl::wasLocked(bool) {}

KWManagedColorTemplate<0> axisColor(int index)
{
    switch (static_cast<unsigned>(index)) {
    case 0: return KWManagedColorTemplate<0>(1, 0.1f, 0.1f, 1);
    case 1: return KWManagedColorTemplate<0>(0, 1, 0, 1);
    case 2: return KWManagedColorTemplate<0>(0, 0.5f, 1, 1);
    default: throw KWIllegalArgumentException("axisColor: index");
    }
}

KWVector3<double> axisDirection(int index)
{
    const int axis = index % 3;
    if (axis < 0)
        throw KWIllegalArgumentException("axisDirection: index");
    return KWVector3<double>(axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0);
}

KWManagedColorTemplate<0> axisHighlightColor() { return KWManagedColorTemplate<0>(1, 1, 0, 1); }

KWVector3<double> convert(const MGenVector<double>& from)
{
    if (from.size() != 3)
        throw KWIllegalArgumentException("from.length() == 3");
    return KWVector3<double>(from[0], from[1], from[2]);
}
