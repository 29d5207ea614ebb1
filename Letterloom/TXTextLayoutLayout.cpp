// The layout pass of the text layer: the text hash that decides whether
// anything changed, the paragraph loop that lays out only dirty paragraphs,
// margin scaling, and the bookkeeping of the glyph-object vector.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXCollectionEnum.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextTrackingBehavior.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Letterloom/TXSimulationSystem.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWHashWriteStreamRecycler.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <typeinfo>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

KWHashWriteStreamRecycler& layoutStreams()
{
    // Allocated once and not deleted, so the recycler is still there for a layout that runs while
    // static objects are being destroyed. Streams from it may have been used before and are reset
    // by the caller.
    static KWHashWriteStreamRecycler* const streams = new KWHashWriteStreamRecycler;
    return *streams;
}

/// The glyph positions of this many times are kept.

/// "Text Layout Path Shape": text on the outline of a shape layer.
constexpr int kPathShapeGeometry = 5;

// The methods whose text is bounded by the margins. Scaling to the margins applies to these alone;
// doLayout ignores the setting for type and path layout.
bool isMarginMethod(int method)
{
    return method == TXTextLayout::kLayoutParagraph || method == TXTextLayout::kLayoutScroll ||
           method == TXTextLayout::kLayoutCrawl;
}

/// A measured extent of zero (only spaces, only empty lines) or a broken
/// one would make the scale infinite or NaN; such text keeps its size.
double marginScale(double span, double measure)
{
    // The negated comparison also catches a NaN measure, which a plain test for zero or less would
    // let through.
    if (!(measure > 0.0) || !std::isfinite(measure) || !std::isfinite(span))
        return 1.0;
    // A span of 300 over a measure of 400 gives 0.75. Values of 1 and above are set back to 1 by
    // the callers, so text is shrunk to fit but not enlarged.
    return span / measure;
}

} // namespace

double TXTextLayout::layerValue(std::uint32_t id, const CMTime& time) const
{
    // Most layer channels sit directly in the object folder; a few (scale
    // affects layout, the path's alignment) in a heading folder below it.
    QVChannelFolder& folder = const_cast<TXTextLayout*>(this)->getObjectFolder();
    QVChannelBase* found = folder.getChildWithID(id);
    auto* channel = dynamic_cast<QVChannel*>(found ? found : folder.getDescendant(id));
    // A missing or non-numeric channel reads as 0, so layers without an option behave as if it
    // were off.
    return channel ? channel->getValueAsDouble(time) : 0.0;
}

bool TXTextLayout::isFlattened() const
{
    // 3D text is not flattened whatever the method. Otherwise scroll and crawl are flattened
    // regardless of the channel, which other methods may lack.
    if (is3D())
        return false;
    const int method = getLayoutMethod();
    return method == kLayoutScroll || method == kLayoutCrawl || (_flatten && _flatten->getValueAsInt(kCMTimeZero) != 0);
}

// --- Text hash ----------------------------------------------------------------------------------

