/*
 * Passes both names and the family on to QVFontFace and keeps just the font ID.
 */
#include <Talvex/Fonts/QVCoreTextTypeface.h>

QVCoreTextTypeface::QVCoreTextTypeface(const KWString& name_, const KWString& saveName_, std::uint32_t fontID_,
                                       QVFontFamily* family_)
    : QVFontFace(name_, saveName_, family_), fontID(fontID_)
{
}

QVCoreTextTypeface::~QVCoreTextTypeface() = default;
