/*
 * Looks a name up in a font catalogue, the shared one unless another is passed, and keeps the
 * found face with its size; an unknown name gives null, and font data is fetched by face on
 * request.
 */
#include <typeset/TSFont.h>

#include <typeset/TSFontData.h>

#include <utility>

std::shared_ptr<TSFont> TSFont::fontWithName(const KWString& name, double size)
{
    return fontWithName(TSFontCatalog::shared(), name, size);
}

std::shared_ptr<TSFont> TSFont::fontWithName(const TSFontCatalog& catalog, const KWString& name, double size)
{
    TSFontLookup lookup = catalog.find(name);
    if (!lookup)
        return nullptr;
    return std::make_shared<TSFont>(std::move(lookup), size);
}

TSFont::TSFont(TSFontLookup lookup, double size) : _lookup(std::move(lookup)), _size(size) {}

std::shared_ptr<TSFontData> TSFont::data() const
{
    return TSFontData::forFace(_lookup.face);
}