KWHash128 TXTextLayout::getTextHashForState(KWSerializerWriteStream& stream, QVRenderParams& params,
                                            std::list<QVObjectManipulator*>& visited, bool includeLayoutChannels)
{
    KWHashWriteStream* hash = stream.asHashWriteStream();
    // Only a hashing stream can give back the result, so any other kind of stream is refused with
    // an exception before anything is written.
    if (!hash)
        throw std::bad_cast();
    const CMTime& time = params.getTime();
    hash->reset();
    QVChannelFolder& folder = getObjectFolder();
    // Channels this layer does not have are skipped, so the lists below may name ids that exist
    // only in some layers.
    auto channel = [&](std::uint32_t id) {
        if (QVChannelBase* c = folder.getChildWithID(id))
            c->calcHashForState(*hash, time);
    };
    // Callers that want to know about the text apart from its margins, spacing and alignment pass
    // false and skip this block.
    if (includeLayoutChannels) {
        for (std::uint32_t id : {kOldTrackingID, kTrackingID, kFaceCameraID, kDirectionID, kLineSpacingID,
                                 kCreditScrollLineSpacingID, kTypeOnFolderID, kLeftMarginID, kRightMarginID,
                                 kTopMarginID, kBottomMarginID, kSequenceID, kRLTEditableID})
            channel(id);
        // The two scroll positions may sit in the pan folder or directly in the object folder.
        // Both places are tried, here and by the two calls after this block.
        if (QVChannelBase* pan = folder.getChildWithID(kPanFolderID))
            if (auto* panFolder = dynamic_cast<QVChannelFolder*>(pan))
                for (std::uint32_t id : {kPanPositionID, kTickerPositionID})
                    if (QVChannelBase* c = panFolder->getChildWithID(id))
                        c->calcHashForState(*hash, time);
        channel(kPanPositionID);
        channel(kTickerPositionID);
        channel(kAlignmentID);
    }
    // A copy, so objects met while hashing shapes and behaviours are not added to the caller's
    // list.
    QVObjectList seen(visited.begin(), visited.end());
    if (getLayoutMethod() == kLayoutPath && _pathFolder) {
        _pathFolder->calcHashForState(*hash, time);
        // Text on a shape's outline follows the shape.
        if (static_cast<int>(layerValue(kPathShapeID, kCMTimeZero)) == kPathShapeGeometry)
            if (auto* ref = dynamic_cast<QVChanObjectRefWithPicker*>(getObjectFolder().getDescendant(kShapeRefID)))
                if (auto* shape = dynamic_cast<QVRotoshape*>(ref->getNode()))
                    hash->writeValue(shape->getHashForState(*hash, params, seen));
    }
    // Only style channels that can move or resize glyphs take part, each at the requested time. A
    // new channel of that kind has to be added here, or this hash will not change when its value
    // does.
    for (const auto& style : _styleList) {
        style->getFontChannel().calcHashForState(*hash, time);
        style->getCollectionChannel().calcHashForState(*hash, time);
        style->getFormatTypefaceChannel().calcHashForState(*hash, time);
        style->getSizeChannel().calcHashForState(*hash, time);
        style->getOldTrackingChannel().calcHashForState(*hash, time);
        style->getTrackingChannel().calcHashForState(*hash, time);
        style->getKerningChannel().calcHashForState(*hash, time);
        style->getBaselineChannel().calcHashForState(*hash, time);
        style->getMonospaceChannel().calcHashForState(*hash, time);
        style->getAllCapsChannel().calcHashForState(*hash, time);
        style->getScaleChannel().calcHashForState(*hash, time);
        style->getOffsetChannel().calcHashForState(*hash, time);
        style->getRotationChannel().calcHashForState(*hash, time);
    }
    for (const auto& paragraph : _paragraphStyles)
        paragraph->getLineSpacingChannel().calcHashForState(*hash, time);
    if (_simulationSystem)
        _simulationSystem->calcHashForState(*hash, params, seen, this);
    // The first part is taken out before the stream is reset for the second; the two are added up
    // further down.
    KWHash128 result = hash->getHash();

    // The string, the margin scale and the kerning map are the second part.
    hash->reset();
    // A first-generation sequence behaviour may change the tracking at
    // every time: its percent tracking and the time itself.
    for (QVBehavior* behavior : getBehaviors())
        if (dynamic_cast<TXTextSequenceBehavior*>(behavior) || dynamic_cast<TXSequenceBehavior*>(behavior)) {
            if (QVChannelBase* tracking = _sequenceChannels.findChannel(TXSequenceChannels::kTrackingPercentID, 0, 0))
                tracking->calcHashForState(*hash, time);
            // Writing the time gives each frame its own hash, so a layer with such a behaviour is
            // not taken as unchanged when the time moves. One behaviour is enough, hence the
            // break.
            hash->writeValue(time);
            break;
        }
    hash->writeValue(getString());
    hash->writeValue(layerValue(kMarginScaleID, kCMTimeZero));
    // The offset is hashed along with the value, so that moving a kerning from one character to
    // another changes the result even though the values stay the same.
    for (const auto& [offset, value] : _kernings) {
        hash->writeValue(static_cast<std::uint64_t>(offset));
        hash->writeValue(value);
    }
    result += hash->getHash();

    // Simulations move the glyphs: the state of every behaviour that acts
    // on the layer.
    if (_simulationSystem && _simulationSystem->simAnythingToSimulate()) {
        // These hashes go straight into the result, and only when there is something to simulate,
        // so layers at rest do not pay for it.
        std::vector<QVSimulationBehavior*> simulations;
        _simulationSystem->simGetBehaviorsAffectingLayout(simulations);
        for (QVSimulationBehavior* behavior : simulations)
            result += behavior->getHashForState(*hash, params, seen);
    }
    return result;
}

