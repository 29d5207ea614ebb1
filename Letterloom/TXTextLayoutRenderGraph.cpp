// The text layer's part in building the renderer's scene: whether the layer
// is precomposed, and, when it is not, the layer group of four attribute
// layer groups holding one glyph scene object per glyph and attribute.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXBackgroundRectImageSource.h>
#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXGlyphGroup.h>
#include <Letterloom/TXGlyphGroupRender.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSimulationSystem.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextRender.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// The places of the outline and glow folders in the layer's sequence
// channel list (format, face, outline, glow, drop shadow, 3D).
constexpr std::size_t kSequenceOutlineFolder = 2;
// These are positions given to getFolder, not channel identifiers, so they must change together
// with the order of that list.
constexpr std::size_t kSequenceGlowFolder = 3;

// Both ends are exclusive, and a NaN fails both comparisons, so it does not count as near zero.
bool nearZero(double v) { return v > -1e-7 && v < 1e-7; }

// The layer's version below which the older drawing order holds.
constexpr double kLayerOrderVersion = 4.0;

// Identifiers of a style's attribute folders (face, outline, glow, drop
// shadow) in attribute order.
constexpr std::uint32_t kAttributeFolders[TXTextLayout::kNumAttributes] = {
    TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID, TXTextStyle::kGlowFolderID,
    TXTextStyle::kDropShadowFolderID};

// A style without the folder counts as having that attribute switched off.
bool folderEnabled(const TXTextStyle& style, std::uint32_t id)
{
    QVChannelBase* folder = style.getRootChannel()->getChildWithID(id);
    return folder && folder->isEnabled(false, true);
}

// A missing folder or channel reads as 0.0, which the layer order lookups take as order 0.
double styleValue(const TXTextStyle& style, std::uint32_t folderID, std::uint32_t id, const CMTime& time)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(folderID));
    auto* channel = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
    return channel ? channel->getValueAsDouble(time) : 0.0;
}

// The same lookup for a folder tree held by the layer; makeRenderGraphOfElements reads the pan and
// ticker positions with it, and an absent one means no shift.
double folderValue(QVChannelFolder& root, std::uint32_t folderID, std::uint32_t id, const CMTime& time)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(root.getChildWithID(folderID));
    auto* channel = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
    return channel ? channel->getValueAsDouble(time) : 0.0;
}

} // namespace

// --- Glyph tests ----------------------------------------------------------------------------------

bool TXTextLayout::isRenderSkippedGlyph(const TXTextObject& glyph)
{
    // The loops that store transforms, form planes and make geodes all apply this test, so a glyph
    // skipped here has no stored transform and joins no plane.
    return glyph.isWhiteSpace || glyph.uniChar == u'\n';
}

// Tells which attribute stands at a layer, counted from the top, for one glyph's pair of orders.
// Glyphs of the same text may answer differently for the same layer.
unsigned TXTextLayout::attributeAtLayer(unsigned layer, unsigned o, unsigned g)
{
    // Rows by (outline order, glow order); columns are layers 0 (top) to 3.
    static constexpr unsigned kTable[4][4] = {
        {0, 2, 1, 3}, // 0, 0: face, glow, outline, drop shadow
        {2, 0, 1, 3}, // 0, 1: glow, face, outline, drop shadow
        {1, 0, 2, 3}, // 1, 0: outline, face, glow, drop shadow
        {2, 1, 0, 3}, // any other pair: glow, outline, face, drop shadow
    };
    if (layer >= kNumAttributes)
        return 0;
    // Only the pairs (0, 0), (0, 1) and (1, 0) have rows of their own. Orders (1, 0) take row 2,
    // so layer 0 is the outline; (2, 0) falls through to row 3, where layer 0 is the glow.
    const unsigned row = o == 0 && g == 0 ? 0 : o == 0 && g == 1 ? 1 : o == 1 && g == 0 ? 2 : 3;
    return kTable[row][layer];
}

// The same table counted from the bottom: with orders (0, 0), layer 0 becomes column 3, the drop
// shadow, and layer 3 becomes column 0, the face.
unsigned TXTextLayout::getAttributeForLayer(unsigned layer, unsigned o, unsigned g)
{
    if (layer >= kNumAttributes)
        return 0;
    return attributeAtLayer(kNumAttributes - 1 - layer, o, g);
}

// Finds one order value for a glyph, first from the layer's sequence channels and then from the
// glyph's style. The result is rounded to the nearest integer but not limited, so it can be
// negative; getLayerOrders does the limiting.
int TXTextLayout::getLayerOrder(const TXTextObject& glyph, bool glowOrder) const
{
    // The layer's own order while its channel is enabled, else the style's.
    const std::uint32_t id = glowOrder ? TXSequenceChannels::kGlowLayerOrderID : TXSequenceChannels::kOutlineLayerOrderID;
    if (QVChannelFolder* folder = _sequenceChannels.getFolder(glowOrder ? kSequenceGlowFolder : kSequenceOutlineFolder))
        if (auto* channel = dynamic_cast<QVChannel*>(folder->getChildWithID(id)))
            if (channel->isEnabled()) // at the glyph, as sequence behaviours give it
                return static_cast<int>(
                    std::lround(channel->getValueAsDouble(kCMTimeZero, static_cast<double>(glyph.charIndex))));
    // Also reached when the sequence folder or channel is absent or disabled. A glyph without a
    // style run or style gets order 0.
    const TXTextStyle* style = glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr;
    if (!style)
        return 0;
    const double value = glowOrder
                             ? styleValue(*style, TXTextStyle::kGlowFolderID, TXTextStyle::kGlowLayerOrderID, kCMTimeZero)
                             : styleValue(*style, TXTextStyle::kOutlineFolderID, TXTextStyle::kOutlineLayerOrderID,
                                          kCMTimeZero);
    return static_cast<int>(std::lround(value));
}

std::int32_t TXTextLayout::getOutlineOrder(const TXTextObject& glyph) const { return getLayerOrder(glyph, false); }

std::int32_t TXTextLayout::getGlowOrder(const TXTextObject& glyph) const { return getLayerOrder(glyph, true); }

