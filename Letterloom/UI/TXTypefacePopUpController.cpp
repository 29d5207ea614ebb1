/*
 * Runs a typeface pop-up on the text style behind its channel. The collection, the family and the
 * default font are all looked up from that style, and a choice is applied through the helper of
 * the family pop-up, so both menus set fonts the same way. An application-wide flag is up while
 * the menu is open.
 */
#include <Letterloom/UI/TXTypefacePopUpController.h>

#include <Letterloom/UI/TXFontFamilyPopUpController.h>

#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/UI/QVFontPopUps.h>

#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>

bool TXTypefacePopUpController::isKindOfClass(const std::string& name) const
{
    return name == "TXTypefacePopUpController" || QVTypefacePopUpController::isKindOfClass(name);
}

bool TXTypefacePopUpController::loadNib() { return qvfontpopups::loadNib(*this, nibName()); }

QVFontCollection* TXTypefacePopUpController::getCurrentCollection()
{
    return TXFontFamilyPopUpController::collectionForStyle(TXFontFamilyPopUpController::styleOf(pChan));
}

QVFontFamily* TXTypefacePopUpController::getCurrentFamily()
{
    if (!pChan)
        return nullptr;
    TXTextStyle* style = TXFontFamilyPopUpController::styleOf(pChan);
    if (QVFontFamily* family = style ? style->getFontFamily() : nullptr)
        return family;
    // Reached when the channel has no style or the style has no family. The result is still null
    // if there is no manager or no default face.
    TXFontManager* manager = TXFontManager::getInstance();
    const std::shared_ptr<QVFontFace> face = manager ? manager->getDefaultSystemFontFace() : nullptr;
    return face ? face->getFamily() : nullptr;
}

void TXTypefacePopUpController::setChannel(QVChannelBase* channel, int value, const CMTime& time)
{
    // The menu is passed along for the helper's use, and is null while there is no button.
    TXFontFamilyPopUpController::setChannelAndStyleFont(channel, value, time,
                                                        _popUpButton ? _popUpButton->menu().get() : nullptr);
}

void TXTypefacePopUpController::_saveDefaultFont(int position)
{
    // The position only tells whether there is a choice at all; the face that is saved is the one
    // the style holds now.
    if (position < 0)
        return;
    TXTextStyle* style = TXFontFamilyPopUpController::styleOf(pChan);
    TXFontManager* manager = TXFontManager::getInstance();
    const std::shared_ptr<QVFontFace> face = style ? style->getFontFace() : nullptr;
    if (manager && face)
        manager->saveDefaultFont(face->getSaveName());
}

void TXTypefacePopUpController::setChannelValue(WGPopUpButton* sender)
{
    if (inspectorShowsNoNodes())
        return;
    QVTypefacePopUpController::setChannelValue(sender);
}

void TXTypefacePopUpController::menuWillOpen(ui::Menu& menu)
{
    // The flag goes up after the inherited opening work and comes down before the inherited
    // closing work.
    QVTypefacePopUpController::menuWillOpen(menu);
    QVApplication::setUserIsScrollingThroughFonts(true);
}

void TXTypefacePopUpController::menuDidClose(ui::Menu& menu)
{
    QVApplication::setUserIsScrollingThroughFonts(false);
    QVTypefacePopUpController::menuDidClose(menu);
}

void TXTypefacePopUpController::setupNotifications()
{
    // The callback captures this controller, so the observer has to be removed before the
    // controller is destroyed.
    _familyObserver = rt::NotificationCenter::defaultCenter().addObserver(
        kNtfyFontCollectionChanged, nullptr, [this](const rt::Notification&) { familyChanged(); });
}

void TXTypefacePopUpController::removeNotifications()
{
    rt::NotificationCenter::defaultCenter().removeObserver(_familyObserver);
    // Zero marks that no observer is held.
    _familyObserver = 0;
}
