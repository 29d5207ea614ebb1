#pragma once

#include <Talvex/Library/QVLibraryEntry.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class KWBitmap;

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
    /// Archive: the base's keys, then "fontLibFontName", "fontLibBaseName"
    /// and "fontLibStyleName" (strings only). The samples are not kept: they
    /// are drawn again at the first request.
    void encode(rt::Json& object) override;
    bool decode(const rt::Json& object) override;

    const std::string& getFontName() const { return _fontName; }
    const std::string& getBaseName() const { return _baseName; }
    const std::string& getStyleName() const { return _styleName; }
    std::string getDescriptionLine1() override { return _baseName; }
    std::string getDescriptionLine2() override { return _styleName; }
    /// The font's type: TrueType, PostScript or OpenType; empty otherwise.
    std::string getDescriptionLine3() override;
    std::string getDescriptionLine4() override { return {}; }
    std::string getDescriptionLine5() override { return {}; }

    // The icon and the preview: samples of the face, drawn once at the
    // first request and kept for the entry's life (copies share them).

    /// The icon, drawn at the size first asked for (later sizes rescale it).
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    /// The fonts category's own small icon ("M_Library_Font_Icon").
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;
    /// Always a still.
    std::int32_t getPreviewType() override { return 1; }
    /// A new text style of the face (named by its font name, copied whole)
    /// as an entry the pasteboard owns; false when the face cannot be had.
    bool getPasteEntries(QVPasteList& list) override;
    /// The preview, drawn at the thumbnail box's size.
    QVLibraryIconRef getPreviewImage() override;
    /// The icon's sample ("Library System Font Icon Text") in the face at
    /// 48/64 of the height, centred across, its top 5 points below the
    /// bounding box's origin; a transparent bitmap, nothing drawn when the
    /// face cannot be had. Null for an empty size.
    std::shared_ptr<KWBitmap> drawIcon(int width, int height) const;
    /// The preview's two lines ("Library System Font Preview Line 1" and
    /// "… Line 2"), one centred in each half on the preview background, at
    /// height / 95 × 24 points, shrunk so that one line fits its half.
    std::shared_ptr<KWBitmap> drawPreview(int width, int height) const;
    /// The point size drawPreview uses for a height, or 0 when the face
    /// cannot be had.
    double previewFontSize(int height) const;

    /// Colours as straight RGBA bytes: the icon's text, the preview's text
    /// and its background (the interface installs its own; white, white and
    /// a dark grey until then).
    using RGBA = std::array<std::uint8_t, 4>;
    static void setColors(RGBA iconText, RGBA previewText, RGBA previewBackground);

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
    QVLibraryIconRef _preview;
    std::string _baseName;
    std::string _styleName;
};
