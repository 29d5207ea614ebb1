#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Accessibility.h>
#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Geometry.h>
#include <ui/Image.h>
#include <ui/TextStyle.h>

#include <map>
#include <memory>
#include <string>
#include <variant>

namespace ui {
class Menu;
class Painter;
class View;
} // namespace ui

/// A cell's value: nothing, a number or a text.
using WGObjectValue = std::variant<std::monostate, double, std::string>;

/// The value as a number: a number as it is, a text read as a decimal
/// number (0 when it is none), nothing as 0.
WG_EXPORT double wgDoubleValue(const WGObjectValue& value);
/// The value as a text: a number written as the shortest decimal that
/// reads back the same, nothing as "".
WG_EXPORT std::string wgStringValue(const WGObjectValue& value);

/// What part of a cell a point hits (`hitTestForEvent`), as bits.
using WGCellHitResult = unsigned;
inline constexpr WGCellHitResult kWGCellHitNone = 0;
inline constexpr WGCellHitResult kWGCellHitContentArea = 1 << 0;
inline constexpr WGCellHitResult kWGCellHitEditableTextArea = 1 << 1;
inline constexpr WGCellHitResult kWGCellHitTrackableArea = 1 << 2;

/// A cell: something a table or outline draws into one row of one column
/// with a value of the row, and which can track a click there. One cell
/// object serves many rows: the view hands it each row's value before it
/// draws it.
class WG_EXPORT WGCell {
public:
    WGCell();
    virtual ~WGCell();

    /// A new cell with the same settings and value.
    virtual std::shared_ptr<WGCell> copy() const;

    virtual void setObjectValue(const WGObjectValue& value) { _value = value; }
    virtual WGObjectValue objectValue() const { return _value; }
    std::string stringValue() const { return wgStringValue(objectValue()); }
    double doubleValue() const { return wgDoubleValue(objectValue()); }
    long integerValue() const { return static_cast<long>(doubleValue()); }

    bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEditable() const { return _editable; }
    void setEditable(bool editable) { _editable = editable; }
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted) { _highlighted = highlighted; }
    long tag() const { return _tag; }
    void setTag(long tag) { _tag = tag; }
    const ui::Image& image() const { return _image; }
    virtual void setImage(const ui::Image& image) { _image = image; }
    /// The view the cell last drew into or tracked in (not owned).
    ui::View* controlView() const { return _controlView; }
    virtual void setControlView(ui::View* view) { _controlView = view; }
    /// The cell's own context menu (shared), or null.
    const std::shared_ptr<ui::Menu>& menu() const { return _menu; }
    void setMenu(std::shared_ptr<ui::Menu> menu) { _menu = std::move(menu); }

    /// Draws the cell's border (none by default) and then its interior.
    virtual void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView);
    /// Draws the content; nothing in the base class.
    virtual void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView);
    /// Handles a mouse-down inside the cell; true when the cell took the
    /// click (the view then does nothing more with it). The base class takes
    /// no click.
    virtual bool trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool untilMouseUp);
    /// Whether the view hands the data source the cell's value after the
    /// cell took a click (yes by default; cells that report their own
    /// values say no).
    virtual bool reportsValueAfterTracking() const { return true; }
    /// The menu for a right-click in the cell: the cell's own menu.
    virtual std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& view);
    /// What the point of the event hits: the content area when it is inside
    /// the frame.
    virtual WGCellHitResult hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView);
    /// The size the cell wants inside `bounds`: the bounds' size by default.
    virtual ui::Size cellSizeForBounds(const ui::Rect& bounds) const;

    // --- Accessibility
    /// What the cell answers for an attribute in place of its own answer
    /// (a list gives each row's cell the name of the row's object). A view
    /// that hands one cell to many rows clears them before it sets the cell
    /// up for a row.
    void setAccessibilityOverrideValue(ui::AccessibilityAttribute attribute, ui::AccessibilityValue value);
    void clearAccessibilityOverrides() { _accessibilityOverrides.clear(); }
    /// The cell's answer for an attribute: its override when it has one,
    /// else its own (`accessibilityOwnValue`).
    ui::AccessibilityValue accessibilityAttributeValue(ui::AccessibilityAttribute attribute) const;
    /// The cell's own answers: enabled its enabled state; none for the rest.
    virtual ui::AccessibilityValue accessibilityOwnValue(ui::AccessibilityAttribute attribute) const;

private:
    std::map<ui::AccessibilityAttribute, ui::AccessibilityValue> _accessibilityOverrides;
    WGObjectValue _value;
    bool _enabled = true;
    bool _editable = false;
    bool _highlighted = false;
    long _tag = 0;
    ui::Image _image;
    ui::View* _controlView = nullptr;
    std::shared_ptr<ui::Menu> _menu;
};

/// A cell that shows its value as one line of text.
class WG_EXPORT WGTextFieldCell : public WGCell {
public:
    WGTextFieldCell();
    ~WGTextFieldCell() override;
    std::shared_ptr<WGCell> copy() const override;

