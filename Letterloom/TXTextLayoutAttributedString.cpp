// A text layer as an attributed string and back: the character attributes of
// its styles, its paragraphs and kerning, the display string's all-caps and
// sequence offsets, and a layer made from an attributed string (rich text
// read from a file, pasted, or handed over by a host).

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXAttributedStringKeys.h>
#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXFontCache.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceBehaviorMaterials.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleManager.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelUint32.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSFont.h>
#include <typeset/TSCharacters.h>
#include <typeset/TSRichTextWriter.h>
#include <typeset/TSTextBoundaries.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// The layer's object lock, held for a whole conversion.
class TxasObjectLock {
public:
    // Acquiring in the constructor and releasing in the destructor gives the lock back on every
    // way out of the enclosing scope, early returns and exceptions included. The guard keeps only
    // a reference, so the holder has to outlive it.
    explicit TxasObjectLock(QVLocking& holder) : _holder(holder) { _holder.acquireObjectLock(); }
    ~TxasObjectLock() { _holder.releaseObjectLock(); }
    // Not copyable, because a second guard on the same holder would release the lock twice for one
    // acquire.
    TxasObjectLock(const TxasObjectLock&) = delete;
    TxasObjectLock& operator=(const TxasObjectLock&) = delete;

private:
    QVLocking& _holder;
};

// The channel carries no alpha, so the caller passes in the value of the matching opacity channel.
// A missing channel gives white with that alpha. The components are read in sRGB, the same space
// txasSetColor writes, so a colour survives the trip out and back.
TSColor txasColor(const QVChannelColorNoAlpha* channel, const CMTime& time, double alpha)
{
    if (!channel)
        return {1.0, 1.0, 1.0, alpha};
    const KWColor c = channel->getColorInColorSpace(time, KWColorSpaceCache::sRGB());
    return {c.getRed(), c.getGreen(), c.getBlue(), alpha};
}

// Writes the value at time zero with a full alpha. Callers that have an alpha to keep put it in
// the style's opacity channel themselves.
void txasSetColor(QVChannelColorNoAlpha* channel, double red, double green, double blue)
{
    if (channel)
        channel->setColor(kCMTimeZero, KWColor(static_cast<float>(red), static_cast<float>(green),
                                               static_cast<float>(blue), 1.0f, KWColorSpaceCache::sRGB()));
}

// A missing folder counts as switched off, so callers can test an attribute without checking for
// the folder first.
bool txasFolderEnabled(const QVChannelFolder* folder) { return folder && folder->isEnabled(); }

void txasEnable(QVChannelFolder* folder, bool on)
{
    if (folder)
        folder->enable(on, false);
}

KWString txasText(const char* key) { return QVLocalizedString(KWString(key)); }

// Black becomes white when the text asks for it (invert-black).
TSColor txasInvertBlack(TSColor c, bool invertBlack)
{
    // The test is exact, so only pure black changes, and alpha is kept: {0, 0, 0, 0.5} becomes {1,
    // 1, 1, 0.5}, while {0.01, 0, 0} stays as it is.
    if (invertBlack && c.red == 0.0 && c.green == 0.0 && c.blue == 0.0)
        c.red = c.green = c.blue = 1.0;
    return c;
}

// Reads one attribute at an index and pulls runEnd back to where that attribute's stretch ends,
// even when the attribute is absent there. Calling it for one attribute after another leaves
// runEnd at the nearest change of any of them: a font that holds to 10 and a colour that holds to
// 6 give 6.
template <typename T>
const T* txasValue(const TSAttributedString& text, const char* name, std::uint32_t index, TSRange limit,
                 std::int64_t& runEnd)
{
    TSRange effective;
    const TSAttributeValue* value = text.attributeAt(name, index, &effective, limit);
    runEnd = std::min(runEnd, effective.end());
    // A value of another type reads as absent. The result points into the value the string
    // returned and is not a copy, so the string must stay unchanged while the pointer is in use.
    return value ? std::get_if<T>(value) : nullptr;
}

// The upper case of a piece of text, the same in every locale (ß: SS).
std::u16string txasUpperCase(const std::u16string& text)
{
    return TSCharacters::upperCase(text);
}

// The offsets of the units of `stripped` in `text`, of which it is a
// subsequence (stripping only removes units).
std::vector<std::pair<std::int64_t, std::int64_t>> txasRemovedRanges(const std::u16string& text,
                                                                   const std::u16string& stripped)
{
    // Each pair is a start and a length in UTF-16 units of the original text, in ascending order
    // and without overlap.
    std::vector<std::pair<std::int64_t, std::int64_t>> removed;
    std::size_t j = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both strings are walked together, and a unit that does not match the next kept one was
        // removed. For "aXXb" and "ab", a matches, the two X units do not, and b matches, which
        // gives the single range {1, 2}. Once the stripped text is used up, the rest of the
        // original counts as removed.
        if (j < stripped.size() && text[i] == stripped[j]) {
            ++j;
            continue;
        }
        // A removed unit that directly follows the last range extends it, so neighbouring units
        // are later deleted in one call.
        if (!removed.empty() && removed.back().first + removed.back().second == static_cast<std::int64_t>(i))
            ++removed.back().second;
        else
            removed.emplace_back(static_cast<std::int64_t>(i), 1);
    }
    return removed;
}

// What a host is told of a layered material: its name and flags, each
// layer of its stack (flags, class, type "n (item)" when the layer has a
// type pop-up, the layer itself), and the root's other channels; nothing
// for a material without a root.
std::optional<TXMaterialReport> txasMaterialReport(const QVLayeredMaterial& material)
{
    QVChannelFolder* root = material.getRootChannel();
    if (!root)
        return std::nullopt;
    TXMaterialReport report;
    report.materialName = material.getName().toUTF8();
    report.materialFlags = root->getFlags();
    const QVChannelFolder* layers = &material.getLayersFolder();
    for (QVChannelBase* child : layers->getChildren()) {
        auto* layer = dynamic_cast<QVChannelFolder*>(child);
        if (!layer)
            continue;
        TXMaterialLayerReport entry;
        entry.layerFlags = layer->getFlags();
        entry.layerClass = layer->getName().toUTF8();
        // The text joins the pop-up's initial value and the item shown for it. A value without an
        // item has a negative index and gets an empty name, so a value of 3 would read "3 ()".
        if (auto* type = dynamic_cast<QVChannelEnum*>(layer->getDescendant(QVMaterialLayerBase::kLayerTypePopUpID))) {
            const auto value = static_cast<std::int32_t>(type->getInitialValue());
            const std::int32_t index = type->getIndexForValue(type->getInitialValue());
            const KWString item = index >= 0 ? type->getString(static_cast<std::uint32_t>(index)) : KWString();
            entry.layerType = std::to_string(value) + " (" + item.toUTF8() + ")";
        }
        // The layer goes into the report by pointer, not as a copy, so whoever reads the report
        // reaches the live channels and must not use them after the material is gone.
        entry.layerChannels.push_back(layer);
        report.layers.push_back(std::move(entry));
    }
    for (QVChannelBase* child : root->getChildren())
        if (child != layers)
            report.materialChannels.push_back(child);
    return report;
}

} // namespace

