#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <functional>
#include <string>

/// The kit's push button: an image (or a label) that sends its action when
/// a press is released inside it. A toggle or check-box button also keeps a
/// state (off 0, on 1, mixed −1) that a click moves on (nextState) before the
/// action is sent.
class WG_EXPORT WGButton : public ui::View {
public:
    using Action = std::function<void(WGButton& sender)>;
    enum class Type { push, toggle, checkBox };
    static constexpr int kMixedState = -1;
    static constexpr int kOffState = 0;
    static constexpr int kOnState = 1;

    explicit WGButton(const ui::Rect& frame = ui::Rect());
    ~WGButton() override;

    const ui::Image& image() const { return _image; }
    /// Drawn centred at its natural size (a template image in the text
    /// colour).
    void setImage(const ui::Image& image);
    /// Drawn in place of the image while the state is on (a toggle's "on"
    /// picture); none by default.
    const ui::Image& alternateImage() const { return _alternateImage; }
    void setAlternateImage(const ui::Image& image);
    /// How the button shows its state: by default a toggle that is on is
    /// drawn over a light ground; with kContentsCellMask the state shows by
    /// the image alone (the alternate image while on), on no ground.
    static constexpr int kNoCellMask = 0;
    static constexpr int kContentsCellMask = 1;
    int highlightsBy() const { return _highlightsBy; }
    void setHighlightsBy(int mask) { _highlightsBy = mask; }
    const std::string& title() const { return _title; }
    void setTitle(std::string title);
    /// The width of the title's text in the font the button draws it with
    /// (11 points beside a check box, 13 otherwise), measured with the
    /// back-end's painter; 0 without a title.
    double titleTextWidth() const;
    /// Where a check box's title begins: the box and the gap after it.
    static constexpr double kCheckBoxTitleInset = 17;
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);
    bool isHighlighted() const { return _highlighted; }

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    void performClick();

    Type buttonType() const { return _type; }
    void setButtonType(Type type) { _type = type; }
    int state() const { return _state; }
    /// Sets the state (any negative value is mixed, which needs
    /// allowsMixedState; otherwise it shows on) without sending the action.
    void setState(int state);
    bool allowsMixedState() const { return _allowsMixed; }
    void setAllowsMixedState(bool on);
    /// The state a click moves to: mixed → on, off → on, on → off (or on →
    /// mixed when mixed is allowed, after which mixed → off ... is the
    /// cells' business: subclasses override).
    virtual int nextState() const;
    bool isBordered() const { return _bordered; }
    void setBordered(bool on) { _bordered = on; }
    /// Whether a border is drawn only while the pointer is over the button
    /// (the button then follows the pointer over its bounds).
    bool showsBorderOnlyWhileMouseInside() const { return _borderWhileInside; }
    void setShowsBorderOnlyWhileMouseInside(bool on);
    bool isMouseInside() const { return _mouseInside; }

    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    void frameDidChange(const ui::Rect& old) override;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    ui::Image _image;
    ui::Image _alternateImage;
    int _borderTrackingTag = 0;
    bool _borderWhileInside = false;
    bool _mouseInside = false;
    std::string _title;
    bool _enabled = true;
    bool _highlighted = false;
    int _highlightsBy = kNoCellMask;
    Type _type = Type::push;
    int _state = kOffState;
    bool _allowsMixed = false;
    bool _bordered = true;
    Action _action;
};
