/*
 * Holds shared faces in a vector and searches it from the front, so the first of two faces with
 * equal names wins. The name searches skip null entries.
 */
#include <Talvex/Fonts/QVFontFamily.h>

#include <Talvex/Fonts/QVFontFace.h>

#include <utility>

QVFontFamily::QVFontFamily(const KWString& name_, const KWString& displayName_)
    : name(name_), displayName(displayName_)
{
}

QVFontFamily::~QVFontFamily() = default;

void QVFontFamily::addTypeface(std::shared_ptr<QVFontFace> face)
{
    typefaces.push_back(std::move(face));
}

std::shared_ptr<QVFontFace> QVFontFamily::getTypeface(std::size_t index) const
{
    // This must come before the clamp below: with no faces, size() - 1 would wrap round to a huge
    // index.
    if (typefaces.empty())
        return nullptr;
    // With four faces, index 7 gives the face at 3.
    return typefaces[index < typefaces.size() ? index : typefaces.size() - 1];
}

std::shared_ptr<QVFontFace> QVFontFamily::getTypeface(const KWString& faceName) const
{
    for (const std::shared_ptr<QVFontFace>& face : typefaces)
        if (face && face->getName() == faceName)
            return face;
    return nullptr;
}

std::size_t QVFontFamily::getTypefaceIndex(const KWString& faceName) const
{
    for (std::size_t i = 0; i < typefaces.size(); ++i)
        if (typefaces[i] && typefaces[i]->getName() == faceName)
            return i;
    // 0 is also the first face's position, so it does not prove a match.
    return 0;
}

bool QVFontFamily::containsFont(const KWString& postScriptName) const
{
    for (const std::shared_ptr<QVFontFace>& face : typefaces)
        if (face && face->getSaveName() == postScriptName)
            return true;
    return false;
}
