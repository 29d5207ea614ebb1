/*
 * Draws sample pictures of one font for the library and makes a text style of that font when the
 * entry is pasted. The icon and the preview take the same path: look up the face, make a bitmap,
 * lay out localized sample text and blend its glyphs in colours shared by all entries. The
 * finished pictures are kept in the entry and handed out again on later calls. The font format
 * reader and the list builder are supplied from outside through static setters; until they are
 * set, the description line is empty and buildTree gives null.
 */
#include <Talvex/Library/QVFontLibEntry.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>
#include <Talvex/Library/QVLibThumbnail.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWString.h>
#include <runtime/Json.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontData.h>
#include <typeset/TSGlyphRaster.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The function is a local static so that it exists from the first call on, even if a setter runs
// while other static objects are still being built. listBuilder and fontEntryColors work the same
// way.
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

// The fourth value of each colour is its alpha, which drawSample multiplies into the glyph
// coverage.
struct FontEntryColors {
    QVFontLibEntry::RGBA iconText{255, 255, 255, 255};
    QVFontLibEntry::RGBA previewText{255, 255, 255, 255};
    QVFontLibEntry::RGBA previewBackground{38, 38, 38, 255};
};

FontEntryColors& fontEntryColors()
{
    static FontEntryColors colors;
    return colors;
}

/// The face of a font name, or null when it is not installed (or cannot be
/// read): a face that only stands in for the name draws nothing.
std::shared_ptr<TSFontData> sampleFace(const std::string& fontName)
{
    if (fontName.empty())
        return nullptr;
    // The 24 is needed only to get a font object; measuring and drawing pass their own size to the
    // face data.
    std::shared_ptr<TSFont> font = TSFont::fontWithName(KWString(fontName), 24);
    if (!font || font->fontName().toUTF8() != fontName)
        return nullptr;
    std::shared_ptr<TSFontData> data = font->data();
    return data && data->isAvailable() ? data : nullptr;
}

/// The width of a text in the face at a size.
double sampleWidth(const TSFontData& face, const std::u32string& text, double size)
{
    // Adds plain advances without kerning, just as drawSample moves its pen, so text centred by
    // this width really is drawn centred.
    double width = 0;
    for (char32_t c : text)
        width += face.advance(face.glyphForCharacter(c), size);
    return width;
}

/// Draws a text in the face at a size with its baseline `baseline` pixels
/// above the bitmap's bottom edge, starting `x` pixels from its left,
/// blended in `color` over the pixels (premultiplied RGBA).
void drawSample(KWBitmap& bitmap, const TSFontData& face, const std::u32string& text, double size, double x,
                double baseline, const QVFontLibEntry::RGBA& color)
{
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    double pen = x;
    for (char32_t c : text) {
        const std::uint16_t glyph = face.glyphForCharacter(c);
        TSRasterRequest request;
        request.emSize = size;
        request.tx = pen;
        request.ty = baseline;
        const TSGlyphImage image = face.rasterize(glyph, request);
        // The pen moves on before the pixel loops, so a glyph with an empty image, such as a
        // space, still takes up its width.
        pen += face.advance(glyph, size);
        for (int row = 0; row < image.height; ++row) {
            // Glyph rows count upwards from the baseline side while bitmap rows count down from
            // the top. With a height of 64 and image.y of 5, row 0 lands on bitmap row 58 and row
            // 1 on row 57.
            const int y = height - 1 - (image.y + row);
            // Pixels outside the bitmap are skipped one by one, so text that is too wide or too
            // tall is clipped and not refused.
            if (y < 0 || y >= height)
                continue;
            unsigned char* out = bitmap.getRowAddress(y);
            for (int column = 0; column < image.width; ++column) {
                const int px = image.x + column;
                if (px < 0 || px >= width)
                    continue;
                const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * image.bytesPerPixel();
                // A colour glyph supplies only its alpha, a plain one its single coverage value,
                // so both come out as a shape in the text colour.
                const unsigned coverage = (image.color ? image.pixels[at + 3] : image.pixels[at]) * color[3] / 255u;
                unsigned char* pixel = out + 4 * px;
                // The coverage already holds the colour's alpha, so the result stays
                // premultiplied. Colour 255 at coverage 128 over 38 gives (255 * 128 + 38 * 127) /
                // 255 = 146.
                for (int k = 0; k < 3; ++k)
                    pixel[k] = static_cast<unsigned char>((color[k] * coverage + pixel[k] * (255u - coverage)) / 255u);
                pixel[3] = static_cast<unsigned char>(coverage + pixel[3] * (255u - coverage) / 255u);
            }
        }
    }
}

