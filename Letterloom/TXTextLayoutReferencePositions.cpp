// The neutral layout that places extruded glyphs, and the small lookups a
// text layer answers while it renders: fonts, glyph scales and the lighting
// it inherits.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVFactory.h>

// Works out where glyphs would stand in a plain layout, free of tracking, kerning, glyph scale,
// type-on and behaviours, and keeps those places for extruded text. updateReferenceGlyphPositions
// has to run first: it recomputes when the lists are dirty, differ in size from the glyph list, or
// depend on an animated style size. The two getters then read the lists by position. The layout
// runs on a neutralised copy, so the layer's own channels stay untouched. The other functions
// serve a build: a font cache with its own mutex, a scale map, and a lighting value inherited from
// parents.
bool TXTextLayout::shouldRecomputeGlyphPositionsBecauseChannelsAreAnimated() const
{
    for (const std::shared_ptr<TXTextStyle>& style : _styleList) {
        if (!style)
            continue;
        const QVChannelDouble& size = style->getSizeChannel();
        // A single keyframe is enough to count as animated, and so is a behaviour acting on a size
        // without keyframes. Either way the size may differ at the next time asked for.
        if (size.getNumberOfKeyframes() != 0 || QVBehavior::IsChannelAffectedByBehaviors(&size, false))
            return true;
    }
    return false;
}

namespace {

/// Everything that moves glyphs away from the plain layout, switched off on
/// the copy at time zero.
void neutralise(TXTextLayout& copy)
{
    for (const std::shared_ptr<TXTextStyle>& style : copy.getStyleList()) {
        if (!style)
            continue;
        style->setNoAbort();
        // Every generation's tracking: the layer's version picks one.
        for (QVChannel* tracking : {static_cast<QVChannel*>(&style->getTrackingChannel()),
                                    static_cast<QVChannel*>(&style->getV4TrackingChannel()),
                                    static_cast<QVChannel*>(&style->getOldTrackingChannel())}) {
            // The reset comes before the write, so the neutral value is what the channel ends up
            // holding, whatever value a reset leaves behind.
            tracking->reset();
            tracking->setValue(kCMTimeZero, 0.0, false);
        }
        style->getMonospaceChannel().reset();
        style->getMonospaceChannel().setValue(kCMTimeZero, 0.0, false);
        // Only x and y are set to 1; the z scale keeps what the copy brought along.
        QVChannelScale3D& scale = style->getScaleChannel();
        scale.getX().reset();
        scale.getY().reset();
        scale.getX().setValue(kCMTimeZero, 1.0, false);
        scale.getY().setValue(kCMTimeZero, 1.0, false);
    }
    copy.resetKernings();
    QVChannelFolder& object = copy.getObjectFolder();
    if (auto* typeOn = dynamic_cast<QVChannelFolder*>(object.getChildWithID(TXTextLayout::kTypeOnFolderID))) {
        // Start 0 and end 1 span the whole text. A folder or channel that is absent, or of another
        // type, gives null from the cast and is passed over.
        if (auto* start = dynamic_cast<QVChannel*>(typeOn->getChildWithID(TXTextLayout::kTypeOnStartID))) {
            start->reset();
            start->setValue(kCMTimeZero, 0.0, false);
        }
        if (auto* end = dynamic_cast<QVChannel*>(typeOn->getChildWithID(TXTextLayout::kTypeOnEndID))) {
            end->reset();
            end->setValue(kCMTimeZero, 1.0, false);
        }
    }
    for (QVBehavior* behavior : copy.getBehaviors())
        if (behavior)
            behavior->disable(false);
    for (const std::unique_ptr<TXParagraphStyle>& paragraph : copy.getParagraphStyles()) {
        if (!paragraph)
            continue;
        paragraph->getLineSpacingChannel().reset();
        paragraph->getLineSpacingChannel().setValue(kCMTimeZero, 0.0, false);
        paragraph->getAlignmentChannel().reset();
        paragraph->getAlignmentChannel().setValue(kCMTimeZero, 1.0, false);
    }
    copy.getDirectionChannel().reset();
    copy.getDirectionChannel().setValue(kCMTimeZero, 0.0, false);
}

} // namespace

