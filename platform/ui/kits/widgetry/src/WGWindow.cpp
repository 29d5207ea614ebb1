#include <widgetry/WGWindow.h>

#include <ui/Menu.h>

const WGAppearance& Widgetry::PLEXAHUDAppearance()
{
    static const WGAppearance hud{"PLEXAHUDAppearance", ui::Color::bytes(30, 30, 30, 217), ui::Color::bytes(230, 230, 230),
                                  ui::Color::bytes(120, 120, 120)};
    return hud;
}

const WGAppearance& Widgetry::panelineAppearance()
{
    static const WGAppearance inspector{"panelineAppearance", ui::Color::bytes(38, 38, 38),
                                        ui::Color::bytes(210, 210, 210), ui::Color::bytes(110, 110, 110)};
    return inspector;
}

WGWindow::WGWindow(ui::Application& app, const ui::Rect& frame, ui::WindowStyle style) : ui::Panel(app, frame, style) {}

WGWindow::~WGWindow() = default;

void WGWindow::setUseHUDStyle(bool on)
{
    _useHUDStyle = on;
    if (on)
        setBackgroundColor(Widgetry::PLEXAHUDAppearance().backgroundColor);
}

WGPanel::WGPanel(ui::Application& app, const ui::Rect& frame, ui::WindowStyle style) : WGWindow(app, frame, style)
{
    setFloating(false);
    setBecomesKeyOnlyIfNeeded(false);
}

WGPanel::~WGPanel() = default;
