#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxControl.h>
#include <Vantrix/VxRotateControlRing.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

class VxTransformSubject;

/// Five rings round the centre of the subjects' world bounds, of constant
/// size on screen: three about the world x, y and z axes (their far halves
/// hidden), an orange outer ring and a grey inner one about the view
/// direction. Dragging a pickable ring turns every subject about its axis
/// by the angle the mouse sweeps round the centre, unwrapped past full
/// turns; a ring seen nearly edge-on turns by the mouse's movement along it.
///
/// The dragged ring is kept as an index into the rings: drawing without
/// subjects empties the rings and clears it, and a drag without a ring
/// changes nothing. Setting a subject list while dragging ends the drag
/// (the control unlocks).
class VX_EXPORT VxRotateControl : public VxControl {
public:
    static constexpr double kRingRadius = 4.0;  // display units
    static constexpr double kRingWidth = 0.05;  // display units
    static constexpr double kOuterOffset = 1.0; // display units

    VxRotateControl() = default;
    ~VxRotateControl() override;

    void setWorkspace(VxWorkspace* workspace) override;
    void render(VxView* view) override;
    /// The display distance to the nearest pickable ring as last drawn; the
    /// largest finite double when none answers.
    double distanceFromEvent(VxEvent* event) override;
    /// @throws KWNullPointerException for an empty subject or without a
    ///         workspace at mouse down.
    bool handleEvent(VxEvent* event) override;
    void setSubjectList(const SubjectList& subjects) override;
    void subjectChanged(VxSubject* subject) override;
    void wasLocked(bool locked) override;
    /// @throws KWNullPointerException for an empty subject.
    virtual void compute();

    /// The nearest pickable ring's index, its world point under the mouse
    /// (also kept as the current point) and display distance; false when
    /// no ring answers.
    bool resolveEvent(VxEvent* event, int& ring, KWVector3<double>& point, double& distance);
    /// The angle of the event round the dragged ring (radians). A ray
    /// parallel to the ring's plane keeps the current angle and point.
    /// @throws KWException ("no focus ring") without a dragged ring.
    double mapAngle(VxEvent* event);

    const KWVector3<double>& position() const { return _position; }
    const KWArray<VxRotateControlRing>& rings() const { return _rings; }
    /// The dragged ring's index, −1 for none.
    int activeRing() const { return _activeRing; }
    bool dragging() const { return _dragging; }
    bool edgeOn() const { return _edgeOn; }
    double startAngle() const { return _startAngle; }
    double currentAngle() const { return _currentAngle; }
    const KWVector3<double>& currentPoint() const { return _currentPoint; }
    double ringRadius() const { return _ringRadius; }

private:
    void clearRings();

    KWPtr<VxWorkspace> _workspace;
    KWArray<KWPtr<VxTransformSubject>> _subjects;
    KWArray<KWQuat<double>> _startRotations;
    KWBox<double> _bounds;
    KWVector3<double> _position;
    double _ringRadius = 0;
    KWVector3<double> _viewDirection;
    bool _dragging = false;
    KWVector2<double> _mouseDownLocation;
    double _startAngle = 0;
    double _currentAngle = 0;
    bool _edgeOn = false;
    KWVector3<double> _currentPoint;
    KWArray<VxRotateControlRing> _rings;
    int _activeRing = -1;
};
