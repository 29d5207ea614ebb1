#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <string>

class QVSceneNode;
class TXTextLayout;

/// The paragraph box of a text layer: its outline with eight square
/// handles (parts 1 to 8 clockwise from the top left corner). Dragging a
/// handle moves one or two edges of the box, and so the layer's margins,
/// in one undo step; a drag past the opposite edge flips the box.
class TXUI_EXPORT TXParagraphOSC : public HKOnScreenControl {
public:
    TXParagraphOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXParagraphOSC() override;

    void setText(TXTextLayout*) {}
    void setNewObjectDelegateForSceneNode(QVSceneNode* node);
    TXTextLayout* getTextLayout();

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool postRedisplayOnActivePartChange() override { return true; }
    std::string getCursorWithEvent(const ui::Event& e) override;
    /// "topleft", "top" … "left" for parts 1 to 8; empty for any other.
    std::string accessibilityHandleName() const override;

    /// The eight handle points in view space from the bounds and the
    /// object-to-view matrix: corners mapped from rounded object corners,
    /// side midpoints rounded.
    static void _computeCorners(KWVector2<double> points[8], const KWRect<double>& bounds,
                               const KWMatrix44Tmpl<double>& objToView);
    /// The bounds a drag of the handle part gives: from the start bounds,
    /// moved by the object-space drag (dx, dy) = start − pointer; the
    /// edges the handle does not move keep current's.
    static KWRect<double> draggedBounds(int part, const KWRect<double>& start, const KWRect<double>& current,
                                        double dx, double dy);
    /// Which of the three handle images handle `handle` (1 to 8) shows:
    /// 0 normal, 1 rollover while the pointer is over it with the button
    /// up, 2 pressed while it is held.
    static int handleImageIndex(int handle, std::int32_t activePart, bool mouseIsDown);

private:
    bool objectPoint(const ui::Event& e, double& x, double& y, double& z);

    bool _stretchX = false;
    bool _stretchY = false;
    double _startObjX = 0.0, _startObjY = 0.0, _startObjZ = 0.0;
    KWRect<double> _startBounds{0, 0, -1, -1};
    bool _capturingModifiedChannels = false;
    bool _mouseIsDown = false;
};
