#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <functional>

/// The kit's colour well: a swatch of one colour in a colour space (by the
/// base library's identifier), with or without alpha. Activating it opens
/// the colour picker for it; a colour chosen there (takeColor) becomes the
/// well's and sends the action.
class WG_EXPORT WGColorWell : public ui::View {
public:
    using Action = std::function<void(WGColorWell& sender)>;

    explicit WGColorWell(const ui::Rect& frame = ui::Rect());
    ~WGColorWell() override;

    const ui::Color& color() const { return _color; }
    /// Shows colour without sending the action (alpha dropped, as 1, when
    /// the well shows none).
    void setColor(const ui::Color& color);
    bool showsAlpha() const { return _alpha; }
    void setShowsAlpha(bool on);
    int colorSpaceID() const { return _colorSpace; }
    void setColorSpaceID(int id) { _colorSpace = id; }
    /// Several colours are shown at once (a mixed multiple selection).
    bool isMixed() const { return _mixed; }
    void setMixed(bool on);

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);
    bool isActive() const { return _active; }
    void activate();
    void deactivate();

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    /// The picker chose colour: the well shows it and sends the action.
    void takeColor(const ui::Color& color);

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    ui::Color _color;
    int _colorSpace = 0;
    bool _alpha = true;
    bool _mixed = false;
    bool _enabled = true;
    bool _active = false;
    Action _action;
};
