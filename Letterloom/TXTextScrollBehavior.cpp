/*
 * Holds the settings that scroll a text layer or another element, and hooks up the curve nodes
 * that turn those settings into per-frame offsets. Attachment picks the target: a plain element
 * gets nodes on position X and Y, while a text layer gets them on its ticker, pan and layout
 * method channels, after its direction and margins are prepared. Later edits arrive through
 * notify, which marks the cached bounds stale, swaps margins when the direction changes and
 * dirties paragraphs. Channel pointers must be bound before anything else runs, since the
 * accessors use them unchecked. The curve nodes share the bounds cache and last step under one
 * lock.
 */
#include <Letterloom/TXTextScrollBehavior.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextLayoutBehaviorNode.h>
#include <Letterloom/TXTextScrollCurveNode.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>

#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t kTsHiddenForNow = 0x400000;
// This is bit 32, so the constant needs a 64-bit type; a 32-bit one would lose it.
constexpr std::uint64_t kTsAlwaysSave = 0x100000000;

// Visibility is stored inverted: showing clears the hide bit and hiding sets it. The channel's
// value is untouched, so a hidden setting comes back as it was.
void tsShow(QVChannelBase* channel, bool show)
{
    if (show)
        channel->resetFlag(kTsHiddenForNow, true);
    else
        channel->setFlag(kTsHiddenForNow, true);
}

KWString tsText(const char* key) { return QVLocalizedString(KWString(key)); }

// The fine step is a tenth of the coarse one, so a coarse step of 1 gives 0.1. The record is
// allocated with new and not freed here; applySliderSettings keeps its records in statics for the
// life of the process.
const QVChannelInfo* tsInfo(double min, double max, double coarse, const char* suffix)
{
    return new QVChannelInfo(min, max, coarse, coarse / 10, 1, KWString(suffix));
}

} // namespace

const KWUUID TXTextScrollBehavior::kFactoryID{0x6C7D2E41u, 0x51A44B0Cu, 0x9E3F7A21u, 0x0B5D9C13u};