// Gives both orders in the unsigned form the table takes. A glyph that belongs to a layer asks it,
// so sequence channels count; one without a layer reads its style directly.
void TXTextLayout::getLayerOrders(const TXTextObject& glyph, unsigned& outline, unsigned& glow)
{
    outline = glow = 0;
    const TXTextLayout* layer = glyph.layout;
    int o = 0, g = 0;
    if (layer) {
        o = layer->getOutlineOrder(glyph);
        g = layer->getGlowOrder(glyph);
    } else if (const TXTextStyle* style = glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr) {
        o = static_cast<int>(std::lround(
            styleValue(*style, TXTextStyle::kOutlineFolderID, TXTextStyle::kOutlineLayerOrderID, kCMTimeZero)));
        g = static_cast<int>(
            std::lround(styleValue(*style, TXTextStyle::kGlowFolderID, TXTextStyle::kGlowLayerOrderID, kCMTimeZero)));
    }
    // Negative orders become 0 before the conversion, since -1 as an unsigned number would be huge
    // and would pick the last row of the table.
    outline = o > 0 ? static_cast<unsigned>(o) : 0u;
    glow = g > 0 ? static_cast<unsigned>(g) : 0u;
}

// Prints a message once per distinct text for the life of the process. The set is shared by all
// layers and threads, so it has a mutex of its own.
void TXTextLayout::noteNotDrawn(const std::string& what)
{
    static std::mutex lock;
    static std::set<std::string> noted;
    std::lock_guard guard(lock);
    if (noted.insert(what).second)
        std::fprintf(stderr, "plexa: text: %s is not drawn yet\n", what.c_str());
}

// --- Precomposition ------------------------------------------------------------------------------

int TXTextLayout::getPrecompType(const CMTime& time)
{
    // Only the building thread keeps the type for the rest of its build: the
    // interface asks it too while a render thread builds.
    const bool building = _buildThread.load(std::memory_order_acquire) == std::this_thread::get_id();
    // Within a build the first answer holds, whatever time later calls pass. That is why the build
    // asks with the frame's time first, and the many later calls at time zero still agree with it.
    if (building && _precompTypeValid)
        return _precompType;
    const bool threeD = is3D();
    const bool forced = checkForForcedPrecompose(*getRootChannel(), threeD ? &getOpacityChannel() : nullptr);
    bool groupEffect = false;
    // Looks up through the enclosing groups for an effect that applies to its children, and stops
    // at the first parent that is not a group.
    for (QVSceneNode* node = getParent(); node; node = node->getParent()) {
        auto* group = dynamic_cast<QVGroup*>(node);
        if (!group)
            break;
        if (group->appliesEffectToChildren(time)) {
            groupEffect = true;
            break;
        }
    }
    bool glow = false;
    if (QVChannelFolder* folder = _sequenceChannels.getFolder(kSequenceGlowFolder))
        glow = folder->isEnabled(false, true);
    // One style with its glow folder enabled is enough, even if the layer's own glow folder is
    // off.
    for (const auto& style : _styleList)
        if (style && folderEnabled(*style, TXTextStyle::kGlowFolderID))
            glow = true;
    // The reasons that force a precomposition on flattened and unflattened layers alike.
    const bool h1 = forced || hasBlendMode(kCMTimeZero) || getPreserveTransparency(kCMTimeZero) || glow ||
                    shouldDoLocalRender();
    // 2 means not precomposed, 1 an unflattened layer precomposed through the scene's camera, and
    // 0 a flattened layer precomposed as one picture. An unflattened layer with a glow gives 1;
    // the same layer flattened gives 0.
    int type = 2;
    if (!isFlattened()) {
        // An enclosing group's effect and a stencil mask count only here; masks, pinning,
        // cropping, the layer's drop shadow and being 3D count only for a flattened layer.
        type = h1 || hasEnabledEffects() || groupEffect || hasStencilMask() ? 1 : 2;
    } else if (threeD || hasEnabledEffects() || hasEnabledMasks() || isFourCornerPinned() || isCropped() || h1 ||
               isDropShadowEnabled()) {
        type = 0;
    }
    // Other threads get a fresh answer and never write these fields, so they can't change the type
    // in the middle of a build.
    if (building) {
        _precompType = type;
        _precompTypeValid = true;
    }
    return type;
}

bool TXTextLayout::isPrecomposed(const CMTime& time)
{
    return getPrecompType(time) != 2;
}

bool TXTextLayout::dofOrLightingCausesLocalTextToPrecomp(QVRenderParams&) const { return false; }

// Returns 0, the scene's own camera, only for type 1. Types 0 and 2 both return 2, so callers ask
// isPrecomposed as well to tell them apart.
int TXTextLayout::getPrecompCameraType(const QVRenderState& state)
{
    return getPrecompType(state.getTime()) == 1 ? 0 : 2;
}

// True when glyphs stay in the layer's own space: for a precomposition camera, when this layer is
// the origin of the render, or when it is precomposed as one flat picture (type 0).
bool TXTextLayout::layerGroupKeepsLayerSpace(const QVRenderParams& params, bool forPrecompCamera)
{
    const QVRenderState& state = params.getRenderState();
    if (forPrecompCamera || state.getLocalOriginNode() == this)
        return true;
    return isPrecomposed(kCMTimeZero) && getPrecompCameraType(state) != 0;
}

// An unflattened layer drawn through the scene's camera, or rendered locally, already arrives in
// screen space. Otherwise an applied effect may still do that conversion, so it is asked last.
bool TXTextLayout::doesTransformFromLocalToScreenSpace(const QVRenderParams& params)
{
    if (isFlattened())
        return QVLockingElement::doesTransformFromLocalToScreenSpace(params);
    if ((getPrecompCameraType(params.getRenderState()) == 0 && isPrecomposed(kCMTimeZero)) ||
        shouldDoLocalRender())
        return true;
    return doesAppliedEffectTransormFromLocalToScreenSpace(params);
}

// --- The entry -------------------------------------------------------------------------------------

void TXTextLayout::prepareForRender(const QVRenderParams& params)
{
    QVLockingElement::prepareForRender(params);
    TxLock lock(getGroupMutex());
    // A sequence behaviour's character offset changes the characters
    // themselves from frame to frame: the layout builds the display string
    // again for this time.
    if (hasSequenceCharacterOffset())
        _displayStringDirty = true;
    // The layout comes before the steps below because they walk or count _textObjects, which it
    // brings up to date. The display string has to be marked dirty before this call to be rebuilt
    // in it.
    doLayout(params.getRenderState());
    const int method = getLayoutMethod();
    // For layout methods 3 and 4 the factors are left as they are.
    if (method != 3 && method != 4)
        for (const auto& glyph : _textObjects)
            if (glyph)
                glyph->typeOnFactor = computeTypeOnFactor(composedIndexOfGlyph(*glyph), params.getTime());
    // Gradients are brought to this frame's time before glyphs are drawn from the styles.
    for (const auto& style : _styleList)
        if (style)
            style->updateGradient(params.getTime());
    applySourceObjectResponse(params);
    setGlyphCount(static_cast<std::uint32_t>(_textObjects.size()));
}

