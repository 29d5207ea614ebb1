#pragma once

#include <widgetry/WGCell.h>
#include <widgetry/WGTimecodeFormatter.h>
#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Menu;
}
class WGSlider;

class WGSegmentedControl;
class WGSegmentedScrubber;

/// The cell of a segmented control: it draws the control's segments (their
/// selection, border, image and label) into the control.
class WG_EXPORT WGSegmentedCell : public WGCell {
public:
    std::shared_ptr<WGCell> copy() const override { return std::make_shared<WGSegmentedCell>(*this); }
    /// The segments of `controlView` when it is a segmented control (the
    /// frame is the control's bounds).
    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
};

/// The cell of the kit's scrubbing time field: its ground (when the field
/// draws one) and its text.
class WG_EXPORT WGSegmentedScrubberCell : public WGSegmentedCell {
public:
    std::shared_ptr<WGCell> copy() const override { return std::make_shared<WGSegmentedScrubberCell>(*this); }
    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
};

/// The kit's segmented control: a row of segments, each with an image or a
/// label, a selection and an enabled state, a width, a tag and maybe a
/// menu. A click on a segment toggles its selection (selects it alone when
/// one segment is selected at a time) and sends the action.
class WG_EXPORT WGSegmentedControl : public ui::View {
public:
    using Action = std::function<void(WGSegmentedControl& sender)>;
    struct Segment {
        std::string imageName;
        /// Drawn centred in the segment at its natural size (a template
        /// image in the control's text colour).
        ui::Image image;
        std::string label;
        std::string toolTip;
        bool selected = false;
        bool enabled = true;
        int imageScaling = 0;
        double width = 24;
        std::shared_ptr<ui::Menu> menu;
        bool showsMenuIndicator = false;
        int tag = 0;
        /// A slider hosted in the segment, right of its image.
        std::shared_ptr<WGSlider> slider;
    };
    /// How a click changes the selection.
    enum TrackingMode : int { kSelectOne = 0, kSelectAny = 1 };

    explicit WGSegmentedControl(int segmentCount = 1, const ui::Rect& frame = ui::Rect());
    ~WGSegmentedControl() override;

    int segmentCount() const { return static_cast<int>(_segments.size()); }
    virtual void setSegmentCount(int count);
    Segment& segment(int index) { return _segments.at(static_cast<std::size_t>(index)); }
    const Segment& segment(int index) const { return _segments.at(static_cast<std::size_t>(index)); }

    bool isSelectedForSegment(int index) const { return segment(index).selected; }
    void setSelected(bool selected, int index);
    /// The first selected segment, or −1.
    int selectedSegment() const;
    bool isEnabledForSegment(int index) const { return segment(index).enabled; }
    void setEnabled(bool enabled, int index) { segment(index).enabled = enabled; }
    /// The width a segment takes in the row (its own width here; a control
    /// whose cell widens its segments answers the widened one, and the
    /// segments' rectangles, drawing and hit tests follow it).
    virtual double widthForSegment(int index) const { return segment(index).width; }
    ui::Menu* menuForSegment(int index) const { return segment(index).menu.get(); }
    /// The first segment whose menu is `menu`, or −1 (none for no menu).
    int segmentWithMenu(const ui::Menu* menu) const;
    /// Unselects the selected segment, if any.
    void deselectSelectedSegment();
    void setMenu(std::shared_ptr<ui::Menu> menu, int index) { segment(index).menu = std::move(menu); }
    /// Hosts a slider in the segment: it becomes a subview over the part of
    /// the segment right of its image (the whole segment when it has none),
    /// and takes the presses there. Null takes the segment's slider away.
    void setSlider(std::shared_ptr<WGSlider> slider, int index);
    WGSlider* sliderForSegment(int index) const { return segment(index).slider.get(); }
    /// Width of the image part of a segment that hosts a slider.
    static constexpr double kSliderImageWidth = 22;
    /// Places the hosted sliders after the segments' widths changed.
    void tileSliders();
    void frameDidChange(const ui::Rect& old) override;

    int trackingMode() const { return _trackingMode; }
    void setTrackingMode(int mode) { _trackingMode = mode; }
    int segmentStyle() const { return _segmentStyle; }
    void setSegmentStyle(int style) { _segmentStyle = style; }
    void setLabel(const std::string& label, int index) { segment(index).label = label; setNeedsDisplay(); }

    bool isBordered() const { return _bordered; }
    void setBordered(bool bordered) { _bordered = bordered; }

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    void sendAction();
    /// The modifier keys of the press that sent the action being sent (0
    /// when the action was sent otherwise).
    ui::ModifierFlags actionModifierFlags() const { return _actionModifiers; }
    /// The segment the last press landed on (selected or not since), or −1.
    int clickedSegment() const { return _clickedSegment; }
    void setClickedSegment(int index) { _clickedSegment = index; }