// --- Glyph objects -------------------------------------------------------------------------------

void TXTextLayout::clearInvalidTextObjects()
{
    TxLock lock(getGroupMutex());
    for (const auto& object : _textObjects)
        if (!object->isValid) {
            // The index entry is removed only if it still points to this very object; a newer
            // object may have taken over the same character in the meantime.
            auto found = _textObjectForCharIndex.find(object->charIndex);
            if (found != _textObjectForCharIndex.end() && found->second == object)
                _textObjectForCharIndex.erase(found);
        }
    // Done last, because the loop above still needs the invalid objects to find their index
    // entries.
    std::erase_if(_textObjects, [](const std::shared_ptr<TXTextObject>& o) { return !o->isValid; });
}

void TXTextLayout::releaseTextObjects()
{
    TxLock lock(getGroupMutex());
    _textObjects.clear();
    _textObjectForCharIndex.clear();
    for (const auto& paragraph : _paragraphStyles) {
        // The paragraphs' glyph ranges are indices into the vector just emptied, so they are
        // zeroed too, and every paragraph is marked dirty to be laid out from scratch.
        paragraph->setGlyphRange(0, 0);
        paragraph->dirty(true);
    }
    _layoutDirty = true;
}

void TXTextLayout::invalidateTextObjectsInRange(const KWRange& range)
{
    TxLock lock(getGroupMutex());
    // Start and length are added as size_t and cut to the vector's size, so a range reaching past
    // the end is harmless. Objects are only marked here; clearInvalidTextObjects removes them.
    const std::size_t end = std::min<std::size_t>(_textObjects.size(), std::size_t(range.start) + range.length);
    for (std::size_t i = range.start; i < end; ++i)
        _textObjects[i]->isValid = false;
}

void TXTextLayout::invalidateObjectsOfDirtyParagraphs()
{
    // Objects that no clean paragraph holds belong to a paragraph that
    // changed (or to one that no longer exists).
    std::vector<std::uint8_t> kept(_textObjects.size(), 0);
    // The glyph ranges must still match the vector, so this runs before anything is erased. With
    // ten objects in ranges 0 to 3, 4 to 6 and 7 to 9 and only the second paragraph dirty, objects
    // 4, 5 and 6 are invalidated. The caller holds the lock.
    for (const auto& paragraph : _paragraphStyles) {
        if (paragraph->isDirty())
            continue;
        const std::size_t end =
            std::min<std::size_t>(_textObjects.size(), paragraph->getFirstGlyph() + paragraph->getGlyphCount());
        for (std::size_t i = paragraph->getFirstGlyph(); i < end; ++i)
            kept[i] = 1;
    }
    for (std::size_t i = 0; i < _textObjects.size(); ++i)
        if (!kept[i])
            _textObjects[i]->isValid = false;
}

void TXTextLayout::populateTextObjectForCharIndexCache()
{
    TxLock lock(getGroupMutex());
    _textObjectForCharIndex.clear();
    const std::uint32_t length = getLength();
    for (const auto& object : _textObjects) {
        // A glyph that reports no characters still claims one, and nothing past the end of the
        // string is indexed. With length 5, an object at character 4 with two characters is
        // entered for 4 only.
        const std::uint32_t end = std::min(length, object->charIndex + std::max<std::uint32_t>(object->charCount, 1));
        for (std::uint32_t i = object->charIndex; i < end; ++i)
            _textObjectForCharIndex.try_emplace(i, object);
    }
}

// Null when no glyph object is indexed for the character, so callers have to test the result.
std::shared_ptr<TXTextObject> TXTextLayout::getTextObjectForCharIndex(std::uint32_t charIndex) const
{
    TxLock lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    auto found = _textObjectForCharIndex.find(charIndex);
    return found == _textObjectForCharIndex.end() ? nullptr : found->second;
}

TXComposedCharacter TXTextLayout::getComposedCharacter(std::uint32_t offset) const
{
    // The cluster keyed offset, else the first that holds it, else the
    // first of the string (an empty record when there is none).
    TxLock lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    if (const auto exact = _composedCharacters.find(offset); exact != _composedCharacters.end())
        return exact->second;
    // Widened to signed 64 bits so that the range test below compares like with like and an offset
    // near the top of 32 bits does not turn negative.
    const auto c = static_cast<std::int64_t>(offset);
    for (const auto& [key, cluster] : _composedCharacters)
        if (cluster.location <= c && c < cluster.location + cluster.length)
            return cluster;
    const auto first = _composedCharacters.find(0);
    return first != _composedCharacters.end() ? first->second : TXComposedCharacter{};
}

