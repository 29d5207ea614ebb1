/*
 * Stores the names and a borrowed family pointer; getSaveName is virtual and returns a copy.
 */
#include <Talvex/Fonts/QVFontFace.h>

QVFontFace::QVFontFace(const KWString& name_, const KWString& saveName_, QVFontFamily* family_)
    : name(name_), saveName(saveName_), family(family_)
{
}

QVFontFace::~QVFontFace() = default;

KWString QVFontFace::getSaveName() const
{
    return saveName;
}
