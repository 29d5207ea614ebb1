#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWVector2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <widgetry/WGCursor.h>

class QVElement;
class QVOSCObjectDelegate;

/// The canvas control of an element's drop shadow: the shadow's outline
/// (the element's bounds moved by the shadow offset) and four round blur
/// handles standing off its corners by the blur. Dragging the shadow body
/// changes the distance and angle, a handle the blur, of every selected
/// element's shadow in the viewer at once (each from its own snapshot, in
/// its own space); the first press switches a shadow that is off on.
///
/// Parts: 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left blur
/// handle, 5 the shadow body.
class QV_EXPORT QVDropShadowOSC : public HKOnScreenControl {
public:
    QVDropShadowOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVDropShadowOSC() override;

    /// Whether the control applies to the object owning channel: an element
    /// whose shadow folder is not hidden.
    static bool validate(QVChannelBase* channel);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;
    std::string getDefaultCursor() override { return WGCursor::JXCursorWithName(JXCursorEditDropShadow); }
    bool isDependentOnBounds() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }

    /// The shadow's corners S1 … S4 and blur handles H1 … H4 in the
    /// element's own space, at the host's time; NO without an element.
    bool geometry(std::array<KWVector2<double>, 4>& corners, std::array<KWVector2<double>, 4>& handles);

    // Edits, sent to every active instance of the viewer.
    void snapshotState();
    void revertState();
    void move(double dx, double dy);
    void blur(double amount);

    /// The info bar's text for a shadow: the "Drop Shadow OSC" format filled
    /// with the distance, the angle (degrees) and the blur, each rounded to a
    /// whole number.
    static std::string infoBarText(float distance, float angle, float blur);
    /// Shows that text in the view delegate's info bar.
    void updateInfoBarWithDistance(float distance, float angle, float blur);

    /// Half the side of a blur handle, in points.
    static constexpr double kHandleRadius = 5.0;

private:
    QVElement* element();
    QVOSCObjectDelegate* delegate() const;
    /// The live instances of this viewer (this one alone without a component).
    std::vector<QVDropShadowOSC*> activeInstances();
    void updateInfoBar();

    double _startX = 0.0, _startY = 0.0;
    double _mouseX = 0.0, _mouseY = 0.0;
    double _startDistance = 0.0, _startAngle = 0.0, _startBlur = 0.0;
    bool _moving = false;
    bool _capturing = false;
    bool _registered = false;
    std::int32_t _dragPart = 0;
    std::unique_ptr<ui::Event> _lastDrag;
};
