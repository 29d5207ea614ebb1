// The text layer object: its channel tree, construction, copy, destruction,
// the style list and the layer's icon.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXSimulationSystem.h>

#include <Letterloom/TXChannelAlignment.h>

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <runtime/NotificationCenter.h>
#include <paramlink/QVChannelUint16.h>
#include <Letterloom/TXWordTokenizer.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSingleton.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurveBool.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurvePercent.h>

#include <algorithm>
#include <limits>
#include <mutex>

const KWUUID TXTextLayout::kFactoryID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
const KWUUID TXTextLayout::kMotionToForcesBehaviorID{0xD6C29672u, 0xA9DF11D8u, 0xA472000Au, 0x95B0025Au};

// --- Value ranges and sliders shared by every layer's channels -----------------------------------

namespace {

constexpr double kTxDoubleMax = std::numeric_limits<double>::max();
// Margins and the path offset are limited to the range of a float, the other open-ended channels
// to that of a double.
constexpr double kTxFloatMax = static_cast<double>(std::numeric_limits<float>::max());

// Limits belong to the curve, so they are set before it is handed to the channel record; the
// record is given the raw pointer and nothing here deletes it.
template <class Curve>
QVCurve* txCurve(double defaultValue, double minimum, double maximum)
{
    auto* curve = new Curve(defaultValue);
    curve->setLimits(minimum, maximum);
    return curve;
}

} // namespace

// Each use defines a class of its own, since the records are singletons. The default and the
// limits are passed twice, to the curve and to the record, and both come from the same macro
// arguments so they cannot drift apart.
#define TX_IMPL(Name, Curve, defaultValue, word, minimum, maximum)                                                    \
    class Name : public QVChannelImpl, public KWSingleton {                                                        \
    public:                                                                                                        \
        Name()                                                                                                     \
            : QVChannelImpl(txCurve<Curve>(defaultValue, minimum, maximum), defaultValue, word, true, minimum,     \
                            maximum),                                                                              \
              KWSingleton(50)                                                                                      \
        {                                                                                                          \
        }                                                                                                          \
    }
// Slider ranges are for the control and do not limit the value: the radius slider ends at 400
// while its record accepts any double. With scale 100 and the suffix %, a range of -1 to 1 reads
// as -100% to 100%.
#define TX_INFO(Name, sliderMin, sliderMax, coarse, fine, scale, suffix)                                              \
    class Name : public QVChannelInfo, public KWSingleton {                                                        \
    public:                                                                                                        \
        Name() : QVChannelInfo(sliderMin, sliderMax, coarse, fine, scale, KWString(suffix)), KWSingleton(100) {}   \
    }

TX_IMPL(TXTextLayout_radiusImpl, QVCurveDouble, 200, 1, -kTxDoubleMax, kTxDoubleMax);
TX_IMPL(TXTextLayout_rectSizeImpl, QVCurveDouble, 400, 1, -kTxDoubleMax, kTxDoubleMax);
TX_IMPL(TXTextLayout_waveAmplitudeImpl, QVCurveDouble, 100, 1, -kTxDoubleMax, kTxDoubleMax);
TX_IMPL(TXTextLayout_waveFrequencyImpl, QVCurveDouble, 1, 1, -kTxDoubleMax, kTxDoubleMax);
TX_IMPL(TXTextLayout_waveDampingImpl, QVCurveDouble, 0, 1, -20, 20);
// The record's default is 5; a new layer's channel gets kCurrentVersion as its value in
// bindChannels.
TX_IMPL(TXTextLayout_versionImpl, QVCurveDouble, 5, 0, -kTxDoubleMax, kTxDoubleMax);
TX_IMPL(TXTextLayout_trackingImpl, QVCurvePercent, 0, 1, -1000, 1000);
TX_IMPL(TXTextLayout_leftMarginImpl, QVCurveDouble, 0, 0, -kTxFloatMax, kTxFloatMax);
TX_IMPL(TXTextLayout_rightMarginImpl, QVCurveDouble, 0, 0, -kTxFloatMax, kTxFloatMax);
TX_IMPL(TXTextLayout_topMarginImpl, QVCurveDouble, 0, 0, -kTxFloatMax, kTxFloatMax);
TX_IMPL(TXTextLayout_bottomMarginImpl, QVCurveDouble, 0, 0, -kTxFloatMax, kTxFloatMax);
TX_IMPL(TXTextLayout_pathOffsetImpl, QVCurvePercent, 0, 1, -kTxFloatMax, kTxFloatMax);
TX_IMPL(TXTextLayout_showScrollBarsImpl, QVCurveBool, 1, 0, 0, 1);
TX_IMPL(TXTextLayout_showRulersImpl, QVCurveBool, 1, 0, 0, 1);

TX_INFO(TXTextLayout_trackingInfo, -1, 1, 0.01, 0.0001, 100, "%");
TX_INFO(TXTextLayout_oldTrackingInfo, -100, 100, 1, 0.01, 1, "");
TX_INFO(TXTextLayout_lineSpacingObsoleteInfo, -100, 100, 1, 0.01, 1, "");
TX_INFO(TXTextLayout_pathOffsetInfo, -1, 1, 0.01, 0.0001, 100, "%");
TX_INFO(TXTextLayout_radiusInfo, 0, 400, 1, 0.01, 1, "");
TX_INFO(TXTextLayout_rectSizeInfo, 0, 800, 1, 0.01, 1, "");
TX_INFO(TXTextLayout_waveFrequencyInfo, 0, 10, 1, 0.01, 1, "");
TX_INFO(TXTextLayout_waveAmplitudeInfo, 0, 500, 1, 0.01, 1, "");
TX_INFO(TXTextLayout_waveDampingInfo, -20, 20, 1, 0.01, 1, "");

#undef TX_IMPL
#undef TX_INFO

namespace {

// Built when the library loads, before any layer exists; kept for the
// process.
struct TxChannelRecords {
    // One set of records serves the channels of all layers. They are const, so a layer's own
    // values live in its channels, not here.
    const QVChannelImpl* radius = new TXTextLayout_radiusImpl;
    const QVChannelImpl* rectSize = new TXTextLayout_rectSizeImpl;
    const QVChannelImpl* waveAmplitude = new TXTextLayout_waveAmplitudeImpl;
    const QVChannelImpl* waveFrequency = new TXTextLayout_waveFrequencyImpl;
    const QVChannelImpl* waveDamping = new TXTextLayout_waveDampingImpl;
    const QVChannelImpl* version = new TXTextLayout_versionImpl;
    const QVChannelImpl* tracking = new TXTextLayout_trackingImpl;
    const QVChannelImpl* leftMargin = new TXTextLayout_leftMarginImpl;
    const QVChannelImpl* rightMargin = new TXTextLayout_rightMarginImpl;
    const QVChannelImpl* topMargin = new TXTextLayout_topMarginImpl;
    const QVChannelImpl* bottomMargin = new TXTextLayout_bottomMarginImpl;
    const QVChannelImpl* pathOffset = new TXTextLayout_pathOffsetImpl;
    const QVChannelImpl* showScrollBars = new TXTextLayout_showScrollBarsImpl;
    const QVChannelImpl* showRulers = new TXTextLayout_showRulersImpl;

