/*
 * Shows a style preview as the face of a pop-up button and passes menu choices on to its cell. A
 * mouse press has the cell rebuild its menu, installs that menu and only then lets the base class
 * pop it up. Drawing puts the background for the current state first and the cell's preview over
 * it, shrunk where it would not fit.
 */
#include <Letterloom/UI/TXLibraryPresetsButton.h>

#include <Letterloom/UI/TXLibraryPresetsCell.h>

#include <Talvex/UI/KWImageForResource.h>

#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/Painter.h>

#include <algorithm>

TXLibraryPresetsButton::TXLibraryPresetsButton(const ui::Rect& frame)
    : WGPopUpButton(frame, std::make_shared<TXLibraryPresetsCell>())
{
    // The face is the preview, and the chosen preset the selection.
    setPullsDown(false);
    // The action uses the sender rather than a captured this; the cast holds because the action is
    // set on this class alone.
    setAction([](WGPopUpButton& sender) {
        if (ui::MenuItem* item = sender.itemAtIndex(sender.indexOfSelectedItem()))
            static_cast<TXLibraryPresetsButton&>(sender).presetsCell().chooseItem(*item);
    });
}

TXLibraryPresetsButton::~TXLibraryPresetsButton() = default;

TXLibraryPresetsCell& TXLibraryPresetsButton::presetsCell() const { return static_cast<TXLibraryPresetsCell&>(cell()); }

void TXLibraryPresetsButton::applyCellMenu() { setMenu(presetsCell().menu()); }

void TXLibraryPresetsButton::mouseDown(const ui::Event& e)
{
    // The menu is rebuilt each time it pops up.
    presetsCell().menuWillPopUp();
    applyCellMenu();
    WGPopUpButton::mouseDown(e);
}

const char* TXLibraryPresetsButton::backgroundImageName(int state)
{
    switch (state) {
    case 0: return "M_HUD_TextStylePopupMenuButton_Normal";
    case 4: return "M_HUD_TextStylePopupMenuButton_Disabled";
    case 2: return "M_HUD_TextStylePopupMenuButton_Pressed";
    default: return "";
    }
}

ui::Rect TXLibraryPresetsButton::previewRect(const ui::Rect& bounds, const ui::Size& size)
{
    const double w = bounds.width(), h = bounds.height();
    // With bounds 30 high, a 40 by 20 preview keeps its size, since 20 is below 24, and sits 5
    // below minY.
    if (size.height < h - 6 && size.width < w)
        return ui::Rect(kLeftMargin, bounds.minY() + h / 2 - size.height / 2, size.width, size.height);
    // Single precision, as the menu's images are laid out.
    const float s = std::min((static_cast<float>(h) - 6.0f) / static_cast<float>(size.height),
                             (static_cast<float>(w) - static_cast<float>(kLeftMargin + kArrowRoom)) /
                                 static_cast<float>(size.width));
    const double sw = size.width * s, sh = size.height * s;
    return ui::Rect(kLeftMargin, (h - sh) / 2, sw, sh);
}

void TXLibraryPresetsButton::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    // Disabled wins over an open menu.
    const int state = !cell().isEnabled() ? 4 : (menu() && menu()->isOpen() ? 2 : 0);
    if (const char* name = backgroundImageName(state); *name) {
        const ui::Image background = KWImageForResource(name);
        if (!background.isNull())
            painter.drawImage(background, b);
    }
    const TXLibraryPresetsCell& c = presetsCell();
    const ui::Size size = c.imageSize();
    // Written as negated comparisons so that NaN is refused along with zero; previewRect divides
    // by both sides.
    if (c.previewImage().isNull() || !(size.width > 0) || !(size.height > 0))
        return;
    painter.drawImage(c.previewImage(), previewRect(b, size), ui::Rect(), 1.0);
}