TXTextScrollBehavior::TXTextScrollBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
    // Every channel goes into the root folder under its own ID. That ID is how bindChannels finds
    // it again in a copy or after loading, so a new channel needs an entry in both places.
    QVChannelFolder* root = getRootChannel();
    _direction = new QVChannelEnum(1, tsText("Text Scroll Text Behavior Scroll Direction Enum"),
                                   tsText("Text Scroll Text Scroll Direction"), root, kDirectionID, 0);
    _speedControl = new QVChannelEnum(0, tsText("Text Scroll Speed Control Enum"), tsText("Text Scroll Speed Control"),
                                      root, kSpeedControlID, 0);
    _fixedRate = new QVChannelDouble(1.0, tsText("Text Scroll Fixed Scroll Rate"), root, kFixedRateID, 0x400000);
    _autoRate = new QVChannelDouble(1.0, tsText("Text Scroll Auto Scroll Rate"), root, kAutoRateID, 0);
    _startPosition = new QVChannelDouble(0.0, tsText("Text Scroll Text Start Position"), root, kStartPositionID,
                                         0x8400000);
    _endPosition =
        new QVChannelDouble(0.0, tsText("Text Scroll Text End Position"), root, kEndPositionID, 0x8400000);
    _verticalFlicker = new QVChannelEnum(0, tsText("Text Scroll Vertical Flicker Adjustment Enum"),
                                         tsText("Text Scroll Vertical Flicker Adjustment"), root, kVerticalFlickerID, 0);
    _horizontalFlicker =
        new QVChannelEnum(0, tsText("Text Scroll Horizontal Flicker Adjustment Enum"),
                          tsText("Text Scroll Horizontal Flicker Adjustment"), root, kHorizontalFlickerID, 0x400000);
    _lineSpacing = new QVChannelEnum(0, tsText("Text Scroll Line Spacing Enum"), tsText("Text Scroll Line Spacing"),
                                     root, kLineSpacingID, 0);
    _rateLabel = new QVChannelDouble(0.0, tsText("Text Scroll Scroll Rate Label"), root, kRateLabelID, 0x800a);
    _allowGlyphAnimation =
        new QVChannelBool(false, tsText("Text Scroll Allow Glyph Animation"), root, kAllowGlyphAnimationID, 0);
    _startOffScreen = new QVChannelBool(true, tsText("Text Scroll Start Off Screen"), root, kStartOffScreenID, 0);
    _reverseDirection =
        new QVChannelBool(false, tsText("Text Scroll Reverse Direction"), root, kReverseDirectionID, 0xa);
    _endOffset = new QVChannelDouble(0.0, tsText("Text Scroll End Offset"), root, kEndOffsetID, 0xa);
    // Stays false until initializeParameters has taken a direction from a text layer. After that,
    // attaching again leaves the chosen direction alone.
    _initialized = new QVChannelBool(false, tsText("Text Scroll Initialized"), root, kInitializedID, 2);
    // A behaviour made here carries 5 and 10, which usesLegacyRules rejects because 10 is above 6.
    // Loading replaces both numbers with those of the stream.
    _majorVersion = new QVChannelDouble(5.0, KWString("Hidden Channel"), root, kMajorVersionID, 2);
    _minorVersion = new QVChannelDouble(10.0, KWString("Hidden Channel"), root, kMinorVersionID, 2);
    _hiddenFlag = new QVChannelBool(false, KWString("Hidden Channel"), root, kHiddenFlagID, 2);
    for (QVChannelBase* hidden : {static_cast<QVChannelBase*>(_majorVersion), static_cast<QVChannelBase*>(_minorVersion),
                                  static_cast<QVChannelBase*>(_hiddenFlag)})
        hidden->setFlag(kTsAlwaysSave, true);
    // Both positions are read at time zero only, so keyframes on them would have no effect on the
    // scroll.
    _startPosition->setKeyframable(false);
    _endPosition->setKeyframable(false);
    // Must follow the creation of the channels: it reads the direction, speed control and vertical
    // flicker, and writes flags on most of the others. No layer is attached yet, so line spacing
    // and glyph animation start hidden.
    setResetChannelFlags();
    _initialized->setValue(kCMTimeZero, 0.0);
    _reverseDirection->setValue(kCMTimeZero, 0.0);
    setBoundsDirty();
}

// The base copies the channels, but this object's pointers to them start null, so they are bound
// before the slider settings use them. The attachment is not copied: the layer and element
// pointers stay null until didAddToNode or an assignment sets them.
TXTextScrollBehavior::TXTextScrollBehavior(const TXTextScrollBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
    bindChannels();
    applySliderSettings();
    setBoundsDirty();
}

TXTextScrollBehavior::~TXTextScrollBehavior() = default;

// Points the members at the channels now in the root folder, found by ID. A channel that is absent
// or of another type leaves its pointer null, and most callers use the pointers without a check,
// so IDs and types here must match the constructor's.
void TXTextScrollBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    auto find = [root](std::uint32_t id) { return root->getChildWithID(id); };
    _direction = dynamic_cast<QVChannelEnum*>(find(kDirectionID));
    _speedControl = dynamic_cast<QVChannelEnum*>(find(kSpeedControlID));
    _fixedRate = dynamic_cast<QVChannelDouble*>(find(kFixedRateID));
    _autoRate = dynamic_cast<QVChannelDouble*>(find(kAutoRateID));
    _startPosition = dynamic_cast<QVChannelDouble*>(find(kStartPositionID));
    _endPosition = dynamic_cast<QVChannelDouble*>(find(kEndPositionID));
    _verticalFlicker = dynamic_cast<QVChannelEnum*>(find(kVerticalFlickerID));
    _horizontalFlicker = dynamic_cast<QVChannelEnum*>(find(kHorizontalFlickerID));
    _lineSpacing = dynamic_cast<QVChannelEnum*>(find(kLineSpacingID));
    _rateLabel = dynamic_cast<QVChannelDouble*>(find(kRateLabelID));
    _allowGlyphAnimation = dynamic_cast<QVChannelBool*>(find(kAllowGlyphAnimationID));
    _startOffScreen = dynamic_cast<QVChannelBool*>(find(kStartOffScreenID));
    _reverseDirection = dynamic_cast<QVChannelBool*>(find(kReverseDirectionID));
    _endOffset = dynamic_cast<QVChannelDouble*>(find(kEndOffsetID));
    _initialized = dynamic_cast<QVChannelBool*>(find(kInitializedID));
    _majorVersion = dynamic_cast<QVChannelDouble*>(find(kMajorVersionID));
    _minorVersion = dynamic_cast<QVChannelDouble*>(find(kMinorVersionID));
    _hiddenFlag = dynamic_cast<QVChannelBool*>(find(kHiddenFlagID));
}