    const QVChannelInfo* trackingInfo = new TXTextLayout_trackingInfo;
    const QVChannelInfo* oldTrackingInfo = new TXTextLayout_oldTrackingInfo;
    const QVChannelInfo* lineSpacingObsoleteInfo = new TXTextLayout_lineSpacingObsoleteInfo;
    const QVChannelInfo* pathOffsetInfo = new TXTextLayout_pathOffsetInfo;
    const QVChannelInfo* radiusInfo = new TXTextLayout_radiusInfo;
    const QVChannelInfo* rectSizeInfo = new TXTextLayout_rectSizeInfo;
    const QVChannelInfo* waveFrequencyInfo = new TXTextLayout_waveFrequencyInfo;
    const QVChannelInfo* waveAmplitudeInfo = new TXTextLayout_waveAmplitudeInfo;
    const QVChannelInfo* waveDampingInfo = new TXTextLayout_waveDampingInfo;
};

const TxChannelRecords& txRecords()
{
    // A function-local static is built on the first call, so code that runs earlier in static
    // initialisation than the constant below still gets finished records. The set is never
    // deleted, so channels destroyed at exit can still refer to it.
    static const TxChannelRecords* const records = new TxChannelRecords;
    return *records;
}

// Made at load time.
[[maybe_unused]] const TxChannelRecords& kTxRecordsAtLoad = txRecords();

constexpr std::uint64_t kTxRootFlag = 0x2000000;
constexpr std::uint64_t kTxOpacityFlag = 0x800;
constexpr std::int32_t kTxAnchorPositionTags[] = {0, 1, 2, 3, 4, 5};

/// The child of folder with this identifier when it is a T, else the channel
/// make() creates (a copy's folder holds the channels already).
template <class T, class Make>
T* txAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    // A child with the right identifier but another type counts as missing. Nothing is inserted
    // here, because make() hands the parent to the channel's constructor.
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

KWString txText(const char* key) { return QVLocalizedString(key); }

} // namespace

// --- Construction ---------------------------------------------------------------------------------

TXTextLayout* TXTextLayout::create(const KWString& name, std::uint32_t objectID)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kFactoryID, name, objectID);
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    // The application may return another kind of node for the identifier; it is deleted here
    // because the caller gets just null. Deleting null does nothing.
    if (!layer)
        delete node;
    return layer;
}

