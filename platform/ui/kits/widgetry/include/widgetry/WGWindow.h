#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/Window.h>

#include <ui/View.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Menu;
}

class WGButton;
class WGWindow;

/// The look a kit view takes: the HUD's (dark, translucent) or the
/// inspector's. Views of either kind draw with its colours.
struct WG_EXPORT WGAppearance {
    std::string name;
    ui::Color backgroundColor;
    ui::Color textColor;
    ui::Color disabledTextColor;
    bool operator==(const WGAppearance& other) const { return name == other.name; }
};

/// The kit's class operations.
class WG_EXPORT Widgetry {
public:
    /// The appearance of HUD panels and their views.
    static const WGAppearance& PLEXAHUDAppearance();
    /// The appearance of the inspector's views.
    static const WGAppearance& panelineAppearance();
};

/// The panel window of the kit: a floating panel with the HUD settings (the
/// dark translucent style, the title bar's inspector button, the HUD menu
/// the title bar pops up, the title shown or not) and the appearance its
/// content view draws with.
class WG_EXPORT WGWindow : public ui::Panel {
public:
    WGWindow(ui::Application& app, const ui::Rect& frame,
             ui::WindowStyle style = ui::kTitledWindowMask | ui::kClosableWindowMask);
    ~WGWindow() override;

    bool useHUDStyle() const { return _useHUDStyle; }
    void setUseHUDStyle(bool on);
    bool displayInspectorButton() const { return _displayInspectorButton; }
    void setDisplayInspectorButton(bool on);
    ui::Menu* HUDMenu() const { return _hudMenu.get(); }
    /// The menu the title bar's menu button pops up (none: no button).
    void setHUDMenu(std::shared_ptr<ui::Menu> menu);
    enum class TitleVisibility { visible, hidden };
    TitleVisibility titleVisibility() const { return _titleVisibility; }
    void setTitleVisibility(TitleVisibility visibility);

    /// What the title bar's inspector button does (bring the inspector to
    /// the front); nothing when unset.
    std::function<void()> inspectorButtonAction;
    /// The content view of a borderless window, below a title bar the window
    /// draws itself (WGHUDTitleBar): the window grows by the bar's height,
    /// its top left corner kept, and its content view becomes a view that
    /// holds the bar above `content`. A titled window's content view is
    /// `content` itself (the title bar is the window manager's).
    void setContentViewUnderTitleBar(std::shared_ptr<ui::View> content);
    /// The title bar drawn by the window, or null.
    class WGHUDTitleBar* titleBar() const { return _titleBar.get(); }
    /// The view given to setContentViewUnderTitleBar (the content view
    /// without a title bar).
    ui::View* contentBelowTitleBar() const { return _content ? _content.get() : contentView(); }
    /// Pops the HUD menu up under the title bar's menu button; its chosen
    /// item's command is sent.
    void popUpHUDMenu();

    /// The appearance the content view draws with (none until set).
    const WGAppearance* contentAppearance() const { return _appearance; }
    void setContentAppearance(const WGAppearance* appearance) { _appearance = appearance; }

private:
    bool _useHUDStyle = false;
    bool _displayInspectorButton = false;
    std::shared_ptr<ui::Menu> _hudMenu;
    TitleVisibility _titleVisibility = TitleVisibility::visible;
    const WGAppearance* _appearance = nullptr;
    std::shared_ptr<class WGHUDTitleBar> _titleBar;
    std::shared_ptr<ui::View> _content;
};

/// The title bar a borderless HUD panel draws itself, in the HUD's look: the
/// close button at the left end, the title in the middle (while the title is
/// visible), and at the right end the HUD menu button (only while the window
/// has a HUD menu) and the inspector button (while it is to be displayed).
/// A press on the bar outside its buttons moves the window.
class WG_EXPORT WGHUDTitleBar : public ui::View {
public:
    static constexpr double kHeight = 20;
    WGHUDTitleBar(WGWindow& window, double width);
    ~WGHUDTitleBar() override;

    WGButton* closeButton() const { return _close.get(); }
    WGButton* menuButton() const { return _menu.get(); }
    WGButton* inspectorButton() const { return _inspector.get(); }
    /// Shows the buttons the window's settings ask for.
    void updateButtons();

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void frameDidChange(const ui::Rect& old) override;

private:
    void layOut();
    WGWindow& _window;
    std::shared_ptr<WGButton> _close;
    std::shared_ptr<WGButton> _menu;
    std::shared_ptr<WGButton> _inspector;
};

/// The kit's dialog panel: a titled panel that does not float above other
/// windows and takes the keyboard when it opens, as the panels a dialog is
/// built in want. It may stay usable while another window runs modally.
class WG_EXPORT WGPanel : public WGWindow {
public:
    WGPanel(ui::Application& app, const ui::Rect& frame,
            ui::WindowStyle style = ui::kTitledWindowMask | ui::kClosableWindowMask);
    ~WGPanel() override;

    bool worksWhenModal() const { return _worksWhenModal; }
    void setWorksWhenModal(bool on) { _worksWhenModal = on; }

private:
    bool _worksWhenModal = false;
};
