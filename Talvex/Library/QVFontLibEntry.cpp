#include <Talvex/Library/QVFontLibEntry.h>

#include <Talvex/Application/QVLocalizedString.h>

namespace {

std::function<QVFontLibEntry::FontFormat(const std::string&)>& formatReader()
{
    static std::function<QVFontLibEntry::FontFormat(const std::string&)> reader;
    return reader;
}

std::function<QVLibraryEntry::Ref()>& listBuilder()
{
    static std::function<QVLibraryEntry::Ref()> builder;
    return builder;
}

const KWUUID kFontItemType(0xfcca62fc, 0x04f211d8, 0xa76d000a, 0x9598188a);

} // namespace

QVFontLibEntry::QVFontLibEntry(QVLibraryEntry* parent, const std::string& displayName, const std::string& fontName,
                               const std::string& baseName, const std::string& styleName)
    : QVLibraryEntry(parent, displayName), _fontName(fontName), _baseName(baseName), _styleName(styleName)
{
    setFlags(kReadOnly);
    setFactoryID(kFontItemType);
}

QVLibraryEntry::Ref QVFontLibEntry::copy() const
{
    auto made = std::make_shared<QVFontLibEntry>(nullptr, _name, _fontName, _baseName, _styleName);
    copyFieldsTo(*made);
    return made;
}

std::string QVFontLibEntry::getDescriptionLine3()
{
    const FontFormat format = formatReader() ? formatReader()(_fontName) : FontFormat::unknown;
    switch (format) {
    case FontFormat::trueType: return QVLocalizedString("Library System Font Type TrueType").toUTF8();
    case FontFormat::postScript: return QVLocalizedString("Library System Font Type PostScript").toUTF8();
    case FontFormat::openTypePostScript:
    case FontFormat::openTypeTrueType: return QVLocalizedString("Library System Font Type OpenType").toUTF8();
    case FontFormat::unknown: break;
    }
    return {};
}

void QVFontLibEntry::setFontFormatReader(std::function<FontFormat(const std::string&)> reader)
{
    formatReader() = std::move(reader);
}

void QVFontLibEntry::setFontListBuilder(std::function<QVLibraryEntry::Ref()> builder)
{
    listBuilder() = std::move(builder);
}

QVLibraryEntry::Ref QVFontLibEntry::buildTree() { return listBuilder() ? listBuilder()() : nullptr; }