// The sequence channels are made in the initialiser list, before bindChannels adds the other
// channels, so placeSequenceFolders has to move their folders afterwards. bindChannels must come
// before the rest of the body, which uses the channel pointers it sets.
TXTextLayout::TXTextLayout(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVLockingElement(factory, name, objectID), _sequenceChannels(&getObjectFolder(), kSequenceID)
{
    _simulationSystem = std::make_unique<TXSimulationSystem>(this);
    bindChannels();
    placeSequenceFolders();
    // Root and opacity carry their flags as their defaults.
    QVChannelObjectRootBase* root = getRootChannel();
    root->setFlag(kTxRootFlag);
    root->saveStateAsDefault();

    // The default style, with fresh identifiers, and one run over it.
    auto style = std::make_shared<TXTextStyle>(*TXTextStyleManager::getInstance()->getDefaultStyle());
    style->setFont(TXTextStyleManager::getDefaultFontName());
    // True gives the copied style and its materials new identifiers; with the copied ones, two
    // layers would carry styles that share them.
    addStyle(style, true);
    // The run and the style list share one object, so an edit of the style shows in the run.
    _styleRuns.push_back(std::make_unique<TXTextStyleRun>(style));

    for (QVChannelDouble* margin : {_leftMargin, _rightMargin, _bottomMargin, _topMargin})
        margin->setKeyframable(false);
    // Resetting the folder alone would leave the paths at their channel defaults; the callback
    // fits them to the text again.
    _pathFolder->setResetCallback(&TXPathResetCallback, nullptr);
    for (QVChannelPosition3D* path : {_linePath, _loopPath})
        path->setShowsMotionPath(false);
    getOpacityChannel().setFlag(kTxOpacityFlag);
    getOpacityChannel().saveStateAsDefault();

    addBuiltInBehavior();

    for (std::uint32_t id : {kShowScrollBarsID, kShowRulersID})
        if (auto* channel = dynamic_cast<QVChannel*>(getObjectFolder().getChildWithID(id)))
            channel->setKeyframable(false);
    // A new layer starts with exactly one paragraph, even while its string is empty.
    _paragraphStyles.clear();
    _paragraphStyles.insert(_paragraphStyles.begin(), std::make_unique<TXParagraphStyle>(this));
    // Called from a constructor, so this runs the version of this class, not one of a derived
    // class. It reads _pathFolder and needs bindChannels to have run.
    updateHiddenChannels(true);
    _anchorPosition->setTags(kTxAnchorPositionTags, std::size(kTxAnchorPositionTags));
}

void TXTextLayout::addBuiltInBehavior()
{
    // The layer's own motion-to-forces behaviour, when its factory is known;
    // its ID comes from the downward counter of the built-in behaviours.
    if (!theApp)
        return;
    QVBehavior* behavior = theApp->createBehavior(kMotionToForcesBehaviorID);
    if (!behavior)
        return;
    // Until addBehavior takes it, the behaviour belongs to this method, which has to delete one of
    // the wrong kind.
    if (!dynamic_cast<QVSimulationBehavior*>(behavior)) {
        delete behavior;
        return;
    }
    addBehavior(behavior, nullptr);
    // The counter is shared, so a number is taken just for a behaviour that was really added.
    behavior->getRootChannel()->setID(QVSimulationBehavior::takeBuiltInID());
}

// The base class copies the object folder, so bindChannels finds the channels by identifier and
// sets the pointers to the copies instead of making new ones. Text, paragraphs and selection come
// through copyLayout. Styles and style runs are not copied here; cloneBehaviorsEffects brings
// them.
TXTextLayout::TXTextLayout(const TXTextLayout& source, std::uint32_t copyFlags)
    : QVLockingElement(source, copyFlags),
      _kernings(source._kernings),
      _sequenceChannels(source._sequenceChannels, &getObjectFolder()),
      _hostFlag(source._hostFlag),
      _textPathModified(source._textPathModified),
      _glyphPositionsDirty(source._glyphPositionsDirty)
{
    _simulationSystem = std::make_unique<TXSimulationSystem>(this);
    bindChannels();
    placeSequenceFolders();
    _marginsCached[kParagraphMargins].cached = source._marginsCached[kParagraphMargins].cached;
    _marginsCached[kScrollMargins].cached = source._marginsCached[kScrollMargins].cached;
    _nameIsExplicit = source._nameIsExplicit;
    _finishedInitializing = source._finishedInitializing;
    copyLayout(source);
    // Follows copyLayout, which has rebuilt the paragraphs the breaks belong to.
    setATSUSoftLineBreaks();
    updateHiddenChannels(true);
    // The caret's place, the scroll the source still owes, its source-object
    // request and the glyph positions it last measured go with the copy.
    _cursorAtStart = source._cursorAtStart;
    _caretAtRunEdge = source._caretAtRunEdge;
    _markedText = source._markedText;
    _pendingScrollCharOffset = source._pendingScrollCharOffset;
    _pendingScrollFlag = source._pendingScrollFlag;
    _srcObjectState = source._srcObjectState;
    _srcObjectRequest = source._srcObjectRequest;
    _srcObjectResponse = source._srcObjectResponse;
    _referenceGlyphPositions = source._referenceGlyphPositions;
    _referenceImageOffsets = source._referenceImageOffsets;
    _referenceCenterY = source._referenceCenterY;
    // The callback is set on this layer's own folder, as in the other constructor.
    _pathFolder->setResetCallback(&TXPathResetCallback, nullptr);
}

TXTextLayout::~TXTextLayout()
{
    // The simulation system was given a pointer to this layer, so it goes first, while the members
    // it might reach are still there.
    _simulationSystem.reset();
    // The sequence behaviours' nodes sit on the sequence channels, which go
    // with this layer's members.
    detachBehaviorsFromChannels();
    _paragraphStyles.clear();
    clearStyleRuns();
    _tokenizer.reset();
    // Index 0 is removed until none is left, as each removal moves the rest down.
    while (_sequenceChannels.getNumberOfMaterialFolders() > 0)
        _sequenceChannels.removeMaterialChannelsAtIndex(0);
    for (const std::shared_ptr<TXTextStyle>& style : _styleList) {
        // A style is shared and may outlive the layer, so its two back pointers are cleared;
        // otherwise they would point at freed memory.
        style->setTextLayer(nullptr);
        style->setSceneNode(nullptr);
    }
}

// Used both by the copy constructor, on a layer without paragraphs, and by assignment, on a live
// layer. The string comes first, because the indices, the display string and the paragraphs are
// all derived from it. The lock is taken in two short stretches, not over the whole method.
void TXTextLayout::copyLayout(const TXTextLayout& source)
{
    // The glyph objects of the last layout stay until the next one (every
    // paragraph is dirtied below): the canvas's glyph controls read them
    // right after an edit that copies a layout back.
    _string->setString(source._string->getString(), false, false);
    {
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        recomputeStringIndices();
    }
    updateDisplayString(kCMTimeZero);

    // The paragraphs the layer has take the source's settings in place (an
    // undo or a copy onto a live layer): the inspector's rows and the ruler
    // keep their channels and tab stops. Only the difference in number is
    // made or dropped. A layer being made has none yet, and its copied
    // object folder holds the source's paragraph headings: the copies below
    // make their own.
    if (_paragraphStyles.empty())
        if (auto* folder = dynamic_cast<QVChannelFolder*>(getObjectFolder().getChildWithID(kParagraphStyleFolderID)))
            folder->deleteAllDescendants();
    const std::size_t paragraphs = source._paragraphStyles.size();
    // resize is used for shrinking alone; growing would fill the list with null pointers.
    if (_paragraphStyles.size() > paragraphs)
        _paragraphStyles.resize(paragraphs);
    // With 3 paragraphs here and 5 in the source, the first 3 take the settings and 2 are made
    // new; with 5 here and 3 there, the last 2 are dropped and the rest reused.
    for (std::size_t i = 0; i < paragraphs; ++i) {
        const TXParagraphStyle& paragraph = *source._paragraphStyles[i];
        if (i < _paragraphStyles.size())
            _paragraphStyles[i]->takeSettingsOf(paragraph);
        else
            _paragraphStyles.push_back(std::make_unique<TXParagraphStyle>(this, paragraph));
    }
    if (_paragraphStyles.empty())
        createParagraphStylesFromNewLines(true);
    rebuildParagraphStyles();
    {
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        // Paragraphs reused in place may still hold the lines of the former text, so each one is
        // dirtied and the layout as a whole is marked.
        for (const auto& paragraph : _paragraphStyles)
            paragraph->dirty(true);
        _layoutDirty = true;
    }
    // Character positions stay valid as plain numbers because the string is now the same as the
    // source's.
    _selection = source._selection;
    _glyphSelection = source._glyphSelection;
    _focusedGlyphIndex = source._focusedGlyphIndex;
    // The path's shape and the ticker go with the text.
    if (&source != this && _pathFolder && source._pathFolder) {
        // Channels are paired by identifier and skipped when either side lacks one. Assigning a
        // layer to itself leaves this block out.
        for (std::uint32_t id : {kShapeRefID, kPathAlignToShapeID, kCircleRadiusID, kRectSizeID, kWaveStartID,
                                 kWaveEndID, kWaveAmplitudeID, kWaveFrequencyID, kWavePhaseID, kPathWrapAroundID}) {
            QVChannelBase* to = _pathFolder->getChildWithID(id);
            QVChannelBase* of = source._pathFolder->getChildWithID(id);
            if (to && of)
                to->assign(of);
        }
        // The ticker sits one level down, in the pan folder; null means that the folder or the
        // channel is missing.
        auto tickerOf = [](const TXTextLayout& layer) -> QVChannelBase* {
            auto* pan = dynamic_cast<QVChannelFolder*>(
                const_cast<TXTextLayout&>(layer).getObjectFolder().getChildWithID(kPanFolderID));
            return pan ? pan->getChildWithID(kTickerPositionID) : nullptr;
        };
        if (QVChannelBase* to = tickerOf(*this))
            if (QVChannelBase* of = tickerOf(source))
                to->assign(of);
    }
    std::copy(std::begin(source._marginsCached), std::end(source._marginsCached), std::begin(_marginsCached));
    _hostFlag = source._hostFlag;
    for (QVChannelPosition3D* path : {_linePath, _loopPath})
        for (QVChannelDouble* component : {&path->getX(), &path->getY(), &path->getZ()})
            component->setDiscrete(false);
}

// Sets the channel pointers and fills in what the folder lacks. Each helper first looks for a
// child with the identifier, so a new layer gets its whole tree here and a copy keeps its channels
// with their values. Channels without a member are looked up by identifier later, so an identifier
// must be used once per folder: a second use with the same type would return the first channel.
void TXTextLayout::bindChannels()
{
    QVChannelFolder& object = getObjectFolder();
    const TxChannelRecords& r = txRecords();

    auto folder = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name, std::uint64_t flags) {
        return txAdopt<QVChannelFolder>(parent, id, [&] {
            return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), name, &parent, id, flags);
        });
    };
    // The value, flags and records passed in count just for a channel made here; one already in
    // the folder stays as it is.
    auto boolean = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name, std::uint64_t flags,
                       bool value, const QVChannelImpl* impl = nullptr) {
        return txAdopt<QVChannelBool>(parent, id,
                                      [&] { return new QVChannelBool(value, name, &parent, id, flags, impl); });
    };
    auto enumeration = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, const char* itemsKey) {
        // Enumerations start at item 0; one key names the channel and the other its list of items.
        return txAdopt<QVChannelEnum>(parent, id, [&] {
            return new QVChannelEnum(0, txText(itemsKey), txText(key), &parent, id, 0);
        });
    };
    auto percent = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name, std::uint64_t flags,
                       double value, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr) {
        return txAdopt<QVChannelPercent>(parent, id, [&] {
            return new QVChannelPercent(value, name, &parent, id, flags, impl, info);
        });
    };
    auto real = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name, std::uint64_t flags,
                    double value, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr) {
        return txAdopt<QVChannelDouble>(parent, id, [&] {
            return new QVChannelDouble(value, name, &parent, id, flags, impl, info);
        });
    };
    auto position3D = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, std::uint64_t flags) {
        return txAdopt<QVChannelPosition3D>(parent, id,
                                            [&] { return new QVChannelPosition3D(txText(key), &parent, id, flags, 3); });
    };

    _string = txAdopt<TXChannelString>(object, kStringID, [&] {
        return new TXChannelString(txText("Text Layout String"), &object, kStringID, 0);
    });
    percent(object, kFaceOpacityID, txText("Text Face Opacity"), 0, 1.0);
    // Two tracking channels share a label, one a plain number and one a percentage. Both start
    // hidden, and they are told apart by identifier.
    real(object, kOldTrackingID, txText("Text Layout Tracking"), kQVChannelFlagHidden, 0.0, nullptr,
         r.oldTrackingInfo);
    percent(object, kTrackingID, txText("Text Layout Tracking"), kQVChannelFlagHidden, 0.0, r.tracking,
            r.trackingInfo);
    _flatten = boolean(object, kFlattenID, txText("Text Layout Flatten"), 0, false);
    enumeration(object, kRenderSpaceID, "Text Layout Render Space", "Text Layout Render Space Enum");
    boolean(object, kFaceCameraID, txText("Text Layout Face Camera"), 0, false);
    _layoutMethod = enumeration(object, kLayoutMethodID, "Text Layout Method", "Text Layout Method Enum");
    _direction = enumeration(object, kDirectionID, "Text Layout Direction", "Text Layout Direction Enum");
    _alignmentCompound = txAdopt<TXChannelAlignment>(object, kAlignmentID, [&] {
        return new TXChannelAlignment(txText("Text Layout Alignment"), &object, kAlignmentID, 0);
    });
    _alignment = enumeration(object, kAlignmentEnumID, "Text Layout Alignment", "Text Layout Alignment Enum");
    // The inspector's controllers of the string and the alignment.
    _string->setParameterCtlrClassName("TXTextViewController");
    _alignmentCompound->setLabelCtlrClassName("QVYtChanLabelCltr");
    _alignmentCompound->setParameterCtlrClassName("TXAligmentController");
    _alignmentCompound->getVerticalAlignment().setParameterCtlrClassName("TXVerticalAlignmentController");
    _justification =
        enumeration(object, kJustificationID, "Text Layout Justification", "Text Layout Justification Enum");
    real(object, kLineSpacingID, txText("Text Layout Line Spacing"), kQVChannelFlagNotSaved, 0.0, nullptr,
         r.lineSpacingObsoleteInfo);
    enumeration(object, kAnchorPointID, "Text Layout Anchor Point", "Text Layout Anchor Point Enum");
    _anchorPosition =
        enumeration(object, kAnchorPositionID, "Text Layout Anchor Position", "Text Layout Anchor Position Enum");
    position3D(object, kAnchorPointPositionID, "Text Layout Anchor Point Position", 0);

    QVChannelFolder& typeOn = *folder(object, kTypeOnFolderID, txText("Text Layout Type On"), 0);
    percent(typeOn, kTypeOnStartID, txText("Text Layout Type On Start"), 0, 0.0);
    percent(typeOn, kTypeOnEndID, txText("Text Layout Type On End"), 0, 1.0);
    boolean(typeOn, kTypeOnFadeInID, txText("Text Layout Type On Fade In"), 0, true);

    _leftMargin = real(object, kLeftMarginID, txText("Text Layout Left Margin"), 0, 0.0, r.leftMargin);
    _rightMargin = real(object, kRightMarginID, txText("Text Layout Right Margin"), 0, 0.0, r.rightMargin);
    _topMargin = real(object, kTopMarginID, txText("Text Layout Top Margin"), 0, 0.0, r.topMargin);
    _bottomMargin = real(object, kBottomMarginID, txText("Text Layout Bottom Margin"), 0, 0.0, r.bottomMargin);
    // This channel also marks the place for placeSequenceFolders, which puts the folders after it.
    real(object, kSequenceID, txText("Text Layout Sequence"), kQVChannelFlagHidden | kQVChannelFlagNotSaved, 0.0);
    // The sequence channel set's folders follow here (placeSequenceFolders).

    _pathFolder = folder(object, kPathFolderID, txText("Text Layout Path Heading"), 0);
    QVChannelFolder& path = *_pathFolder;
    constexpr std::uint64_t kPathFlags = 0x28000002;
    _linePath = position3D(path, kLinePathID, "Text Layout Line Path", kPathFlags);
    _loopPath = position3D(path, kLoopPathID, "Text Layout Loop Path", kPathFlags);
    enumeration(path, kPathShapeID, "Text Layout Path Shape", "Text Layout Path Shape Enum");
    enumeration(path, kPathTypeID, "Text Layout Path Type", "Text Layout Path Type Enum");
    txAdopt<QVChannel2D>(path, kCircleRadiusID, [&] {
        return new QVChannel2D(txText("Motion Path Behavior Circle Radius"), &path, kCircleRadiusID, 0, 2, r.radius,
                               r.radiusInfo);
    });
    txAdopt<QVChannel2D>(path, kRectSizeID, [&] {
        return new QVChannel2D(txText("Motion Path Behavior Rect Size"), &path, kRectSizeID, 0, 2, r.rectSize,
                               r.rectSizeInfo);
    });
    txAdopt<QVChannelPosition>(path, kWaveStartID, [&] {
        return new QVChannelPosition(txText("Motion Path Behavior Wave Start Point"), &path, kWaveStartID, 0, 2);
    });
    txAdopt<QVChannelPosition>(path, kWaveEndID, [&] {
        auto* end = new QVChannelPosition(txText("Motion Path Behavior Wave End Point"), &path, kWaveEndID, 0, 2);
        // Default and value are both set, so a new wave already ends at 400, 0 and a reset goes
        // back there.
        end->setDefaultValue(400.0, 0.0);
        end->setValue(kCMTimeZero, 400.0, 0.0);
        return end;
    });
    real(path, kWaveAmplitudeID, txText("Motion Path Behavior Wave Amplitude"), 0, 100.0, r.waveAmplitude,
         r.waveAmplitudeInfo);
    real(path, kWaveFrequencyID, txText("Motion Path Behavior Wave Frequency"), 0, 1.0, r.waveFrequency,
         r.waveFrequencyInfo);
    txAdopt<QVChannelAngle>(path, kWavePhaseID, [&] {
        return new QVChannelAngle(0.0, txText("Motion Path Behavior Wave Phase"), &path, kWavePhaseID, 0);
    });
    real(path, kWaveDampingID, txText("Motion Path Behavior Wave Damping"), 0, 0.0, r.waveDamping,
         r.waveDampingInfo);
    txAdopt<QVChanRotoshapeRefWithPicker>(path, kShapeRefID, [&] {
        return new QVChanRotoshapeRefWithPicker(txText("Emitter Geometry Node Ref"), &path, kShapeRefID, 0);
    });
    boolean(path, kPathAlignToShapeID, txText("Text Layout Path Align To Shape"), 0, true);
    percent(path, kPathOffsetID, txText("Text Layout Path Offset"), 0, 0.0, r.pathOffset, r.pathOffsetInfo);
    boolean(path, kPathWrapAroundID, txText("Text Layout Path Wrap Around"), 0, true);
    boolean(path, kPathInsidePathID, txText("Text Layout Path Inside Path"), 0, false);
    boolean(path, kPathAlignToPathID, txText("Text Layout Path Align To Path"), 0, true);
    boolean(path, kAlignToTextID, KWString("Align To Text"), 0, false);

    // A few channels have a fixed name in the code instead of a key for the string table.
    folder(object, kTextObjectFolderID, KWString("Text Object Folder"), 0x801000A);
    folder(object, kParagraphStyleFolderID, txText("Text Paragraph Style Folder"), 0);
    boolean(object, kRLTEditableID, txText("Text Layout Is RLT Editable"), 0x80, true);
    QVChannelFolder& scale = *folder(object, kScaleFolderID, txText("Text Layout Scale Heading"), 0);
    // It sits inside the scale folder, so the editable layer's notify finds it with getDescendant
    // and not among the direct children.
    boolean(scale, kScaleAffectsLayoutID, txText("Text Layout Scale Affects Layout"), 0, true);
    real(object, kCreditScrollLineSpacingID, txText("Text Layout Credit Scroll Line Spacing"), 0x801000A, 0.0);
    QVChannelFolder& pan = *folder(object, kPanFolderID, txText("Text Layout Pan Heading"), 0xA);
    real(pan, kPanPositionID, txText("Text Layout Pan Position"), 0xA, 0.0);
    boolean(object, kShowScrollBarsID, txText("Text Layout Show Scroll Bars"), 0x41000A, true, r.showScrollBars);
    boolean(object, kShowRulersID, txText("Text Layout Show Rulers"), 0x41000A, true, r.showRulers);
    // The pan folder holds the ticker position; copyLayout looks for it there.
    real(pan, kTickerPositionID, txText("Text Layout Ticker Position"), 0xA, 0.0);
    // A new layer is stamped with kCurrentVersion; a copy adopts the channel and so keeps its
    // source's number.
    _version = real(object, kVersionID, KWString("Hidden Channel"), kQVChannelFlagHidden, kCurrentVersion, r.version);
    enumeration(object, kScaleToMarginsID, "Text Layout Scale To Margins", "Text Layout Scale To Margins Enum");
    real(object, kMarginScaleID, txText("Text Layout Margin Scale"), 0x400000, 1.0);
    boolean(object, kCropToMarginsID, txText("Text Layout Crop To Margins"), 0, false);
    txAdopt<QVChannelColor>(object, kBackgroundColorID, [&] {
        auto* color = new QVChannelColor(txText("Text Background Color"), &object, kBackgroundColorID, 0, 6);
        // Opaque black, set as value and as default so that a reset returns to it.
        for (QVChannelDouble* c : {&color->getRed(), &color->getGreen(), &color->getBlue()}) {
            c->setDefaultValue(0.0);
            c->setValue(kCMTimeZero, 0.0);
        }
        color->getAlpha().setDefaultValue(1.0);
        color->getAlpha().setValue(kCMTimeZero, 1.0);
        return color;
    });
}

