#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/View.h>

#include <functional>
#include <string>

/// A one-line search field: typed characters add to its text, Delete takes
/// the last character away, Escape empties it; every change calls the
/// action. It draws its text (or its placeholder) in a rounded box.
class WG_EXPORT WGSearchField : public ui::View {
public:
    explicit WGSearchField(const ui::Rect& frame = ui::Rect());
    ~WGSearchField() override;

    const std::string& stringValue() const { return _text; }
    /// Sets the text without calling the action.
    void setStringValue(std::string text);
    void setPlaceholder(std::string text) { _placeholder = std::move(text); }
    std::function<void(WGSearchField&)> action;

    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    void changed();
    std::string _text;
    std::string _placeholder;
};