    const ui::Color& textColor() const { return _attributes.color; }
    void setTextColor(const ui::Color& color) { _attributes.color = color; }
    const ui::Font& font() const { return _attributes.font; }
    void setFont(const ui::Font& font) { _attributes.font = font; }
    ui::TextAlignment alignment() const { return _attributes.alignment; }
    void setAlignment(ui::TextAlignment alignment) { _attributes.alignment = alignment; }
    ui::LineBreak lineBreakMode() const { return _attributes.lineBreak; }
    void setLineBreakMode(ui::LineBreak mode) { _attributes.lineBreak = mode; }
    const ui::TextAttributes& textAttributes() const { return _attributes; }
    double minimumLineHeight() const { return _attributes.minimumLineHeight; }
    void setMinimumLineHeight(double height) { _attributes.minimumLineHeight = height; }
    bool drawsBackground() const { return _drawsBackground; }
    void setDrawsBackground(bool draws) { _drawsBackground = draws; }
    const ui::Color& backgroundColor() const { return _background; }
    void setBackgroundColor(const ui::Color& color) { _background = color; }

    /// The text, vertically centred in the frame, inset 2 points left and right.
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// The rectangle the text is drawn in.
    ui::Rect titleRectForBounds(const ui::Rect& bounds) const;

private:
    ui::TextAttributes _attributes;
    bool _drawsBackground = false;
    ui::Color _background = ui::Color::clear();
};

/// A text cell with a small image before the text: the image, scaled down
/// to fit a square as high as the frame (at most `imageSize` points), sits
/// at the left; the text follows it after a 3-point gap. Without an image
/// the text takes the whole frame.
class WG_EXPORT WGImageAndTextCell : public WGTextFieldCell {
public:
    WGImageAndTextCell();
    ~WGImageAndTextCell() override;
    std::shared_ptr<WGCell> copy() const override;

    double imageSize() const { return _imageSize; }
    void setImageSize(double size) { _imageSize = size; }
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Where the image goes in the frame (empty without an image).
    ui::Rect imageRectForBounds(const ui::Rect& bounds) const;
    /// Where the text goes: right of the image.
    ui::Rect textFrameForBounds(const ui::Rect& bounds) const;

private:
    double _imageSize = 16;
};

/// A cell that draws its image, scaled down proportionally to fit and
/// centred (never scaled up).
class WG_EXPORT WGImageCell : public WGCell {
public:
    WGImageCell();
    ~WGImageCell() override;
    std::shared_ptr<WGCell> copy() const override;
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Where the image goes in the frame.
    ui::Rect imageRectForBounds(const ui::Rect& bounds) const;
};

/// A two-state image button: the image when off, the alternate image when
/// on. A click inside toggles the state (value 0 or 1) and reports it.
class WG_EXPORT WGButtonCell : public WGCell {
public:
    WGButtonCell();
    ~WGButtonCell() override;
    std::shared_ptr<WGCell> copy() const override;

    int state() const { return static_cast<int>(doubleValue()); }
    void setState(int state) { setObjectValue(static_cast<double>(state)); }
    const ui::Image& alternateImage() const { return _alternate; }
    void setAlternateImage(const ui::Image& image) { _alternate = image; }

    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// An enabled button toggles its state on a click inside.
    bool trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool untilMouseUp) override;
    /// Inside the frame: the content area, and a trackable one when the
    /// button is enabled (a disabled button takes no click).
    WGCellHitResult hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView) override;

private:
    ui::Image _alternate;
};

/// A slider drawn in a cell: its value (held to the range when drawn) as a
/// knob on a track, horizontal or vertical. The orientation is decided the
/// first time the cell is drawn or measured without one: a frame taller
/// than wide makes it vertical.
class WG_EXPORT WGSliderCell : public WGCell {
public:
    WGSliderCell();
    ~WGSliderCell() override;
    std::shared_ptr<WGCell> copy() const override;

    double minValue() const { return _min; }
    double maxValue() const { return _max; }
    /// The range; a maximum below the minimum becomes the minimum.
    void setRange(double minimum, double maximum);
    /// 1 vertical, 0 horizontal, −1 not decided yet.
    int isVertical() const { return _vertical; }
    void setVertical(int vertical) { _vertical = vertical < 0 ? -1 : vertical > 0 ? 1 : 0; }
    /// The slider's thickness across its track.
    static constexpr double kThickness = 15;

    /// Decides the orientation from the frame when it is not yet, then draws.
    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// The track and the knob along the orientation.
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Horizontal: the bounds' width by the thickness; vertical: the
    /// thickness by the bounds' height (neither more than the bounds).
    ui::Size cellSizeForBounds(const ui::Rect& bounds) const override;

protected:
    /// The orientation as measuring decides it (kept, as drawing keeps it).
    void decideOrientation(const ui::Rect& frame) const;
    /// Forgets or sets the orientation from a measuring call.
    void resetOrientation(int vertical) const { _vertical = vertical; }

private:
    double _min = 0;
    double _max = 1;
    mutable int _vertical = -1;
};