// Runs after bindChannels, since the sequence channel serves as the first anchor.
void TXTextLayout::placeSequenceFolders()
{
    // The set made its folders at the end of the object folder; they stand
    // after the sequence channel, and all but the 3D folder stay out of
    // files.
    QVChannelFolder& object = getObjectFolder();
    QVChannelBase* anchor = object.getChildWithID(kSequenceID);
    for (std::size_t i = 0; i < TXSequenceChannels::kFixedFolderCount; ++i) {
        QVChannelFolder* folder = _sequenceChannels.getFolder(i);
        // A folder with another parent stays where it is.
        if (folder->getParent() == &object && anchor) {
            object.removeDescendant(folder);
            object.insertDescendantAfter(folder, anchor);
        }
        // Each folder becomes the anchor of the next one, which keeps their order; inserting all
        // of them after the sequence channel would reverse it.
        anchor = folder;
    }
    // The bound leaves out the last folder, which is the 3D one.
    for (std::size_t i = 0; i + 1 < TXSequenceChannels::kFixedFolderCount; ++i)
        _sequenceChannels.getFolder(i)->setFlag(kQVChannelFlagNotSaved);
}

namespace {

/// Shows or hides a channel; true when its hidden flag changed.
bool txShowWhere(QVChannelBase& channel, bool shown, bool announce)
{
    // The hidden flag is the opposite of shown, so unequal values mean the channel is already
    // right: hidden and not to be shown, or visible and to be shown.
    if (channel.testFlag(kQVChannelFlagHidden) != shown)
        return false;
    if (shown)
        channel.resetFlag(kQVChannelFlagHidden, announce);
    else
        channel.setFlag(kQVChannelFlagHidden);
    return true;
}

} // namespace