// --- Layer to attributed string ---------------------------------------------------------------

TSAttributedString TXTextLayout::createAttributedString(const CMTime& time, bool invertWhite)
{
    // One lock spans reading the string and all three passes, so the offsets of runs, paragraphs
    // and kernings belong to the text that was read.
    TxasObjectLock lock(*this);
    TSAttributedString text(getString().utf16());
    const auto length = static_cast<std::uint32_t>(text.length());
    applyTextStylesToAttributedString(text, time, 0, length, invertWhite);
    applyKerningAndTrackingToAttributedString(text, time, 0, length);
    applyParagraphStylesToAttributedString(text, time, 0, length);
    return text;
}

// Walks the style runs that cover the range and writes each one's attributes. Run offsets count
// from the start of the layer, attribute ranges from the start of the text passed in, hence the
// subtraction of start. With start 5, length 10 and a run over [3, 9), the location is 0 and the
// end is 4; the next pass begins at layer offset 9.
void TXTextLayout::applyTextStylesToAttributedString(TSAttributedString& text, const CMTime& time,
                                                     std::uint32_t start, std::uint32_t length, bool invertWhite)
{
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    getStylesInRange(styles, KWRange{start, length});
    if (styles.empty())
        return;
    std::uint64_t a = start;
    const std::uint64_t end = static_cast<std::uint64_t>(start) + length;
    for (std::size_t k = 0; k < styles.size() && a < end; ++k) {
        TXTextStyleRun* run = getStyleRunAtCharOffset(static_cast<std::uint32_t>(a));
        if (!run || !run->getStyle())
            break;
        const TXTextStyle& style = *run->getStyle();
        // The end is held at least one past the current position, so an empty run cannot keep the
        // loop on the same spot.
        const std::uint64_t runEnd = std::max<std::uint64_t>(run->end(), a + 1);
        const std::int64_t location = static_cast<std::int64_t>(std::max<std::uint64_t>(run->start, a) - start);
        const std::int64_t to = static_cast<std::int64_t>(std::min(end, runEnd) - start);
        const TSRange range{location, to - location};

        // Face colour and opacity.
        const double faceOpacity = style.getOpacityChannel(TXTextStyle::kFace).getValueAsDouble(time);
        TSColor face = txasColor(style.getColorChannel(TXTextStyle::kFace), time, faceOpacity);
        // Only exact white turns black, and the opacity stays. This is the counterpart of
        // txasInvertBlack, which turns black back to white when an attributed string is read into
        // a layer.
        if (invertWhite && face.red == 1.0 && face.green == 1.0 && face.blue == 1.0)
            face.red = face.green = face.blue = 0.0;
        text.setAttribute(kTSForegroundColorAttribute, range, face);

        // The interface font, when the system has the face.
        const KWString fontName = style.getFontName();
        const double size = static_cast<double>(style.getSize(time));
        // The font made here serves only as a test that the face exists; the attribute stores the
        // name and size. When the face is not found, the range gets no font attribute.
        if (TSFont::fontWithName(fontName, size))
            text.setAttribute(kTSFontAttribute, range, TSFontName{fontName.utf16(), size});

        if (style.getAllCapsChannel().getValueAsDouble(kCMTimeZero) != 0.0)
            text.setAttribute(PlexaTextStyleAllCapsAttributeName, range, 1.0);
        text.setAttribute(kTSLigatureAttribute, range, 0.0);

        if (txasFolderEnabled(style.getAttributeFolder(TXTextStyle::kDropShadow))) {
            const double opacity = style.getOpacityChannel(TXTextStyle::kDropShadow).getValueAsDouble(time);
            const double distance = style.getDropShadowDistanceChannel().getValueAsDouble(time);
            const double angle = style.getDropShadowAngleChannel().getValueAsDouble(time);
            const double blur = style.getBlurChannel(TXTextStyle::kDropShadow).getX().getValueAsDouble(time);
            TSShadow shadow;
            // Distance and angle, in radians, become an x and y offset: distance 10 at an angle of
            // pi/2 gives roughly (0, 10). The blur is doubled into a radius, and
            // createTextStyleFromAttributedString halves it and turns the offset back into angle
            // and distance.
            shadow.offsetX = distance * std::cos(angle);
            shadow.offsetY = distance * std::sin(angle);
            shadow.blurRadius = 2.0 * blur;
            shadow.color = txasColor(style.getColorChannel(TXTextStyle::kDropShadow), time, opacity);
            text.setAttribute(kTSShadowAttribute, range, shadow);
        }
        if (txasFolderEnabled(style.getAttributeFolder(TXTextStyle::kOutline))) {
            const double width = style.getOutlineWidthChannel().getValueAsDouble(time);
            const bool filled = txasFolderEnabled(style.getAttributeFolder(TXTextStyle::kFace));
            // The sign tells whether the face is drawn too: a negative width means stroke and
            // fill, a positive one stroke only. A width of 3 on a style with its face enabled is
            // written as -3. On the way back, a positive width is what switches the face off.
            text.setAttribute(kTSStrokeWidthAttribute, range, static_cast<double>(static_cast<float>(filled ? -width : width)));
            const double opacity = style.getOpacityChannel(TXTextStyle::kOutline).getValueAsDouble(time);
            text.setAttribute(kTSStrokeColorAttribute, range,
                              txasColor(style.getColorChannel(TXTextStyle::kOutline), time, opacity));
        }
        text.setAttribute(kTSBaselineOffsetAttribute, range,
                          static_cast<double>(static_cast<float>(style.getBaselineChannel().getValueAsDouble(time))));

        // Materials that are not layered, or that have no root channel, are left out, so the list
        // can be shorter than the style's own, or even empty. It is set on the range all the same.
        if (style.is3D()) {
            // The host sees the extrusion folder and the materials' channels.
            std::vector<TXMaterialReport> materials;
            for (QVMaterialBase* material : style.getMaterials())
                if (auto* layeredMaterial = dynamic_cast<QVLayeredMaterial*>(material))
                    if (std::optional<TXMaterialReport> report = txasMaterialReport(*layeredMaterial))
                        materials.push_back(std::move(*report));
            text.setAttribute(Plexa3DTextMaterialChannelAttributeName, range, std::any(std::move(materials)));
            // The wrapper is built on the address of the style's own extrusion properties, so it
            // is of use only while that style exists.
            text.setAttribute(Plexa3DTextExtrusionChannelAttributeName, range,
                              std::any(TXChannelWrapper(&style.getExtrusionProperties())));
        }
        a = runEnd;
    }
}