void TXTextLayout::updateTextStateInParagraph(unsigned paragraph)
{
    TxLock lock(getGroupMutex());
    // The first paragraph has no predecessor to follow, and its glyphs start at 0 whatever
    // happened after it.
    if (paragraph == 0 || paragraph >= _paragraphStyles.size())
        return;
    TXParagraphStyle& previous = *_paragraphStyles[paragraph - 1];
    TXParagraphStyle& style = *_paragraphStyles[paragraph];
    const std::uint64_t oldFirst = style.getFirstGlyph();
    // The new start follows from the previous paragraph's range, so that one has to be up to date
    // already. This is why the caller goes through the paragraphs in ascending order.
    const std::uint64_t first = previous.getFirstGlyph() + previous.getGlyphCount();
    const std::uint64_t count = style.getGlyphCount();
    (void)oldFirst;
    style.setGlyphRange(first, count);
    const std::size_t end = std::min<std::size_t>(_textObjects.size(), first + count);
    // The lowest character index marks where the paragraph used to start. It is searched for
    // because glyph order need not be character order, as in right-to-left text.
    std::uint32_t smallest = 0xFFFFFFFFu;
    for (std::size_t i = first; i < end; ++i) {
        _textObjects[i]->index = static_cast<std::uint32_t>(i);
        smallest = std::min(smallest, _textObjects[i]->charIndex);
    }
    // A paragraph without glyphs has nothing to move; its range was set above all the same.
    if (smallest == 0xFFFFFFFFu)
        return;
    // How far the paragraph moved in the string. If the previous paragraph now ends at 12 and the
    // lowest index here was 10, the shift is 2 and a glyph at character 14 goes to 16. It is
    // signed because deleting text moves paragraphs back.
    const std::int64_t delta = static_cast<std::int64_t>(previous.getStart() + previous.getLength()) - smallest;
    for (std::size_t i = first; i < end; ++i) {
        TXTextObject& o = *_textObjects[i];
        // Read before the record is replaced below, since the new cluster is looked up at the old
        // start plus the shift.
        const auto oldStart = static_cast<std::int64_t>(o.composedCharacter.location);
        o.charIndex = static_cast<std::uint32_t>(static_cast<std::int64_t>(o.charIndex) + delta);
        o.composedCharacter = getComposedCharacter(static_cast<std::uint32_t>(oldStart + delta));
        // Enters the object under its new character. Entries for old positions are not removed
        // here.
        _textObjectForCharIndex[o.charIndex] = _textObjects[i];
    }
}

void TXTextLayout::debugTextObjects() const
{
    std::printf("debugTextObjects()\n");
    for (const auto& object : _textObjects)
        std::printf("\tchar = %s\n", object->characters.toUTF8().c_str());
}

// --- The pass ------------------------------------------------------------------------------------

bool TXTextLayout::runParagraphLoop(double width, const QVRenderState& state)
{
    // doLayout already holds this mutex when it comes here, and the functions called below take it
    // again, so it has to allow repeated locking by one thread.
    TxLock lock(getGroupMutex());
    // Marking comes first because it relies on the clean paragraphs' ranges, which stop matching
    // the vector once objects are erased.
    invalidateObjectsOfDirtyParagraphs();
    clearInvalidTextObjects();
    bool laidOut = false;
    for (unsigned i = 0; i < _paragraphStyles.size(); ++i) {
        if (_paragraphStyles[i]->isDirty()) {
            doLineLayout(i, width, state);
            laidOut = true;
        } else if (laidOut) {
            // A clean paragraph keeps its glyphs and is only renumbered, and only when an earlier
            // one was laid out. Before the first dirty paragraph nothing has shifted.
            updateTextStateInParagraph(i);
        }
    }
    return laidOut;
}

bool TXTextLayout::doLayoutForParagraphs(double width, const QVRenderState& state)
{
    return runParagraphLoop(width, state);
}