// Adds the layer to the scene in one of four ways: freeze footage, a precomposed picture, one
// flattened image, or separate glyph objects. The group lock is held throughout, and functions
// called from here take it again on the same thread, so it must allow re-entry.
void TXTextLayout::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    TxLock lock(getGroupMutex());
    // A generator's string may have been generated since for another time
    // by another render: generate this frame's again under the lock.
    if (isTextGenerator())
        if (auto* generator = dynamic_cast<TXTextGenerator*>(this))
            generator->regenerateIfStale(params);
    // Empty text adds nothing, but a generator goes on, because its text is produced rather than
    // typed in.
    if (getString().utf16().empty() && !isTextGenerator())
        return;
    const QVRenderState& renderState = params.getRenderState();
    // A layer listed in the render's node set adds nothing to this graph.
    if (renderState.nodeSet && renderState.nodeSet->count(static_cast<QVSceneNode*>(this)) != 0)
        return;
    // Marks the span in which this thread owns the cached precomposition type. A destructor ends
    // it, so each return below clears the mark as well.
    struct Build {
        TXTextLayout& layer;
        explicit Build(TXTextLayout& l) : layer(l)
        {
            // Only the outermost build clears the type and records the thread. A nested build of
            // the same layer finds the depth above 0 and goes on with the type already chosen.
            if (layer._buildDepth++ == 0) {
                layer._precompTypeValid = false;
                layer._buildThread.store(std::this_thread::get_id(), std::memory_order_release);
            }
        }
        ~Build()
        {
            // At depth 0 the type is dropped, so the next frame decides again, and the empty
            // thread id matches no running thread.
            if (--layer._buildDepth == 0) {
                layer._precompTypeValid = false;
                // The images stored in this build stay in the render cache.
                layer._nodeCache.clear();
                layer._buildThread.store(std::thread::id(), std::memory_order_release);
            }
        }
    } build(*this);
    // This has to be the first question about the type in the build, as it is the one asked with
    // the frame's time; isPrecomposed(kCMTimeZero) below then repeats its answer.
    const int type = getPrecompType(params.getTime());
    // Freeze footage replaces the text altogether, so it returns before influence caches are made
    // that would need clearing.
    if (hasValidFreezeFootage()) {
        buildFreezeRenderGraph(params, builder);
        return;
    }
    // The changes go into a copy. The caller's state stays as it was and is still used for the
    // precomposed picture and the background.
    QVRenderGraphState changed(state);
    modifyGraphState(params, &changed);

    // The sequence behaviours work out every glyph's influence once for
    // this frame. The records go when the build ends on every path: the
    // flattened image renders later and works its influences out itself,
    // where a record kept would go on answering after an edit.
    std::vector<TXSequenceBehavior*> sequences;
    for (QVBehavior* behavior : getBehaviors())
        if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior);
            sequence && sequence->isActiveAtTime(params.getTime(), true, true, true)) {
            sequence->createInfluenceCache(params.getTime(),
                                           static_cast<std::uint32_t>(getString().utf16().size()));
            // Remembers exactly the behaviours that were given a cache, so the loop at the end
            // clears those and no others.
            sequences.push_back(sequence);
        }

    if (isPrecomposed(kCMTimeZero)) {
        doLayout(renderState);
        // Type 1 is fenced by a partition before and after, which keeps its picture apart from the
        // objects added earlier and later. Type 0 goes in without them.
        if (type == 1)
            builder.partitionWorld();
        QVRenderGraphState placed(state);
        // The picture is placed by the builder's current transform and built from the unmodified
        // state.
        placed.transform = builder.getCurrentLocalToWorld();
        QVElement::buildRenderGraph(params, builder, placed);
        if (type == 1)
            builder.partitionWorld();
    } else if (isFlattened()) {
        // One image of the whole layer (TXTextRender) in the scene.
        QVElement::buildRenderGraph(params, builder, changed);
    } else {
        // Separate glyphs need the layout, type-on factors and gradients of this frame before
        // their objects are made.
        prepareForRender(params);
        makeRenderGraphOfElements(params, builder, changed, false);
    }
    // Added after the text on all three paths above, though not with freeze footage, which has
    // already returned.
    if (!getString().utf16().empty() && showBackgroundRect()) {
        // In a 3D layer the group being filled is switched to layer order, so the rectangle is
        // ordered against the text by layer.
        if (is3D())
            if (const KWPtr<VxGroup>& group = builder.getCurrentInsertionGroup())
                group->setLayerOrder(true);
        if (KWPtr<VxGeode> background = buildBackgroundGeode(params, state))
            builder.add2d(KWPtr<VxSceneObject>(background));
    }
    for (TXSequenceBehavior* sequence : sequences)
        sequence->clearInfluenceCache(params.getTime());
}

// Makes the rectangle behind the text as a geode with the glyph geodes' properties and the layer's
// own transform. Without a colour channel the source keeps the colour it was constructed with.
KWPtr<VxGeode> TXTextLayout::buildBackgroundGeode(const QVRenderParams& params, const QVRenderGraphState& state)
{
    KWPtr<TXBackgroundRectImageSource> source(new TXBackgroundRectImageSource());
    getOriginalBounds(source->rect, params.getRenderState());
    if (auto* channel = dynamic_cast<QVChannelColor*>(getObjectFolder().getChildWithID(kBackgroundColorID)))
        source->color = channel->getColorInColorSpace(params.getTime(), params.getWorkingColorSpace());
    KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(source)));
    geode->elementID[0] = getInstanceID();
    geode->opacity = 1.0;
    geode->name = "Background Rect";
    setGlyphGeodeProperties(params, state, *geode);
    setVantrixTransform(*geode, params);
    return geode;
}

int TXTextLayout::pixelTransformSupport(const VxRenderParameters& parameters) const
{
    return parameters.fixedScale ? 0 : 6;
}

