#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <optional>

class QVCamera;
class QVFramingBehavior;
class QVGLViewer;
class QVRenderState;
class QVTransformNode;
struct CMTime;

/// The canvas control of a Framing behaviour that drives a camera: the line
/// from the camera's position at the behaviour's start to the one at its
/// last frame with the path apex handle on it, and the framed area on the
/// target's face with four corner handles. Dragging the apex moves it along
/// the line (only within [0, 1]), the area moves the framing offset and a
/// corner resizes the area about the opposite corner, keeping the film's
/// aspect. One drag is one change capture.
///
/// Parts: 1 the apex handle, 2 to 5 the corners (−,−), (+,−), (+,+), (−,+)
/// in the face's X and Y, 6 the framed area.
class BH_EXPORT QVFramingOSC : public HKOnScreenControl {
public:
    QVFramingOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVFramingOSC() override;

    bool postRedisplayOnActivePartChange() override { return true; }
    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;

    QVFramingBehavior* getBehavior() const;
    QVCamera* getCamera() const;

    // ---- the geometry, each piece on its own ----
    /// The rotation of a target face's frame (columns: its X, Y, Z axes).
    static KWMatrix44Tmpl<double> faceRotation(int face);
    /// The framed rectangle's corners in the face plane: min (x0, y0) and
    /// max (x1, y1). None for a camera that cannot frame (focal distance 0,
    /// a filmback of zero width or height). Zero target scales count as 1.
    struct Rect {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    static std::optional<Rect> framedRectangle(const KWVector3<double>& offset, double fw, double fh, double f,
                                               double a, double scaleX, double scaleY);
    /// The framing offset after dragging corner 2..5 by (dx, dy) in the face
    /// plane (none for a camera that cannot frame).
    static std::optional<KWVector3<double>> resizedOffset(int corner, double dx, double dy,
                                                          const KWVector3<double>& offset, double fw, double fh,
                                                          double f, double a);
    /// The apex parameter of film point m on the line from s to e.
    static double apexParameter(double sx, double sy, double ex, double ey, double mx, double my);

    /// The shared geometry of the behaviour at a render state.
    struct Geometry {
        double start = 0, last = 0, apexTime = 0; ///< seconds
        KWVector3<double> ps, pe, apex;           ///< world
        KWMatrix44Tmpl<double> face;              ///< face frame to world
        std::optional<Rect> rect;
    };
    std::optional<Geometry> geometry(const CMTime& t, const QVRenderState& state) const;
    bool moving() const { return _moving; }

private:
    QVGLViewer* viewer() const;
    void drawHandle(bool selecting, const KWVector3<double>& p);
    void drawCornerHandle(bool selecting, const KWVector3<double>& p, int corner, const KWMatrix44Tmpl<double>& V);
    /// The view-space hit part at (x, y), the closest first.
    std::int32_t partAt(double x, double y);

    std::uint32_t _objectID = 0;
    double _mouseX = 0;
    double _mouseY = 0;
    bool _moving = false;
    bool _capturing = false;
};