void TXTextLayout::fitToLeftAndRightMargins(int method, bool vertical, double left, double right,
                                            const QVRenderState& state)
{
    // Both line heights and paragraph widths are gathered, as sum and as maximum, because method
    // and direction decide below which one fills the space between left and right.
    double sumHeights = 0.0, maxHeight = 0.0, sumWidths = 0.0, maxWidth = 0.0;
    for (const auto& p : _paragraphStyles) {
        for (const TXLineMetrics& m : p->getLineMetrics()) {
            const double h = m.ascender - m.descender;
            sumHeights += h;
            maxHeight = std::max(maxHeight, h);
        }
        sumWidths += p->getWidth();
        maxWidth = std::max(maxWidth, p->getWidth());
    }
    // Horizontal crawl puts the paragraphs side by side, so their widths add up; the other methods
    // stack them and the widest counts. In vertical text the line heights take the place of the
    // widths.
    const double measure = method == kLayoutCrawl ? (vertical ? maxHeight : sumWidths)
                                                  : (vertical ? sumHeights : maxWidth);
    // Left to right is the direction of the lines in horizontal text but the direction in which
    // lines stack in vertical text, so a different scale is written.
    double& stored = vertical ? _blockMarginScale : _inlineMarginScale;
    stored = marginScale(right - left, measure);
    // With margins at -300 and 300 and a widest paragraph of 800, the scale is 0.75. All
    // paragraphs must be made dirty, because the loop passes over clean ones and they would keep
    // their old size.
    if (stored < 1.0) {
        setAllParagraphsDirty();
        _layoutDirty = true;
        runParagraphLoop(right - left + 1.0, state);
    } else {
        stored = 1.0;
        // At full size only paragraphs with an alignment other than 0 are laid out again, now
        // against the width between the margins.
        for (const auto& p : _paragraphStyles)
            if (p->getAlignment() != 0)
                p->dirty(true);
        runParagraphLoop(right - left, state);
    }
}

void TXTextLayout::fitToTopAndBottomMargins(int method, bool vertical, double top, double bottom, double width,
                                            const QVRenderState& state)
{
    // Spacing is read at the time being laid out, whereas the margins and the scaling mode are
    // read at time zero.
    const CMTime& time = state.getTime();
    double sumLines = 0.0, maxLine = 0.0, sumWidths = 0.0, maxWidth = 0.0, lastSpacing = 0.0;
    const double layerSpacing = layerValue(kLineSpacingID, time);
    // A margin scale linked from another layer scales the spacing.
    const double both = getBothMarginScale(time);
    for (const auto& p : _paragraphStyles) {
        const double spacing = p->getLineSpacingChannel().getValueAsDouble(time) * both;
        lastSpacing = spacing;
        for (const TXLineMetrics& m : p->getLineMetrics()) {
            // The descender is subtracted, so one below the baseline, being negative, adds to the
            // height. Ascender 80, descender -20 and paragraph spacing 10 with no layer spacing
            // count 110 for the line.
            const double counted = m.ascender - m.descender + spacing + layerSpacing * both;
            sumLines += counted;
            maxLine = std::max(maxLine, counted);
        }
        sumWidths += p->getWidth();
        maxWidth = std::max(maxWidth, p->getWidth());
    }
    // The last paragraph's spacing is taken off once, since no line follows to be kept apart. Two
    // lines of 110 with spacing 10 measure 210, and a frame 105 high then gives a scale of 0.5.
    const double measure = method == kLayoutCrawl ? (vertical ? sumWidths : maxLine)
                                                  : (vertical ? maxWidth : sumLines - lastSpacing);
    double& stored = vertical ? _inlineMarginScale : _blockMarginScale;
    // Top minus bottom, as the vertical axis points up: a frame from 0 to -400 has a span of 400.
    stored = marginScale(top - bottom, measure);
    if (stored < 1.0) {
        setAllParagraphsDirty();
        _layoutDirty = true;
        runParagraphLoop(width, state);
    } else {
        stored = 1.0;
    }
}

