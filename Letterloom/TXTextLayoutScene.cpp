// The text layer in its scene: joining, leaving and being deleted, its
// name and natural duration, point transforms and snap lines for the
// canvas, the glow and drop-shadow switches of the renderer, and the static
// and per-state hashes by which render caches tell that it changed.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXSimulationSystem.h>

#include "detail/TXGlyphChannels.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>

#include <algorithm>
#include <list>
#include <mutex>

namespace {

using SceneLock = std::lock_guard<QVLockingGroupMutex>;

// Counted in UTF-16 units, since setName measures and cuts a std::u16string: a name of 30 units is
// kept whole, one of 31 loses its last.
constexpr std::size_t kMaxNameLength = 30;

// The layer channels whose state changes how the layer renders, hashed in
// place of the whole object folder (which also holds editing switches such
// as rulers and scroll bars).
constexpr std::uint32_t kStateChannels[] = {
    TXTextLayout::kFaceOpacityID,      TXTextLayout::kOldTrackingID,        TXTextLayout::kTrackingID,
    TXTextLayout::kLineSpacingID,      TXTextLayout::kDirectionID,          TXTextLayout::kAlignmentID,
    TXTextLayout::kAnchorPointID,      TXTextLayout::kAnchorPositionID,     TXTextLayout::kAnchorPointPositionID,
    TXTextLayout::kTypeOnFolderID,     TXTextLayout::kSequenceID,           TXTextLayout::kPathFolderID,
    TXTextLayout::kParagraphStyleFolderID, TXTextLayout::kScaleFolderID,    TXTextLayout::kCreditScrollLineSpacingID,
    TXTextLayout::kPanFolderID,        TXTextLayout::kCropToMarginsID,
    // Beside those: what else moves or shows glyphs.
    TXTextLayout::kLayoutMethodID,     TXTextLayout::kAlignmentEnumID,      TXTextLayout::kJustificationID,
    TXTextLayout::kFlattenID,          TXTextLayout::kFaceCameraID,         TXTextLayout::kRenderSpaceID,
    TXTextLayout::kTickerPositionID,   TXTextLayout::kBackgroundColorID,
};

// Both the static and the per-state hashes write these values in this order, read at kCMTimeZero
// whatever the render time. Reordering the list changes every hash built from it.
constexpr std::uint32_t kMarginChannels[] = {TXTextLayout::kLeftMarginID, TXTextLayout::kRightMarginID,
                                             TXTextLayout::kTopMarginID, TXTextLayout::kBottomMarginID,
                                             TXTextLayout::kMarginScaleID};

} // namespace

// --- Scene membership -----------------------------------------------------------------------------

void TXTextLayout::didAddToScene(QVScene* scene)
{
    QVLockingElement::didAddToScene(scene);
    if (!scene)
        return;
    _simulationSystem->didAddToScene(scene);
    // _observedDocument is the one document this layer is registered with as an observer, or null.
    // Joining another scene of the same document therefore doesn't register twice, and a move to a
    // different document leaves the old one first.
    if (QVDocument* document = scene->getDocument(); document && document != _observedDocument) {
        if (_observedDocument)
            _observedDocument->removeCPPObserver(this);
        document->addCPPObserver(this, 0x3E9);
        _observedDocument = document;
    }
    // The scene node registers the styles themselves; their materials join
    // the scene's registry here, so that links and drops find them. While
    // the scene is read, the styles register the materials they read, and
    // the ones they start with are replaced.
    const bool withMaterials = !scene->isLoading();
    for (const auto& style : _styleList)
        if (style) {
            // Made under the style's instance ID, which is also the key willRemoveFromScene uses
            // to take it away again.
            scene->addNodeDependency(style->getInstanceID(), getInstanceID());
            if (withMaterials)
                style->registerAllMaterials();
        }
}

void TXTextLayout::willRemoveFromScene(QVScene* scene)
{
    if (!scene)
        return;
    // Undoes didAddToScene roughly backwards: styles and simulation leave while the base class
    // still counts the layer as part of the scene, and the base class goes after them. Materials
    // are unregistered here even if the scene was loading when the layer joined, because the
    // styles may have registered them themselves by then.
    for (const auto& style : _styleList)
        if (style) {
            style->unregisterAllMaterials();
            scene->removeAllDependencies(style->getInstanceID());
        }
    _simulationSystem->willRemoveFromScene(scene);
    QVLockingElement::willRemoveFromScene(scene);
    if (_observedDocument) {
        _observedDocument->removeCPPObserver(this);
        // Cleared so that a later didAddToScene with the same document registers again instead of
        // taking the observer as still in place.
        _observedDocument = nullptr;
    }
}

