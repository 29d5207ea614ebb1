/*
 * Describes the extrusions of a 3-D text layer in two stages. A single pass over the glyphs
 * records depth and bevel sizes for each drawn one and queues a plain extrusion of it in a local
 * sequence. The sequence is then processed as a whole, and the glyphs it could not extrude are
 * reported as failures.
 */
#include <Letterloom/detail/TXExtrusionInfo.h>

#include <Letterloom/TXExtrude3DGlyph.h>
#include <Letterloom/TXExtrude3DGlyphSequence.h>
#include <Letterloom/TXSolidScene.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <kernwell/KWException.h>

#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t kMissingGlyph = 65535;

// Line feeds (character 10) and glyphs with zero width or height, such as spaces, have nothing to
// extrude and are left out.
bool isDrawn(const TXTextObject& glyph, const CMTime& time)
{
    return !TXTextLayout::isRenderSkippedGlyph(glyph) && glyph.uniChar != 10 && glyph.glyphID != kMissingGlyph &&
           glyph.glyphBounds.width != 0.0 && glyph.glyphBounds.height != 0.0 && glyph.isFaceVisible(time);
}

} // namespace

void txDescribeExtrusions(TXTextLayout& layer, const CMTime& time, QVTextLayoutDescription& out)
{
    // Set before any glyph is looked at, so a layer with no drawn glyphs is still described as
    // 3-D.
    out.is3D = true;
    QVRenderGraphState state;
    TXExtrude3DGlyphSequence sequence(0, state);
    for (const std::shared_ptr<TXTextObject>& glyph : layer.getTextObjects()) {
        if (!glyph || !isDrawn(*glyph, time))
            continue;
        const std::shared_ptr<TXTextStyle> style = glyph->styleRun ? glyph->styleRun->getStyle() : nullptr;
        if (!style)
            continue;
        QVTextLayoutDescription::Extrusion e;
        e.charIndex = glyph->charIndex;
        e.character = glyph->uniChar;
        e.depth = glyph->getExtrusionDepth(time);
        const QV3DExtrusionProperties& properties = style->getExtrusionProperties();
        getBevelSize(&e.frontWidth, &e.frontDepth, 0, properties, glyph->getID(), layer.getSequenceChannels(), time);
        getBevelSize(&e.backWidth, &e.backDepth, 1, properties, glyph->getID(), layer.getSequenceChannels(), time);
        // Added before the trial extrusion, so a glyph that later fails is listed here as well as
        // among the failures.
        out.extrusions.push_back(e);

        // Whether the glyph extrudes at all: the outline's skeleton decides,
        // so a plain extrusion of the glyph's depth at its size tells.
        TXExtrude3DGlyph* record = sequence.addExtrudeGlyph();
        record->glyph = glyph->glyphID;
        record->character = glyph->uniChar;
        // The face the glyph index belongs to: the substitute for a
        // character the style's font lacks.
        const KWString font = glyph->substituteFontName.empty() ? style->getFontName() : glyph->substituteFontName;
        record->fontName = font;
        record->fullFontName = font;
        record->size = style->getSize(time);
        record->extrusionDepth = e.depth;
        // Converts the depth to the outline's units at size 72: at size 144, s is 2 and a depth of
        // 30 becomes 15. A size of zero or less uses 1, which avoids dividing by zero.
        const double s = record->size > 0.0f ? record->size / 72.0 : 1.0;
        try {
            record->extrusionParameters.profile.build(0, 0, 0, 0, kVxExtrusionSquare, kVxExtrusionSquare,
                                                      e.depth / s, 0);
        } catch (const KWException&) {
        }
    }
    if (sequence.getGlyphs().empty())
        return;
    // Processing has to come before the failures are asked for. They are identified by font and
    // character, not by character index.
    sequence.process(nullptr, 0, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
    std::vector<std::pair<KWString, std::uint16_t>> failed;
    sequence.getGlyphsThatDidNotProcess(failed);
    for (const auto& [font, character] : failed)
        out.failedGlyphs.push_back({font.toUTF8(), character});
}
