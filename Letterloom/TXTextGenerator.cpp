/*
 * Produces a text layer's string from the render time and keeps string, style run and layout in
 * step. Both prepareForRender overloads, the bounds queries and regenerateIfStale lead to
 * generateString, whose result storeGeneratedString puts into the layer and stamps with its time.
 * calcHashForState also calls generateString but only hashes the text, without storing it. The
 * group mutex is held from generating to storing and is taken again by nested calls, so it must be
 * recursive. The remaining methods manage parameter folders, locale undo, the time extent and
 * preview nodes.
 */
#include <Letterloom/TXTextGenerator.h>

#include <Letterloom/TXSimulationSystem.h>

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXLocaleUndo.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <typeset/TSLocale.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <Talvex/Channels/QVChannelSceneNode.h>

#include <mutex>

const KWUUID TXTextGenerator::kBaseFactoryID{0xE1A985FAu, 0x20FD4993u, 0xA85AB64Fu, 0x7628BF75u};

namespace {

// The channel flag that keeps a channel out of the project file.
constexpr std::uint64_t kTxDoNotSaveFlag = 8;

using TxGenLock = std::lock_guard<QVLockingGroupMutex>;

} // namespace

TXTextGenerator::TXTextGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextLayout(factory, name, objectID)
{
    markStringChannelUnsaved();
}

TXTextGenerator::TXTextGenerator(const TXTextGenerator& source, std::uint32_t copyFlags)
    : TXTextLayout(source, copyFlags)
{
    // Set again for the copy, so that the flag does not depend on what the base class copies.
    markStringChannelUnsaved();
}

TXTextGenerator::~TXTextGenerator() = default;

QVSceneNode& TXTextGenerator::operator=(const QVSceneNode& source)
{
    TXTextLayout::operator=(source);
    TxGenLock lock(getGroupMutex());
    // The layer now has the source's content, so the recorded time no longer vouches for the
    // string. Clearing the flag makes regenerateIfStale generate even for that same time.
    _hasGenerated = false;
    return *this;
}

QVChannelFolder* TXTextGenerator::makeParameterFolder(const char* nameKey, std::uint32_t id)
{
    return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), QVLocalizedString(KWString(nameKey)),
                               &getObjectFolder(), id, 0);
}

QVChannelFolder* TXTextGenerator::findParameterFolder(std::uint32_t id) const
{
    // The cast is needed because getObjectFolder is not const; the lookup itself changes nothing.
    return dynamic_cast<QVChannelFolder*>(const_cast<TXTextGenerator*>(this)->getObjectFolder().getChildWithID(id));
}

QVChannelFolder* TXTextGenerator::copyParameterFolder(const TXTextGenerator& source, const char* nameKey,
                                                      std::uint32_t id)
{
    // Looked for first, so that a folder brought along by the base copy does not get a twin with
    // the same ID.
    if (QVChannelFolder* existing = findParameterFolder(id))
        return existing;
    if (const QVChannelFolder* from = source.findParameterFolder(id))
        return new QVChannelFolder(*from, &getObjectFolder());
    // This folder has no channels yet; the calling subclass has to notice that and create them.
    return makeParameterFolder(nameKey, id);
}

void TXTextGenerator::markStringChannelUnsaved() { getStringChannel().setFlag(kTxDoNotSaveFlag, true); }

// --- Generation -----------------------------------------------------------------------------------

void TXTextGenerator::generateString(KWString&, const QVRenderParams&) {}

void TXTextGenerator::setLocale(const TSLocaleRef&) {}

TSLocaleRef TXTextGenerator::getLocale() const { return nullptr; }

void TXTextGenerator::recordLocaleUndo(const TSLocaleRef& replaced)
{
    QVScene* scene = getScene();
    // Without an earlier locale there is nothing to go back to. While an undo is swapping locales,
    // recording here would add a new step for the undo itself.
    if (!replaced || !scene || TXLocaleUndo::isSwapping())
        return;
    // The step is given the scene and the node's instance ID, not a pointer to this node.
    if (QVDocument* document = scene->getDocument())
        document->addToUndo(new TXLocaleUndo(scene, getInstanceID(), replaced->identifier()),
                            QVLocalizedString(KWString("Text Generator Region Change")));
}

// The caller must hold the lock. The order matters: the display string is updated before it is
// measured, and runs and paragraphs are fitted to it before layout reads them.
void TXTextGenerator::storeGeneratedString(const KWString& text, const QVRenderState& state)
{
    const CMTime time = state.getTime();
    // A generated string is no edit of the user's: the document is not
    // marked modified and no undo is captured.
    setString(text, false);
    updateDisplayString(time);
    // Counted in UTF-16 units, so a character outside the basic plane counts as two.
    const auto length = static_cast<std::uint32_t>(getDisplayString().utf16().size());
    // The run has to follow the new length: when "9" becomes "10", a run left at length 1 would
    // miss the second digit. Only the first run is adjusted, and there may be none.
    if (!getStyleRuns().empty() && getStyleRuns().front())
        getStyleRuns().front()->setRange(0, length);
    rebuildParagraphStyles();
    setAllParagraphsDirty();
    doLayout(state);
    // Stamped after layout, so a matching time means the string and its layout are both complete.
    _lastGenerationTime = time;
    _hasGenerated = true;
}

