#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <handlewick/HKAnimationPath.h>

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
struct HKTransformFrame;

/// The canvas control of a Framing behaviour that drives a camera: the line
/// from the camera's position at the behaviour's start to the one at its
/// last frame with the path apex handle on it, and the framed area on the
/// target's face with four corner handles. Dragging the apex moves it along
/// the line (only within [0, 1]), the area moves the framing offset and a
/// corner resizes the area about the opposite corner, keeping the film's
/// aspect. One drag is one change capture.
///
/// Parts: 1 the apex handle, 2 to 5 the corners (−,−), (+,−), (+,+), (−,+)
/// in the face's X and Y, 6 the framed area, and the kit's move-handle parts
/// (HKMove3DOSC, 100 to 105) of the handle at the camera's pose at the apex
/// time, which move the path offset.
class BH_EXPORT QVFramingOSC : public HKAnimationPath {
public:
    QVFramingOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVFramingOSC() override;

    bool postRedisplayOnActivePartChange() override { return true; }
    /// The camera's path: where it stands at each frame of the behaviour's
    /// time extent, in film space (no keyframe handles).
    bool getAnimationSamples(std::vector<KWVector3<double>>& samples,
                             std::vector<KWVector3<double>>& keyframes) override;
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
    /// The move handle's frame for a camera's transform matrix: at the
    /// matrix's origin along its unit axes, seen through worldToView with
    /// the eye's axes from eyeToWorld.
    static HKTransformFrame moveHandleFrame(const KWMatrix44Tmpl<double>& cameraMatrix,
                                           const KWMatrix44Tmpl<double>& worldToView,
                                           const KWMatrix44Tmpl<double>& eyeToWorld, double backingScale);
    /// A world move of the camera as a path offset change: in the camera's
    /// own axes (the offset is turned with the camera where it is applied).
    static KWVector3<double> pathOffsetDelta(const KWMatrix44Tmpl<double>& cameraMatrix,
                                             const KWVector3<double>& worldDelta);
    bool moving() const { return _moving; }

private:
    QVGLViewer* viewer() const;
    void drawHandle(bool selecting, const KWVector3<double>& p);
    void drawCornerHandle(bool selecting, const KWVector3<double>& p, int corner, const KWMatrix44Tmpl<double>& V);
    /// The view-space hit part at (x, y), the closest first.
    std::int32_t partAt(double x, double y);
    /// The move handle's frame at the apex time of state's geometry.
    bool moveHandleInfo(const QVRenderState& state, double apexTime, HKTransformFrame& info);

    std::uint32_t _objectID = 0;
    double _mouseX = 0;
    double _mouseY = 0;
    bool _moving = false;
    bool _capturing = false;
};