// Gives the image a precomposed or flattened layer is drawn from, or null when there is nothing to
// show. Unflattened and 3D layers are rendered as a small scene; a flattened 2D layer is drawn by
// TXTextRender.
KWPtr<VxImageSource> TXTextLayout::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                         bool forPrecompCamera)
{
    if (getString().utf16().empty() && !isTextGenerator())
        return KWPtr<VxImageSource>();
    TxLock lock(getGroupMutex());
    if (!isFlattened() || is3D())
        return makeProjectedImageSource(params, state, forPrecompCamera);
    // A flattened 2D layer is one image, made when some glyph shows.
    if (_textObjects.empty())
        return KWPtr<VxImageSource>();
    const int method = getLayoutMethod();
    const QVRenderState& renderState = params.getRenderState();
    for (const auto& glyph : _textObjects) {
        if (!glyph || !glyph->visible)
            continue;
        // The negative size means empty, so bounds left unfilled by the call below fail the size
        // test.
        KWRect<double> b(0, 0, -1, -1);
        if (method == kLayoutScroll || method == kLayoutCrawl)
            glyph->getImageBoundsOfAttribute(&b, renderState, 5, true, true, true, 0.0, 0.0, 0.0, 0.0);
        else
            glyph->getImageBoundsOfAttribute(&b, renderState, 5, true, true, false, 0.0, 0.0, 1.0, 1.0);
        // The first glyph with an area settles it, since the image covers the whole layer. Text
        // made only of hidden or empty glyphs falls through to a null source.
        if (b.width > 0.0 && b.height > 0.0)
            return KWPtr<VxImageSource>(new TXTextRender(this, params));
    }
    return KWPtr<VxImageSource>();
}

// Renders the glyph scene into an image. A precomposition camera gets a separate builder and a
// film boundary measured from the glyphs; otherwise the group joins a copy of the scene's builder,
// whose camera is left unchanged here.
KWPtr<VxImageSource> TXTextLayout::makeProjectedImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                            bool forPrecompCamera)
{
    TxLock lock(getGroupMutex());
    KWPtr<VxGroup> group(new VxGroup());
    group->elementID[0] = getInstanceID();

    // A renderer of its own only for a precomposition camera; otherwise the
    // layer's group joins a copy of the scene's builder, lit as the layer
    // is.
    std::unique_ptr<VxGraphBuilder> made;
    // When the state has no builder, one is made here. The smart pointer above has to outlive this
    // raw pointer, so it is declared at function level.
    VxGraphBuilder* parent = state.graphBuilder;
    if (!parent) {
        made = makeGraphBuilder(params);
        parent = made.get();
    }
    std::unique_ptr<VxGraphBuilder> builder;
    if (forPrecompCamera) {
        VxAASettings settings;
        params.getVxAASettings(&settings);
        builder = std::make_unique<VxGraphBuilder>(group, settings);
    } else {
        builder = parent ? std::make_unique<VxGraphBuilder>(*parent) : makeGraphBuilder(params);
        builder->addGroupAndMakeCurrent(group);
        builder->setLights(state.shadowLights);
    }

    // The glyphs are built with a copied state that points at the new builder and carries no
    // filter sources, so the filters meant for the finished picture are not also passed down to
    // each glyph.
    QVRenderParams copy(params);
    QVRenderGraphState inner(state);
    inner.graphBuilder = builder.get();
    inner.filterSources.clear();
    inner.separateRenderer = false;
    makeRenderGraphOfElements(copy, *builder, inner, forPrecompCamera);

    // A builder that yields no renderer gives a null source, which callers have to expect.
    KWPtr<VxRenderer> renderer = builder->render2d();
    if (!renderer)
        return KWPtr<VxImageSource>();
    if (forPrecompCamera) {
        // The precomposition's own camera, without depth of field (the
        // scene's camera, shared by the whole render, is left alone).
        KWPtr<VxCamera> camera = getPrecompCamera(params, true);
        // Depth of field is switched off only on the layer's own precomposition camera. The
        // fallback is the render's camera, which is used as it is.
        if (camera)
            camera->setApplyDOF(false);
        else
            camera = params.getCamera();
        renderer->setCamera(camera);
        // The boundary: every glyph's pinned attribute quads as the camera
        // sees them. The quads stand on the glyph's front face; an extruded
        // glyph's walls reach back to its back face, where each quad is
        // taken again, so that the walls the camera sees stay inside.
        const QVScene* scene = getScene();
        if (scene && camera) {
            const KWMatrix44Tmpl<double> worldToFilm = scene->calcWorldToFilmSpaceMatrixForCamera(camera.get());
            // A negative size stands for no point yet. It differs from the zero size that the
            // first point gives, so the test below replaces the box once and extends it from then
            // on.
            KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
            const bool extruded = is3D();
            for (const auto& glyph : _textObjects) {
                if (!glyph || isRenderSkippedGlyph(*glyph))
                    continue;
                // An extruded glyph's transform and its back face, where its
                // quads are taken again.
                KWMatrix44Tmpl<double> toQuads;
                double back = 0.0;
                if (extruded) {
                    glyph->getTransformMatrix(toQuads, copy, true, true, 0.0, 0.0, nullptr);
                    glyph->getFacePositionsInLocalSpace(copy.getTime(), nullptr, &back);
                }
                // All four attributes are measured, because an outline, glow or shadow can reach
                // beyond the face.
                for (unsigned attribute = 0; attribute < 4; ++attribute) {
                    KWVector3<double> quad[8];
                    glyph->getTransformedImageCornersWithFourCornerPinning(copy, quad, attribute, true, 0.0, 0.0,
                                                                           nullptr);
                    // Entries 0 to 3 are the front corners; 4 to 7 are the same corners at the
                    // back depth and are filled only for extruded glyphs.
                    const int corners = extruded ? 8 : 4;
                    if (extruded) {
                        KWVector2<double> local[4];
                        glyph->getFourCornerPointsInObjectSpaceForAttribute(copy.getRenderState(), local, attribute,
                                                                            true, true);
                        // Local corners are taken to the space of the front ones by the glyph's
                        // transform, with the back face's depth as z.
                        for (int i = 0; i < 4; ++i)
                            quad[4 + i] = toQuads.transform(KWVector3<double>(local[i].x, local[i].y, back));
                    }
                    for (int i = 0; i < corners; ++i) {
                        const KWVector3<double>& corner = quad[i];
                        // A projection with column vectors: x, y and w come from matrix rows 0, 1
                        // and 3. Row 2 gives depth, which a flat boundary does not need.
                        const double x = worldToFilm(0, 0) * corner.x + worldToFilm(0, 1) * corner.y +
                                         worldToFilm(0, 2) * corner.z + worldToFilm(0, 3);
                        const double y = worldToFilm(1, 0) * corner.x + worldToFilm(1, 1) * corner.y +
                                         worldToFilm(1, 2) * corner.z + worldToFilm(1, 3);
                        const double w = worldToFilm(3, 0) * corner.x + worldToFilm(3, 1) * corner.y +
                                         worldToFilm(3, 2) * corner.z + worldToFilm(3, 3);
                        // Written as a negated comparison so that a NaN in w is dropped too.
                        // Points with w at or below zero would project to mirrored or infinite
                        // places and stretch the box.
                        if (!(w > 0.0) || !std::isfinite(x / w) || !std::isfinite(y / w))
                            continue; // behind the camera
                        const KWRect<double> point(x / w, y / w, 0.0, 0.0);
                        if (bounds.width < 0.0 || bounds.height < 0.0) {
                            bounds = point;
                        } else {
                            // Grows the box to take in the point. From (2, 3) to a point at (-1,
                            // 5), the box becomes x -1, y 3, width 3 and height 2.
                            const double x0 = std::min(bounds.x, point.x), y0 = std::min(bounds.y, point.y);
                            const double x1 = std::max(bounds.x + bounds.width, point.x);
                            const double y1 = std::max(bounds.y + bounds.height, point.y);
                            bounds = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
                        }
                    }
                }
            }
            // With no corner in front of the camera the renderer keeps the boundary it already
            // has.
            if (bounds.width >= 0.0 && bounds.height >= 0.0)
                renderer->setBoundary(bounds);
        }
    }
    return KWPtr<VxImageSource>(renderer);
}

