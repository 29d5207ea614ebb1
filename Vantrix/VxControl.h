#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWManagedColorTemplate.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>
#include <kernwell/KWVector3.h>
#include <kernwell/MGenVector.h>

class VxEvent;
class VxSubject;
class VxTransformSubject;
class VxView;
class VxWorkspace;

/// An onscreen manipulator of a workspace: it draws itself into a view,
/// tells the workspace how far an event is from it (display units; NaN or
/// infinite when it is not concerned) and changes its subjects when the
/// workspace hands it an event.
class VX_EXPORT VxControl : public virtual KWShared {
public:
    using SubjectList = KWArray<KWPtr<VxSubject>>;

    VxControl() = default;
    ~VxControl() override;

    virtual void setWorkspace(VxWorkspace* workspace) = 0;
    virtual void render(VxView* view) = 0;
    virtual double distanceFromEvent(VxEvent* event) = 0;
    virtual bool handleEvent(VxEvent* event) = 0;
    /// Does nothing unless a control acts on subjects.
    virtual void setSubjectList(const SubjectList& subjects);
    virtual void subjectChanged(VxSubject* subject);
    /// Told when the workspace locks (true) or unlocks (false) the control.
    virtual void wasLocked(bool locked);
};

/// The colour of axis 0, 1 or 2: red (1, 0.1, 0.1), green (0, 1, 0), blue
/// (0, 0.5, 1), opaque. @throws KWIllegalArgumentException for any other
/// index.
VX_EXPORT KWManagedColorTemplate<0> axisColor(int index);
/// The unit direction of axis index mod 3. @throws KWIllegalArgumentException
/// for a negative index.
VX_EXPORT KWVector3<double> axisDirection(int index);
/// The highlight of the axis or ring being dragged: yellow.
VX_EXPORT KWManagedColorTemplate<0> axisHighlightColor();
/// A vector of the general matrix classes as a 3-vector.
/// @throws KWIllegalArgumentException ("from.length() == 3") for any other
///         length.
VX_EXPORT KWVector3<double> convert(const MGenVector<double>& from);

/// The entries of subjects that are transform subjects, in order.
VX_EXPORT KWArray<KWPtr<VxTransformSubject>> vxTransformSubjects(const VxControl::SubjectList& subjects);
/// The union of the subjects' world boxes (an empty box adds nothing) and
/// its centre, (0, 0, 0) without subjects.
/// @throws KWNullPointerException for an empty subject.
VX_EXPORT void vxSubjectBounds(const KWArray<KWPtr<VxTransformSubject>>& subjects, KWBox<double>& bounds,
                               KWVector3<double>& centre);