// Brings the visibility of the dependent channels in line with the flatten and face-camera
// settings and returns whether a flag changed here or in the base class. The layout is invalidated
// in either case.
bool TXTextLayout::updateHiddenChannels(bool announce)
{
    // The element's drop shadow, render space and facing the camera mean
    // something only for text drawn as one image; text laid out glyph by
    // glyph takes no shape masks either.
    const bool flattened = isFlattened();
    bool changed = false;
    QVChannelFolder& object = getObjectFolder();
    // txShowWhere stands on the left of || so that it runs for each channel; on the right it would
    // be skipped once changed is true.
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(&getDropShadowFolder()),
                                   object.getChildWithID(kRenderSpaceID), object.getChildWithID(kFaceCameraID)})
        if (channel)
            changed = txShowWhere(*channel, flattened, announce) || changed;
    if (!flattened)
        checkMasks();
    _pathChannelsFlattened = flattened;
    // Aligning to the path is a choice only while the glyphs face the camera.
    if (QVChannelBase* align = _pathFolder ? _pathFolder->getChildWithID(kPathAlignToPathID) : nullptr) {
        // A missing face-camera channel counts as off and hides the align channel.
        const auto* faceCamera = dynamic_cast<const QVChannel*>(object.getChildWithID(kFaceCameraID));
        changed = txShowWhere(*align, faceCamera && faceCamera->getValueAsInt(kCMTimeZero) != 0, announce) ||
                  changed;
    }
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(0x20);
    invalidateLayout();
    // The base call stands first in the || because it has to run even when something changed
    // above.
    return QVLockingElement::updateHiddenChannels(announce) || changed;
}

