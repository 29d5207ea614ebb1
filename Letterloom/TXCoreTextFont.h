#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXFont.h>
#include <Letterloom/TXGlyphMetrics.h>

#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWString.h>

#include <atomic>
#include <cstdint>
#include <memory>

class TSFontData;
struct TSGlyphOutline;

/// A font over one installed face, made once at the path size 1000 from a
/// PostScript name (resolved through the font catalogue: the exact name,
/// family and style, or the stand-in table). Every metric at another size
/// is the value at 1000 times size / 1000.
///
/// A face whose file is missing or cannot be read as a font answers zero
/// for every metric and bound and has no glyph outlines; it is reported
/// once, on the first query, as missing (rt::Log warning).
///
/// Threads: the queries may be called from any thread (the face's data
/// serialises its own reads); `curveShaderSafe` is set once by the font
/// manager right after the font is made.
class TX_EXPORT TXCoreTextFont : public TXFont {
public:
    TXCoreTextFont(std::uint32_t fontID, const KWString& postScriptName);
    ~TXCoreTextFont() override;

    std::uint32_t getFontID() const override { return fontID; }
    const KWString& getFontName() const { return fontName; }

    float getCapHeight(double size) const override;
    float getXHeight(double size) const override;
    float getAscender(double size) const override;
    float getDescender(double size) const override;
    float getLeading(double size) const override;
    /// The glyph's bounding rectangle (y up, relative to its origin) × s.
    KWRect<double> getBoundingRectForGlyph(std::uint16_t glyph, double size) const override;
    /// A TXCoreTextGlyph.
    TXGlyph* createGlyph(std::uint16_t glyph, std::uint16_t character) override;

    /// The glyph's bounds and origin offset at the size; with a matrix the
    /// bounds become the bounding box of the transformed rectangle and the
    /// origin offset is transformed as a point.
    TXGlyphMetrics getMetricsForGlyph(std::uint16_t glyph, double size, const KWMatrix33Tmpl<double>* matrix) const;
    /// getBoundingRectForGlyph; with a matrix x and width × |m00|, y and
    /// height × |m11|.
    KWRect<double> getScaledBoundingRectForGlyph(std::uint16_t glyph, double size,
                                                 const KWMatrix33Tmpl<double>* matrix) const;
    /// The face's bounding box × s, with the same matrix scaling.
    KWRect<double> getBoundingRectForFont(double size, const KWMatrix33Tmpl<double>* matrix) const;

    /// The glyph's horizontal advance at the size.
    double getAdvance(std::uint16_t glyph, double size) const;
    /// The glyph the face maps the character to (0: none).
    std::uint16_t getGlyphForCharacter(char32_t character) const;
    /// The glyph's outline at the path size (1000 units per em).
    TSGlyphOutline getGlyphOutline(std::uint16_t glyph) const;
    /// The face's data (null when the catalogue has no face for the name).
    const std::shared_ptr<TSFontData>& getFontData() const { return ctFont; }
    /// The face's data for a PostScript name as a font of that name finds
    /// it: the file the shaper reads for the name, else the catalogue's
    /// face (null when there is none).
    static std::shared_ptr<TSFontData> fontDataForName(const KWString& postScriptName);
    /// Whether the face cannot be read (reports it, once, like a query).
    bool isMissing() const;

    bool isCurveShaderSafe() const { return curveShaderSafe.load(std::memory_order_acquire); }
    void setCurveShaderSafe(bool safe) { curveShaderSafe.store(safe, std::memory_order_release); }

private:
    // The face's data when it can be read; null otherwise (reported once).
    const TSFontData* data() const;

    std::uint32_t fontID;
    KWString fontName;
    std::shared_ptr<TSFontData> ctFont;
    std::atomic<bool> curveShaderSafe{false};
    mutable std::atomic<bool> missingReported{false};
};