// Steps from paragraph to paragraph through the range. Paragraph offsets count from the start of
// the layer and are shifted by start, as with the style runs. Offsets without a paragraph end the
// walk.
void TXTextLayout::applyParagraphStylesToAttributedString(TSAttributedString& text, const CMTime& time,
                                                          std::uint32_t start, std::uint32_t length)
{
    const std::uint64_t end = static_cast<std::uint64_t>(start) + length;
    std::uint64_t a = start;
    while (a < end) {
        const TXParagraphStyle* paragraph = getParagraphStyleContainingOffset(a);
        if (!paragraph)
            break;
        const std::uint64_t pEnd = paragraph->getEnd();
        const std::int64_t location = static_cast<std::int64_t>(std::max<std::uint64_t>(paragraph->getStart(), a) - start);
        const std::int64_t to = static_cast<std::int64_t>(std::min(end, pEnd) - start);
        TSParagraphStyle style;
        const int alignment = paragraph->getAlignment();
        // Values below 3 go through the conversion, with negative ones raised to 0 first.
        // Everything from 3 up is written as 3, the value createParagraphStyle reads back as
        // justified text.
        style.alignment = alignment < 3 ? TXToNSAlignment(static_cast<unsigned>(std::max(alignment, 0))) : 3u;
        for (TXTabStop* tab : paragraph->getTabs())
            style.tabs.push_back(
                {TXToNSTabAlignment(static_cast<std::uint16_t>(tab->getTypeChannel().getValueAsInt(kCMTimeZero))),
                 tab->getPositionChannel().getValueAsDouble(kCMTimeZero)});
        style.lineSpacing = paragraph->getLineSpacingChannel().getValueAsDouble(kCMTimeZero) * getBothMarginScale(time);
        // A paragraph without characters in the range has nothing to carry the attribute, so it is
        // skipped.
        if (to > location)
            text.setAttribute(kTSParagraphStyleAttribute, {location, to - location}, style);
        if (pEnd <= a)
            break; // an empty last paragraph
        a = pEnd;
    }
}

// Kernings are gathered first, and the tracking then works on the same map, so each position ends
// up with one value. The kern attribute can hold only one number per character, which is why the
// two are not applied separately.
void TXTextLayout::applyKerningAndTrackingToAttributedString(TSAttributedString& text, const CMTime& time,
                                                             std::uint32_t start, std::uint32_t length) const
{
    std::map<std::int64_t, double> spacing;
    getKerningsForRange(start, length, spacing);
    getTrackingForRange(start, length, time, spacing);
    applyKerningsToAttributedString(spacing, text, start);
}

// Keys count from the start of the range, so start is added to ask the layer for the composed
// character and left out when writing to the text.
void TXTextLayout::applyKerningsToAttributedString(const std::map<std::int64_t, double>& spacing,
                                                   TSAttributedString& text, std::uint32_t start) const
{
    const auto length = static_cast<std::int64_t>(text.length());
    for (const auto& [key, value] : spacing) {
        // The map is sorted by key, so once a key reaches the length of the text, none of those
        // after it can fit either.
        if (key < 0 || key >= length)
            break;
        // Values this close to zero would not move a glyph visibly, so no kern attribute is
        // written for them.
        if (std::fabs(value) < 1e-7)
            continue;
        const TXComposedCharacter cluster = getComposedCharacter(static_cast<std::uint32_t>(start + key));
        // A key on the first unit of a composed character covers the whole of it: key 4 on an
        // emoji of two units gives the range {4, 2}. A key inside one, or a length of zero, covers
        // a single unit.
        const std::int64_t clusterLength =
            cluster.location == static_cast<std::int64_t>(start) + key ? std::max<std::int64_t>(cluster.length, 1) : 1;
        text.setKern({key, clusterLength}, value);
    }
}

void TXTextLayout::applyAllCaps(std::u16string& text) const
{
    // From the last run to the first: a run that grows (ß to SS) moves only
    // the text after it, which is done already.
    for (auto it = _styleRuns.rbegin(); it != _styleRuns.rend(); ++it) {
        const TXTextStyleRun& run = **it;
        if (!run.getStyle() || run.getStyle()->getAllCapsChannel().getValueAsDouble(kCMTimeZero) == 0.0)
            continue;
        // A run that reaches past the text is skipped whole, because the offsets no longer
        // describe this string and substr or replace could throw on them.
        if (run.length == 0 || text.size() < static_cast<std::size_t>(run.start) + run.length)
            continue;
        // With runs [0, 1) and [1, 3) over "ßab", the last run gives "ßAB" and the first then
        // gives "SSAB". In the other order, offset 1 would point at the second S. The string can
        // grow, so its offsets need not match the layer's afterwards.
        text.replace(run.start, run.length, txasUpperCase(text.substr(run.start, run.length)));
    }
}

namespace {

// Takes the scale component from the folder's child at the index. A folder or child of another
// type, or a missing child, gives 1.0, which leaves the size as it is.
double fontScaleComponent(QVChannelBase& folder, std::size_t index, const CMTime& time)
{
    auto* f = dynamic_cast<QVChannelFolder*>(&folder);
    auto* c = f ? dynamic_cast<QVChannel*>(f->getChild(index)) : nullptr;
    return c ? c->getValueAsDouble(time) : 1.0;
}

} // namespace

void TXTextLayout::applyFontToAttributedString(TSAttributedString& text, const std::shared_ptr<TXTextStyle>& style,
                                               TSRange range, const CMTime& time, bool allCapsSize) const
{
    if (!style || range.length <= 0)
        return;
    TXFontTransform transform;
    double sx = 1.0, sy = 1.0;
    // Where the scale takes part in the layout (the layer's switch, scroll
    // and crawl, or the answer a render-graph build holds), the font is set
    // at the format scale and the margin scales, so that advances, line
    // breaks and glyph boxes grow with it. Otherwise the font keeps its own
    // size: the glyph transform scales each glyph about its pivot, and the
    // glyphs stay where the unscaled text puts them.
    if (scaleAffectsLayout()) {
        sx = fontScaleComponent(style->getScaleChannel(), 0, time) * getXMarginScale();
        sy = fontScaleComponent(style->getScaleChannel(), 1, time) * getYMarginScale();
    }
    // The all-caps size multiplies whatever scale was worked out above, equally on both axes. A
    // layout scale of 2 and an all-caps size of 0.8 give 1.6; without a layout scale the result is
    // 0.8.
    if (allCapsSize) {
        const double s = style->getAllCapsSizeChannel().getValueAsDouble(time);
        sx *= s;
        sy *= s;
    }
    transform.a = sx;
    transform.d = sy;
    const bool fixedAdvance = style->getMonospaceChannel().getValueAsDouble(kCMTimeZero) != 0.0;
    // The transform is part of the lookup, so the same face at another scale is asked for
    // separately. When no font comes back, the range keeps the font it already had.
    const std::shared_ptr<const TXLayoutFont> font = TXFontCache::shared().lookup(
        style->getFontName(), static_cast<double>(style->getSize(time)), fixedAdvance,
        transform);
    if (font)
        text.setFont(range, font->attribute());
}

