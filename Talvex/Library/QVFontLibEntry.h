#pragma once

#include <Talvex/Library/QVLibraryEntry.h>

#include <functional>

/// A typeface of the text framework's font catalogue, in the library's
/// Fonts category. Rebuilt with the tree, never archived.
class QV_EXPORT QVFontLibEntry : public QVLibraryEntry {
public:
    /// The four font formats the type line names.
    enum class FontFormat { unknown = 0, openTypePostScript = 1, openTypeTrueType = 2, trueType = 3, postScript = 4 };

    QVFontLibEntry(QVLibraryEntry* parent, const std::string& displayName, const std::string& fontName,
                   const std::string& baseName, const std::string& styleName);
    const char* className() const override { return "QVFontLibEntry"; }
    QVLibraryEntry::Ref copy() const override;
    bool shouldBeArchived() const override { return false; }

    const std::string& getFontName() const { return _fontName; }
    const std::string& getBaseName() const { return _baseName; }
    const std::string& getStyleName() const { return _styleName; }
    std::string getDescriptionLine1() override { return _baseName; }
    std::string getDescriptionLine2() override { return _styleName; }
    /// The font's type: TrueType, PostScript or OpenType; empty otherwise.
    std::string getDescriptionLine3() override;
    std::string getDescriptionLine4() override { return {}; }
    std::string getDescriptionLine5() override { return {}; }

    /// Where the format of a font name is read (the text framework installs
    /// its reader); without one every format is unknown.
    static void setFontFormatReader(std::function<FontFormat(const std::string& fontName)> reader);
    /// The font list of the text framework, installed by it; null without.
    static void setFontListBuilder(std::function<QVLibraryEntry::Ref()> builder);
    /// The fonts root ("System Fonts.localized"), or null when no text
    /// framework is loaded.
    static QVLibraryEntry::Ref buildTree();

private:
    std::string _fontName;
    std::string _baseName;
    std::string _styleName;
};