void TXTextLayout::willDeleteFromScene(QVScene*)
{
    clearStyleRuns();
}

// --- Naming, time, evaluation ---------------------------------------------------------------------

void TXTextLayout::setName(const KWString& name, bool withUndo)
{
    const std::u16string text = name.utf16();
    QVLockingElement::setName(text.size() > kMaxNameLength ? KWString(text.substr(0, kMaxNameLength)) : name,
                              withUndo);
    // Set by any call, whether or not the name was cut and even if it is empty.
    _nameIsExplicit = true;
}

CMTime TXTextLayout::getNaturalDuration()
{
    QVScene* scene = getScene();
    // One frame at the scene's own rate; without a scene there is no rate to go by, so the
    // duration is zero.
    return scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

bool TXTextLayout::doEval(QVChannelBase*, const CMTime& t)
{
    // The three values are read at t and dropped; nothing is stored here, and the result is true
    // whichever channel was asked for.
    QVChannelPosition3D& position = getPositionChannel();
    position.getX().getValueAsDouble(t);
    position.getY().getValueAsDouble(t);
    position.getZ().getValueAsDouble(t);
    return true;
}

void TXTextLayout::transform(KWVector3<double>& point, const QVRenderState& state)
{
    // Held to the end of the method, so the glyph list can't change between the emptiness test,
    // the index choice and the use of the glyph by code that takes the same mutex.
    SceneLock lock(getGroupMutex());
    KWMatrix44Tmpl<double> m;
    bool fromGlyph = false;
    if (isGlyphOSCOn() && !_textObjects.empty()) {
        // A focus index at or past the end falls back to the first glyph: 7 with five glyphs gives
        // 0. The emptiness test above is what makes index 0 valid.
        const std::size_t index = _focusedGlyphIndex < _textObjects.size() ? static_cast<std::size_t>(_focusedGlyphIndex) : 0;
        if (const std::shared_ptr<TXTextObject>& glyph = _textObjects[index]) {
            QVRenderParams params;
            params.setState(state);
            glyph->getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
            fromGlyph = true;
        }
    }
    // Reached with the glyph controls off, with no glyphs, or when the chosen entry is null; the
    // point then goes through the layer's own matrix.
    if (!fromGlyph)
        getTransformMatrix(&m, state);
    const double x = point.x, y = point.y, z = point.z;
    // The point is taken as (x, y, z, 1) and the results are divided by w to undo perspective.
    // With a bottom row of 0, 0, 0, 1, w is 1 and the division changes nothing; with w = 2, a row
    // result of 10 becomes 5.
    const double w = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
    point = KWVector3<double>((m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / w,
                              (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / w,
                              (m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3)) / w);
}

void TXTextLayout::createSnapSetForCamera(const VxCamera* camera, QVSnapSet& snaps, const QVRenderState& state,
                                          bool centers, bool edges)
{
    // The changed mode word applies to the bounds query alone, so it is set on a copy; the matrix
    // below is still computed from the caller's state.
    QVRenderState selection = state;
    selection.setModeWord(1);
    KWRect<double> r(0, 0, -1, -1);
    getSelectionBounds(&r, selection);
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(&m, state);
    // The camera matrix is multiplied on the left, so a corner passes through the layer's
    // transform first and then into film space. Without a scene the snaps stay in the space the
    // layer's transform leads to.
    if (QVScene* scene = getScene())
        m = scene->calcWorldToFilmSpaceMatrixForCamera(camera) * m;
    // Start values beyond any real coordinate, so that the first corner replaces all four.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& [px, py] :
         {std::pair{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}}) {
        // The bounds lie in the layer's z = 0 plane, which is why the third matrix column is left
        // out. Each corner gets its own w, since under perspective they differ, and the four
        // results needn't form an upright rectangle: the snaps use the box around them.
        const double w = m(3, 0) * px + m(3, 1) * py + m(3, 3);
        const double tx = (m(0, 0) * px + m(0, 1) * py + m(0, 3)) / w;
        const double ty = (m(1, 0) * px + m(1, 1) * py + m(1, 3)) / w;
        x0 = std::min(x0, tx), x1 = std::max(x1, tx), y0 = std::min(y0, ty), y1 = std::max(y1, ty);
    }
    double x = x0, y = y0, w = x1 - x0, h = y1 - y0;
    // Done before the edge insets below change x, y, w and h, so the centre lines sit at the
    // middle of the full box.
    if (centers) {
        snaps.insert(QVSnap(0x102, x + w / 2.0, y, y + h));
        snaps.insert(QVSnap(0x202, y + h / 2.0, x, x + w));
    }
    if (edges) {
        // Moves the low edge in by 1 and the high edge by 2. With x = 10 and w = 20 the box runs
        // from 10 to 30 and the snaps land at 11 and 28. A width of 3 or less is left alone, so
        // the inset can't turn it negative; the height is treated the same way.
        if (w > 3.0)
            x += 1.0, w -= 3.0;
        if (h > 3.0)
            y += 1.0, h -= 3.0;
        snaps.insert(QVSnap(0x101, x, y, y + h));
        snaps.insert(QVSnap(0x104, x + w, y, y + h));
        snaps.insert(QVSnap(0x201, y, x, x + w));
        snaps.insert(QVSnap(0x204, y + h, x, x + w));
    }
}

// --- Renderer switches ----------------------------------------------------------------------------

namespace {

bool anyStyleFolderEnabled(const std::vector<std::shared_ptr<TXTextStyle>>& styles, std::uint32_t folderID)
{
    // Null styles and styles without the folder count as off, an empty list gives false, and the
    // search stops at the first style that has it on.
    return std::any_of(styles.begin(), styles.end(), [&](const std::shared_ptr<TXTextStyle>& style) {
        QVChannelBase* folder = style ? style->getRootChannel()->getChildWithID(folderID) : nullptr;
        return folder && folder->isEnabled(false, true);
    });
}

} // namespace

bool TXTextLayout::isGlowEnabled(const CMTime&) const
{
    // The sequence's folder and the styles' folders are separate switches, and either is enough.
    // The time argument is ignored, so the answer is the same for every frame.
    const QVChannelBase* sequence = txglyph::sequenceChannel(this, TXSequenceChannels::kGlowFolderID);
    return (sequence && sequence->isEnabled(false, true)) || anyStyleFolderEnabled(_styleList, TXTextStyle::kGlowFolderID);
}

bool TXTextLayout::isTextDropShadowEnabled() const
{
    const QVChannelBase* sequence = txglyph::sequenceChannel(this, TXSequenceChannels::kDropShadowFolderID);
    return (sequence && sequence->isEnabled(false, true)) ||
           anyStyleFolderEnabled(_styleList, TXTextStyle::kDropShadowFolderID);
}

// --- Hashes ---------------------------------------------------------------------------------------

void TXTextLayout::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects)
{
    QVLockingElement::calcStaticHash(stream, visited, withEffects);
    auto& hash = dynamic_cast<KWHashWriteStream&>(stream);
    // The running total is kept in h rather than in the stream, because the stream is reset and
    // reused to hash the separate parts. The cast above is to a reference, so any other kind of
    // stream throws std::bad_cast.
    KWHash128 h = hash.getHash();
    hash.reset();
    SceneLock lock(getGroupMutex());
    const KWString text = getString();
    if (!text.utf16().empty())
        hash.writeValue(text);
    for (const auto& style : _styleList)
        if (style)
            h += style->getStaticHash(hash, visited);
    // Paragraph styles take a list of manipulators, not the caller's object list, so their visits
    // are tracked apart and last only for this call.
    std::list<QVObjectManipulator*> paragraphVisits;
    for (const auto& paragraph : _paragraphStyles)
        if (paragraph)
            h += paragraph->getStaticHash(hash, paragraphVisits);
    h += hash.getHash();
    // Must follow the getHash above: simulationStaticHash resets the stream, and what was still in
    // it would be lost.
    h += simulationStaticHash(hash, visited);
    // The total goes back into the stream, which is where the three-argument overload and other
    // callers read it.
    hash.setHash(h);
}