// The case of each character is read from the string, while the fonts are set on the attributed
// text, so an offset has to mean the same place in both.
void TXTextLayout::applyAllCapsSizeToAttributedString(TSAttributedString& text, const std::u16string& string,
                                                      const std::shared_ptr<TXTextStyle>& style, TSRange range,
                                                      const CMTime& time) const
{
    // Both passes set the font on whole composed characters, so the order matters. Where a
    // lowercase letter is combined with an accent that is not itself lowercase, the first pass
    // gives the pair the normal size and the second overrides it with the all-caps size. Reversed,
    // the accent would undo the reduction.
    applyAllCapsSizeToCharacterSet(text, string, AllCapsCharacterSet::allButLowercaseLetters, style, range, time);
    applyAllCapsSizeToCharacterSet(text, string, AllCapsCharacterSet::lowercaseLetters, style, range, time);
}

void TXTextLayout::applyAllCapsSizeToCharacterSet(TSAttributedString& text, const std::u16string& string,
                                                  AllCapsCharacterSet set, const std::shared_ptr<TXTextStyle>& style,
                                                  TSRange range, const CMTime& time) const
{
    const bool lowercase = set == AllCapsCharacterSet::lowercaseLetters;
    const std::int64_t length = static_cast<std::int64_t>(string.size());
    const std::int64_t end = std::min<std::int64_t>(range.end(), length);
    const std::u16string_view view(string);
    // The code point at a unit and the units it takes.
    const auto unitsAt = [&](std::int64_t i, std::uint32_t& c) {
        // Code points above 0xFFFF are surrogate pairs in UTF-16, so stepping by one unit would
        // land in the middle of them.
        c = TSCharacters::codePointAt(view, static_cast<std::size_t>(i));
        return c > 0xFFFF ? std::int64_t(2) : std::int64_t(1);
    };
    const auto inSet = [lowercase](std::uint32_t c) { return TXCharacterSetIsLowercase(c) == lowercase; };
    TSTextBoundaries clusters(TSTextBoundaries::Kind::characters, view);
    const bool haveClusters = clusters.isValid();
    // The composed character sequence holding the unit at i.
    const auto sequenceAt = [&](std::int64_t i, std::int64_t units) {
        // Without a working boundary iterator, each code point stands for its own sequence.
        if (!haveClusters)
            return TSRange{i, units};
        // Asked from the code point's end: a position inside a surrogate
        // pair counts as the pair's start.
        const std::int32_t after = clusters.following(static_cast<std::int32_t>(i));
        const std::int32_t before = clusters.preceding(static_cast<std::int32_t>(i + units));
        const std::int64_t from = before < 0 ? i : before;
        // A negative answer means there is no boundary in that direction: the end falls back to
        // the length of the text, the start to the unit asked about. The result is not allowed to
        // be shorter than the code point itself.
        const std::int64_t to = after < 0 ? length : after;
        return TSRange{from, std::max<std::int64_t>(to - from, units)};
    };
    // The next member of the set in [from, end), or -1.
    const auto find = [&](std::int64_t from, std::int64_t& units) {
        // Advances by whole code points and leaves the size of the member it found in units. After
        // -1, that size means nothing.
        for (std::int64_t i = from; i < end; i += units) {
            std::uint32_t c = 0;
            units = unitsAt(i, c);
            if (inSet(c))
                return i;
        }
        return std::int64_t(-1);
    };
    std::int64_t units = 1;
    std::int64_t found = find(std::max<std::int64_t>(range.location, 0), units);
    while (found >= 0) {
        const TSRange sequence = sequenceAt(found, units);
        TSRange target = sequence.length == units ? TSRange{found, units} : sequence;
        // The search goes on after the whole sequence, so a second member inside the same composed
        // character does not set the font again.
        std::int64_t next = find(sequence.end(), units);
        // Members whose sequences follow on directly join the target: one
        // font for the stretch (fonts are kept per code unit, so the string
        // is the same as with one call per sequence).
        while (next >= 0 && next == target.end()) {
            const TSRange more = sequenceAt(next, units);
            target.length = (more.length == units ? next + units : more.end()) - target.location;
            next = find(more.end(), units);
        }
        applyFontToAttributedString(text, style, target, time, lowercase);
        found = next;
    }
}

