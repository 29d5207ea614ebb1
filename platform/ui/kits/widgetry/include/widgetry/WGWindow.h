#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/Window.h>

#include <memory>
#include <string>

namespace ui {
class Menu;
}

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
    void setDisplayInspectorButton(bool on) { _displayInspectorButton = on; }
    ui::Menu* HUDMenu() const { return _hudMenu.get(); }
    void setHUDMenu(std::shared_ptr<ui::Menu> menu) { _hudMenu = std::move(menu); }
    enum class TitleVisibility { visible, hidden };
    TitleVisibility titleVisibility() const { return _titleVisibility; }
    void setTitleVisibility(TitleVisibility visibility) { _titleVisibility = visibility; }

    /// The appearance the content view draws with (none until set).
    const WGAppearance* contentAppearance() const { return _appearance; }
    void setContentAppearance(const WGAppearance* appearance) { _appearance = appearance; }

private:
    bool _useHUDStyle = false;
    bool _displayInspectorButton = false;
    std::shared_ptr<ui::Menu> _hudMenu;
    TitleVisibility _titleVisibility = TitleVisibility::visible;
    const WGAppearance* _appearance = nullptr;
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
