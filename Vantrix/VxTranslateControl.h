#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxControl.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>

class VxTransformSubject;

/// Three axis arrows at the centre of the subjects' world bounds, about 100
/// device units long on screen whatever the view; dragging an arrow moves
/// every subject along that world axis by where the mouse ray passes
/// closest to the axis line. An axis seen nearly end-on (below a tenth of
/// the arrows' total screen length) is neither drawn nor hit.
///
/// Setting a subject list while dragging ends the drag (the control
/// unlocks), so the start translations always belong to the subjects moved.
class VX_EXPORT VxTranslateControl : public VxControl {
public:
    VxTranslateControl() = default;
    ~VxTranslateControl() override;

    void setWorkspace(VxWorkspace* workspace) override;
    void render(VxView* view) override;
    /// The display distance to the nearest visible arrow as last drawn; the
    /// largest finite double when none is visible.
    double distanceFromEvent(VxEvent* event) override;
    /// Mouse down with the left button on an arrow starts a drag and locks
    /// the control; dragged events move the subjects; mouse up unlocks.
    /// @throws KWNullPointerException for an empty subject or without a
    ///         workspace at mouse down.
    bool handleEvent(VxEvent* event) override;
    /// Keeps the entries that are transform subjects, in order, then
    /// compute; ends a drag in progress.
    void setSubjectList(const SubjectList& subjects) override;
    void subjectChanged(VxSubject* subject) override;
    void wasLocked(bool locked) override;
    /// The bounds become the union of the subjects' world boxes and the
    /// position their centre, (0, 0, 0) without subjects.
    /// @throws KWNullPointerException for an empty subject.
    virtual void compute();

    /// The nearest visible arrow (axis, unchanged when none is visible) and
    /// its display distance (the largest finite double when none).
    void resolveEvent(VxEvent* event, int& axis, double& distance) const;

    const KWVector3<double>& position() const { return _position; }
    const KWBox<double>& bounds() const { return _bounds; }
    double handleLength() const { return _handleLength; }
    bool axisVisible(int k) const { return _axisVisible[k]; }
    int activeAxis() const { return _activeAxis; }
    bool dragging() const { return _dragging; }
    const KWArray<KWPtr<VxTransformSubject>>& subjects() const { return _subjects; }

private:
    KWPtr<VxWorkspace> _workspace;
    KWArray<KWPtr<VxTransformSubject>> _subjects;
    KWArray<KWVector3<double>> _startTranslations;
    KWBox<double> _bounds;
    KWVector3<double> _position;
    KWVector3<double> _startPosition;
    double _handleLength = 0;
    bool _axisVisible[3] = {false, false, false};
    std::int32_t _activeAxis = -1;
    bool _dragging = false;
    KWVector2<double> _mouseDownLocation;
    double _startParameter = 0;
};