// --- The layer group ---------------------------------------------------------------------------------

const KWMatrix44Tmpl<double>& TXTextLayout::getGlyphTransform(std::uint32_t glyph)
{
    // The map is made on demand for calls outside a build. References handed out survive later
    // insertions, as a std::map never moves its entries, but they end when the map is reset after
    // the build.
    if (!_glyphTransforms)
        _glyphTransforms = std::make_unique<std::map<std::uint32_t, KWMatrix44Tmpl<double>>>();
    return (*_glyphTransforms)[glyph]; // a glyph without an entry is placed by the identity
}

// Builds the layer's group in a fixed order: the layout, the group's placement, the glyph
// transforms, then either the solid scene or the four attribute layers. The lookups made for the
// build are dropped at the end of both branches, so the next build measures afresh.
void TXTextLayout::makeRenderGraphOfElements(const QVRenderParams& params, VxGraphBuilder& builder,
                                             QVRenderGraphState& state, bool forPrecompCamera)
{
    TxLock lock(getGroupMutex());
    const CMTime& time = params.getTime();
    doLayout(params.getRenderState());

    KWPtr<VxGroup> group(new VxGroup());
    group->elementID[0] = getInstanceID();
    group->name = "Text Layer";
    bool glow = false;
    if (QVChannelFolder* folder = _sequenceChannels.getFolder(kSequenceGlowFolder))
        glow = folder->isEnabled(false, true);
    for (const auto& style : _styleList)
        if (style && folderEnabled(*style, TXTextStyle::kGlowFolderID))
            glow = true;
    // Layer order needs both version 4.0 or later and an enabled glow on the layer or on some
    // style; otherwise it is off.
    group->setLayerOrder(_version->getValueAsDouble(kCMTimeZero) >= kLayerOrderVersion && glow);

    if (!isPrecomposed(kCMTimeZero) && !forPrecompCamera) {
        // When this layer is the origin of the render, the scene is already in its space, so
        // placing the group would apply the layer's transform a second time.
        if (params.getRenderState().getLocalOriginNode() != this)
            setVantrixTransform(*group, params);
    } else if (getPrecompCameraType(params.getRenderState()) == 0 && !forPrecompCamera) {
        // Drawn through the scene's own camera: the glyphs (and the solids
        // of extruded text) stand where the layer puts them, and the image
        // is already in film space.
        QVRenderState local = params.getRenderState();
        // With local only set, the matrix holds the layer's own placement.
        local.setLocalOnly(true);
        KWMatrix44Tmpl<double> own;
        getTransformMatrix(&own, local);
        group->setTransform(own);
    }
    // Otherwise the glyphs stay in the layer's own space for the camera of
    // the precomposition (layerGroupKeepsLayerSpace).

    // Extruded glyphs are measured once for the whole build.
    if (is3D())
        fillGlyphVolumeMaps(time);
    // The glyph transforms of this build.
    _glyphTransforms = std::make_unique<std::map<std::uint32_t, KWMatrix44Tmpl<double>>>();
    {
        QVChannelFolder& object = getObjectFolder();
        const double pan = folderValue(object, kPanFolderID, kPanPositionID, time);
        const double ticker = folderValue(object, kPanFolderID, kTickerPositionID, time);
        QVRenderParams local(params);
        QVRenderState localState = params.getRenderState();
        // The same restriction for the glyphs. The layer's placement is on the group where it is
        // needed, so a glyph's matrix must not contain it again.
        localState.setLocalOnly(true);
        local.setState(localState);
        for (const auto& glyph : _textObjects) {
            if (!glyph || isRenderSkippedGlyph(*glyph))
                continue;
            KWMatrix44Tmpl<double> m;
            // The transforms are worked out once, before the branches, and every later step reads
            // them by glyph ID. The ticker and pan values apply to all glyphs of the frame.
            glyph->getTransformMatrix(m, local, true, false, ticker, pan, nullptr);
            (*_glyphTransforms)[glyph->getID()] = m;
        }
    }

    if (is3D()) {
        // Extruded text: the layer group holds the solid scene.
        beginGlyphScaleMap();
        builder.addGroupAndMakeCurrent(group);
        {
            // The solid scene learns the space its glyphs stand in.
            struct Seen {
                // Sets the flag for the time of buildSolidScene and puts the former value back on
                // leaving the scope, even if a nested build had already set it.
                bool& flag;
                const bool was;
                Seen(bool& f, bool value) : flag(f), was(f) { flag = value; }
                ~Seen() { flag = was; }
            } seen(_solidSceneForPrecompCamera, forPrecompCamera);
            buildSolidScene(params, &builder, state);
        }
        // Closes the insertion opened before the solid scene; without it, objects added later
        // would land inside the text's group.
        builder.endInsertingIntoGroup();
        // The volume and scale maps, transforms and fonts belong to this build alone, so they are
        // released here before the early return.
        endGlyphVolumeMaps();
        endGlyphScaleMap();
        _glyphTransforms.reset();
        clearFontCache();
        return;
    }
    // One number is taken from the builder for the whole text. The geodes share it and are told
    // apart by their layer and then by their place within it.
    const int compositeOrder = builder.getAndIncrementCompositeOrder();
    group->compositeOrder = compositeOrder;
    // Runs on through all four layers instead of restarting, so a geode's index is unique within
    // this text.
    unsigned counter = 1;
    const bool faceCamera = layerValue(kFaceCameraID, kCMTimeZero) != 0.0;
    for (int layer = 0; layer < static_cast<int>(kNumAttributes); ++layer) {
        // Text that faces the camera gets one geode per glyph, so each keeps its own transform;
        // other text is gathered by plane, with one geode for a group of glyphs.
        if (faceCamera) {
            group->addChild(
                KWPtr<VxSceneObject>(buildRenderGraphForLayer(params, state, layer, counter, compositeOrder)));
            continue;
        }
        // Planes are formed anew for each layer and cleared after it; the transforms they are read
        // from stay the same through the loop.
        generateGlyphPlanes(params, false, false, 0.0, 0.0);
        group->addChild(
            KWPtr<VxSceneObject>(buildRenderGraphForLayerAndPlanes(params, state, layer, counter, compositeOrder)));
        clearGlyphGroups();
    }
    _glyphTransforms.reset();
    clearFontCache();
    builder.add2d(KWPtr<VxSceneObject>(group));
}

