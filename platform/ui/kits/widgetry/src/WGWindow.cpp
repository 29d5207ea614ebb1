/*
 * Gives a borderless window a title bar of its own, drawn as a view above the content. The window
 * holds the state (title visibility, menu, inspector flag) and the bar reads it back through its
 * window reference, so a setter stores the value and then tells the bar, if there is one. The bar
 * exists only after setContentViewUnderTitleBar has been given content in a borderless window;
 * values set earlier are picked up when it is built. Clicks go the other way, from the bar's
 * buttons to the window.
 */
#include <widgetry/WGWindow.h>

#include <widgetry/WGButton.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Menu.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>

const WGAppearance& Widgetry::PLEXAHUDAppearance()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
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
    // Only switching on touches the background; switching off leaves the colour as it is.
    if (on)
        setBackgroundColor(Widgetry::PLEXAHUDAppearance().backgroundColor);
}

void WGWindow::setDisplayInspectorButton(bool on)
{
    _displayInspectorButton = on;
    if (_titleBar)
        _titleBar->updateButtons();
}

// A null menu is allowed and hides the bar's menu button.
void WGWindow::setHUDMenu(std::shared_ptr<ui::Menu> menu)
{
    _hudMenu = std::move(menu);
    if (_titleBar)
        _titleBar->updateButtons();
}

void WGWindow::setTitleVisibility(TitleVisibility visibility)
{
    _titleVisibility = visibility;
    if (_titleBar)
        _titleBar->setNeedsDisplay();
}

void WGWindow::setContentViewUnderTitleBar(std::shared_ptr<ui::View> content)
{
    // Without a borderless style, or without content, there is no bar: the old one is dropped and
    // the content goes straight into the window.
    if (style() != ui::kBorderlessWindowMask || !content) {
        _titleBar.reset();
        _content.reset();
        setContentView(std::move(content));
        return;
    }
    // A copy, taken before the content is moved down below the bar; the sizes that follow need the
    // original width and height.
    const ui::Rect c = content->frame();
    const double width = c.width();
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, width, c.height() + WGHUDTitleBar::kHeight));
    _titleBar = std::make_shared<WGHUDTitleBar>(*this, width);
    holder->addSubview(_titleBar);
    content->setFrame(ui::Rect(0, WGHUDTitleBar::kHeight, width, c.height()));
    holder->addSubview(content);
    _content = std::move(content);
    // The bar adds to the window's height; the top left corner stays.
    const ui::Rect f = frame();
    setFrame(ui::Rect(f.minX(), f.minY(), width, c.height() + WGHUDTitleBar::kHeight));
    setContentView(std::move(holder));
    _titleBar->updateButtons();
}

void WGWindow::popUpHUDMenu()
{
    if (!_hudMenu || !_titleBar || !_titleBar->menuButton())
        return;
    const WGButton& button = *_titleBar->menuButton();
    // The backend is given window coordinates. Taking minX and maxY opens the menu at the button's
    // lower left corner, as y grows downwards here.
    const ui::Rect r = button.convertRectToWindow(button.bounds());
    application().backend().popUpContextMenu(_hudMenu, *this, ui::Point{r.minX(), r.maxY()});
}

// --- WGHUDTitleBar ---------------------------------------------------------------------------

namespace {

std::shared_ptr<WGButton> titleBarButton(const char* title)
{
    auto button = std::make_shared<WGButton>(ui::Rect(0, 0, 16, 16));
    button->setTitle(title);
    button->setBordered(false);
    return button;
}

} // namespace

WGHUDTitleBar::WGHUDTitleBar(WGWindow& window, double width)
    : ui::View(ui::Rect(0, 0, width, kHeight)), _window(window)
{
    _close = titleBarButton("\u00d7");
    _close->setAction([this](WGButton&) { _window.performClose(); });
    _menu = titleBarButton("\u25be");
    _menu->setAction([this](WGButton&) { _window.popUpHUDMenu(); });
    _inspector = titleBarButton("i");
    _inspector->setAction([this](WGButton&) {
        // Looked up at click time, so the action may be set or changed after the bar was built.
        if (_window.inspectorButtonAction)
            _window.inspectorButtonAction();
    });
    for (const auto& b : {_close, _menu, _inspector})
        addSubview(b);
    layOut();
    updateButtons();
}

WGHUDTitleBar::~WGHUDTitleBar() = default;

// Visibility has to be settled before layOut, because the menu button's place depends on whether
// the inspector button is hidden.
void WGHUDTitleBar::updateButtons()
{
    _menu->setHidden(_window.HUDMenu() == nullptr);
    _inspector->setHidden(!_window.displayInspectorButton());
    layOut();
    setNeedsDisplay();
}

void WGHUDTitleBar::layOut()
{
    const ui::Rect b = bounds();
    // Centres the 16 point buttons and rounds down to a whole coordinate: a bar 21 high would give
    // floor(2.5) = 2.
    const double y = std::floor((b.height() - 16) / 2);
    _close->setFrame(ui::Rect(4, y, 16, 16));
    // From the right end: the inspector button, then the menu button.
    double right = b.width() - 4;
    // In a bar 300 wide, the inspector button takes 280 to 296 and the menu button 260 to 276.
    // With the inspector hidden, the menu button moves up to 280.
    if (!_inspector->isHidden()) {
        _inspector->setFrame(ui::Rect(right - 16, y, 16, 16));
        right -= 20;
    }
    _menu->setFrame(ui::Rect(right - 16, y, 16, 16));
}

void WGHUDTitleBar::frameDidChange(const ui::Rect&) { layOut(); }

void WGHUDTitleBar::mouseDown(const ui::Event&) { _window.performWindowDrag(); }

void WGHUDTitleBar::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::white(0.2, 0.9));
    painter.fillRect(b);
    if (_window.titleVisibility() != WGWindow::TitleVisibility::visible || _window.title().empty())
        return;
    ui::TextAttributes attrs;
    attrs.font.size = 11;
    attrs.color = Widgetry::PLEXAHUDAppearance().textColor;
    attrs.alignment = ui::TextAlignment::centre;
    attrs.lineBreak = ui::LineBreak::truncateTail;
    // Between the close button and the buttons at the right end.
    const double inset = 24 + (!_inspector->isHidden() ? 20 : 0) + (!_menu->isHidden() ? 20 : 0);
    // The same margin is used on both sides, so the title stays centred on the bar and not on the
    // free space. With both right buttons showing, it is 64, which leaves 172 of a 300 wide bar; a
    // bar narrower than 128 gets a width of 0 instead of a negative one.
    const double side = std::max(24.0, inset);
    painter.drawText(_window.title(), ui::Rect(side, 3, std::max(0.0, b.width() - 2 * side), b.height() - 4), attrs);
}

WGPanel::WGPanel(ui::Application& app, const ui::Rect& frame, ui::WindowStyle style) : WGWindow(app, frame, style)
{
    // These run after the base constructors, so they override whatever those set.
    setFloating(false);
    setBecomesKeyOnlyIfNeeded(false);
}

WGPanel::~WGPanel() = default;