// Sizes that are zero, negative or above 4096 give null before anything is allocated. The format
// has to stay four bytes per pixel, because drawSample and drawPreview write the rows that way.
std::shared_ptr<KWBitmap> sampleBitmap(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    return std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA8,
                                      KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
}

// Null passes through, so after a refused size the entry's cache stays empty and the next call
// tries again.
QVLibraryIconRef sampleIcon(std::shared_ptr<KWBitmap> bitmap)
{
    if (!bitmap)
        return nullptr;
    return QVLibraryIcon::atFullSize(std::move(bitmap));
}

} // namespace

QVFontLibEntry::QVFontLibEntry(QVLibraryEntry* parent, const std::string& displayName, const std::string& fontName,
                               const std::string& baseName, const std::string& styleName)
    : QVLibraryEntry(parent, displayName), _fontName(fontName), _baseName(baseName), _styleName(styleName)
{
    setFlags(kReadOnly);
    // This is not the ID a paste uses: getPasteEntries makes its style with kTextStyleID.
    setFactoryID(kFontItemType);
}

QVLibraryEntry::Ref QVFontLibEntry::copy() const
{
    auto made = std::make_shared<QVFontLibEntry>(nullptr, _name, _fontName, _baseName, _styleName);
    copyFieldsTo(*made);
    // The pictures already drawn go along, so the copy does not draw them again.
    made->_icon = _icon;
    made->_preview = _preview;
    return made;
}

void QVFontLibEntry::encode(rt::Json& object)
{
    QVLibraryEntry::encode(object);
    object.set("fontLibFontName", rt::Json::string(_fontName));
    object.set("fontLibBaseName", rt::Json::string(_baseName));
    object.set("fontLibStyleName", rt::Json::string(_styleName));
}

// The names are first collected in read and assigned only when all three keys have passed, so a
// wrong type in one leaves all three as they were. A missing or null key keeps the current name.
// The base fields have been decoded by then.
bool QVFontLibEntry::decode(const rt::Json& object)
{
    if (!QVLibraryEntry::decode(object))
        return false;
    std::string* fields[] = {&_fontName, &_baseName, &_styleName};
    const char* keys[] = {"fontLibFontName", "fontLibBaseName", "fontLibStyleName"};
    std::string read[3];
    for (int i = 0; i < 3; ++i) {
        const rt::Json* value = object.find(keys[i]);
        if (value && !value->isNull() && !value->isString())
            return false;
        read[i] = value && value->isString() ? value->asString() : *fields[i];
    }
    for (int i = 0; i < 3; ++i)
        *fields[i] = read[i];
    return true;
}

// Replaces the colours for all entries at once. Pictures an entry has already cached are not
// redrawn, so call this before the first icon or preview is asked for.
void QVFontLibEntry::setColors(RGBA iconText, RGBA previewText, RGBA previewBackground)
{
    fontEntryColors() = FontEntryColors{iconText, previewText, previewBackground};
}

// One shared icon serves every font, so no face is loaded for small icons.
QVLibraryIconRef QVFontLibEntry::getSmallPreviewIconForEntry(bool) { return loadLibraryIcon("M_Library_Font_Icon"); }

bool QVFontLibEntry::getPasteEntries(QVPasteList& list)
{
    static const KWUUID kTextStyleID(0x044beba5, 0xad3211d7, 0xac9b0003, 0x93833f6a);
    if (!sampleFace(_fontName) || !theApp)
        return false;
    const KWString name(_fontName);
    QVStyle* style = theApp->createStyle(kTextStyleID, name, 0);
    if (!style)
        return false;
    style->setFont(name, true);
    style->setCopyFlags(1);
    appendOwnedPasteEntry(list, style, style->getSerializer());
    return true;
}

std::shared_ptr<KWBitmap> QVFontLibEntry::drawIcon(int width, int height) const
{
    std::shared_ptr<KWBitmap> bitmap = sampleBitmap(width, height);
    std::shared_ptr<TSFontData> face = sampleFace(_fontName);
    // One return for two cases: null when the size was refused, and a bitmap without text when the
    // font has no usable face.
    if (!bitmap || !face)
        return bitmap;
    // The text is three quarters of the icon's height: 48 for a height of 64, 24 for 32.
    const double size = height * 48.0 / 64.0;
    const std::u32string text = QVFontTextCodePoints(QVLocalizedString("Library System Font Icon Text"));
    const double textWidth = sampleWidth(*face, text, size);
    // The text is placed by its bounding box, whose origin lies the descent
    // below the baseline, at that origin + 5 (y up): the baseline sits 5
    // points above the bottom edge.
    drawSample(*bitmap, *face, text, size, (width - textWidth) * 0.5, 5.0, fontEntryColors().iconText);
    return bitmap;
}

