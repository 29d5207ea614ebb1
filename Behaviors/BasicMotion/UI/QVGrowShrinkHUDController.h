#pragma once

// The Grow/Shrink behaviour's heads-up display: a dashed reference square
// for no change and a solid box around the same centre, larger when the
// object grows and smaller when it shrinks. Dragging an edge handle edits X
// or Y alone; dragging anywhere else in the working area edits both alike.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <ui/View.h>

#include <memory>
#include <vector>

class QVDocument;
class QVGrowShrinkBehavior;
class WGSlider;
class WGTextField;

class BH_EXPORT QVGrowShrinkHUDView : public ui::View {
public:
    /// The working area is the 180 by 180 square at the origin.
    static constexpr double kArea = 180;
    static constexpr double kCentre = 90;
    static constexpr double kHalfReference = 45;

    explicit QVGrowShrinkHUDView(const ui::Rect& frame = ui::Rect(0, 0, kArea, kArea));
    ~QVGrowShrinkHUDView() override;

    bool isFlipped() const override { return false; }
    bool mouseDownCanMoveWindow() const { return false; }

    void setBehaviors(const std::vector<QVGrowShrinkBehavior*>& behaviors);
    const std::vector<QVGrowShrinkBehavior*>& behaviors() const { return _pBehaviors; }
    /// The rates all shown behaviours share, or (0, 0) when they differ.
    void getScaleRate(double* x, double* y) const;
    void setScaleRate(double x, double y);
    /// The box for the shared rates (not clamped).
    ui::Rect getScaleBox() const;
    /// The box for a pair of rates.
    ui::Rect scaleBoxFor(double rx, double ry) const;
    void setMaxScaleRate(double rate);
    double maxScaleRate() const { return _maxScaleRate; }
    QVDocument* getQVDocument() const;
    bool isSettingScale() const { return _isSettingScale; }
    bool isOnlyScalingX() const { return _isOnlyScalingX; }
    bool isOnlyScalingY() const { return _isOnlyScalingY; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The left-right resize cursor on the 12 by 12 squares about the
    /// box's left and right edge centres, the up-down one on those about its
    /// bottom and top edge centres (the unclamped box).
    void resetCursorRects() override;
    static constexpr double kCursorSquare = 12;

    /// The press, drag and release in view coordinates (the event handlers
    /// convert the window location and call these). Answers whether the
    /// view took the gesture.
    bool pressAt(ui::Point p);
    void dragTo(ui::Point p);
    void releaseAt(ui::Point p);

private:
    void applyPoint(ui::Point p);
    void drawHandle(ui::Painter& painter, ui::Point p);
    void drawArrowFrom(ui::Painter& painter, ui::Point start, double length, bool isVertical);

    std::vector<QVGrowShrinkBehavior*> _pBehaviors;
    bool _isSettingScale = false;
    bool _isOnlyScalingX = false;
    bool _isOnlyScalingY = false;
    double _maxScaleRate = 1;
};

class BH_EXPORT QVGrowShrinkHUDController : public QVHUDController {
public:
    static constexpr const char* kScaleDefaultKey = "QVGrowShrinkHUDController::scale";

    explicit QVGrowShrinkHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVGrowShrinkHUDController() override;
    const char* moduleClassName() const override { return "QVGrowShrinkHUDController"; }

    /// Registers the value-scale default ("1").
    static void registerDefaults();

    void notify(std::uint32_t flags) override;
    /// The slider's action: value is the slider's value (the scale times 100).
    void setScale(double sliderValue);
    void setValueScale(double value);
    /// The slider's value (the scale times 100).
    double sliderValue() const;
    WGSlider* slider() const { return _pSlider.get(); }
    /// The two description labels and the slider's label.
    WGTextField* description1() const { return _pDesc1TF.get(); }
    WGTextField* description2() const { return _pDesc2TF.get(); }
    WGTextField* zoomLabel() const { return _pZoomTF.get(); }

    QVGrowShrinkHUDView* growShrinkView() const { return _pGrowShrinkView.get(); }
    const std::vector<QVGrowShrinkBehavior*>& behaviors() const { return _pBehaviors; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    std::shared_ptr<QVGrowShrinkHUDView> _pGrowShrinkView;
    std::vector<QVGrowShrinkBehavior*> _pBehaviors;
    double _prevRateX = 0;
    double _prevRateY = 0;
    std::shared_ptr<WGSlider> _pSlider;
    std::shared_ptr<WGTextField> _pDesc1TF;
    std::shared_ptr<WGTextField> _pDesc2TF;
    std::shared_ptr<WGTextField> _pZoomTF;
};