// Needs bound channels. The statics are initialised on the first call and then shared by every
// behaviour, so changing one record would change the sliders of them all. Both positions use the
// same record.
void TXTextScrollBehavior::applySliderSettings()
{
    // Shared records, made once for the process.
    static const QVChannelInfo* fixed = tsInfo(0, 200, 1, "px");
    static const QVChannelInfo* automatic = tsInfo(0, 10, 1, " x");
    static const QVChannelInfo* position = tsInfo(-2000, 2000, 1, "");
    _fixedRate->setInfo(fixed);
    _autoRate->setInfo(automatic);
    _startPosition->setInfo(position);
    _endPosition->setInfo(position);
}

TXTextScrollBehavior& TXTextScrollBehavior::operator=(const QVBehavior& other)
{
    // Casting to a reference throws before anything has been changed, so a failed assignment
    // leaves this behaviour intact.
    const auto& source = dynamic_cast<const TXTextScrollBehavior&>(other);
    // The base assigns the whole channel folder: the end position, start
    // off screen and the hidden channels keep this behaviour's values.
    std::vector<std::pair<QVChannelBase*, std::unique_ptr<QVChannelBase>>> kept;
    // The clones must be taken before the base assignment, which overwrites the values. Each is
    // owned by its unique_ptr and freed when the function returns.
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(_endPosition), static_cast<QVChannelBase*>(_startOffScreen),
                             static_cast<QVChannelBase*>(_reverseDirection), static_cast<QVChannelBase*>(_endOffset),
                             static_cast<QVChannelBase*>(_initialized), static_cast<QVChannelBase*>(_majorVersion),
                             static_cast<QVChannelBase*>(_minorVersion), static_cast<QVChannelBase*>(_hiddenFlag)})
        kept.emplace_back(c, std::unique_ptr<QVChannelBase>(c->clone()));
    QVChannelBehavior::operator=(other);
    bindChannels();
    for (auto& [channel, value] : kept)
        channel->assign(value.get());
    // These are plain pointers: both behaviours now refer to the same layer or element, and
    // neither deletes it.
    _textLayout = source._textLayout;
    _element = source._element;
    _direction->assign(source._direction);
    _speedControl->assign(source._speedControl);
    _fixedRate->assign(source._fixedRate);
    _autoRate->assign(source._autoRate);
    _verticalFlicker->assign(source._verticalFlicker);
    _startPosition->assign(source._startPosition);
    _horizontalFlicker->assign(source._horizontalFlicker);
    _lineSpacing->assign(source._lineSpacing);
    _rateLabel->assign(source._rateLabel);
    _allowGlyphAnimation->assign(source._allowGlyphAnimation);
    return *this;
}

// --- Attachment ------------------------------------------------------------------------------

void TXTextScrollBehavior::attachCurveNode(QVChannel* channel, QVBehaviorCurveNode* node)
{
    channel->appendCurveProcessingNode(node);
    didAddCurveNode(node);
}

void TXTextScrollBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    // A node that is neither a text layer nor an element leaves the previous attachment as it was.
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    auto* element = dynamic_cast<QVElement*>(node);
    if (!layer && !element)
        return;
    // Set before the calls below, because initializeParameters, prepareMargins and
    // setResetChannelFlags all read the layer pointer. The bounds are marked stale since they may
    // have been measured on another target, or on none.
    _textLayout = layer;
    _element = element;
    setBoundsDirty();
    if (!layer) {
        QVChannel3D& position = element->getPositionChannel();
        // The last argument is the axis: 0 for X and 1 for Y. On a text layer the ticker position
        // takes axis 0 and the pan position axis 1.
        attachCurveNode(&position.getX(), new TXTextScrollCurveNode(this, &position.getX(), 0));
        attachCurveNode(&position.getY(), new TXTextScrollCurveNode(this, &position.getY(), 1));
        setAffectedChannel(&position);
        setResetChannelFlags();
        return;
    }
    // Runs before prepareMargins, which chooses the margins by direction. With the order swapped,
    // a first attachment would prepare margins for the default direction instead of the layer's
    // own.
    if (_initialized->getValueAsInt(kCMTimeZero) == 0)
        initializeParameters();
    prepareMargins();
    QVChannelFolder& folder = layer->getObjectFolder();
    // Either lookup may give null. The matching node and affected channel are then left out, while
    // the layout method node is attached regardless.
    auto* ticker = dynamic_cast<QVChannel*>(folder.getDescendant(TXTextLayout::kTickerPositionID));
    auto* pan = dynamic_cast<QVChannel*>(folder.getDescendant(TXTextLayout::kPanPositionID));
    QVChannel* method = &layer->getLayoutMethodChannel();
    if (ticker)
        attachCurveNode(ticker, new TXTextScrollCurveNode(this, ticker, 0));
    if (pan)
        attachCurveNode(pan, new TXTextScrollCurveNode(this, pan, 1));
    attachCurveNode(method, new TXTextLayoutBehaviorNode(this, method));
    setAffectedChannel(&element->getPositionChannel());
    if (pan)
        addAffectedChannel(pan);
    if (ticker)
        addAffectedChannel(ticker);
    addAffectedChannel(method);
    setResetChannelFlags();
}

// Compares two booleans. Vertical scroll over horizontal text gives true != false, so scroll;
// horizontal scroll over horizontal text gives false != false, so crawl. Vertical text swaps the
// two results. A direction other than kVertical counts as horizontal.
int TXTextScrollBehavior::wantedLayoutMethod(int direction) const
{
    if (!_textLayout)
        return -1;
    const bool verticalText = _textLayout->isVerticalLayout();
    const bool verticalScroll = direction == kVertical;
    return verticalScroll != verticalText ? TXTextLayout::kLayoutScroll : TXTextLayout::kLayoutCrawl;
}

// Fills the margin cache for the current direction's layout method, once. Nothing happens without
// a layer or with a direction other than the two known ones.
void TXTextScrollBehavior::prepareMargins()
{
    const int direction = getScrollDirection();
    if (!_textLayout || (direction != kHorizontal && direction != kVertical))
        return;
    const int method = wantedLayoutMethod(direction);
    const auto index = method == TXTextLayout::kLayoutScroll ? TXTextLayout::kScrollMargins : TXTextLayout::kCrawlMargins;
    // Margins cached earlier for this method are kept, so attaching again does not reset them to
    // initial values.
    if (_textLayout->getMarginCache(index).cached)
        return;
    if (method == TXTextLayout::kLayoutScroll)
        _textLayout->initializeScrollMargins();
    else
        _textLayout->initializeTickerMargins();
    // The cache takes the margins just initialised, so this has to come after the initialise call.
    // From then on notify can restore them when the direction switches back.
    _textLayout->cacheMargins(method);
    _textLayout->unlockMargins();
    _textLayout->setAllParagraphsDirty();
}

