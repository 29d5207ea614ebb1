/*
 * Binds a percent scrubber to the speed of the selected objects and writes it through the retiming
 * utility. A gesture runs begin, action, end: the begin step collects the root set and picks
 * absolute or relative mode, each action computes speeds from that set, and the end step closes
 * the undo capture and refreshes the field. While _relativeValues is set the field holds an offset
 * rather than a speed, so update() leaves it alone until the end step clears the flag. Percent
 * exists only in the field and the range getters; the retiming utility works in ratios, where 1.0
 * is 100%.
 */
#include <Talvex/UI/QVTimeScaleController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVInspectorModule.h>

#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <widgetry/WGScrubber.h>

#include <kernwell/KWString.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Wrapped in a struct so that the header can hold the set by pointer without including the
// retiming utility.
struct QVTimeScaleController::Roots {
    QVRetimingUtil::RootSet set;
};

namespace {

constexpr double tsKScaleRowWidth = 224;
constexpr double tsKScaleRowHeight = 23;

// Null for a null channel and for a channel whose root is not an object root.
QVChannelObjectRoot* tsObjectRootOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVChannelObjectRoot*>(channel->getChannelRoot()) : nullptr;
}

// A channel without an object root counts as 1.0, so it compares equal to an object running at
// 100%.
double tsScaleOf(QVChannelBase* channel)
{
    QVChannelObjectRoot* root = tsObjectRootOf(channel);
    return root ? QVRetimingUtil::GetTimeScale(root) : 1.0;
}

bool tsIsRebuilding() { return QVInspectorModule::isAnyInspectorRebuilding(); }

} // namespace

QVTimeScaleController::QVTimeScaleController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context), _pRoots(std::make_unique<Roots>())
{
    auto row = std::make_shared<ui::View>(ui::Rect(0, 0, tsKScaleRowWidth, tsKScaleRowHeight));
    setView(row);
    encloseViewInBox();
    _pScale = std::make_shared<WGScrubber>(ui::Rect(3, 3, 92, 16));
    _formatter = QVInspNumberFormatter::formatterWithSuffix("%", 0, 100, 2);
    _pScale->setFormatter(_formatter);
    _pScale->setBeginAction([this](WGScrubber& s) { startSegmentedScrubberAction(s); });
    _pScale->setAction([this](WGScrubber& s) { setTimeScaleValue(s); });
    _pScale->setEndAction([this](WGScrubber& s) { endSegmentedScrubberAction(s); });
    view()->addSubview(_pScale);
    setMinWidth(150);
    // Comes last because it reaches refreshRange(), which needs both the scrubber and the
    // formatter.
    update();
}

QVTimeScaleController::~QVTimeScaleController() = default;

// Compares signed ratios within 1e-7, so 1.0 and -1.0 differ although update() would show either
// as 100. With no other channels the result is true.
bool QVTimeScaleController::areAllScalesEqual() const
{
    const double own = tsScaleOf(pChan);
    for (QVChannelBase* other : pChanList)
        if (std::fabs(tsScaleOf(other) - own) >= 1e-7)
            return false;
    return true;
}

double QVTimeScaleController::getMinValueFromChannel(QVChannelBase* channel)
{
    return QVRetimingUtil::GetMinTimeScale(tsObjectRootOf(channel)) * 100.0;
}

double QVTimeScaleController::getMaxValueFromChannel(QVChannelBase* channel)
{
    return QVRetimingUtil::GetMaxTimeScale(tsObjectRootOf(channel)) * 100.0;
}

// The tightest limit wins: maxima of 400 and 250 percent give 250.
double QVTimeScaleController::getMaxValue() const
{
    double value = getMaxValueFromChannel(pChan);
    for (QVChannelBase* other : pChanList)
        value = std::min(value, getMaxValueFromChannel(other));
    return value;
}

double QVTimeScaleController::getMinValue() const
{
    // An offset may go as far down as up: a maximum of 250 gives -250 to 250.
    if (_relativeValues)
        return -getMaxValue();
    double value = getMinValueFromChannel(pChan);
    for (QVChannelBase* other : pChanList)
        value = std::max(value, getMinValueFromChannel(other));
    return value;
}