// Brings glyphs, line breaks and per-time positions up to date for the state's time, or returns
// early if nothing changed. The hash is written out only when the change test runs, so for empty
// text or colliding glyphs the caller's value stays as it was.
int TXTextLayout::doLayout(const QVRenderState& state, KWHash128* textHashOut)
{
    TxLock lock(getGroupMutex());
    const CMTime& time = state.getTime();
    const int method = getLayoutMethod();
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;

    if (getLength() == 0) {
        // Empty text still counts as one line, and its first paragraph gets a single empty run, so
        // code that asks for a line or run finds one.
        _lineCount = 1;
        _lineBreaks.clear();
        // A path layer without text still gets the path of its shape.
        if (method == kLayoutPath && _linePath && _loopPath) {
            const bool open = static_cast<int>(layerValue(kPathShapeID, kCMTimeZero)) == 0;
            // Only a path without keyframes is initialised, so one that already has points is not
            // overwritten each time the text is emptied.
            if ((open ? _linePath : _loopPath)->getX().getNumberOfKeyframes() == 0)
                initializePaths(KWRect<double>{0.0, 0.0, -1.0, -1.0});
        }
        setScrollPosition(0.0, true);
        updateStringTokenizer();
        if (!_paragraphStyles.empty()) {
            _paragraphStyles.front()->clearDirectionalRuns();
            _paragraphStyles.front()->pushDirectionalRun(0, 0, true);
        }
        // No paragraph loop runs for empty text, so the leftover glyph objects are invalidated and
        // removed here.
        for (const auto& object : _textObjects)
            object->isValid = false;
        clearInvalidTextObjects();
        _layoutDirty = false;
        return 0;
    }

    // Change test. Colliding glyphs move at every time: such a layer is
    // laid out whatever changed.
    QVRenderParams params;
    params.setTime(time);
    std::shared_ptr<KWHashWriteStream> stream = layoutStreams().getWriteStream();
    stream->reset();
    const bool collisions = _simulationSystem && _simulationSystem->simAnyCollisionBehaviors();
    // Starts from the last hash, so that a pass skipping the change test still has a value to
    // record for this time at the end.
    KWHash128 textHash = _lastTextHash;
    std::map<std::uint32_t, KWHash128> styleRunHashes;
    if (!collisions) {
        // A still image of the scene shows scrolling text from its start.
        if (QVScene* scene = getScene(); scene && scene->getRenderedImageRequested() && getScrollPosition() != 0.0) {
            setScrollPosition(0.0, true);
            _layoutDirty = true;
        }
        params.setWorkingColorSpace(getWorkingColorSpace());
        params.setBlendingGamma(static_cast<float>(getBlendingGamma()));
        std::list<QVObjectManipulator*> visited;
        textHash = getTextHashForState(*stream, params, visited, true);
        if (textHashOut)
            *textHashOut = textHash;
        TXTimeGlyphPropertiesMap& glyphTimes = *timeGlyphPropertiesMap();
        // Positions kept for this time are usable only if they came from the same text state and
        // cover exactly the present number of glyph objects; otherwise the layout has to run even
        // though nothing else changed.
        const bool glyphCacheCurrent = glyphTimes.getHash(time) == textHash && glyphTimes.hasGlyphMap(time) &&
                                       glyphTimes.glyphPropertiesMap(time).size() == _textObjects.size();
        if (glyphCacheCurrent)
            glyphTimes.promoteTime(time);

        for (const auto& run : _styleRuns) {
            stream->reset();
            if (run->getStyle())
                run->getStyle()->calcHashForStateAffectingLayout(*stream, time);
            // Keyed by the run's first character, which is how a paragraph finds the runs inside
            // it. A run without a style gets the hash of an empty stream.
            styleRunHashes[run->start] = stream->getHash();
        }
        // Has to come before the early return below, because it is what makes isAnyParagraphDirty
        // see changed styles.
        for (const auto& paragraph : _paragraphStyles)
            paragraph->calcHashForStateAndSetDirty(params, this, styleRunHashes, true);

        if (textHash == _lastTextHash && !_layoutDirty && !_displayStringDirty && !isAnyParagraphDirty() &&
            glyphCacheCurrent) {
            // The stream goes back to the recycler on this path too; otherwise each unchanged pass
            // would use up one.
            layoutStreams().recycleStream(std::move(stream));
            return 0;
        }
        // Behaviours that change the tracking move the glyphs of every
        // paragraph.
        for (QVBehavior* behavior : getBehaviors()) {
            bool everyParagraph = false;
            if (auto* sequence = dynamic_cast<TXTextSequenceBehavior*>(behavior))
                everyParagraph = sequence->affectsTracking();
            else if (auto* generic = dynamic_cast<TXSequenceBehavior*>(behavior))
                everyParagraph = generic->isTextSequenceChannelEnabled(TXSequenceChannels::kTrackingPercentID, 0, 0) ||
                                 generic->isTextSequenceChannelEnabled(TXSequenceChannels::kTrackingID, 0, 0);
            else
                everyParagraph = dynamic_cast<TXTextTrackingBehavior*>(behavior) != nullptr;
            if (everyParagraph) {
                setAllParagraphsDirty();
                _layoutDirty = true;
            }
        }
        // Stored only once the layout is certain to run, so the next pass compares against the
        // state that was really laid out.
        _lastTextHash = textHash;
    }

    // Display string: all caps of every style at time zero.
    stream->reset();
    // The stream is reused for a second, smaller hash. Only the all-caps channels matter to the
    // display string, so moving or resizing text does not rebuild it.
    for (const auto& style : _styleList)
        style->getAllCapsChannel().calcHashForState(*stream, kCMTimeZero);
    const KWHash128 styleHash = stream->getHash();
    layoutStreams().recycleStream(std::move(stream));
    // Rebuilt on the first pass, when a caps setting changed, when an edit marked it, or when its
    // UTF-16 length no longer equals that of the text.
    if (!_lastStyleHashSet || styleHash != _lastStyleHash || _displayStringDirty ||
        _displayString.utf16().size() != getLength()) {
        _lastStyleHash = styleHash;
        _lastStyleHashSet = true;
        updateDisplayString(time);
        _displayStringDirty = false;
    }

    // As used below, 1 fits the text between left and right, 2 between top and bottom, and 3 both
    // ways. Any other value leaves the size alone.
    const int scaleToMargins = static_cast<int>(layerValue(kScaleToMarginsID, kCMTimeZero));
    const bool marginMethod = isMarginMethod(method);
    // Outside the two-way fit a scale left in the channel would go on shrinking the text, so it is
    // set back to 1. Testing first avoids writing the channel on every pass.
    if (!(scaleToMargins == 3 && marginMethod))
        if (auto* marginScale = dynamic_cast<QVChannel*>(getObjectFolder().getChildWithID(kMarginScaleID)))
            if (marginScale->getInitialValue() != 1.0)
                marginScale->setInitialValue(1.0, true);
    // The paragraphs are to be measured at full size; a scale left from the previous pass would be
    // applied on top of the new one.
    if (_layoutDirty || isAnyParagraphDirty())
        _inlineMarginScale = _blockMarginScale = 1.0;
    if (scaleToMargins == 3 && marginMethod) {
        // scaleToBothMargins below decides the scale.
    } else if ((marginMethod && (scaleToMargins == 1 || scaleToMargins == 2)) || hasLinkedMarginScale()) {
        // A one-way fit needs the full-size measure of every paragraph, not just the changed ones.
        // Making all of them dirty also sets laidOut below, on which the fitting depends.
        _inlineMarginScale = _blockMarginScale = 1.0;
        setAllParagraphsDirty();
        _layoutDirty = true;
    }

    const double left = _leftMargin->getValueAsDouble(kCMTimeZero);
    const double right = _rightMargin->getValueAsDouble(kCMTimeZero);
    const double top = _topMargin->getValueAsDouble(kCMTimeZero);
    const double bottom = _bottomMargin->getValueAsDouble(kCMTimeZero);
    double width = 0.0;
    // The margins count inclusively: left 0 and right 300 give 301. Type, path and crawl layouts
    // keep a width of 0.
    if (method == kLayoutParagraph || method == kLayoutScroll)
        width = vertical ? top - bottom + 1.0 : right - left + 1.0;
    // When the fit runs along the lines, the first pass gets 0 in place of the margin span, and
    // the fitting function hands over the real width afterwards.
    if (marginMethod && ((scaleToMargins == 1 && !vertical) || (scaleToMargins == 2 && vertical)))
        width = 0.0;
    // Margins dragged past each other still give a usable width: left 100 and right -200 give
    // -299, used as 299.
    width = std::fabs(width);

    bool laidOut = runParagraphLoop(width, state);

    auto widest = [&] {
        double w = 0.0;
        for (const auto& p : _paragraphStyles)
            w = std::max(w, p->getWidth());
        return w;
    };
    if (method == kLayoutType || method == kLayoutPath) {
        _maxLineWidth = widest();
        // Aligned or justified paragraphs need the widest paragraph's width, which is known only
        // after the first pass, so they are laid out a second time against it. A lone paragraph is
        // its own widest and needs no second pass.
        if (laidOut && _paragraphStyles.size() > 1) {
            for (const auto& p : _paragraphStyles)
                if (p->getAlignment() != 0 || p->getJustification() != 0)
                    p->dirty(true);
            runParagraphLoop(_maxLineWidth, state);
        }
    }

    // The fit measures what the loop has just produced and may run the loop again at the reduced
    // scale, so it comes after the loop and before anything that uses glyph positions.
    if (laidOut && marginMethod && scaleToMargins == 1)
        fitToLeftAndRightMargins(method, vertical, left, right, state);
    if (laidOut && marginMethod && scaleToMargins == 2)
        fitToTopAndBottomMargins(method, vertical, top, bottom, width, state);

    // A host that searches the scale by bisection searches again only when
    // some paragraph changed.
    if (scaleToMargins == 3 && marginMethod && (!shouldUseBinarySearchForScalingToBothMargins() || laidOut))
        scaleToBothMargins(state);
    // Bounds measured on the previous glyph positions are dropped before the steps below can ask
    // for them.
    _wordBoundsCache.clear();
    clearLayerBoundsCaches();
    doMotionLayout(state);
    applyAdaptiveLineSpacing(state);

    updateLineBreaks();
    performLayoutWithPath(time);
    performLayoutWithSimulationBehaviors(time);
    _layoutDirty = false;
    _displayStringDirty = false;
    // The paragraphs keep the hashes of the state they were laid out in; a
    // pass that skipped the change test (colliding glyphs) measured no run,
    // and hashing them against nothing would make every paragraph dirty once
    // the collisions end.
    if (!styleRunHashes.empty())
        for (const auto& paragraph : _paragraphStyles)
            paragraph->calcHashForStateAndSetDirty(params, this, styleRunHashes, false);
    // Recorded last, when the positions for this time are complete. The change test compares it on
    // the next pass at the same time and can then return early.
    timeGlyphPropertiesMap()->setHash(time, textHash);
    // A scroll target an edit left (a deletion, a caret move) is served now
    // that the glyphs stand where they will be drawn.
    if (_pendingScrollCharOffset != kNoPendingScroll) {
        // Both values are copied before the target is cleared, and it is cleared before scrolling,
        // so a layout started by the scrolling would not serve the same target again.
        const std::uint32_t target = _pendingScrollCharOffset;
        const bool flag = _pendingScrollFlag;
        clearPendingScrollTarget();
        scrollToFitCharOffset(target, flag, 0.0);
    }
    // The scroll behaviours measure the text again at their next use.
    for (QVBehavior* behavior : getBehaviors())
        if (auto* scroll = dynamic_cast<TXTextScrollBehavior*>(behavior))
            scroll->setBoundsDirty();
    return 0;
}