// Works as the inverse of wantedLayoutMethod. A crawl layer with vertical text gets a vertical
// direction, for which wantedLayoutMethod answers crawl again. Any method other than crawl is
// treated as scroll, so horizontal text then starts out vertical. The layer's method channel is
// only read.
void TXTextScrollBehavior::initializeParameters()
{
    if (!_textLayout)
        return;
    const bool verticalText = _textLayout->isVerticalLayout();
    const int method = _textLayout->getLayoutMethodChannel().getValueAsInt(kCMTimeZero);
    int direction = 0;
    if (method == TXTextLayout::kLayoutCrawl)
        direction = verticalText ? kVertical : kHorizontal;
    else
        direction = verticalText ? kHorizontal : kVertical;
    _direction->setValue(kCMTimeZero, direction);
    _initialized->setValue(kCMTimeZero, 1.0);
}

// --- Inspector -------------------------------------------------------------------------------

void TXTextScrollBehavior::setResetChannelFlags()
{
    // One speed setting is shown at a time: the automatic rate for 0, the fixed rate for 1, the
    // start and end positions for 2. Start off screen is shown for 0 and 1.
    const int speed = getSpeedControl();
    const bool fixed = speed == kFixedRate;
    const bool startEnd = speed == kStartAndEnd;
    tsShow(_autoRate, !fixed && !startEnd);
    tsShow(_fixedRate, fixed);
    // Under a fixed rate the flicker controls are disabled rather than hidden. Which of the two is
    // visible depends on the direction alone, further down.
    _verticalFlicker->enable(!fixed, false);
    _horizontalFlicker->enable(!fixed, false);
    tsShow(_startPosition, startEnd);
    tsShow(_endPosition, startEnd);
    tsShow(_startOffScreen, !startEnd);
    const bool vertical = getScrollDirection() == kVertical;
    tsShow(_verticalFlicker, vertical);
    tsShow(_horizontalFlicker, !vertical);
    // Depends on direction, vertical flicker and speed control together, so a change to any of
    // them can show or hide line spacing.
    tsShow(_lineSpacing, canUseAdaptiveLineSpacing());
    tsShow(_allowGlyphAnimation, _textLayout != nullptr);
}

// Ignores the current settings and looks only at whether a text layer is attached. The next
// setResetChannelFlags call decides again for all of these channels except direction and speed
// control.
void TXTextScrollBehavior::setMaxVisibleChannels()
{
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(_direction), static_cast<QVChannelBase*>(_speedControl),
                             static_cast<QVChannelBase*>(_startPosition), static_cast<QVChannelBase*>(_endPosition),
                             static_cast<QVChannelBase*>(_verticalFlicker)})
        tsShow(c, true);
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(_startOffScreen), static_cast<QVChannelBase*>(_horizontalFlicker),
                             static_cast<QVChannelBase*>(_autoRate), static_cast<QVChannelBase*>(_fixedRate)})
        tsShow(c, false);
    tsShow(_lineSpacing, _textLayout != nullptr);
    tsShow(_allowGlyphAnimation, _textLayout != nullptr);
}

bool TXTextScrollBehavior::isRebuildUIChannel(QVChannelBase*) { return true; }

void TXTextScrollBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    // Behaviours of other kinds in the list are passed over.
    for (QVBehavior* b : behaviors)
        if (auto* scroll = dynamic_cast<TXTextScrollBehavior*>(b))
            scroll->setResetChannelFlags();
}

bool TXTextScrollBehavior::hideShowChannelsInHUD() { return true; }

bool TXTextScrollBehavior::canBake() { return _textLayout == nullptr; }

bool TXTextScrollBehavior::needsToObserve() { return true; }

// --- Files -----------------------------------------------------------------------------------