void QVTimeScaleController::refreshRange()
{
    const double low = getMinValue();
    const double high = getMaxValue();
    _formatter->setMinimum(low);
    _formatter->setMaximum(high);
    _pScale->setMinValue(low);
    _pScale->setMaxValue(high);
}

QVDocument* QVTimeScaleController::document() const
{
    QVChannelBase* channel = associatedChannel();
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

void QVTimeScaleController::startSegmentedScrubberAction(WGScrubber& scrubber)
{
    if (tsIsRebuilding())
        return;
    std::vector<QVChannelObjectRoot*> roots;
    roots.push_back(tsObjectRootOf(pChan));
    for (QVChannelBase* other : pChanList)
        roots.push_back(tsObjectRootOf(other));
    roots.erase(std::remove(roots.begin(), roots.end(), nullptr), roots.end());
    // Entries left from an earlier scrub would otherwise be changed by this one too.
    _pRoots->set.clear();
    QVRetimingUtil::GetRootSetForSetTimeScale(roots, _pRoots->set);
    // Decided before refreshRange(), because getMinValue() depends on the flag. Action type 2
    // stays absolute even when the speeds differ.
    _relativeValues = !areAllScalesEqual() && scrubber.actionType() != 2;
    refreshRange();
    // A relative scrub moves every speed by the offset dragged from 0.
    if (_relativeValues)
        _pScale->setObjectValue(0.0);
    if (QVDocument* doc = document()) {
        const KWString name = QVLocalizedString(KWString("Undo Timing Scale Change"));
        doc->startCaptureModifiedChannels(name);
        // Each object's timing is kept as it stands, so that one undo step
        // brings every one of them back.
        for (const auto& [root, info] : _pRoots->set)
            if (QVChannel* scale = QVRetimingUtil::GetTimeScaleChannel(root))
                root->addToUndo(scale, name);
    }
}

void QVTimeScaleController::setTimeScaleValue(WGScrubber& scrubber)
{
    if (scrubber.actionType() == 2 && tsIsRebuilding())
        return;
    abortAndDirty();
    const double v = scrubber.doubleValue() / 100.0;
    // Each root gets a set of its own because relative targets differ: starts of 0.5 and 2.0 with
    // an offset of 25 become 0.75 and 2.25. The offset is added to the captured start, so repeated
    // actions in one drag do not add up.
    for (const auto& entry : _pRoots->set) {
        QVRetimingUtil::RootSet one;
        one.insert(entry);
        QVRetimingUtil::SetTimeScale(one, _relativeValues ? entry.second.timeScale + v : v);
    }
    // Both codes carry a bit that notify() tests: 0x1000 in the first, 0x800 in the second.
    if (QVDocument* doc = document())
        doc->postNotification(scrubber.actionType() == 2 ? 0x1008 : 0x804);
}

void QVTimeScaleController::endSegmentedScrubberAction(WGScrubber&)
{
    if (tsIsRebuilding())
        return;
    QVChannelBase* channel = associatedChannel();
    if (auto* footage = channel ? dynamic_cast<QVFootage*>(channel->getObjectManipulator()) : nullptr)
        footage->adjustDependentsForReplacement(nullptr);
    if (QVDocument* doc = document()) {
        doc->postNotification(0x1008);
        doc->endCaptureModifiedChannels();
    }
    // Must be cleared before update(), which returns at once while it is set. The call then
    // restores the absolute range and speed, or the mixed state.
    _relativeValues = false;
    update();
}

void QVTimeScaleController::update()
{
    if (!_pScale || _relativeValues)
        return;
    if (areAllScalesEqual()) {
        refreshRange();
        // The sign is dropped for display, so a speed of -0.5 shows as 50.
        _pScale->setObjectValue(std::fabs(tsScaleOf(pChan)) * 100.0);
    } else {
        // The mixed state: an empty field.
        _pScale->setObjectValue(std::nullopt);
    }
}

void QVTimeScaleController::notify(std::uint32_t flags)
{
    if (flags & 0x1800)
        update();
    QVViewController::notify(flags);
}

void QVTimeScaleController::enable()
{
    QVViewController::enable();
    if (_pScale && !_pScale->isEnabled())
        _pScale->setEnabled(true);
}

void QVTimeScaleController::disable()
{
    QVViewController::disable();
    if (_pScale && _pScale->isEnabled())
        _pScale->setEnabled(false);
}
