/*
 * Registers the text library's factories and installs the functions through which the document
 * code creates, fills, places and describes text layers. Those functions take a general scene node
 * and cast it to a text layer themselves, so a node of another kind gets a plain refusal: false,
 * -1, 0 or no action. Of the two describers, one reports the stored text, styles, runs and
 * paragraphs, while the other lays the layer out for a given time under the layer's group lock and
 * reports the result. TXRegisterTextFramework is the entry point that ties all of this together.
 */
#include <Letterloom/TXTextFramework.h>

#include <Letterloom/TXGeneratorLibEntry.h>
#include <Letterloom/TXTextSearchLayers.h>
#include <Letterloom/TXChannelAlignment_Factory.h>
#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXChannelFont_Factory.h>
#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextScrollBehavior_Factory.h>
#include <Letterloom/detail/TXFactoryRegistration.h>
#include <Letterloom/detail/TXExtrusionInfo.h>
#include <Letterloom/detail/TXGlyphChannels.h>
#include <Letterloom/TXTextLayout_Factory.h>
#include <Letterloom/TXTextStyle_Factory.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Fonts/QVFontFace.h>

#include <kernwell/KWURL.h>
#include <cmtime/CMTime.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <cmath>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactories.h>

#include <mutex>
#include <string>

namespace {

// The element factory, parent of the text layer's.
constexpr KWUUID kTxElementFactoryID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};

// The document's text import: an editable text layer named name holding the
// text of the file at path; null when the file cannot be read, so that the
// import lists it among the failed files.
QVSceneNode* txCreateTextInputNode(const KWString& name, const std::string& path)
{
    TXTextInput* layer = TXTextInput::create(name, QVChannelBase::nextID());
    if (!layer)
        return nullptr;
    // The layer is still owned here when reading fails, so it has to be deleted before null is
    // returned; on success it passes to the caller.
    if (!layer->readContentsOfFile(KWURL(KWString(path)))) {
        delete layer;
        return nullptr;
    }
    return layer;
}

// The library's text files: the text of the file at path into a text layer
// the application made.
bool txReadTextContents(QVSceneNode& node, const std::string& path)
{
    // The cast is done on the address so that another kind of node gives null, not an exception.
    // False therefore means either that the node is no text layer or that the file could not be
    // read.
    auto* layer = dynamic_cast<TXTextLayout*>(&node);
    return layer && layer->readContentsOfFile(KWURL(KWString(path)));
}

const char* txMatchName(TXFontMatch match)
{
    // Without a default case a compiler can warn when a new kind of match is added. kNone and any
    // value outside the list both end at the return below.
    switch (match) {
    case TXFontMatch::kExact: return "exact";
    case TXFontMatch::kFamilyAndStyle: return "familyAndStyle";
    case TXFontMatch::kSubstitution: return "substitution";
    case TXFontMatch::kFallback: return "fallback";
    case TXFontMatch::kNone: break;
    }
    return "none";
}

// Identifiers of a style's attribute folders below its root.
enum : std::uint32_t {
    kTxFaceFolderID = 14,
    kTxDropShadowFolderID = 21,
    kTxOutlineFolderID = 30,
    kTxGlowFolderID = 38,
};

// A style's attribute switch: the folder's state, or what a new style has
// when the style carries no such folder.
bool txAttributeOn(const TXTextStyle& style, std::uint32_t id, bool otherwise)
{
    // For a style without these folders the callers' fallbacks apply: the face counts as on, the
    // outline, glow and drop shadow as off.
    QVChannelBase* folder = style.getRootChannel()->getChildWithID(id);
    return folder ? folder->isEnabled() : otherwise;
}