// The reset is done for any channel, but the fitting needs its owner to be a text layer. The order
// matters: fitted paths would be lost if the reset came after initializePaths.
void TXPathResetCallback(QVChannelBase* channel, void*)
{
    if (!channel)
        return;
    channel->reset();
    // The reset paths are fitted again to the text as it stands at the
    // scene's current time (time zero outside a scene).
    auto* layer = dynamic_cast<TXTextLayout*>(channel->getObjectManipulator());
    if (!layer)
        return;
    const QVScene* scene = layer->getScene();
    const QVRenderState state(scene ? scene->getCurrentTime() : kCMTimeZero);
    KWRect<double> bounds;
    layer->getTypographicBounds(&bounds, state, true, false);
    layer->initializePaths(bounds);
}

// --- Styles ----------------------------------------------------------------------------------------

void TXTextLayout::addStyle(const std::shared_ptr<TXTextStyle>& style, bool assignNewIDs)
{
    if (!style)
        return;
    QVChannelObjectRootBase* root = style->getRootChannel();
    // Two ways in: with new identifiers the style is an addition, with its own it may replace a
    // style that has the same identifier.
    if (assignNewIDs) {
        // The generator is first moved beyond the layer's own identifier, so the style and its
        // materials are numbered above it.
        QVChannelBase::updateIDGenerator(getInstanceID() + 1);
        root->setID(QVChannelBase::nextID());
        style->assignUniqueIDsToAllMaterials();
    } else {
        const auto same = std::find_if(_styleList.begin(), _styleList.end(), [&](const auto& s) {
            return s->getInstanceID() == style->getInstanceID();
        });
        if (same != _styleList.end()) {
            const std::shared_ptr<TXTextStyle> old = *same;
            // Runs refer to the style object, not to its identifier, so each one that used the old
            // object is pointed at the new one.
            for (const auto& run : _styleRuns)
                if (run->style == old)
                    run->style = style;
        }
    }
    // The style gets its layer and node before it enters the lists; removeStyle and the destructor
    // clear both pointers again.
    style->setSceneNode(this);
    style->setTextLayer(this);
    const auto same = std::find_if(_styleList.begin(), _styleList.end(),
                                   [&](const auto& s) { return s->getInstanceID() == style->getInstanceID(); });
    // With _hostFlag set, the listed style takes over the values and stays the same object, so
    // nothing is added.
    if (same != _styleList.end() && _hostFlag) {
        (*same)->copyStyle(*style);
        return;
    }
    // The first style's materials get their per-glyph channel sets.
    if (_styleList.empty())
        addMaterialChannelSets(*style);
    // Styles are listed twice, here by their own type and in the node, and both lists have to
    // change together. The base method is named in full because this class's overload for a
    // QVStyle applies the style to the text instead of listing it.
    _styleList.push_back(style);
    QVSceneNode::addStyle(std::static_pointer_cast<QVStyle>(style));
}

void TXTextLayout::addStyle(const std::shared_ptr<QVStyle>& style)
{
    // Another kind of style is ignored. A text style goes through setStyle and is not put in the
    // list by this method.
    if (auto text = std::dynamic_pointer_cast<TXTextStyle>(style))
        setStyle(text, nullptr);
}

void TXTextLayout::addStyle(QVStyle* style)
{
    // A style dropped on the layer: the text takes it over (a preset sets
    // the selected characters, or the typing style without a selection).
    if (auto* text = dynamic_cast<TXTextStyle*>(style))
        setStyle(std::make_shared<TXTextStyle>(*text), nullptr);
}

void TXTextLayout::removeStyle(const std::shared_ptr<QVStyle>& style)
{
    // The typed pointer also keeps the style alive until its back pointers have been cleared, when
    // both lists have let it go.
    auto text = std::dynamic_pointer_cast<TXTextStyle>(style);
    if (!text)
        return;
    // Behaviours driving a channel of the style let go of it first.
    for (QVBehavior* behavior : std::vector<QVBehavior*>(getBehaviors().begin(), getBehaviors().end())) {
        auto* single = dynamic_cast<QVSingleChannelBehavior*>(behavior);
        QVChannelBase* target = single ? single->getChanBase() : nullptr;
        // Climbs from the driven channel through its parents; reaching the style's root means that
        // the channel belongs to the style, however deep it sits.
        for (QVChannelBase* at = target; at; at = at->getParent())
            if (at == text->getRootChannel()) {
                single->willDeleteObject(text.get());
                break;
            }
    }
    _styleList.erase(std::remove(_styleList.begin(), _styleList.end(), text), _styleList.end());
    QVSceneNode::removeStyle(style);
    text->setTextLayer(nullptr);
    text->setSceneNode(nullptr);
}