// Makes one layer with a geode for each glyph that shows. A layer is a level in the stack, not an
// attribute: two glyphs with different orders can put a face and a glow on the same one.
KWPtr<VxGroup> TXTextLayout::buildRenderGraphForLayer(const QVRenderParams& params, const QVRenderGraphState& state,
                                                      int layer, unsigned& counter, int compositeOrder)
{
    KWPtr<VxGroup> group(new VxGroup());
    group->elementID[0] = getInstanceID();
    group->compositeOrder = compositeOrder;
    group->setLayerOrder(false);
    std::int32_t position = 0;
    // Flat precomposed text is lit as one picture afterwards; drop shadows
    // are never lit.
    const bool lit = getPrecompType(params.getTime()) != 0 && layer != 3;
    for (const auto& glyph : _textObjects) {
        if (!glyph || isRenderSkippedGlyph(*glyph) || !glyph->visible)
            continue;
        const KWRect<double> image = glyph->getImageBounds(params.getRenderState());
        if (image.width == 0.0 || image.height == 0.0)
            continue;
        // The scale it is drawn at, the layer's and the render's pixel
        // scale included: a glyph squashed flat on the film draws nothing.
        double sx = 1.0, sy = 1.0, sz = 1.0;
        glyph->getScale(params, sx, sy, sz, true, true, true, false, false);
        // A scale near zero on one axis is enough to skip the glyph.
        if (nearZero(sx) || nearZero(sy) || nearZero(sz))
            continue;
        unsigned o = 0, g = 0;
        getLayerOrders(*glyph, o, g);
        const unsigned attribute = attributeAtLayer(static_cast<unsigned>(layer), o, g);
        // Null is an ordinary answer here, for an attribute that is switched off or can't be
        // drawn. Such a glyph takes no position and no index.
        KWPtr<VxGeode> object = buildSceneObjectForAttribute(params, state, glyph, attribute);
        if (!object)
            continue;
        object->compositeOrder = compositeOrder;
        object->compositeOrder2 = layer;
        object->compositeOrder3 = ++position;
        object->setIndex(counter++);
        group->addChild(KWPtr<VxSceneObject>(object));
        if (lit)
            glyph->buildLighting(*object, state.shadowLights, params, attribute);
    }
    return group;
}

// Makes the geode for one attribute of one glyph, or null if the style is missing, its folder is
// disabled or there is nothing to draw. The attribute number indexes kAttributeFolders, so its
// range is checked before that lookup.
KWPtr<VxGeode> TXTextLayout::buildSceneObjectForAttribute(const QVRenderParams& params,
                                                         const QVRenderGraphState& state,
                                                         const std::shared_ptr<TXTextObject>& glyph,
                                                         unsigned attribute)
{
    const TXTextStyle* style = glyph->styleRun ? glyph->styleRun->getStyle().get() : nullptr;
    if (!style || attribute >= kNumAttributes || !folderEnabled(*style, kAttributeFolders[attribute]))
        return KWPtr<VxGeode>();
    if (!TXCachedGlyphRender::canDraw(*glyph, params, attribute))
        return KWPtr<VxGeode>();
    // Drop shadows follow a separate path with their own visibility test and offset, and without
    // the layer's lighting.
    if (attribute == 3)
        return buildSceneObjectForDropShadow(params, state, glyph);
    KWPtr<VxImageSource> source(new TXCachedGlyphRender(this, glyph, params, attribute));
    KWPtr<VxGeode> geode = buildGlyphGeode(source, params, state, *glyph);
    // Only the glow gets a blend mode of its own; the face and outline keep the geode's default.
    if (attribute == 2)
        geode->setBlendMode(8, KWPtr<KWBlendOptions>());
    return geode;
}

KWPtr<VxGeode> TXTextLayout::buildSceneObjectForFace(const QVRenderParams& params, const QVRenderGraphState& state,
                                                     const std::shared_ptr<TXTextObject>& glyph)
{
    return buildSceneObjectForAttribute(params, state, glyph, 0);
}

KWPtr<VxGeode> TXTextLayout::buildSceneObjectForOutline(const QVRenderParams& params,
                                                        const QVRenderGraphState& state,
                                                        const std::shared_ptr<TXTextObject>& glyph)
{
    return buildSceneObjectForAttribute(params, state, glyph, 1);
}