// Gives the size at which one line fits into half the preview's height, or 0 when there is no face
// or no height, which drawPreview takes as nothing to draw.
double QVFontLibEntry::previewFontSize(int height) const
{
    std::shared_ptr<TSFontData> face = sampleFace(_fontName);
    if (!face || height <= 0)
        return 0;
    // Scales with the height: 95 gives 24 and 190 gives 48.
    double size = height / 95.0 * 24.0;
    const TSFontMetrics metrics = face->metrics();
    // The metrics are in thousandths of the size, with the descent counted as a positive amount.
    // At size 48, metrics adding up to 1200 give a line of 57.6.
    const double lineHeight = (metrics.ascent + metrics.descent + metrics.leading) * size / 1000.0;
    const double half = height * 0.5;
    // Shrinks a tall face only. For a height of 190 and metrics adding up to 2200, the line would
    // be 105.6 against a half of 95, so 48 becomes about 43.2 and the line fills its half exactly.
    if (lineHeight > half && lineHeight > 0)
        size = size / lineHeight * half;
    return size;
}

std::shared_ptr<KWBitmap> QVFontLibEntry::drawPreview(int width, int height) const
{
    std::shared_ptr<KWBitmap> bitmap = sampleBitmap(width, height);
    if (!bitmap)
        return nullptr;
    std::shared_ptr<TSFontData> face = sampleFace(_fontName);
    const double size = previewFontSize(height);
    // Returns before the background is painted, so a font that cannot be drawn has no coloured box
    // either.
    if (!face || size <= 0)
        return bitmap;
    const QVFontLibEntry::RGBA& background = fontEntryColors().previewBackground;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = bitmap->getRowAddress(y);
        // Pixels are overwritten, not blended, and the colour is multiplied by its alpha to match
        // the premultiplied form drawSample expects: 38 at alpha 128 is stored as 19.
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                row[4 * x + k] = static_cast<unsigned char>(k < 3 ? background[k] * background[3] / 255u : background[3]);
    }
    const TSFontMetrics metrics = face->metrics();
    const double ascent = metrics.ascent * size / 1000.0, descent = metrics.descent * size / 1000.0;
    const double lineHeight = ascent + descent + metrics.leading * size / 1000.0;
    const double half = height * 0.5;
    const char* keys[2] = {"Library System Font Preview Line 1", "Library System Font Preview Line 2"};
    for (int line = 0; line < 2; ++line) {
        const std::u32string text = QVFontTextCodePoints(QVLocalizedString(keys[line]));
        // The half's top edge (from the bottom, y up), moved down so that
        // the line sits in the middle of its half.
        const double halfTop = height - line * half;
        // The floor of zero keeps a line that is a hair taller than its half, through rounding,
        // from being moved up past the half's top.
        const double inset = std::max(0.0, (half - lineHeight) * 0.5);
        // With a height of 190, an ascent of 43.2 and a line height of 57.6, the inset is 18.7,
        // which puts the baselines at 128.1 and 33.1 above the bottom edge.
        const double baseline = halfTop - inset - ascent;
        drawSample(*bitmap, *face, text, size, (width - sampleWidth(*face, text, size)) * 0.5, baseline,
                   fontEntryColors().previewText);
    }
    return bitmap;
}

// The first successful call fixes the picture: later calls get the same icon whatever width and
// height they pass. The retain flag is set to true on every call, even when the result is null.
QVLibraryIconRef QVFontLibEntry::getIconForEntry(double width, double height, bool& retain)
{
    retain = true;
    if (!_icon)
        _icon = sampleIcon(drawIcon(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))));
    return _icon;
}

// Drawn once at the thumbnail box size and then reused.
QVLibraryIconRef QVFontLibEntry::getPreviewImage()
{
    if (!_preview)
        _preview = sampleIcon(drawPreview(static_cast<int>(QVLibThumbnail::kBoxWidth),
                                          static_cast<int>(QVLibThumbnail::kBoxHeight)));
    return _preview;
}

std::string QVFontLibEntry::getDescriptionLine3()
{
    // Without a reader the format counts as unknown, which leaves the switch and gives an empty
    // line. Both OpenType kinds share one label.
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

// Replaces any earlier reader; an empty function puts the unset state back.
void QVFontLibEntry::setFontFormatReader(std::function<FontFormat(const std::string&)> reader)
{
    formatReader() = std::move(reader);
}

void QVFontLibEntry::setFontListBuilder(std::function<QVLibraryEntry::Ref()> builder)
{
    listBuilder() = std::move(builder);
}

// The builder runs anew on each call, as the tree is not kept here.
QVLibraryEntry::Ref QVFontLibEntry::buildTree() { return listBuilder() ? listBuilder()() : nullptr; }