// Replaces characters in the display string by the offset that sequence behaviors give them. The
// offset is looked up by the position of the composed character, not by code unit, so an emoji of
// two units takes one place in the sequence.
void TXTextLayout::applySequenceCharacterOffsets(std::u16string& text, const CMTime& time) const
{
    if (!hasSequenceCharacterOffset() || text.empty())
        return;
    TSTextBoundaries clusters(TSTextBoundaries::Kind::characters, text);
    if (!clusters.isValid())
        return;
    // The boundaries are collected up front because the number of sequences sets the size of the
    // offsets table, and the same index then links a sequence to its offset.
    std::vector<std::pair<std::int32_t, std::int32_t>> sequences;
    for (std::int32_t from = clusters.first(), to = clusters.next(); to != TSTextBoundaries::kDone;
         from = to, to = clusters.next())
        sequences.emplace_back(from, to);

    std::vector<std::int64_t> offsets(sequences.size(), 0);
    const auto* offsetChannel =
        dynamic_cast<const QVChannel*>(_sequenceChannels.findChannel(TXSequenceChannels::kCharacterOffsetID, 0, 0));
    const auto* setChannel =
        dynamic_cast<const QVChannel*>(_sequenceChannels.findChannel(TXSequenceChannels::kCharacterSetID, 0, 0));
    if (!offsetChannel)
        return;
    for (QVBehavior* behavior : getBehaviors())
        if (behavior && behavior->isTextSequenceChannelEnabled(TXSequenceChannels::kCharacterOffsetID, 0, 0))
            for (std::size_t i = 0; i < offsets.size(); ++i)
                offsets[i] += offsetChannel->getValueAsInt(time, static_cast<double>(i));
    // With a character set value other than zero, the offset is added straight to the code point,
    // so A (65) moved by 3 becomes D (68). Otherwise, or without that channel, TXOffsetUnicodeChar
    // decides where the character goes.
    const bool plainOffset = setChannel && setChannel->getValueAsInt(kCMTimeZero) != 0;

    std::u16string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < sequences.size(); ++k) {
        const auto [from, to] = sequences[k];
        const std::u16string_view piece =
            std::u16string_view(text).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        // Only sequences of a single code point are moved. A base letter with a combining mark, or
        // a joined emoji, is copied through, since shifting one part would break up the composed
        // character.
        if (TSCharacters::codePointCount(piece) != 1) {
            out.append(text, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            continue;
        }
        const std::uint32_t c = TSCharacters::codePointAt(piece, 0);
        // A negative offset wraps as an unsigned number, and the plain addition wraps back: 66
        // plus -1 gives 65. A sum that falls below zero stays huge and is caught by the range test
        // that follows.
        const auto shift = static_cast<std::uint32_t>(offsets[k]);
        const std::uint32_t moved = plainOffset ? c + shift : TXOffsetUnicodeChar(c, shift);
        // Surrogate values and anything above 0x10FFFF are not characters, so the original is kept
        // instead.
        if (moved > 0x10FFFF || (moved >= 0xD800 && moved <= 0xDFFF)) {
            out.append(text, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            continue;
        }
        TSCharacters::appendCodePoint(out, moved);
    }
    // The result is built apart and moved in last, because the boundaries and pieces refer to the
    // old text, and a moved character may take a different number of units.
    text = std::move(out);
}

std::string TXTextLayout::createRTF(const CMTime& time)
{
    // The lock is taken inside createAttributedString and covers only the conversion; writing the
    // document works on a finished copy. White text is exported as white.
    return TSRichTextWriter::write(TSRichTextWriter::document(createAttributedString(time, false)));
}

// --- Attributed string to layer ---------------------------------------------------------------

double TXTextLayout::tailIntentFromAttributedStringAtRange(const TSAttributedString& text, std::int64_t location,
                                                           std::int64_t length)
{
    // Both lookups need a character to ask about. Without any, the indent is 0.
    if (text.length() == 0)
        return 0.0;
    // The layout's paragraph style at the first character; else the ruler
    // style where the range starts.
    if (const TSAttributeValue* value = text.attributeAt(kTSLayoutParagraphStyleAttribute, 0))
        if (const auto* style = std::get_if<TSParagraphStyle>(value))
            return style->tailIndent;
    if (length <= 0 || location < 0 || location >= text.length())
        return 0.0;
    if (const TSAttributeValue* value = text.attributeAt(kTSParagraphStyleAttribute, location))
        if (const auto* style = std::get_if<TSParagraphStyle>(value))
            return style->tailIndent;
    return 0.0;
}

// Replaces the whole content of the layer. What must survive is saved first, then the old text,
// paragraphs, runs and styles go. The new paragraphs are made before the style runs, and kerning
// comes after the string is set, because it asks the layer for composed characters. The display
// string and the rebuilt paragraphs follow at the end, when runs and styles are in place. Without
// a document, the frame is not touched here.
void TXTextLayout::setStringFromAttributedString(const TSAttributedString& source, const TXDocumentAttributes* document)
{
    TxasObjectLock lock(*this);

    // The heading channels' IDs are noted before the paragraphs are destroyed. The first is given
    // to the new first paragraph, so whatever refers to the channel by that ID can still find it.
    std::vector<std::uint32_t> headingIDs;
    for (const auto& paragraph : _paragraphStyles)
        headingIDs.push_back(paragraph->getHeadingChannel().getID());

    std::shared_ptr<TXTextStyle> base = getStyleAtInsertionPoint(0);
    if (!base)
        base = TXTextStyleManager::getInstance()->getDefaultStyle();
    // The loop runs over a copy of the list, so a behavior that changes the layer's behaviors
    // during the call cannot invalidate the iteration.
    for (QVBehavior* behavior : std::vector<QVBehavior*>(getBehaviors().begin(), getBehaviors().end()))
        if (behavior)
            behavior->willDeleteObject(base.get());
    // A copy: the layer lets its own styles go below.
    base = std::make_shared<TXTextStyle>(*base);

    resetState();

    // The characters a project file cannot hold go with their attributes,
    // so every later run and paragraph keeps its own.
    TSAttributedString text = source;
    const std::u16string stripped = stripUnsupportedXMLChars(KWString(source.text())).utf16();
    const auto removed = txasRemovedRanges(source.text(), stripped);
    // Deleting from back to front keeps the earlier offsets valid: with {1, 1} and {4, 2},
    // removing the later range first leaves position 1 where it was.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        text.deleteCharacters({it->first, it->second});
    setString(KWString(text.text()), false);
    const std::uint64_t n = text.text().size();

    clearParagraphs();
    clearStyleRuns();
    // The temporary pointer holds on to the style while it is being taken out of the list. The
    // loop relies on removeStyle shortening the list each time.
    while (!_styleList.empty())
        removeStyle(std::shared_ptr<QVStyle>(_styleList.front()));
    // The material folders go with the styles; the first new style brings
    // its own.
    RemoveAllMaterialsFromSequenceChannels(_sequenceChannels);
    RemoveAllMaterialsFromSequenceBehaviorRootChannels(*this);

    // These sizes count only when a document is given, and then only if it has no view size of its
    // own.
    double viewWidth = 300.0;
    double viewHeight = 300.0;
    if (document && document->hasViewSize) {
        viewWidth = document->viewWidth;
        viewHeight = document->viewHeight;
    }
    double rightMargin = viewWidth;
    // The frame takes the tail indent at the start of the text for every
    // paragraph: the layer has one right margin for all of them.
    const double tailIndent = tailIntentFromAttributedStringAtRange(text, 0, text.length());

    // One paragraph per line break (the break belongs to it) and the last.
    const std::u16string& units = text.text();
    std::uint64_t e = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        // The break is the last unit of its paragraph, so "ab" and "cd" with a line feed between
        // them give [0, 3) and [3, 5). Text that ends in a break gives an empty last paragraph,
        // [3, 3) for "ab" and a line feed.
        if (units[i] != u'\n' && units[i] != u'\r')
            continue;
        const TSAttributedString paragraph =
            text.substring({static_cast<std::int64_t>(e), static_cast<std::int64_t>(i + 1 - e)});
        createParagraphStyle(e, i + 1, paragraph);
        if (document)
            rightMargin = std::max(rightMargin, tailIndent);
        e = i + 1;
    }
    const TSAttributedString last = text.substring({static_cast<std::int64_t>(e), static_cast<std::int64_t>(n - e)});
    createParagraphStyle(e, n, last);
    // The list cannot be empty here, since the last paragraph is created even for an empty text.
    if (!headingIDs.empty())
        _paragraphStyles.front()->getHeadingChannel().setID(headingIDs.front());
    // An empty last paragraph adds no indent of its own to the right margin.
    const double lastTailIndent = n > e ? tailIndent : 0.0;

    // The layer is switched to 3D before the styles are made and back again further down if none
    // of them turned out to be 3D.
    didToggleIs3D(true, false);

    bool any3D = false;
    // An empty text still gets one style and a run of length zero, so the layer has a style for
    // whatever is typed next.
    if (n == 0) {
        auto style = std::make_shared<TXTextStyle>(*base);
        addStyle(style, true);
        appendStyleRun(std::make_unique<TXTextStyleRun>(style, 0, 0));
    } else {
        for (std::uint32_t m = 0; m < n;) {
            auto style = std::make_shared<TXTextStyle>(*base);
            std::uint32_t s = m;
            std::uint32_t l = 0;
            createTextStyleFromAttributedString(style, text, m, static_cast<std::uint32_t>(n), s, l);
            // A length of at least 1 guarantees that the loop moves on. With ten units, a font
            // change at 4 and a colour change at 7, the runs are [0, 4), [4, 7) and [7, 10), each
            // with a style of its own copied from the base.
            l = std::max<std::uint32_t>(l, 1);
            any3D = any3D || style->is3D();
            addStyle(style, !_styleList.empty());
            appendStyleRun(std::make_unique<TXTextStyleRun>(style, s, l));
            m = s + l;
        }
    }

    if (!_styleList.empty())
        AddAllMaterialsToSequenceBehaviors(*this, _styleList.front());

    if (document) {
        setLayoutMethod(kLayoutParagraph);
        // The frame is as wide as the view or the tail indent, whichever is larger: a view of 400
        // and an indent of 450 give 450.
        applyParagraphFrameMargins(std::max(rightMargin, lastTailIndent), viewHeight);
    }

    // Kerning: each composed character a kern run touches takes its value
    // on its first character.
    resetKernings();
    for (std::uint64_t i = 0; i < n;) {
        if (!text.hasKern(static_cast<std::int64_t>(i))) {
            ++i;
            continue;
        }
        const TXComposedCharacter cluster = getComposedCharacter(static_cast<std::uint32_t>(i));
        // A character past the layer's clusters (a longer display string)
        // stands for itself.
        const auto at = static_cast<std::int64_t>(i);
        const bool holds = cluster.location <= at && at < cluster.location + cluster.length;
        const std::int64_t first = holds ? cluster.location : at;
        setKerning(first, text.kernAt(at));
        // Continues after the whole composed character, so its remaining units do not write the
        // value again. A kern found at unit 5 inside a character over [4, 7) is stored at 4, and
        // the scan resumes at 7. The next line guarantees progress in any case.
        i = static_cast<std::uint64_t>(first + (holds ? cluster.length : 1));
        i = std::max<std::uint64_t>(i, static_cast<std::uint64_t>(at) + 1);
    }

    updateDisplayString(kCMTimeZero);
    if (!any3D)
        didToggleIs3D(false, false);
    rebuildParagraphStyles();
    setAllParagraphsDirty();
    // The glyph objects by character index belong to the old text.
    {
        // The map is guarded by the group mutex, which is separate from the object lock held here.
        // The block keeps it locked for the clearing alone, so the calls that follow run without
        // it.
        TxLock glyphs(getGroupMutex());
        _textObjectForCharIndex.clear();
    }
    _layoutDirty = true;
    updateLinkedObjects();
}

