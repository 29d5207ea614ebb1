/*
 * Turns the font manager's tree of fonts into library entries and classifies the file format of a
 * single font. The list goes from the manager through a recursive conversion that returns the root
 * with its descendants attached. The format path looks a face up in the catalogue, asks its font
 * data for a format name and maps that string, together with the file's extension, to an enum
 * value.
 */
#include <Letterloom/TXLibraryListBuilder.h>

#include <Letterloom/TXFontManager.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVLibraryText.h>

#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>
#include <typeset/TSFontFace.h>

#include <memory>

namespace {

QVLibraryEntry::Ref convert(const TXFontManager::FontListEntry& item, bool root)
{
    QVLibraryEntry::Ref entry;
    // A font name alone does not make a font entry: an item that also has children becomes a
    // folder, and so does an item with neither.
    if (!item.fontName.toUTF8().empty() && item.children.empty()) {
        entry = std::make_shared<QVFontLibEntry>(nullptr, item.fontName.toUTF8(), item.fontName.toUTF8(),
                                                 item.baseName.toUTF8(), item.styleName.toUTF8());
    } else {
        entry = std::make_shared<QVLibraryEntry>(nullptr, item.name.toUTF8());
        entry->setFlags(QVLibraryEntry::kReadOnly);
        entry->clearFlags(QVLibraryEntry::kLeaf);
        if (root)
            entry->setDisplayName(QVLocalizedString("Library System Fonts Folder").toUTF8());
        else if (!item.displayName.toUTF8().empty())
            entry->setDisplayName(item.displayName.toUTF8());
    }
    for (const auto& child : item.children)
        entry->addDescendant(convert(child, false));
    return entry;
}

} // namespace

QVLibraryEntry::Ref TXLibraryListBuilder::buildFontList()
{
    TXFontManager* fonts = TXFontManager::getInstance();
    if (!fonts)
        return nullptr;
    return convert(fonts->buildFontList(), true);
}

QVFontLibEntry::FontFormat TXLibraryListBuilder::formatOf(const std::string& format, const std::string& file)
{
    using F = QVFontLibEntry::FontFormat;
    // The extension is case-folded so that "A.OTF" and "a.otf" classify alike; it decides between
    // the two TrueType results and has no say in the others.
    const std::string extension = QVLibraryText::foldCase(QVLibraryText::pathExtension(file));
    if (format == "TrueType")
        return extension == "otf" ? F::openTypeTrueType : F::trueType;
    if (format == "CFF")
        return F::openTypePostScript;
    if (format == "Type 1" || format == "CID Type 1")
        return F::postScript;
    return F::unknown;
}

QVFontLibEntry::FontFormat TXLibraryListBuilder::fontFormat(const std::string& fontName)
{
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(KWString(fontName));
    // A face without a file is turned away here, before its font data is asked for.
    if (!face || face->file.empty())
        return QVFontLibEntry::FontFormat::unknown;
    const std::string format = TSFontData::forFace(*face)->formatName();
    return formatOf(format, face->file);
}