bool TXTextScrollBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const bool ok = QVChannelBehavior::parseBegin(stream);
    // Stores the version even when the base reports failure; the base's result is still what the
    // caller gets.
    _majorVersion->setValue(kCMTimeZero, stream.getMajorVersion());
    _minorVersion->setValue(kCMTimeZero, stream.getMinorVersion());
    return ok;
}

bool TXTextScrollBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // Binding comes first because the next calls work through the channel pointers. The inspector
    // flags are then worked out from the loaded values, and the always-save flags set again as in
    // the constructor.
    bindChannels();
    setResetChannelFlags();
    for (QVChannelBase* hidden : {static_cast<QVChannelBase*>(_majorVersion), static_cast<QVChannelBase*>(_minorVersion),
                                  static_cast<QVChannelBase*>(_hiddenFlag)})
        hidden->setFlag(kTsAlwaysSave, true);
    return QVChannelBehavior::parseEnd(stream);
}

void TXTextScrollBehavior::setRevision(double revision) { _minorVersion->setValue(kCMTimeZero, revision); }

// A file of version 5.6 passes both tests and gets the legacy rules; 5.7 fails the second and does
// not.
bool TXTextScrollBehavior::usesLegacyRules() const
{
    return _majorVersion->getValueAsDouble(kCMTimeZero) <= 5 && _minorVersion->getValueAsDouble(kCMTimeZero) <= 6;
}

// --- Notifications ---------------------------------------------------------------------------

void TXTextScrollBehavior::notify(unsigned int flags)
{
    // Done before the layer check, because plain elements use the cached bounds too. The mask
    // holds neither 0x8 nor 0x8000, so a notification with only those bits leaves the bounds
    // cached here.
    if (flags & 0x1867u)
        setBoundsDirty();
    QVChannelBehavior::notify(flags);
    if (!_textLayout)
        return;
    if (flags & 0x8000u)
        _textLayout->setAllParagraphsDirty();
    // Only bit 0x8 leads on to the check of which channels changed.
    if (!(flags & 0x8u))
        return;
    QVScene* scene = getOwnerScene();
    // Any missing link from scene to document to manager ends the handling, since there is then no
    // way to ask what was modified.
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    if (!manager)
        return;
    if (manager->wasChannelModified(_direction)) {
        // Folds an unexpected value to horizontal, so that one of the two margin sets is always
        // chosen.
        const int direction = getScrollDirection() == kVertical ? kVertical : kHorizontal;
        const int method = wantedLayoutMethod(direction);
        const auto index =
            method == TXTextLayout::kLayoutScroll ? TXTextLayout::kScrollMargins : TXTextLayout::kCrawlMargins;
        // Scroll and crawl margins are cached separately. Going from vertical to horizontal builds
        // the other set the first time; going back restores the first set instead of initialising
        // it again.
        if (_textLayout->getMarginCache(index).cached) {
            _textLayout->setCachedMargins(method);
        } else {
            if (method == TXTextLayout::kLayoutScroll)
                _textLayout->initializeScrollMargins();
            else
                _textLayout->initializeTickerMargins();
            _textLayout->cacheMargins(method);
        }
        _textLayout->setAllParagraphsDirty();
    } else if (manager->wasChannelModified(_lineSpacing) || manager->wasChannelModified(_allowGlyphAnimation)) {
        _textLayout->setAllParagraphsDirty();
    }
}

// --- Accessors -------------------------------------------------------------------------------

void TXTextScrollBehavior::setEnableScrollRate(bool enable) { _fixedRate->enable(enable, false); }

int TXTextScrollBehavior::getScrollDirection() const { return _direction->getValueAsInt(kCMTimeZero); }

int TXTextScrollBehavior::getSpeedControl() const { return _speedControl->getValueAsInt(kCMTimeZero); }

double TXTextScrollBehavior::getFixedScrollRate(const CMTime& t) const { return _fixedRate->getValueAsDouble(t); }

double TXTextScrollBehavior::getAutoScrollRate(const CMTime& t) const { return _autoRate->getValueAsDouble(t); }