KWPtr<VxGeode> TXTextLayout::buildSceneObjectForGlow(const QVRenderParams& params, const QVRenderGraphState& state,
                                                     const std::shared_ptr<TXTextObject>& glyph)
{
    return buildSceneObjectForAttribute(params, state, glyph, 2);
}

KWPtr<VxGeode> TXTextLayout::buildSceneObjectForDropShadow(const QVRenderParams& params,
                                                           const QVRenderGraphState& state,
                                                           const std::shared_ptr<TXTextObject>& glyph)
{
    const CMTime& time = params.getTime();
    if (!glyph || !glyph->isDropShadowVisible(time, nullptr))
        return KWPtr<VxGeode>();
    KWPtr<VxImageSource> source(new TXCachedGlyphRender(this, glyph, params, 3));
    source->setImageSpace(VxImageSource::kImageSpaceObject);
    KWPtr<VxGeode> geode(new VxGeode(source));
    geode->elementID[0] = getInstanceID();
    geode->opacity = 1.0;
    geode->setSmoothEdges(false);
    // The glyph's own transform at the params' time (the face's too), so
    // the shadow follows an animated glyph.
    geode->setTransform(getGlyphTransform(glyph->getID()));
    // A shadow of a fixed source is moved by a filter on its image, leaving the geode's transform
    // equal to the glyph's.
    if (glyph->isDropShadowFixedSource(kCMTimeZero)) {
        const double distance = glyph->getDropShadowDistance(time, true);
        const double angle = glyph->getDropShadowAngle(time, true);
        KWPtr<VxImageTransform> shift(new VxImageTransform());
        KWMatrix44Tmpl<double> m;
        // The angle is in radians, as std::cos and std::sin take it. Distance 10 at angle 0 moves
        // the shadow by (10, 0), and at a quarter turn by (0, 10).
        m(0, 3) = std::cos(angle) * distance;
        m(1, 3) = std::sin(angle) * distance;
        shift->setMatrix(m);
        geode->filters().append(shift.get());
    }
    setGeodeProperties3D(params, state, *geode);
    // A local render or a precomposition blurs the finished picture if at all, so the shadow is
    // not blurred for depth of field on its own.
    if (shouldDoLocalRender() || isPrecomposed(kCMTimeZero))
        geode->blurWithDepthOfField = false;
    if (shouldDoLocalRender() && layerValue(kFaceCameraID, time) != 0.0)
        geode->cameraFacing = 1;
    return geode;
}

// Wraps a glyph's image in a geode placed by the glyph's stored transform. The image is in object
// space, so that transform alone puts it in the layer.
KWPtr<VxGeode> TXTextLayout::buildGlyphGeode(const KWPtr<VxImageSource>& source, const QVRenderParams& params,
                                             const QVRenderGraphState& state, const TXTextObject& glyph)
{
    KWPtr<VxGeode> geode(new VxGeode(source));
    geode->elementID[0] = getInstanceID();
    // Layers older than version 4.0 stack their attribute layers the other way round; the layer
    // numbers stay the same and this flag reverses their reading.
    geode->reverseCompositeOrder2 = _version->getValueAsDouble(kCMTimeZero) < kLayerOrderVersion;
    geode->opacity = 1.0;
    source->setImageSpace(VxImageSource::kImageSpaceObject);
    setGlyphGeodeProperties(params, state, *geode);
    geode->setTransform(getGlyphTransform(glyph.getID()));
    return geode;
}

void TXTextLayout::setGlyphGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state,
                                           VxGeode& geode)
{
    geode.setSmoothEdges(params.getDoHighQualityResampling());
    geode.setReflectivity(0.0);
    // Combined with the geode's present value, so the state can turn a reflection off but never
    // switch on one the geode had off. The next line works the same way.
    geode.doesReflect = geode.doesReflect && state.castsReflection;
    geode.visibleOutsideReflection = geode.visibleOutsideReflection && state.showsDirectly;
    geode.depthClip = state.depthClip;
    // The layer's own lighting (a glyph's object adds its place afterwards).
    buildLighting(geode, state.shadowLights, params);
    setGeodeProperties3D(params, state, geode);
    if (shouldDoLocalRender() || isPrecomposed(kCMTimeZero))
        geode.blurWithDepthOfField = false;
    if (shouldDoLocalRender() && layerValue(kFaceCameraID, params.getTime()) != 0.0)
        geode.cameraFacing = 1;
}

// --- Glyph planes ------------------------------------------------------------------------------------

void TXTextLayout::generateGlyphPlanes(const QVRenderParams&, bool, bool, double, double)
{
    // Sorts the glyphs into groups that can each be drawn as one flat picture. A glyph joins the
    // current group, an earlier one on the same plane, or a new one.
    TxLock lock(getGroupMutex());
    clearGlyphGroups();
    // Path text never merges: each glyph finds its plane; nor does a layer
    // with a behaviour of the two kinds that move glyphs apart.
    bool merge = getLayoutMethod() != 2;
    if (merge)
        for (QVBehavior* behavior : getBehaviors()) {
            const QVFactory* factory = behavior ? behavior->getFactory() : nullptr;
            if (factory && (factory->isKindOfClass(TXGlyphGroup::kUnmergedBehaviorA) ||
                            factory->isKindOfClass(TXGlyphGroup::kUnmergedBehaviorB)))
                merge = false;
        }
    // Simulated glyphs move apart frame by frame: each finds its own plane.
    if (merge && _simulationSystem && _simulationSystem->simAnythingToSimulate())
        merge = false;
    TXGlyphGroup* current = nullptr;
    const TXTextStyle* currentStyle = nullptr;
    for (const auto& glyph : _textObjects) {
        if (!glyph || isRenderSkippedGlyph(*glyph))
            continue;
        const TXTextStyle* style = glyph->styleRun ? glyph->styleRun->getStyle().get() : nullptr;
        // A run of glyphs in one style joins the current group without its plane being compared,
        // which is why merging is ruled out above wherever glyphs may leave the common plane.
        if (merge && current && style == currentStyle && !current->isFull()) {
            current->glyphs.push_back(glyph->getID());
            continue;
        }
        const KWMatrix44Tmpl<double>& T = getGlyphTransform(glyph->getID());
        const KWVector4<double> plane = TXGlyphGroup::planeOf(T);
        current = nullptr;
        // Groups that still have room are searched from the first one made. A change of style ends
        // up here too, so one group can hold several styles if their glyphs share a plane.
        for (const auto& g : _glyphGroups)
            if (!g->isFull() && TXGlyphGroup::samePlane(g->plane, plane)) {
                current = g.get();
                current->glyphs.push_back(glyph->getID());
                break;
            }
        if (!current) {
            _glyphGroups.push_back(std::make_unique<TXGlyphGroup>(plane, glyph->getID(), &T));
            current = _glyphGroups.back().get();
        }
        // Set for a found group as well as a new one, so the next glyph of this style can take the
        // short way.
        currentStyle = style;
    }
}