std::shared_ptr<TXTextStyle> TXTextLayout::getStyle(std::uint32_t id) const
{
    for (const auto& style : _styleList)
        if (style->getInstanceID() == id)
            return style;
    return {};
}

void TXTextLayout::cloneBehaviorsEffects(const QVSceneNode& node, std::uint32_t flags)
{
    // A source that is not a text layer makes this reference cast throw std::bad_cast, before
    // anything has changed and before the lock is taken.
    const auto& source = dynamic_cast<const TXTextLayout&>(node);
    {
        QVSceneNode::lock();
        // removeStyle erases from _styleList, so the loop walks a copy.
        for (const auto& style : std::vector<std::shared_ptr<TXTextStyle>>(_styleList))
            removeStyle(style);
        _styleList.clear();
        clearStyleRuns();
        // addStyle gives the first style of an empty list its channel sets; the old material
        // folders are taken out before that so they do not stand beside the new ones.
        for (const auto& style : source._styleList) {
            // The first style's materials bring their own channel sets.
            if (style == source._styleList.front())
                while (_sequenceChannels.getNumberOfMaterialFolders() > 0)
                    _sequenceChannels.removeMaterialChannelsAtIndex(0);
            // False keeps the source's identifiers, which the runs below need to find their copy.
            addStyle(std::make_shared<TXTextStyle>(*style), false);
        }
        for (const auto& run : source._styleRuns) {
            // The copied run still points at the source's style. It is switched to the copy with
            // the same identifier, so that editing one layer does not restyle the other.
            auto copy = std::make_unique<TXTextStyleRun>(*run);
            if (run->style)
                copy->style = getStyle(run->style->getInstanceID());
            _styleRuns.push_back(std::move(copy));
        }
        QVSceneNode::unlock();
    }
    QVSceneNode::cloneBehaviorsEffects(source, flags);
}

void TXTextLayout::didCreateCopyForCopyOnWrite()
{
    QVLockingElement::didCreateCopyForCopyOnWrite();
    // A copy keeps its styles' identifiers; two layers must not share them,
    // and the new ones stand above the layer's own.
    QVChannelBase::updateIDGenerator(getInstanceID());
    // Here just the node's list is left and entered again: _styleList, the runs and the back
    // pointers hold the object itself and stay right. The style is out of the node while its
    // identifier changes, so the node does not hold it under an old number.
    for (const auto& style : std::vector<std::shared_ptr<TXTextStyle>>(_styleList)) {
        QVSceneNode::removeStyle(style);
        style->getRootChannel()->setID(QVChannelBase::nextID());
        style->assignUniqueIDsToAllMaterials();
        QVSceneNode::addStyle(std::static_pointer_cast<QVStyle>(style));
    }
}

namespace {

// The behaviour class that stays attached while a text layer's content is
// replaced.
constexpr KWUUID kTxKeptBehaviorID{0x9279A0E1u, 0x20D64A82u, 0xB26B4CF7u, 0x9391FF47u};

// A behaviour without a factory is not kept.
bool txIsKept(const QVBehavior* behavior)
{
    return behavior->getFactory() && behavior->getFactory()->getClassID() == kTxKeptBehaviorID;
}

} // namespace

QVSceneNode& TXTextLayout::operator=(const QVSceneNode& node)
{
    acquireObjectLock();
    // This small guard releases the lock on each way out, including the exception the cast below
    // throws for a node that is no text layer.
    struct Release {
        TXTextLayout* layer;
        ~Release() { layer->releaseObjectLock(); }
    } release{this};
    QVElement::operator=(node);
    const auto& source = dynamic_cast<const TXTextLayout&>(node);
    // The margins are set before copyLayout rebuilds the paragraphs that lie within them.
    _leftMargin->assign(source._leftMargin);
    _rightMargin->assign(source._rightMargin);
    _topMargin->assign(source._topMargin);
    _bottomMargin->assign(source._bottomMargin);
    // A copy of the list, used by both loops, so the same behaviours that are told to let go are
    // told to come back. Between the two loops the channels are overwritten.
    std::vector<QVBehavior*> behaviors(getBehaviors().begin(), getBehaviors().end());
    for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it)
        if (!txIsKept(*it))
            (*it)->willRemove();
    // Assigning a layer to itself skips the copying, yet still takes its behaviours off and puts
    // them back.
    if (&source != this) {
        copyLayout(source);
        _kernings = source._kernings;
        // The folder is assigned last and covers the channels copyLayout does not copy one by one.
        getObjectFolder().assign(&const_cast<TXTextLayout&>(source).getObjectFolder());
    }
    for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it)
        if (!txIsKept(*it))
            (*it)->didAddToNode(this);
    setATSUSoftLineBreaks();
    return *this;
}

void TXTextLayout::didUndoLastChange()
{
    QVLockingElement::didUndoLastChange();
    // An undo can bring back another string, so the layers linked to this one take it again.
    updateLinkedObjects();
    QVScene* scene = getScene();
    if (!scene)
        return;
    // Undo may have put back style objects the scene does not know, so each is registered again,
    // together with its materials and the dependency between it and this layer.
    for (const auto& style : _styleList) {
        scene->registerObject(style.get());
        scene->addNodeDependency(style->getInstanceID(), getInstanceID());
        style->registerAllMaterials();
    }
    scene->postNotification(0x80000);
}

const std::int32_t* TXTextLayout::getAnchorPositionTags(std::uint32_t& count)
{
    // The array lives as long as the program; the caller must not free it.
    count = static_cast<std::uint32_t>(std::size(kTxAnchorPositionTags));
    return kTxAnchorPositionTags;
}