int TXTextScrollBehavior::getInterlaceAdjust() const
{
    return getScrollDirection() == kVertical ? _verticalFlicker->getValueAsInt(kCMTimeZero)
                                             : _horizontalFlicker->getValueAsInt(kCMTimeZero);
}

double TXTextScrollBehavior::getStartPosition() const { return _startPosition->getValueAsDouble(kCMTimeZero); }

double TXTextScrollBehavior::getEndPosition() const { return _endPosition->getValueAsDouble(kCMTimeZero); }

// The layer test comes first and short-circuits the rest. Vertical flicker is read directly, which
// is the right control because the direction has already been tested as vertical.
bool TXTextScrollBehavior::canUseAdaptiveLineSpacing() const
{
    return _textLayout && getScrollDirection() == kVertical && _verticalFlicker->getValueAsInt(kCMTimeZero) != 0 &&
           getSpeedControl() != kFixedRate;
}

// The stored mode is not cleared when the conditions fail, only reported as 0, so it takes effect
// again once they hold.
int TXTextScrollBehavior::getAdaptiveLineSpacing() const
{
    return canUseAdaptiveLineSpacing() ? _lineSpacing->getValueAsInt(kCMTimeZero) : 0;
}

bool TXTextScrollBehavior::getAllowGlyphAnimation() const { return _allowGlyphAnimation->getValueAsInt(kCMTimeZero) != 0; }

bool TXTextScrollBehavior::getStartOffScreen() const { return _startOffScreen->getValueAsInt(kCMTimeZero) != 0; }

// --- Shared evaluation state -----------------------------------------------------------------

KWRect<double> TXTextScrollBehavior::getContentBounds(const QVRenderState& state)
{
    // The text layer's lock before the behaviour's own, in the order the
    // offset node and the layout pass take them (measuring takes the
    // layer's lock, so the other order could deadlock with them).
    std::unique_lock<QVLockingGroupMutex> layerLock;
    // For a plain element the lock object stays empty and only the state lock is taken.
    if (_textLayout)
        layerLock = std::unique_lock<QVLockingGroupMutex>(_textLayout->getGroupMutex());
    // Held during the measurement, so a second thread waits and then reuses the result. Being
    // recursive, it lets the measuring code call back into setBoundsDirty on the same thread
    // without deadlock.
    std::lock_guard<std::recursive_mutex> lock(_stateLock);
    if (_boundsDirty) {
        // A width and height of -1 stand for no content. This is what an unattached behaviour
        // returns, and it is cached like any other result until setBoundsDirty is called.
        KWRect<double> r(0, 0, -1, -1);
        if (_textLayout)
            _textLayout->getTypographicBounds(&r, state, true, false);
        else if (_element)
            _element->getImageBounds(&r, state);
        _contentBounds = r;
        _boundsDirty = false;
    }
    // One rectangle serves every render state: once measured, it is returned for later states too
    // until it is marked stale.
    return _contentBounds;
}

void TXTextScrollBehavior::setBoundsDirty()
{
    std::lock_guard<std::recursive_mutex> lock(_stateLock);
    _boundsDirty = true;
}

bool TXTextScrollBehavior::isBoundsDirty() const
{
    std::lock_guard<std::recursive_mutex> lock(_stateLock);
    return _boundsDirty;
}

double TXTextScrollBehavior::getLastScrollStep() const
{
    std::lock_guard<std::recursive_mutex> lock(_stateLock);
    return _lastStep;
}

// There is a single value for both axes, so the last writer wins.
void TXTextScrollBehavior::setLastScrollStep(double step)
{
    std::lock_guard<std::recursive_mutex> lock(_stateLock);
    _lastStep = step;
}

// Copies the latest rate from the atomic, which is 0 before any has been stored. Evaluation itself
// leaves the channel alone, so the label stays at its old value until this is called.
void TXTextScrollBehavior::refreshScrollRateLabel() { _rateLabel->setValue(kCMTimeZero, getLastScrollRate()); }