// --- Positions by time ---------------------------------------------------------------------------

TXTimeGlyphPropertiesMap* TXTextLayout::timeGlyphPropertiesMap()
{
    // Created at first use, so the result is not null and callers use it without a test. The layer
    // keeps ownership.
    if (!_glyphProperties)
        _glyphProperties = std::make_unique<TXTimeGlyphPropertiesMap>();
    return _glyphProperties.get();
}

KWVector3<double> TXTextLayout::getPosition(const CMTime& time, std::uint32_t glyph) const
{
    // Reading may have to create the map and takes the lock, neither of which a const object
    // allows, hence the cast.
    auto* self = const_cast<TXTextLayout*>(this);
    TxLock lock(self->getGroupMutex());
    return self->timeGlyphPropertiesMap()->getPosition(time, glyph);
}

void TXTextLayout::setPosition(const CMTime& time, std::uint32_t glyph, const KWVector3<double>& position)
{
    // Positions are kept per time and glyph index, so they hold only as long as the glyph objects
    // are numbered as they were. The count check in doLayout catches a change in their number.
    TxLock lock(getGroupMutex());
    timeGlyphPropertiesMap()->setPosition(time, glyph, position);
}

KWVector3<double> TXTextLayout::getPathRotation(const CMTime& time, std::uint32_t glyph) const
{
    auto* self = const_cast<TXTextLayout*>(this);
    TxLock lock(self->getGroupMutex());
    // Rotation along the path is kept beside the position under the same time and glyph index, and
    // read under the same lock.
    return self->timeGlyphPropertiesMap()->getPathRotation(time, glyph);
}

void TXTextLayout::setPathRotation(const CMTime& time, std::uint32_t glyph, const KWVector3<double>& rotation)
{
    TxLock lock(getGroupMutex());
    timeGlyphPropertiesMap()->setPathRotation(time, glyph, rotation);
}