bool txDescribeTextLayer(QVSceneNode& node, QVTextLayerDescription& out)
{
    auto* layer = dynamic_cast<TXTextLayout*>(&node);
    if (!layer)
        return false;
    // Clears what a reused description held before. A node that is not a text layer returns
    // earlier and leaves the caller's description untouched.
    out = QVTextLayerDescription();
    out.layerID = layer->getObjectID();
    out.layerName = layer->getName().toUTF8();
    out.string = layer->getString().toUTF8();
    TXFontManager* fonts = TXFontManager::getInstance();
    for (const auto& style : layer->getStyleList()) {
        QVTextLayerDescription::Style entry;
        entry.id = style->getInstanceID();
        entry.name = style->getName().toUTF8();
        // The name as the file asks it: the validated name would already be
        // the default font's for a name no face answers.
        const KWString asked = style->getFontChannel().getFontName();
        entry.fontAsked = asked.toUTF8();
        // Without a font manager this value stands, so the match is reported as "none" and
        // faceFound is left unset.
        TXFontMatch match = TXFontMatch::kNone;
        if (fonts)
            if (std::shared_ptr<QVFontFace> face = fonts->getFontFace(asked, &match))
                entry.faceFound = face->getSaveName().toUTF8();
        entry.match = txMatchName(match);
        entry.size = style->getSize();
        entry.face = txAttributeOn(*style, kTxFaceFolderID, true);
        entry.outline = txAttributeOn(*style, kTxOutlineFolderID, false);
        entry.glow = txAttributeOn(*style, kTxGlowFolderID, false);
        entry.dropShadow = txAttributeOn(*style, kTxDropShadowFolderID, false);
        entry.is3D = style->is3D();
        out.styles.push_back(std::move(entry));
    }
    // A run without a style is reported with style identifier 0 and keeps its place in the list.
    for (const auto& run : layer->getStyleRuns())
        out.runs.push_back({run->style ? run->style->getInstanceID() : 0u, run->start, run->length});
    for (const auto& paragraph : layer->getParagraphStyles()) {
        QVTextLayerDescription::Paragraph entry;
        entry.start = paragraph->getStart();
        entry.length = paragraph->getLength();
        entry.alignment = paragraph->getAlignment();
        // Line spacing is read at time zero, as the tab positions and types are, so animation of
        // the spacing does not show in this description.
        entry.lineSpacing = paragraph->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
        for (const TXTabStop* tab : paragraph->getTabs())
            entry.tabs.emplace_back(tab->getPosition(), static_cast<std::uint32_t>(tab->getTypeAsIndex()));
        out.paragraphs.push_back(std::move(entry));
    }
    out.kerningCount = layer->getKernings().size();
    return true;
}

// What the layer's sequence channels give one glyph at the time.
void txDescribeSequencedValues(const TXTextLayout& layer, const TXTextObject& glyph, const CMTime& time,
                               QVTextLayoutDescription::Glyph& g)
{
    using txglyph::componentOf;
    using txglyph::sequenceChannel;
    // The character index tells the channel lookups below which glyph of the sequence to evaluate.
    // Their last argument is the neutral value: 0 for a shift, 1 for a scale.
    const double at = glyph.charIndex;
    QVChannelBase* position = sequenceChannel(&layer, TXSequenceChannels::kPositionID);
    g.sequenceX = componentOf(position, 0, time, at, 0.0);
    g.sequenceY = componentOf(position, 1, time, at, 0.0);
    g.sequenceZ = componentOf(position, 2, time, at, 0.0);
    QVChannelBase* scale = sequenceChannel(&layer, TXSequenceChannels::kScaleID);
    g.sequenceScaleX = componentOf(scale, 0, time, at, 1.0);
    g.sequenceScaleY = componentOf(scale, 1, time, at, 1.0);
    g.sequenceScaleZ = componentOf(scale, 2, time, at, 1.0);
    // The rotation is found by difference: the glyph's angles with the sequence included, less the
    // angles without it. With 50 and 20 about one axis, the sequence's share is 30. Both calls
    // must use the same time, or other animation would leak into the result.
    double with[3] = {0, 0, 0};
    double without[3] = {0, 0, 0};
    glyph.getRotation(time, &with[0], &with[1], &with[2], true);
    glyph.getRotation(time, &without[0], &without[1], &without[2], false);
    g.sequenceRotationX = with[0] - without[0];
    g.sequenceRotationY = with[1] - without[1];
    g.sequenceRotationZ = with[2] - without[2];
    g.faceOpacity = glyph.getFaceOpacity(time);
}