// Deletes a material when channel is the root of one, and leaves everything else to the base
// class. The index found in one style names the material to remove in each of them, and in the
// sequence channels too, so styles must keep their materials in the same order. A style with a
// single material ends the search.
bool TXTextLayout::deleteThis(QVChannelBase* channel)
{
    std::size_t index = 0;
    bool found = false;
    for (const auto& style : _styleList) {
        if (!style)
            continue;
        const std::vector<QVMaterialBase*>& materials = style->getMaterials();
        // The last material of a text layer's style is never deleted here.
        if (materials.size() == 1)
            break;
        for (std::size_t i = 0; i < materials.size(); ++i)
            if (materials[i] && materials[i]->getRootChannel() == channel) {
                index = i;
                found = true;
                break;
            }
        if (found)
            break;
    }
    if (!found)
        return QVLockingElement::deleteThis(channel);
    // Read before the removal, because each style is told this value after the material is gone.
    // at() throws if the first style has fewer materials than the index needs.
    const auto facets = static_cast<std::uint32_t>(
        _styleList.front()->getMaterials().at(index)->facetAssignmentChannel().getValueAsInt(kCMTimeZero));
    // Behaviours let go of the material before its sequence channels are removed, and the
    // materials themselves go last.
    removeMaterialFromSequenceBehaviors(index);
    if (index < _sequenceChannels.getNumberOfMaterialFolders())
        RemoveMaterialFromSequenceChannels(_sequenceChannels, index);
    for (const auto& style : _styleList) {
        if (!style || index >= style->getMaterials().size())
            continue;
        // Unregistering needs the pointer, so it comes before the removal from the list.
        style->unregisterMaterial(style->getMaterials()[index]);
        style->removeMaterialAtIndex(index);
        style->didDeleteMaterialWithFacetAssignment(facets);
    }
    forceRLTInspectorRebuild();
    return true;
}

void TXTextLayout::forceRLTInspectorRebuild()
{
    rt::NotificationCenter::defaultCenter().post(QVMaterialAddRemoveNotification);
}

bool TXTextLayout::is3D() const
{
    // The first style speaks for the whole text; the others are not asked. A sequence can make the
    // layer 3D on its own, even without a style.
    if (!_styleList.empty())
        return _styleList.front()->is3D() || hasSequence3D();
    return hasSequence3D();
}

// --- Icons -----------------------------------------------------------------------------------------

namespace {

// The layer list's icons of a text layer: (colour, grey, number) by 3D, lit
// and pre-composed state. 3D text is lit when its first style's extrusion
// has a lighting style or an environment type.
struct TxIcon {
    const char* colour;
    const char* grey;
    std::uint32_t id;
};
constexpr TxIcon kTx3DPrecomposedIcon{"M_LayersList_ObjectIconColor-3DTextRasterized",
                                      "M_LayersList_ObjectIconGrey-3DTextRasterized", 39};
constexpr TxIcon kTx3DPrecomposedLitIcon{"M_LayersList_ObjectIconColor-3DTextWithLightingRasterized",
                                         "M_LayersList_ObjectIconGrey-3DTextWithLightingRasterized", 40};
constexpr TxIcon kTx3DIcon{"M_LayersList_ObjectIconColor-3DText", "M_LayersList_ObjectIconGrey-3DText", 37};
constexpr TxIcon kTx3DLitIcon{"M_LayersList_ObjectIconColor-3DTextWithLighting",
                              "M_LayersList_ObjectIconGrey-3DTextWithLighting", 38};
constexpr TxIcon kTxPrecomposedIcon{"M_LayersList_ObjectIconColor-TextRasterized",
                                    "M_LayersList_ObjectIconGrey-TextRasterized", 28};

bool txIsLit(const TXTextLayout& layer)
{
    const auto& styles = layer.getStyleList();
    // No style means not lit. The lighting style is asked before the environment, and a missing
    // environment channel counts as none.
    if (styles.empty() || !styles.front())
        return false;
    const QV3DExtrusionProperties& extrusion = styles.front()->getExtrusionProperties();
    if (extrusion.getLightingStyleChannel().getValueAsInt(kCMTimeZero) != 0)
        return true;
    const auto* environment = dynamic_cast<const QVChannel*>(
        extrusion.getEnvironmentFolder().getChildWithID(QV3DExtrusionProperties::kEnvironmentTypeID));
    return environment && environment->getValueAsInt(kCMTimeZero) != 0;
}

// Null means that the base class's icon applies, which is the case for 2D text that is not
// pre-composed. 3D text that is lit gets 38, or 40 once pre-composed; 2D pre-composed text gets
// 28.
const TxIcon* txIconFor(const TXTextLayout& layer)
{
    const bool precomposed = const_cast<TXTextLayout&>(layer).isPrecomposed(kCMTimeZero);
    if (layer.is3D()) {
        const bool lit = txIsLit(layer);
        if (precomposed)
            return lit ? &kTx3DPrecomposedLitIcon : &kTx3DPrecomposedIcon;
        return lit ? &kTx3DLitIcon : &kTx3DIcon;
    }
    return precomposed ? &kTxPrecomposedIcon : nullptr;
}

} // namespace

// Name, grey name and number come from the same txIconFor result, so the three getters have to
// keep using it to stay in step.
KWString TXTextLayout::getIconName() const
{
    const TxIcon* icon = txIconFor(*this);
    return icon ? KWString(icon->colour) : QVLockingElement::getIconName();
}

KWString TXTextLayout::getIconNameBW() const
{
    const TxIcon* icon = txIconFor(*this);
    return icon ? KWString(icon->grey) : QVLockingElement::getIconNameBW();
}

std::uint32_t TXTextLayout::getIconID() const
{
    const TxIcon* icon = txIconFor(*this);
    return icon ? icon->id : QVLockingElement::getIconID();
}

// --- Layout state --------------------------------------------------------------------------------

int TXTextLayout::getLayoutMethod() const { return _layoutMethod->getValueAsInt(kCMTimeZero); }


// alsoGlyphs also marks the glyph objects of the last layout; without it they keep what they hold
// and the layout flag alone is set here.
void TXTextLayout::dirtyTextAndObjects(bool alsoGlyphs)
{
    // Named in full: a plain dirty() would call the override below, which calls this method,
    // without end.
    QVLockingElement::dirty();
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    _layoutDirty = true;
    if (alsoGlyphs)
        for (const auto& object : _textObjects)
            object->dirty();
}

void TXTextLayout::dirty()
{
    dirtyTextAndObjects(false);
    {
        // A render lays the text out under the layer's lock.
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        _marginScaleHash = KWHash128();
        // Every time's glyph values are out of date. The most recent time's
        // positions stay for readers in the same turn (the glyph control
        // reads them right after dirtying), but not its hash, so the next
        // layout at that time lays the glyphs out again.
        if (_glyphProperties) {
            // Tested first because the glyph properties may not have been made yet.
            _glyphProperties->flush();
            _glyphProperties->forgetHashes();
        }
    }
    // Bounds are derived from the layout, so they go stale with it. The group lock has been
    // released by now.
    _boundsCache.flush();
}