// Fills one style from the attributes at index and reports how far they hold. Where an attribute
// exists in a layout form and an interface form, the layout form wins. What the text does not
// specify either keeps the value copied from the base style or is reset, depending on the
// attribute.
void TXTextLayout::createTextStyleFromAttributedString(const std::shared_ptr<TXTextStyle>& style,
                                                       const TSAttributedString& text, std::uint32_t index,
                                                       std::uint32_t limit, std::uint32_t& start,
                                                       std::uint32_t& length)
{
    const TSRange within{0, static_cast<std::int64_t>(limit)};
    std::int64_t runEnd = limit;
    const auto* font = txasValue<TSFontName>(text, kTSFontAttribute, index, within, runEnd);
    const TSFontAttribute* layoutFont = text.fontAt(index);
    runEnd = std::min(runEnd, text.effectiveFontRange(index).end());
    const auto* color = txasValue<TSColor>(text, kTSForegroundColorAttribute, index, within, runEnd);
    const auto* layoutColor = txasValue<TSColor>(text, kTSLayoutForegroundColorAttribute, index, within, runEnd);
    const auto* strokeWidth = txasValue<double>(text, kTSStrokeWidthAttribute, index, within, runEnd);
    const auto* strokeColor = txasValue<TSColor>(text, kTSStrokeColorAttribute, index, within, runEnd);
    const auto* layoutStrokeWidth = txasValue<double>(text, kTSLayoutStrokeWidthAttribute, index, within, runEnd);
    const auto* layoutStrokeColor = txasValue<TSColor>(text, kTSLayoutStrokeColorAttribute, index, within, runEnd);
    const auto* shadow = txasValue<TSShadow>(text, kTSShadowAttribute, index, within, runEnd);
    const auto* baseline = txasValue<double>(text, kTSBaselineOffsetAttribute, index, within, runEnd);
    const auto* allCaps = txasValue<double>(text, PlexaTextStyleAllCapsAttributeName, index, within, runEnd);
    const auto* materials =
        txasValue<std::any>(text, Plexa3DTextMaterialChannelSetterAttributeName, index, within, runEnd);
    const auto* extrusion =
        txasValue<std::any>(text, Plexa3DTextExtrusionChannelSetterAttributeName, index, within, runEnd);
    // By now every lookup above has narrowed runEnd, including those for absent attributes, so the
    // stretch ends where the first of them changes or begins.
    start = index;
    length = static_cast<std::uint32_t>(std::max<std::int64_t>(runEnd - index, 0));

    // Black is turned to white unless the text carries the flag and sets it to false.
    bool invertBlack = true;
    if (const TSAttributeValue* value = text.attributeAt(kTSInvertBlackAttribute, index))
        if (const auto* flag = std::get_if<bool>(value))
            invertBlack = *flag;

    // With neither kind of font, the style keeps the font and size it was copied with.
    if (layoutFont) {
        style->setFont(layoutFont->name, true);
        style->setSize(layoutFont->size);
    } else if (font) {
        style->setFont(KWString(font->name), true);
        style->setSize(font->size);
    }
    if (allCaps && *allCaps != 0.0)
        style->getAllCapsChannel().setValue(kCMTimeZero, 1.0);

    style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 0.0);
    txasEnable(style->getAttributeFolder(TXTextStyle::kFace), true);
    // A positive stroke width means outline only, so the face is switched off. If a layout width
    // is present, it alone decides, and the interface width is not consulted.
    if ((layoutStrokeWidth && *layoutStrokeWidth > 0.0) || (!layoutStrokeWidth && strokeWidth && *strokeWidth > 0.0))
        txasEnable(style->getAttributeFolder(TXTextStyle::kFace), false);

    // Width and colour have to come from the same pair. A layout width without a layout colour
    // falls back to the interface pair, and if that is incomplete too, the outline is switched
    // off.
    const double* width = nullptr;
    const TSColor* stroke = nullptr;
    if (layoutStrokeWidth && layoutStrokeColor)
        width = layoutStrokeWidth, stroke = layoutStrokeColor;
    else if (strokeWidth && strokeColor)
        width = strokeWidth, stroke = strokeColor;
    if (width) {
        const TSColor c = txasInvertBlack(*stroke, invertBlack);
        txasEnable(style->getAttributeFolder(TXTextStyle::kOutline), true);
        style->getColorSourceChannel(TXTextStyle::kOutline).setValue(kCMTimeZero, 0.0);
        // The sign has done its work on the face above and is dropped here. The width is rounded
        // up to a whole number of at least 1: -2.3 becomes 3 and 0.4 becomes 1.
        style->getOutlineWidthChannel().setValue(
            kCMTimeZero, static_cast<double>(std::max(1.0f, std::ceil(static_cast<float>(std::fabs(*width))))));
        txasSetColor(style->getColorChannel(TXTextStyle::kOutline), c.red, c.green, c.blue);
    } else {
        txasEnable(style->getAttributeFolder(TXTextStyle::kOutline), false);
    }

    // The alpha goes to the opacity channel because the colour channel has none. Text without a
    // colour becomes white and keeps the opacity of the base style.
    if (const TSColor* foreground = layoutColor ? layoutColor : color) {
        const TSColor c = txasInvertBlack(*foreground, invertBlack);
        txasSetColor(style->getColorChannel(TXTextStyle::kFace), c.red, c.green, c.blue);
        style->getOpacityChannel(TXTextStyle::kFace).setValue(kCMTimeZero, c.alpha);
    } else {
        txasSetColor(style->getColorChannel(TXTextStyle::kFace), 1.0, 1.0, 1.0);
    }

    if (shadow) {
        const TSColor c = txasInvertBlack(shadow->color, invertBlack);
        const auto w = static_cast<float>(shadow->offsetX);
        const auto h = static_cast<float>(shadow->offsetY);
        double angle = 0.0;
        // A zero x offset is handled apart, since the quotient below would divide by zero. A
        // shadow without any offset gets the angle 0.
        if (w == 0.0f)
            angle = h > 0.0f ? std::numbers::pi / 2.0 : h < 0.0f ? 3.0 * std::numbers::pi / 2.0 : 0.0;
        else {
            // The arctangent covers only the right half of the circle, so the other quadrants are
            // shifted to bring the angle into 0 to 2 pi. An offset of (-1, 1) gives -pi/4 plus pi,
            // which is 3 pi/4; (1, -1) gives -pi/4 plus 2 pi, which is 7 pi/4.
            angle = std::atan(static_cast<double>(h) / static_cast<double>(w));
            if (w < 0.0f)
                angle += std::numbers::pi;
            else if (h < 0.0f)
                angle += 2.0 * std::numbers::pi;
        }
        const double distance = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
        style->getBlurChannel(TXTextStyle::kDropShadow).setValue(kCMTimeZero, shadow->blurRadius / 2.0,
                                                                 shadow->blurRadius / 2.0);
        txasSetColor(style->getColorChannel(TXTextStyle::kDropShadow), c.red, c.green, c.blue);
        style->getOpacityChannel(TXTextStyle::kDropShadow).setValue(kCMTimeZero, c.alpha);
        style->getDropShadowAngleChannel().setValue(kCMTimeZero, angle);
        style->getDropShadowDistanceChannel().setValue(kCMTimeZero, distance);
        txasEnable(style->getAttributeFolder(TXTextStyle::kDropShadow), true);
    } else {
        txasEnable(style->getAttributeFolder(TXTextStyle::kDropShadow), false);
    }

    style->getBaselineChannel().setValue(kCMTimeZero, baseline ? *baseline : 0.0);

    // A host's materials and extrusion: host-only setters (nothing on this
    // platform makes them; a host embedding the framework may).
    if (materials)
        if (const auto* descriptions = std::any_cast<std::vector<TXMaterialDescription>>(materials)) {
            // The style's own materials go first, so that afterwards it holds only those the host
            // describes, in the host's order.
            removeDefaultStyleMaterials(style);
            style->getExtrusionProperties().getAssignmentModeChannel().setValue(
                kCMTimeZero, descriptions->size() > 1 ? 1.0 : 0.0);
            for (const TXMaterialDescription& description : *descriptions) {
                QVLayeredMaterial* material = addNewLayeredMaterialToStyle(style, KWString(description.materialName));
                if (!material)
                    continue;
                // The setter for the root runs before the layers are added, and each layer's
                // setter runs after its layer has been typed and appended. A layer that could not
                // be made is passed over.
                if (description.materialChannelSetter)
                    description.materialChannelSetter(material->getRootChannel());
                for (const TXMaterialLayerDescription& layer : description.layers)
                    if (QVChannelFolder* made =
                            addNewMaterialLayerToStyle(style, material, layer.layerClass, layer.layerType))
                        if (layer.layerChannelSetter)
                            layer.layerChannelSetter(made);
            }
        }
    if (extrusion) {
        // The folder is enabled before the host's setter runs, so the setter has the last word. An
        // attribute of another type, or an empty setter, still enables the extrusion with the
        // values it already has.
        style->getExtrusionProperties().enable(true, false);
        if (const auto* setter = std::any_cast<TXChannelSetter>(extrusion); setter && *setter)
            (*setter)(&style->getExtrusionProperties());
    } else {
        style->getExtrusionProperties().enable(false, false);
    }
}

