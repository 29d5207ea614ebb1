#pragma once

// What the family and typeface pop-ups share: the nib that holds the
// pop-up, the pop-up's look, the menu's wiring to the controller and its
// teardown, one menu visit as one edit (open, live preview, close), setting
// a sub-channel of the font channels, the time and inspector questions of an
// action, the menu images as interface images, and opening a face at the
// menu's size. The two pop-ups derive from different kit bases, so the
// shared bodies are templates over the controller.

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cmtime/CMTime.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <widgetry/WGPopUpButton.h>

#include <map>
#include <memory>
#include <string>

class QVChannelBase;
class QVViewController;
struct QVFontMenuImageCache;

namespace ui {
class Image;
}

namespace qvfontpopups {

/// The pop-up's frame in its nib.
inline constexpr double kNibWidth = 120;
inline constexpr double kNibHeight = 20;

/// Loads the nib `name` for owner (registering its builder, a view with one
/// pop-up button set as the owner's outlet, on first use). False and logged
/// ("Unable to load nib") when it cannot be loaded.
template <class Owner>
bool loadNib(Owner& owner, const std::string& name)
{
    if (!ui::NibRegistry::contains(name))
        ui::NibRegistry::registerBuilder<Owner>(name, [](Owner& o) {
            auto view = std::make_shared<ui::View>(ui::Rect(0, 0, kNibWidth, kNibHeight));
            auto button = std::make_shared<WGPopUpButton>(ui::Rect(0, 0, kNibWidth, kNibHeight));
            view->addSubview(button);
            o.setView(view);
            o.setPopUpButton(button);
        });
    return ui::NibRegistry::load(name, owner);
}

/// Gives popUp a new menu whose open, highlight and close reach the
/// controller's menuWillOpen, menuWillHighlightItem and menuDidClose, and
/// makes the controller's setChannelValue the pop-up's action.
template <class Controller>
void attachMenu(Controller& controller, WGPopUpButton& popUp)
{
    auto menu = std::make_shared<ui::Menu>();
    popUp.setMenu(menu);
    menu->setOpenHandler([&controller](ui::Menu& m) { controller.menuWillOpen(m); });
    menu->setHighlightHandler(
        [&controller](ui::Menu& m, ui::MenuItem* item) { controller.menuWillHighlightItem(m, item); });
    menu->setCloseHandler([&controller](ui::Menu& m) { controller.menuDidClose(m); });
    popUp.setAction([&controller](WGPopUpButton& sender) { controller.setChannelValue(&sender); });
}

/// The teardown: the menu no longer reaches the controller, and a menu
/// still open is closed.
QV_EXPORT void detachMenu(WGPopUpButton* popUp);
/// Closes the menu when it is open (the inspector goes away under it).
QV_EXPORT void cancelOpenMenu(bool isOpen, WGPopUpButton* popUp);

/// A menu opens: one edit of the font channel begins (the whole visit is
/// one undo step).
QV_EXPORT void beginMenuEdit(QVViewController& controller);
/// The highlight moved: the item is set at once (live preview), and the
/// change so far is posted (flag 8, as a gesture's delta) so that the
/// canvas shows it before the menu closes.
template <class Controller>
void previewMenuItem(Controller& controller, ui::MenuItem* item)
{
    controller.aboutToChangeController();
    controller.changeChannel(item);
    controller.postNotification(8);
    controller.didChangeChannel();
}
/// The menu closed: flag 8 posted, the edit ends, the controller refreshes.
QV_EXPORT void endMenuEdit(QVViewController& controller);

/// The delegate hears that the font channels of the controller's channel
/// and of every associated channel are about to be set (before) or were
/// set (after).
QV_EXPORT void willSetFontChannels(QVViewController& controller);
QV_EXPORT void didSetFontChannels(QVViewController& controller);
/// Sets a font sub-channel at time, then the font channel's font. The
/// sub-channels are not saved: the font channel (its name) is what an undo
/// of the edit restores, so it is the one marked.
QV_EXPORT void setFontSubChannel(QVChannelBase* channel, int value, const CMTime& time);
/// The item's position in the pop-up's menu, shown selected (−1: not an
/// item of it).
QV_EXPORT int selectMenuItem(WGPopUpButton* popUp, ui::MenuItem* item);
/// Enables or disables the pop-up when it is not already so.
QV_EXPORT void setPopUpEnabled(WGPopUpButton* popUp, bool enabled);

/// The common set-up once the nib has loaded: boxed, 50 points at least,
/// borderless, the title not taken from the menu.
QV_EXPORT void configurePopUp(QVViewController& controller, WGPopUpButton& popUp);
QV_EXPORT void logNibFailure();
/// The delegate's current time for channel, zero without a delegate.
QV_EXPORT CMTime timeFor(QVViewController& controller, QVChannelBase* channel);
/// Whether the controller's document has a window whose main inspector
/// shows no scene nodes.
QV_EXPORT bool inspectorShowsNoNodes(QVViewController& controller);
/// The cache's images as interface images, by PostScript name (converted
/// once per cache; main thread).
QV_EXPORT const std::map<KWString, std::shared_ptr<const ui::Image>>&
menuImages(const std::shared_ptr<const QVFontMenuImageCache>& cache);
/// Whether a face of that PostScript name opens at the menu's size.
QV_EXPORT bool canOpenFont(const KWString& postScriptName, double size);
/// The family name the interface draws a face's text in.
QV_EXPORT std::string familyNameForFont(const KWString& postScriptName);

} // namespace qvfontpopups