void TXTextLayout::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    // Builds on the longer overload's result, then adds the layer's text, scroll position and
    // margins; styles and simulation are added to the total again.
    calcStaticHash(stream, visited, true);
    auto& hash = dynamic_cast<KWHashWriteStream&>(stream);
    KWHash128 h = hash.getHash();
    hash.reset();
    // A generator's stored string may be another time's: only the layers
    // that hold their text hash it here.
    if (!isTextGenerator()) {
        const KWString text = getString();
        if (!text.utf16().empty())
            hash.writeValue(text);
    }
    hash.writeValue(getScrollPositionInPixels());
    for (std::uint32_t id : kMarginChannels)
        hash.writeValue(layerValue(id, kCMTimeZero));
    // Taken before the styles are handed the same stream, so that own holds just what was written
    // since the reset.
    KWHash128 own = hash.getHash();
    for (const auto& style : _styleList)
        if (style)
            h += style->getStaticHash(hash, visited);
    h += own;
    h += simulationStaticHash(hash, visited);
    hash.setHash(h);
}

KWHash128 TXTextLayout::simulationStaticHash(KWHashWriteStream& hash, QVObjectList& visited)
{
    // The objects whose behaviours act on the glyphs from elsewhere: a
    // change to them moves the glyphs without a channel of this layer
    // changing.
    hash.reset();
    // The stream is left holding this partial hash, so callers save their own beforehand and call
    // setHash with the total afterwards.
    _simulationSystem->calcStaticHash(hash, visited, this);
    return hash.getHash();
}