// Appends one paragraph record to the layer's list. The bounds are offsets into the whole text,
// while the attributed string holds just this paragraph, so its attributes are read at index 0.
void TXTextLayout::createParagraphStyle(std::uint64_t start, std::uint64_t end, const TSAttributedString& paragraph)
{
    auto record = std::make_unique<TXParagraphStyle>(this);
    record->setStart(start);
    record->setLength(end - start);
    // An empty paragraph has no character to carry attributes, so it takes alignment,
    // justification, line spacing and tabs from the one before. If it is the only paragraph, it
    // keeps the defaults of a new record.
    if (end == start) {
        if (!_paragraphStyles.empty()) {
            const TXParagraphStyle& previous = *_paragraphStyles.back();
            record->setAlignment(previous.getAlignment());
            record->setJustification(previous.getJustification());
            record->getLineSpacingChannel().setValue(kCMTimeZero,
                                                     previous.getLineSpacingChannel().getValueAsDouble(kCMTimeZero));
            for (TXTabStop* tab : previous.getTabs())
                record->insertTab(tab->getPositionChannel().getValueAsDouble(kCMTimeZero),
                                  static_cast<TXTabType>(tab->getTypeChannel().getValueAsInt(kCMTimeZero)));
        }
        _paragraphStyles.push_back(std::move(record));
        return;
    }
    const TSParagraphStyle* style = nullptr;
    bool layoutStyle = false;
    if (paragraph.length() > 0) {
        // The style of the first character stands for the whole paragraph, with the layout form
        // preferred. Which form was found is remembered because the two number their tab types
        // differently.
        if (const TSAttributeValue* value = paragraph.attributeAt(kTSLayoutParagraphStyleAttribute, 0))
            style = std::get_if<TSParagraphStyle>(value), layoutStyle = style != nullptr;
        if (!style)
            if (const TSAttributeValue* value = paragraph.attributeAt(kTSParagraphStyleAttribute, 0))
                style = std::get_if<TSParagraphStyle>(value);
    }
    if (style) {
        const unsigned a = style->alignment;
        if (a == 3) {
            record->setJustification(2);
            record->setAlignment(3);
        } else {
            // The attribute and the layer number 1 and 2 the other way round, so those two swap.
            // Values other than 1, 2 and 3 become 0.
            record->setAlignment(a == 1 ? 2 : a == 2 ? 1 : 0);
        }
        record->getLineSpacingChannel().setValue(kCMTimeZero, style->lineSpacing);
        for (const TSTabStop& tab : style->tabs) {
            // Layout tab types swap 1 and 2 here and treat the rest as 0. Interface tab types go
            // through the conversion function instead.
            const unsigned kind = layoutStyle ? (tab.type == 1 ? 2u : tab.type == 2 ? 1u : 0u) : NSToTXTabAlignment(tab.type);
            record->insertTab(tab.location, static_cast<TXTabType>(kind));
        }
    }
    _paragraphStyles.push_back(std::move(record));
}

