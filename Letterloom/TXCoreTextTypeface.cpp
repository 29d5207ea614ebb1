/*
 * Makes the face's font once the base face is built, and frees it before the base is torn down.
 */
#include <Letterloom/TXCoreTextTypeface.h>

#include <Letterloom/TXCoreTextFont.h>

TXCoreTextTypeface::TXCoreTextTypeface(const KWString& styleName, const KWString& postScriptName,
                                       std::uint32_t fontID_, QVFontFamily* family_)
    : QVCoreTextTypeface(styleName, postScriptName, fontID_, family_),
      coreTextFont(new TXCoreTextFont(fontID_, postScriptName))
{
}

TXCoreTextTypeface::~TXCoreTextTypeface()
{
    // Pointers handed out by getCoreTextFont dangle from here on.
    delete coreTextFont;
}