    /// The segment under a point of the view's bounds, or −1.
    int segmentAtPoint(ui::Point p) const;
    /// The rectangle of a segment in the view's bounds (full height).
    ui::Rect rectForSegment(int index) const;
    /// The kit's handling: a press on an enabled segment opens its menu when
    /// it has one there (the menu last opened is kept; it pops up under the
    /// segment; choosing an item of a menu without a choose handler of its
    /// own sends the item's command to its target or along the responder
    /// chain), toggles the segment and sends
    /// the action.
    void mouseDown(const ui::Event& e) override;
    /// The tip of the segment under p (its rectangle in `area`), else the
    /// control's own.
    std::string toolTipAt(ui::Point p, ui::Rect* area = nullptr) const override;
    /// The width of a segment's menu indicator, at its right end.
    static constexpr double kMenuIndicatorWidth = 8;
    ui::Menu* openedMenu() const { return _openedMenu; }

    /// Draws through the control's cell.
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The kit's drawing of the segments (what the kit's cell draws).
    void drawSegments(ui::Painter& painter);

    /// The control's cell, made on first use by makeCell.
    WGSegmentedCell& cell();
    void setCell(std::shared_ptr<WGSegmentedCell> cell);

protected:
    /// Whether a press at p opens the segment's menu (anywhere on a segment
    /// that has one, here).
    virtual bool opensMenuAt(int index, ui::Point p) const;
    /// The cell of the control's class.
    virtual std::shared_ptr<WGSegmentedCell> makeCell() const { return std::make_shared<WGSegmentedCell>(); }

private:
    std::vector<Segment> _segments;
    std::shared_ptr<WGSegmentedCell> _cell;
    bool _bordered = true;
    Action _action;
    ui::Menu* _openedMenu = nullptr;
    ui::ModifierFlags _actionModifiers = 0;
    int _clickedSegment = -1;
    int _trackingMode = kSelectAny;
    int _segmentStyle = 0;
};

/// The kit's scrubbing time field: shows a timecode through its formatter,
/// takes typed text, and changes its value when dragged (coarse, normal and
/// fine steps in frames).
class WG_EXPORT WGSegmentedScrubber : public WGSegmentedControl {
public:
    explicit WGSegmentedScrubber(const ui::Rect& frame = ui::Rect());
    ~WGSegmentedScrubber() override;

    WGTimecodeFormatter* formatter() const { return _formatter; }
    /// Not owned.
    void setFormatter(WGTimecodeFormatter* formatter) { _formatter = formatter; }
    const std::optional<WGVideoTimecode>& objectValue() const { return _value; }
    void setObjectValue(std::optional<WGVideoTimecode> value);
    /// The value's text through the formatter.
    std::string stringValue() const;
    /// Reads typed text through the formatter; on success the value changes
    /// and the action is sent.
    bool takeStringValue(const std::string& text);
    /// Moves the value by steps frames (scaled by the sensitivity) within the
    /// formatter's bounds and sends the action.
    void scrub(double steps, int sensitivity);

    void setSensitivities(double coarse, double normal, double fine);
    double coarseSensitivity() const { return _coarse; }
    double normalSensitivity() const { return _normal; }
    double fineSensitivity() const { return _fine; }
    int style() const { return _style; }
    void setStyle(int style) { _style = style; }
    bool drawsBackground() const { return _drawsBackground; }
    void setDrawsBackground(bool on) { _drawsBackground = on; }
    bool scalesTextToFit() const { return _scalesTextToFit; }
    void setScalesTextToFit(bool on) { _scalesTextToFit = on; }
    void invalidateLayout() { setNeedsDisplay(); }

    /// Points of horizontal drag per frame at normal sensitivity.
    static constexpr double kPointsPerStep = 4;
    /// A drag scrubs from the value the press found: Shift is coarse,
    /// Option fine; every move sends the action.
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Typing edits the text (digits and separators, Delete); Return reads
    /// it through the formatter, Escape gives up.
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event& e) override;
    bool isEditing() const { return _editing; }
    const std::string& editText() const { return _editText; }

    /// The kit's drawing of the field (what the scrubber's cell draws): the
    /// ground when it draws one, then the value or the text being typed.
    void drawField(ui::Painter& painter);

protected:
    std::shared_ptr<WGSegmentedCell> makeCell() const override
    {
        return std::make_shared<WGSegmentedScrubberCell>();
    }

private:
    bool _dragging = false;
    double _dragStartX = 0;
    std::optional<WGVideoTimecode> _dragStartValue;
    bool _editing = false;
    std::string _editText;
    WGTimecodeFormatter* _formatter = nullptr;
    std::optional<WGVideoTimecode> _value;
    double _coarse = 10, _normal = 1, _fine = 0.1;
    int _style = 0;
    bool _drawsBackground = true;
    bool _scalesTextToFit = true;
};