void TXTextGenerator::prepareForRender(const QVRenderState& state)
{
    // One lock spans generating and storing, so a render of another time cannot slip in its own
    // string between the two.
    TxGenLock lock(getGroupMutex());
    QVRenderParams params;
    params.setState(state);
    // Starts empty for every call, because generateString may return without writing; the layer
    // then shows nothing instead of the previous text.
    KWString text;
    generateString(text, params);
    storeGeneratedString(text, state);
}

void TXTextGenerator::prepareForRender(const QVRenderParams& params)
{
    prepareForRender(params.getRenderState());
    // Comes second so that the text layer prepares with the string of this render.
    TXTextLayout::prepareForRender(params);
}

void TXTextGenerator::regenerateIfStale(const QVRenderParams& params)
{
    TxGenLock lock(getGroupMutex());
    const QVRenderState& state = params.getRenderState();
    // Times are compared by value, so 1/30 and 2/60 match. Nothing but the time is tested here;
    // prepareForRender generates unconditionally.
    if (_hasGenerated && CMTimeCompare(_lastGenerationTime, state.getTime()) == 0)
        return;
    prepareForRender(state);
}

CMTime TXTextGenerator::getLastGenerationTime() const
{
    TxGenLock lock(const_cast<TXTextGenerator*>(this)->getGroupMutex());
    // The flag decides, not the stored time, which keeps its old value after an assignment.
    return _hasGenerated ? _lastGenerationTime : kCMTimeInvalid;
}

CMTime TXTextGenerator::getGeneratorFrameDuration() const
{
    if (QVScene* scene = getScene()) {
        const CMTime d = scene->getFrameDuration();
        // Subclasses divide by this duration, so a zero, negative or invalid one is replaced by
        // the fallback.
        if (CMTIME_IS_VALID(d) && d.value > 0)
            return d;
    }
    return CMTimeMake(1, 30);
}

// With an extent from 0 lasting 1 s at 30 frames per second, the last frame is 29/30. A time of
// 0.99 s floors to 29/30 and is inside; 1 s floors to 30/30 and is outside. An extent shorter than
// one frame contains no time at all.
bool TXTextGenerator::isWithinExtent(const CMTime& t) const
{
    const KWTimeRange extent = getTimeExtent();
    const CMTime d = getGeneratorFrameDuration();
    const CMTime floored = KW_CMTimeFloorToSampleDuration(t, d);
    if (CMTimeCompare(extent.start, floored) > 0)
        return false;
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), d);
    return CMTimeCompare(floored, last) <= 0;
}

// --- Queries ----------------------------------------------------------------------------------------

CMTime TXTextGenerator::getNaturalDuration() { return getTimeExtent().duration; }

void TXTextGenerator::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    // The bounds depend on the string, so it is generated for this state before measuring.
    prepareForRender(state);
    TXTextLayout::getOriginalBounds(rect, state);
}

void TXTextGenerator::getOriginalBounds(KWRect<double>& rect, const QVRenderParams& params)
{
    prepareForRender(params);
    TXTextLayout::getOriginalBounds(rect, params.getRenderState());
}

void TXTextGenerator::updateDisplayStringAndAffectedState(const CMTime& time)
{
    TXTextLayout::updateDisplayStringAndAffectedState(time);
    TxGenLock lock(getGroupMutex());
    // Measured after the base update, which may have changed the display string.
    const auto length = static_cast<std::uint32_t>(getDisplayString().utf16().size());
    if (!getStyleRuns().empty() && getStyleRuns().front())
        getStyleRuns().front()->setRange(0, length);
}

void TXTextGenerator::didAddToScene(QVScene* scene)
{
    TXTextLayout::didAddToScene(scene);
    const CMTime duration = scene ? scene->getTimeRange().duration : kCMTimeZero;
    // Only the duration is replaced; the start stays where the base insertion left it.
    setTimeExtent(KWTimeRange(getTimeExtent().start, duration), false);
    // The qualified call runs the text layer's own version, even if a subclass overrides it.
    TXTextLayout::didFinishInitializing(false);
}

void TXTextGenerator::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                       QVObjectList& visited)
{
    auto& hash = dynamic_cast<KWHashWriteStream&>(stream);
    TXTextLayout::calcHashForState(hash, params, visited, true);
    {
        TxGenLock lock(getGroupMutex());
        KWString text;
        // The text is generated afresh instead of read from the string channel, which may hold the
        // string of another time.
        generateString(text, params);
        hash.writeValue(text);
    }
    // The hash so far is set aside in h, because the stream is reset and used again for the styles
    // and the simulation. Their hashes are added to h, and setHash finally hands the sum back
    // through the caller's stream.
    KWHash128 h = hash.getHash();
    hash.reset();
    // A simulated layer can look different at two times even if the string is the same, so its
    // time must count.
    if (anythingToSimulate(params.getTime()))
        hash.writeValue(params.getTime());
    for (const auto& style : getStyleList())
        if (style)
            h += style->getHashForState(hash, params, visited);
    getSimulationSystem().calcHashForState(hash, params, visited, this);
    h += hash.getHash();
    hash.setHash(h);
}

// --- Preview ----------------------------------------------------------------------------------------

QVSceneNode* TXTextGenerator::makePreviewNode(const KWUUID& factoryID, double size)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(factoryID, KWString(), 0);
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer) {
        // The caller receives null and could not free a node of the wrong kind, so it is deleted
        // here. Deleting null does nothing.
        delete node;
        return nullptr;
    }
    layer->didFinishInitializing(true);
    // Asked for after initialisation. Without an insertion style the node is still returned, just
    // without the requested size.
    if (const std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion())
        style->getSizeChannel().setValue(kCMTimeZero, size, false);
    return layer;
}