void TXTextLayout::clearGlyphGroups()
{
    _glyphGroups.clear();
}

// The quick test before a glyph is added to a plane's picture: it needs a style, an enabled folder
// for the attribute, the visible flag, and something to draw.
bool TXTextLayout::isAttributeDrawn(const QVRenderParams& params, const TXTextObject& glyph, unsigned attribute) const
{
    const TXTextStyle* style = glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr;
    if (!style || attribute >= kNumAttributes || !folderEnabled(*style, kAttributeFolders[attribute]) ||
        !glyph.visible)
        return false;
    return TXCachedGlyphRender::canDraw(glyph, params, attribute);
}

// Makes one layer with a geode per plane, each drawing all of that plane's glyphs. As the
// attribute is chosen glyph by glyph, one picture can mix faces, outlines and glows.
KWPtr<VxGroup> TXTextLayout::buildRenderGraphForLayerAndPlanes(const QVRenderParams& params,
                                                              const QVRenderGraphState& state, int layer,
                                                              unsigned& counter, int compositeOrder)
{
    KWPtr<VxGroup> group(new VxGroup());
    group->elementID[0] = getInstanceID();
    group->compositeOrder = compositeOrder;
    group->setLayerOrder(false);
    std::int32_t ordinal = 0;
    // Flat precomposed text is lit as one picture afterwards; drop shadows
    // are never lit.
    const int precompType = getPrecompType(params.getTime());
    const bool lit = precompType != 0 && layer != 3;
    for (const auto& planeGroup : _glyphGroups) {
        // The renderer is created before it is known whether a glyph will be drawn; a plane that
        // adds nothing drops it again.
        KWPtr<TXGlyphGroupRender> render(new TXGlyphGroupRender(this, params, planeGroup->glyphs.size()));
        int added = 0, glows = 0;
        unsigned lastAttribute = 0;
        bool haveTransform = false;
        KWMatrix44Tmpl<double> groupTransform;
        for (const std::uint32_t id : planeGroup->glyphs) {
            std::shared_ptr<TXTextObject> glyph;
            {
                TxLock lock(getGroupMutex());
                // Groups hold glyph IDs, and the ID is used here as an index into _textObjects, so
                // the two must stay equal. The shared pointer keeps the glyph alive after the
                // lock's scope ends.
                if (id < _textObjects.size())
                    glyph = _textObjects[id];
            }
            if (!glyph || isRenderSkippedGlyph(*glyph))
                continue;
            unsigned o = 0, g = 0;
            getLayerOrders(*glyph, o, g);
            const unsigned attribute = attributeAtLayer(static_cast<unsigned>(layer), o, g);
            lastAttribute = attribute;
            if (!isAttributeDrawn(params, *glyph, attribute))
                continue;
            const KWMatrix44Tmpl<double>& T = getGlyphTransform(glyph->getID());
            if (attribute == 3 && glyph->isDropShadowFixedSource(kCMTimeZero)) {
                // A shadow of a fixed source is an object of its own, moved
                // by its filter, beside the group; it has no composite
                // orders and no lighting.
                KWPtr<VxGeode> shadow = buildSceneObjectForDropShadow(params, state, glyph);
                if (!shadow)
                    continue;
                group->addChild(KWPtr<VxSceneObject>(shadow));
                ++added;
                // The first glyph that counts gives the group its transform, whether it is a
                // shadow or a glyph drawn in the picture.
                if (!haveTransform) {
                    groupTransform = T;
                    haveTransform = true;
                }
                continue;
            }
            // The determinant of the transform's upper 3x3 part is the factor by which it scales
            // volume. A glyph with x scale 0 gives 0: it is flat and its transform has no inverse.
            const double det = T(0, 0) * (T(1, 1) * T(2, 2) - T(1, 2) * T(2, 1)) -
                               T(0, 1) * (T(1, 0) * T(2, 2) - T(1, 2) * T(2, 0)) +
                               T(0, 2) * (T(1, 0) * T(2, 1) - T(1, 1) * T(2, 0));
            if (nearZero(det))
                continue;
            render->addGlyph(attribute, glyph, T);
            ++added;
            glows += attribute == 2;
            if (!haveTransform) {
                groupTransform = T;
                haveTransform = true;
            }
        }
        if (added == 0)
            continue;
        // The picture and the geode below get the same transform; each glyph's own transform was
        // handed over with addGlyph, so its place relative to the group can be worked out.
        render->setGroupTransform(groupTransform);
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(render)));
        geode->elementID[0] = getInstanceID();
        geode->reverseCompositeOrder2 = _version->getValueAsDouble(kCMTimeZero) < kLayerOrderVersion;
        geode->opacity = 1.0;
        setGlyphGeodeProperties(params, state, *geode);
        geode->setTransform(groupTransform);
        geode->compositeOrder = compositeOrder;
        geode->compositeOrder2 = layer;
        geode->compositeOrder3 = ++ordinal;
        // The glow's blend mode applies to the whole picture, so it is set only if everything
        // added was a glow. With three glyphs added and two glows, the default mode stays.
        if (glows == added && lastAttribute == 2)
            geode->setBlendMode(8, KWPtr<KWBlendOptions>());
        geode->setIndex(counter++);
        // Glyphs in the scene take the element's reflection, depth clip
        // and passed-down filters as a layer's picture would.
        if (precompType == 2) {
            // Only for type 2. A precomposed layer has these properties applied to its finished
            // picture, and setting them here as well would apply them twice.
            QVElement::setGeodeProperties(params, state, *geode);
            setGeodeProperties3D(params, state, *geode);
        }
        // Comes after the layer's general lighting in setGlyphGeodeProperties, because the group
        // adds its own part to it.
        if (lit)
            render->buildLighting(*geode, state.shadowLights, params);
        group->addChild(KWPtr<VxSceneObject>(geode));
    }
    return group;
}