// --- Materials a host describes -----------------------------------------------------------------

QVLayeredMaterial* TXTextLayout::addNewLayeredMaterialToStyle(const std::shared_ptr<TXTextStyle>& style,
                                                              const KWString& name)
{
    // Makes a material, hands it to the style, gives it a sequence ID and empties it of layers.
    // Null means that nothing was added, and the caller then skips the description's setters and
    // layers as well.
    if (!style)
        return nullptr;
    auto* material = dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("material"), QVChannelBase::nextID()));
    if (!material)
        return nullptr;
    material->setName(name, false);
    style->addMaterial(material);
    style->registerMaterial(material);
    QVChannelUint32& id = material->sequenceIDChannel();
    id.setValueAndIgnoreRecordOption(kCMTimeZero, static_cast<double>(NextAvailableMaterialSequenceID(_sequenceChannels)));
    // The number also becomes the channel's default, so resetting the channel to its default keeps
    // the ID that was assigned.
    id.setDefaultToCurrentValue();
    // The material starts without the layers it was created with, so its stack will hold just the
    // ones the host adds.
    removeDefaultStyleMaterialLayers(style, material);
    return material;
}

QVChannelFolder* TXTextLayout::addNewMaterialLayerToStyle(const std::shared_ptr<TXTextStyle>&,
                                                          QVLayeredMaterial* material, const std::string& layerClass,
                                                          int layerType)
{
    if (!material)
        return nullptr;
    // The class name picks the factory, and a name that matches none of those listed gives a
    // substance layer. The style argument is not used; the layer goes to the material alone.
    const std::uint32_t id = QVChannelBase::nextID();
    QVChannelBase* made = nullptr;
    if (layerClass == "Paint")
        made = QVMaterialPaintLayer_Factory::getInstance()->createChannel(txasText("Material Paint Layer"), id);
    else if (layerClass == "Finish")
        made = QVMaterialFinishLayer_Factory::getInstance()->createChannel(txasText("Material Finish Layer"), id);
    else if (layerClass == "Distress")
        made = QVMaterialDistressLayer_Factory::getInstance()->createChannel(txasText("Material Distress Layer"), id);
    else if (layerClass == "Emit")
        made = QVMaterialEmissiveLayer_Factory::getInstance()->createChannel(txasText("Material Emit Layer"), id);
    else
        made = QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(txasText("Material Substance Layer"), id);
    auto* layer = dynamic_cast<QVChannelFolder*>(made);
    // Nothing owns the new channel until it is appended, so one of the wrong type has to be
    // deleted here. If the factory returned null, the delete does nothing.
    if (!layer) {
        delete made;
        return nullptr;
    }
    // A substance layer gets its shading channels before its type is set, and both happen before
    // the material receives the layer.
    if (auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(layer))
        substance->makeShadingChannels();
    // A negative type means that the host named none, and the layer keeps the one it was created
    // with.
    if (layerType >= 0)
        if (auto* typed = dynamic_cast<QVMaterialLayerBase*>(layer))
            typed->setLayerType(layerType);
    material->appendLayer(layer);
    return layer;
}

void TXTextLayout::removeDefaultStyleMaterialLayers(const std::shared_ptr<TXTextStyle>&, QVLayeredMaterial* material)
{
    // Works on the material alone; the style is not consulted, and a null material is ignored.
    if (material)
        material->deleteDefaultLayers();
}

void TXTextLayout::removeDefaultStyleMaterials(const std::shared_ptr<TXTextStyle>& style)
{
    if (!style)
        return;
    // The materials are unregistered while the style still lists them, and only then taken out.
    // The loop removes the first one until none is left, so it relies on each removal lowering the
    // count.
    style->unregisterAllMaterials();
    while (style->getNumberOfMaterials() > 0)
        style->removeMaterialAtIndex(0);
}