KWHash128 TXTextLayout::simulationHashForState(KWHashWriteStream& hash, const QVRenderParams& params,
                                               QVObjectList& visited)
{
    // Same contract as simulationStaticHash: whatever the stream held is discarded.
    hash.reset();
    _simulationSystem->calcHashForState(hash, params, visited, this);
    return hash.getHash();
}

void TXTextLayout::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                    QVObjectList& visited, bool includeEffects)
{
    auto& hash = dynamic_cast<KWHashWriteStream&>(stream);
    const CMTime& t = params.getTime();
    hash.startElement(0);
    hash.writeValue(isActiveAtTime(t, true, true, true));
    hash.endElement();
    hash.startElement(0);
    // The written flag is masked out, so a change to that bit alone doesn't make a cached render
    // look stale.
    hash.writeValue(static_cast<std::uint32_t>(getFlags() & ~kQVSceneNodeWritten));
    hash.endElement();
    // The root hashes only itself here; the children that matter for rendering are picked one by
    // one from kStateChannels below.
    getRootChannel()->calcHashForStateSelfOnly(hash, t);
    getPropertiesFolder().calcHashForState(hash, t);
    {
        // Covers the channel, kerning and style folder reads, and is released before effects,
        // behaviours and referenced nodes compute their own hashes.
        SceneLock lock(getGroupMutex());
        for (std::uint32_t id : kStateChannels)
            if (QVChannelBase* channel = txglyph::layerChannel(this, id))
                channel->calcHashForState(hash, t);
        // Offset and value are both written, so moving the same kerning to another character
        // changes the hash. The cast fixes the width of what is written.
        for (const auto& [offset, value] : _kernings) {
            hash.writeValue(static_cast<std::int64_t>(offset));
            hash.writeValue(value);
        }
        getStylesFolder().calcHashForState(hash, t);
    }
    KWHash128 h = hash.getHash();
    // Effects count only while active at t, and can be left out by the caller; behaviours count
    // whenever enabled, regardless of includeEffects.
    if (includeEffects)
        for (QVEffect* effect : getEffects())
            if (effect && effect->isActiveAtTime(t, false, true, true))
                h += effect->getHashForState(hash, params, visited);
    for (QVBehavior* behavior : getBehaviors())
        if (behavior && behavior->isEnabled(false, true))
            h += behavior->getHashForState(hash, params, visited);
    if (QVScene* scene = getScene())
        h += scene->getReferencedNodesHashForState(getInstanceID(), hash, params, visited, this);
    hash.setHash(h);
    hash.reset();
    // Simulated glyphs move from frame to frame without a channel changing.
    if (_simulationSystem->simAnythingToSimulate())
        hash.writeValue(t);
    {
        // A generator's stored string may be another time's: the generator
        // hashes the string it generates for these parameters instead.
        SceneLock lock(getGroupMutex());
        hash.writeValue(isTextGenerator() ? KWString() : getString());
    }
    hash.writeValue(getScrollPositionInPixels());
    for (std::uint32_t id : kMarginChannels)
        hash.writeValue(layerValue(id, kCMTimeZero));
    h += hash.getHash();
    for (const auto& style : _styleList)
        if (style)
            h += style->getHashForState(hash, params, visited);
    // Comes last because it resets the stream; everything written before it is already in h.
    h += simulationHashForState(hash, params, visited);
    hash.setHash(h);
}

void TXTextLayout::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                    QVObjectList& visited)
{
    // Runs the longer overload with effects included, then adds time, text, styles and simulation
    // on top. Callers who want effects left out must use the longer one directly.
    calcHashForState(stream, params, visited, true);
    auto& hash = dynamic_cast<KWHashWriteStream&>(stream);
    KWHash128 h = hash.getHash();
    hash.reset();
    if (_simulationSystem->simAnythingToSimulate())
        hash.writeValue(params.getTime());
    hash.writeValue(getString());
    KWHash128 own = hash.getHash();
    for (const auto& style : _styleList)
        if (style)
            h += style->getHashForState(hash, params, visited);
    h += own;
    h += simulationHashForState(hash, params, visited);
    hash.setHash(h);
}
