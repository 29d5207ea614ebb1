/*
 * Builds one default style with the manager and hands both out for the life of the process. The
 * constructor and getDefaultFontName both allow for a null font manager.
 */
#include <Letterloom/TXTextStyleManager.h>

#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelBase.h>

TXTextStyleManager::TXTextStyleManager()
    : _defaultStyle(TXTextStyle::create(QVLocalizedString("Text Style Name"), QVChannelBase::nextID()))
{
    // Without a font manager the style keeps the font it was created with.
    if (_defaultStyle && _defaultStyle->isMissingFont())
        if (TXFontManager* fonts = TXFontManager::getInstance())
            _defaultStyle->setFont(fonts->getDefaultSystemFont(), true);
}

TXTextStyleManager* TXTextStyleManager::getInstance()
{
    static TXTextStyleManager* const instance = new TXTextStyleManager();
    return instance;
}

KWString TXTextStyleManager::getDefaultFontName()
{
    TXFontManager* fonts = TXFontManager::getInstance();
    // The fixed name is used only when there is no font manager to ask.
    return fonts ? fonts->getDefaultFont() : KWString("Helvetica");
}