// The time a description is asked for: seconds as typed, or, when they name
// a frame of the layer's scene within a ten-thousandth of a frame (a frame
// number's time printed in seconds, as 59 frames at 29.97 is 1.968633...),
// that frame's exact time, so the text shown is that frame's.
CMTime txDescribedTime(const TXTextLayout& layer, double seconds)
{
    if (const QVScene* scene = layer.getScene()) {
        const CMTime frame = scene->getFrameDuration();
        const double length = CMTimeGetSeconds(frame);
        // The length is tested before the division below, so a zero or invalid frame duration
        // falls through to the plain conversion at the end.
        if (CMTIME_IS_NUMERIC(frame) && length > 0.0 && std::isfinite(seconds)) {
            // With a frame of 1001/30000 s, 1.968633 s gives a count of about 58.99999, within
            // 1e-4 of 59, so the result is exactly 59059/30000 s. 1.97 s gives about 59.041, which
            // is too far off, and is converted as typed. The limit on nearest keeps the cast to a
            // 32-bit integer in range.
            const double count = seconds / length;
            const double nearest = std::round(count);
            if (std::abs(count - nearest) < 1e-4 && std::abs(nearest) < 2147483647.0)
                return CMTimeMultiply(frame, static_cast<std::int32_t>(nearest));
        }
    }
    // Reached with no scene, no usable frame duration or no frame close enough; the time is then
    // expressed in 600ths of a second.
    return CMTimeMakeWithSeconds(seconds, 600);
}

bool txDescribeTextLayout(QVSceneNode& node, double seconds, bool glyphs, QVTextLayoutDescription& out)
{
    auto* layer = dynamic_cast<TXTextLayout*>(&node);
    if (!layer)
        return false;
    out = QVTextLayoutDescription();
    out.layerID = layer->getObjectID();
    // Records the seconds as asked, while the state made next may hold the exact time of the
    // nearby frame.
    out.time = seconds;
    const QVRenderState state(txDescribedTime(*layer, seconds));
    // Held until the function returns, so that the lines, boxes and glyphs read below belong to
    // the layout made here and not to one another thread makes in between.
    std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
    // A generator shows the string of that time.
    if (auto* generator = dynamic_cast<TXTextGenerator*>(layer)) {
        out.generator = true;
        generator->prepareForRender(state);
    }
    layer->doLayout(state);
    // Read after the generator has been prepared, so for a generator this is the text of the
    // requested time.
    out.string = layer->getString().toUTF8();
    out.lineCount = static_cast<std::uint32_t>(layer->getLineCount());
    for (const auto& paragraph : layer->getParagraphStyles()) {
        QVTextLayoutDescription::Paragraph entry;
        entry.start = paragraph->getStart();
        entry.length = paragraph->getLength();
        entry.lines = paragraph->getLineCount();
        entry.lineBreaks = paragraph->getLineBreaks();
        entry.width = paragraph->getWidth();
        for (const TXDirectionalRun& run : paragraph->getDirectionalRuns())
            entry.runs.push_back({run.start, run.length, run.leftToRight});
        out.paragraphs.push_back(std::move(entry));
    }
    KWBox<double> box;
    layer->getTypographicBox(&box, state, false);
    // A box whose minimum lies above its maximum has no extent, and the bounds then keep the
    // values the description was reset to. A box of zero width or height passes the test and is
    // reported.
    if (box.minX <= box.maxX && box.minY <= box.maxY) {
        out.boundsX = box.minX;
        out.boundsY = box.minY;
        out.boundsWidth = box.maxX - box.minX;
        out.boundsHeight = box.maxY - box.minY;
    }
    const auto& objects = layer->getTextObjects();
    // The first text object stands for the whole layout, so this is the baseline of the line that
    // object is on; a layer without objects reports 0.
    out.baseline = objects.empty() ? 0.0 : objects.front()->linePosition.y;
    if (glyphs)
        for (const auto& object : objects) {
            QVTextLayoutDescription::Glyph g;
            g.charIndex = object->charIndex;
            g.charCount = object->charCount;
            g.glyphID = object->glyphID;
            // A substitute font name on the object means the glyph is not drawn from its style's
            // font. That name is then reported as it stands, without asking the font manager.
            g.substitute = !object->substituteFontName.utf16().empty();
            if (g.substitute) {
                g.face = object->substituteFontName.toUTF8();
            } else if (object->styleRun && object->styleRun->getStyle()) {
                // The style's font name is resolved to the face actually found. If there is no
                // manager or no face, the requested name is reported instead; a glyph with neither
                // substitute nor style leaves the field unset.
                TXFontManager* fonts = TXFontManager::getInstance();
                const KWString name = object->styleRun->getStyle()->getFontName();
                std::shared_ptr<QVFontFace> face = fonts ? fonts->getFontFace(name) : nullptr;
                g.face = face ? face->getSaveName().toUTF8() : name.toUTF8();
            }
            const KWVector3<double> p = object->getPosition(state.getTime());
            g.x = p.x, g.y = p.y, g.z = p.z;
            g.boundsX = object->glyphBounds.x;
            g.boundsY = object->glyphBounds.y;
            g.boundsWidth = object->glyphBounds.width;
            g.boundsHeight = object->glyphBounds.height;
            // The style's offset is reported in fields of its own beside the glyph's position, at
            // the same time. Without a style those fields keep their initial values.
            if (object->styleRun && object->styleRun->getStyle())
                object->styleRun->getStyle()->getOffsetChannel().getValue(state.getTime(), g.offsetX, g.offsetY,
                                                                          g.offsetZ);
            txDescribeSequencedValues(*layer, *object, state.getTime(), g);
            out.glyphs.push_back(std::move(g));
        }
    // Runs whether or not glyphs were asked for, still under the lock and after the layout.
    if (layer->is3D())
        txDescribeExtrusions(*layer, state.getTime(), out);
    return true;
}

} // namespace