void TXTextLayout::recomputeGlyphPositions(const QVRenderParams& params)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    // Cleared before the work starts, so a copy that can't be made leaves the earlier positions in
    // place, and the flag alone does not ask for another attempt.
    _glyphPositionsDirty = false;
    QVMsgTracerEnableSentry quiet(false);

    // The copy lives on a scene of its own that belongs to no document: it
    // is in no document list, and nothing it does reaches a notification
    // manager or an undo manager (all of them the main thread's).
    QVFactory* factory = getFactory();
    QVFactoryBase* made = factory ? factory->createCopy(this, 0) : nullptr;
    auto* copy = dynamic_cast<TXTextLayout*>(made);
    if (!copy) {
        // Reached with null as well as with an object of another class; deleting null does
        // nothing.
        delete made;
        return;
    }
    auto detached = std::make_unique<QVScene>(nullptr);
    // No dependencies: working them out for lock holders aborts renders.
    detached->setFlag(QVScene::kFlagDependenciesSuspended);
    detached->addNode(copy, KWString(), 0, false, nullptr);

    std::vector<KWVector3<double>> positions;
    std::vector<KWVector2<double>> offsets;
    // Starts from the stored centre, so a layout without glyphs keeps the earlier value.
    double centerY = _referenceCenterY;
    {
        // The lock's scope closes before the copy is deleted, since the mutex is reached through
        // the copy and must not be held when it goes.
        std::lock_guard<QVLockingGroupMutex> copyLock(copy->getGroupMutex());
        copy->setString(getString(), false);
        // This has to happen before doLayout, which would otherwise place the glyphs with the
        // layer's tracking, scale and type-on.
        neutralise(*copy);
        const QVRenderState& state = params.getRenderState();
        copy->doLayout(state);
        positions.reserve(copy->getTextObjects().size());
        offsets.reserve(copy->getTextObjects().size());
        for (const std::shared_ptr<TXTextObject>& glyph : copy->getTextObjects()) {
            if (!glyph)
                continue;
            const KWRect<double>& box = glyph->getTypographicBounds();
            // Positions are stored relative to the vertical middle of the typographic box. With
            // box.y -20 and height 100, c is 30, so a glyph at y 50 is stored at 20; an image 80
            // wide gets the offset (-40, -30).
            const double c = box.y + box.height * 0.5;
            const KWVector3<double> p = glyph->getPosition(state.getTime());
            positions.emplace_back(p.x, p.y - c, p.z);
            // The last glyph's centre is the one that remains.
            centerY = c;
            const KWRect<double> image = glyph->getImageBounds(state);
            offsets.emplace_back(-0.5 * image.width, -c);
        }
    }
    // The copy goes before its scene, wherever in the scene it stands by
    // now: its layer deletes only the members it still lists, and the
    // copy's layout may have taken it out of the list.
    detached->unregisterNode(copy);
    detached->removeAllDependencies(copy);
    delete copy;
    detached.reset();
    // The lists are replaced only once the layout is complete. Both gain one entry per glyph in
    // the same loop, so an index means the same glyph in each.
    _referenceGlyphPositions = std::move(positions);
    _referenceImageOffsets = std::move(offsets);
    _referenceCenterY = centerY;
}

// Brings the reference lists up to date for this render, and does nothing when they still fit. The
// group lock is held here and taken again by recomputeGlyphPositions on the same thread.
void TXTextLayout::updateReferenceGlyphPositions(const QVRenderParams& params)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    if (shouldRecomputeGlyphPositionsBecauseChannelsAreAnimated())
        _glyphPositionsDirty = true;
    if (_glyphPositionsDirty || _referenceGlyphPositions.size() != _textObjects.size() ||
        _referenceImageOffsets.size() != _textObjects.size())
        recomputeGlyphPositions(params);
}

// A position past the end answers the origin. No lock is taken here.
KWVector3<double> TXTextLayout::getReferenceGlyphPosition(std::size_t position) const
{
    return position < _referenceGlyphPositions.size() ? _referenceGlyphPositions[position]
                                                      : KWVector3<double>(0.0, 0.0, 0.0);
}

KWVector2<double> TXTextLayout::getReferenceImageOffset(std::size_t position) const
{
    return position < _referenceImageOffsets.size() ? _referenceImageOffsets[position] : KWVector2<double>(0.0, 0.0);
}

// --- Per-build lookups ------------------------------------------------------------------------------

TXFont* TXTextLayout::getFont(const KWString& name) const
{
    std::lock_guard<std::mutex> hold(_fontCacheMutex);
    auto it = _fontCache.find(name);
    if (it != _fontCache.end())
        return it->second;
    TXFontManager* manager = TXFontManager::getInstance();
    TXFont* font = manager ? manager->getCoreTextFont(name) : nullptr;
    // A null result is stored too, so a name without a font is looked up once and then answered
    // from the cache until clearFontCache runs.
    _fontCache.emplace(name, font);
    return font;
}

// Forgets the pointers without deleting the fonts. The layer's graph build calls this when it
// ends.
void TXTextLayout::clearFontCache() const
{
    std::lock_guard<std::mutex> hold(_fontCacheMutex);
    _fontCache.clear();
}

// Returns false and leaves x, y and z as they were when no scale map is open.
bool TXTextLayout::getTextObjectScaleFromMap(double& x, double& y, double& z, std::uint32_t glyphID)
{
    if (!_glyphScales)
        return false;
    const KWVector3<double>& scale = (*_glyphScales)[glyphID];
    x = scale.x;
    y = scale.y;
    z = scale.z;
    return true;
}

// Replaces a map that is still open, so each build starts without the scales of the one before.
void TXTextLayout::beginGlyphScaleMap() { _glyphScales = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>(); }

void TXTextLayout::endGlyphScaleMap() { _glyphScales.reset(); }

void TXTextLayout::setTextObjectScaleInMap(std::uint32_t glyphID, double x, double y, double z)
{
    if (!_glyphScales)
        beginGlyphScaleMap();
    (*_glyphScales)[glyphID] = KWVector3<double>(x, y, z);
}

// Only 1 and 2 are final answers; another value hands the question to the parent. A layer with 0
// inside a group with 2 gives 2.
int TXTextLayout::getObjectLighting(const CMTime& time) const
{
    for (const QVSceneNode* node = this; node;) {
        const auto* element = dynamic_cast<const QVElement*>(node);
        if (!element)
            break;
        const auto* folder = dynamic_cast<const QVLightingFolder*>(&element->getLightingFolder());
        // The given time is global, so each ancestor converts it to its own local time before
        // reading its channel.
        const int value = folder ? folder->lighting().getValueAsInt(element->globalToLocalTime(time)) : 0;
        if (value == 1 || value == 2)
            return value;
        node = element->getParent();
    }
    // Nobody up to the top, or up to the first node that is no element, gave 1 or 2.
    return 1;
}
