#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <functional>

/// The kit's colour well: a swatch of one colour in a colour space (by the
/// base library's identifier), with or without alpha. A click on an enabled
/// well activates it: the well active before is deactivated (the shared
/// colour panel edits one well at a time) and the panel opens on this
/// well's colour; each colour set there goes through takeColor. A drag of
/// the panel's controls is one continuous change: the begin tracking action
/// opens it before its first colour and the end one closes it; a single
/// change outside a drag is bracketed on its own. Closing the panel or
/// deactivating the well ends a change under way; a well freed while active
/// leaves the panel without a target (and sends nothing).
class WG_EXPORT WGColorWell : public ui::View {
public:
    using Action = std::function<void(WGColorWell& sender)>;

    explicit WGColorWell(const ui::Rect& frame = ui::Rect());
    ~WGColorWell() override;

    const ui::Color& color() const { return _color; }
    /// Shows colour without sending the action (alpha dropped, as 1, when
    /// the well shows none). On an active well the shared panel shows it
    /// too, as the program's colour: the panel tells nothing back.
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
    /// Activates an enabled well and opens the shared panel on it.
    void activate();
    /// Ends a change under way and leaves the panel without a target.
    void deactivate();
    /// The active well of the process, or null.
    static WGColorWell* activeWell();

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    /// The picker chose colour: the well shows it and sends the action.
    void takeColor(const ui::Color& color);
    /// The continuous-change bracket: begin before the first colour of a
    /// change, end after its last.
    void setTrackingActions(Action begin, Action end)
    {
        _beginTracking = std::move(begin);
        _endTracking = std::move(end);
    }
    bool isTracking() const { return _tracking; }

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    ui::Color _color;
    int _colorSpace = 0;
    bool _alpha = true;
    bool _mixed = false;
    bool _enabled = true;
    bool _active = false;
    bool _tracking = false;
    /// The panel reported a drag under way.
    bool _panelDrag = false;
    /// The colour being set is the panel's own (takeColor).
    bool _takingColor = false;
    Action _action;
    Action _beginTracking;
    Action _endTracking;

    void beginChange();
    void endChange();
    void panelChangedColor(const ui::Color& color);
    void panelClosed();
};