void TXRegisterTextFramework(QVFactories& registry)
{
    registry.addFactory(getTXChannelString_Factory());
    registry.addFactory(TXChannelFont_Factory::getInstance());
    registry.addFactory(TXChannelAlignment_Factory::getInstance());
    registry.addFactory(TXParagraphStyleFolder_Factory::getInstance());
    // The instance is made on the first call and reused afterwards, so a repeated registration
    // adds the same factory again instead of a second one with the same identifier.
    if (!TXTextLayout_Factory::_instance)
        TXTextLayout_Factory::_instance = new TXTextLayout_Factory(TXTextLayout::kFactoryID, kTxElementFactoryID, 0);
    registry.addFactory(TXTextLayout_Factory::_instance);
    // Names the text layer's factory as parent, where the text layer's own factory names the
    // element factory.
    if (!TXTextInput_Factory::_instance)
        TXTextInput_Factory::_instance = new TXTextInput_Factory(TXTextInput::kFactoryID, TXTextLayout::kFactoryID, 0);
    registry.addFactory(TXTextInput_Factory::_instance);
    registry.addFactory(TXTextStyle_Factory::getInstance());
    // The parent identifier written out here has the same value as kTxChannelBehaviorFactoryID in
    // Letterloom/TXTextBehaviorFactories.cpp; a change to one must be made to the other.
    if (!TXTextScrollBehavior_Factory::_instance)
        TXTextScrollBehavior_Factory::_instance = new TXTextScrollBehavior_Factory(
            TXTextScrollBehavior::kFactoryID, KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, 0);
    registry.addFactory(TXTextScrollBehavior_Factory::_instance);
    txRegisterTextGeneratorFactories(registry);
    txRegisterTimeGeneratorFactories(registry);
    txRegisterTextBehaviorFactories(registry);
    txRegisterTextSequenceFactories(registry);
    txRegisterSequenceBehaviorFactories(registry);

    // The current hooks are fetched, two are replaced and the whole set is stored back, so hooks
    // installed by other code survive. Storing a fresh structure would drop them.
    QVDocumentImportHooks hooks = QVDocument::getImportHooks();
    hooks.createTextInputNode = &txCreateTextInputNode;
    hooks.readTextContents = &txReadTextContents;
    QVDocument::setImportHooks(hooks);
    QVSetTextLayerDescriber(&txDescribeTextLayer);
    QVDragManager::TextLayerPlacement placement;
    placement.paragraphWidth = [](QVSceneNode& layer) {
        // The width starts at -1, which is what a node that is not a text layer reports.
        KWRect<double> bounds(0, 0, -1, -1);
        if (auto* text = dynamic_cast<TXTextLayout*>(&layer))
            text->getParagraphBounds(bounds);
        return bounds.width;
    };
    // Does nothing for a node that is not a text layer.
    placement.centerAnchorPoint = [](QVSceneNode& layer) {
        if (auto* text = dynamic_cast<TXTextLayout*>(&layer))
            text->centerAnchorPoint(0.0, true);
    };
    placement.layoutMethod = [](QVSceneNode& layer) {
        auto* text = dynamic_cast<TXTextLayout*>(&layer);
        // A node that is not a text layer answers 0, so the caller cannot tell it from a layer
        // whose method is 0.
        return text ? text->getLayoutMethod() : 0;
    };
    // The three functions capture nothing, so they stay usable after this function's locals are
    // gone.
    QVDragManager::setTextLayerPlacement(std::move(placement));
    QVSetTextLayoutDescriber(&txDescribeTextLayout);
    TXRegisterTextSearchLayers();
    TXRegisterLibrarySources();
}
