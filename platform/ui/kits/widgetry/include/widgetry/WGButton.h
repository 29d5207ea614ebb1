#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <functional>
#include <string>

/// The kit's push button: an image (or a label) that sends its action when
/// a press is released inside it.
class WG_EXPORT WGButton : public ui::View {
public:
    using Action = std::function<void(WGButton& sender)>;

    explicit WGButton(const ui::Rect& frame = ui::Rect());
    ~WGButton() override;

    const ui::Image& image() const { return _image; }
    /// Drawn centred at its natural size (a template image in the text
    /// colour).
    void setImage(const ui::Image& image);
    const std::string& title() const { return _title; }
    void setTitle(std::string title);
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);
    bool isHighlighted() const { return _highlighted; }

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    void performClick();

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    ui::Image _image;
    std::string _title;
    bool _enabled = true;
    bool _highlighted = false;
    Action _action;
};
