#pragma once

// What the family and typeface pop-ups share: the nib that holds the
// pop-up, the pop-up's look, the time and inspector questions of an action,
// the menu images as interface images, and opening a face at the menu's
// size.

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cmtime/CMTime.h>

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
