/*
 * Links one slider with the selected text in both directions. On a refresh, valueFromDelegate
 * reads the text and the result is set on the slider. In the other direction, slider changes reach
 * updateDocumentIsStarting as two flags and are written by applyValueToDelegate, with will-change
 * and did-change hooks at the start and end of the edit. A subclass supplies the hooks and
 * settings, and the latest values are mirrored in one static map shared by the instances.
 */
#include <Talvex/UI/FunctionBar/QVKBSSliderBarItemBaseController.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>

// Passing 0 decimal digits to _slider makes it round to whole numbers, so 12.6 becomes 13. The
// item is kept as a raw pointer and may be null.
QVKBSSliderBarItemBaseController::QVKBSSliderBarItemBaseController(std::string shortIdentifier, QVDocument* document,
                                                                   QVKBSSliderBarItem* item)
    : _shortIdentifier(std::move(shortIdentifier)), _owner(document), _item(item), _slider(item, {}, 0)
{
    // Both callbacks capture this, which is why the destructor replaces them with empty ones
    // before the members are destroyed.
    _owner.setDelegate([this](std::uint32_t flags) { updateWithNotificationFlags(flags); });
    _slider.setDelegate([this](QVKBSSliderBarItem*, bool s, bool d) { onKBSSliderBarItem(s, d); });
}

QVKBSSliderBarItemBaseController::~QVKBSSliderBarItemBaseController()
{
    _owner.setDelegate({});
    _slider.setDelegate({});
}

void QVKBSSliderBarItemBaseController::setUp()
{
    if (_item) {
        // The range has to be set before the refresh at the end, because setDoubleValue clamps to
        // it: with the item's default range of 0 to 1, a value of 50 would end up as 1.
        _item->width = sliderWidth();
        _item->minValue = sliderMinValue();
        _item->maxValue = sliderMaxValue();
        _item->altIncrementValue = sliderIncrementValue();
        _item->accessibilityTitle = sliderAccessibilityTitle();
        const auto minimum = sliderMinimumValueAccessory();
        const auto maximum = sliderMaximumValueAccessory();
        _item->minimumValueAccessoryImage =
            minimum.first.empty() ? std::string() : QVKBSIdentifier::imageNameForShortIdentifier(minimum.first);
        _item->minimumValueAccessoryDescription = minimum.second;
        _item->maximumValueAccessoryImage =
            maximum.first.empty() ? std::string() : QVKBSIdentifier::imageNameForShortIdentifier(maximum.first);
        _item->maximumValueAccessoryDescription = maximum.second;
        sharedValues()[keyPathForSliderValue()] = _item->value;
    }
    updateToCurrentDocumentState();
}

std::string QVKBSSliderBarItemBaseController::keyPathForSliderValue() const { return "values." + _shortIdentifier; }

std::map<std::string, double>& QVKBSSliderBarItemBaseController::sharedValues()
{
    // Controllers with the same short identifier share one entry. Renaming a controller starts a
    // new entry and leaves the old one in the map.
    static std::map<std::string, double> values;
    return values;
}

void QVKBSSliderBarItemBaseController::setVisible(bool visible)
{
    if (visible)
        updateToCurrentDocumentState();
    else
        endOpenDrag();
}

void QVKBSSliderBarItemBaseController::endOpenDrag()
{
    // Ending the tracking calls back into updateDocumentIsStarting with (false, true), which
    // applies the last value and runs the did-change step. The sliding flag is then clear, so a
    // second call does nothing.
    if (_slider.isSliding())
        _slider.onDidEndContinuousTracking();
}

void QVKBSSliderBarItemBaseController::updateWithNotificationFlags(std::uint32_t) {}

void QVKBSSliderBarItemBaseController::updateToCurrentDocumentState()
{
    QVTextInfoDelegate* delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocumentOwner(&_owner);
    // While a drag is open the slider leads. A refresh arriving in the middle, perhaps from the
    // drag's own edits, would otherwise move it against the user.
    if (_slider.isSliding())
        return;
    bool enabled = false;
    const double value = valueFromDelegate(delegate, enabled);
    if (_item && _item->enabled != enabled) {
        _item->enabled = enabled;
        if (_item->didChange)
            _item->didChange();
    }
    // setDoubleValue does not call the slider's delegate, so a refresh is not taken for an edit.
    // The mirror gets the rounded and clamped result, not the raw value.
    _slider.setDoubleValue(value);
    sharedValues()[keyPathForSliderValue()] = _slider.doubleValue();
}

void QVKBSSliderBarItemBaseController::updateDocumentIsStarting(bool isStarting, bool isDone)
{
    // Intermediate values are throttled against the last one applied, so
    // that a drag faster than the limit still shows its values at the limit.
    const double now = QVKBSAbsoluteTime();
    double& last = lastUpdateTime();
    // The first and last calls of a drag pass regardless of the time, so the final value is not
    // dropped when it follows closely on an intermediate one.
    if (!isStarting && !isDone && now - last < QVKBS_MinTimeBetweenUpdates)
        return;
    last = now;
    QVTextInfoDelegate* delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocumentOwner(&_owner);
    if (!delegate)
        return;
    QVDocument* document = _owner.getDocument();
    if (!document || !document->getScene())
        return;
    QVSceneNode* node = delegate->currentNode;
    // A drag arrives as (true, false), any number of (false, false) and then (false, true), so
    // only its two ends reach the change hooks. A single press arrives as (true, true) and runs
    // will-change, apply and did-change in this one call.
    if (isStarting)
        willChangeChannel(node);
    applyValueToDelegate(*delegate, _slider.doubleValue());
    sharedValues()[keyPathForSliderValue()] = _slider.doubleValue();
    if (isDone)
        didChangeChannel(node);
}

// Works through the node's own delegate and points its currentNode at the node before the hook
// runs. A null node, or one without a delegate, is ignored.
void QVKBSSliderBarItemBaseController::willChangeChannel(QVSceneNode* node)
{
    QVTextInfoDelegate* delegate = node ? node->getTextInfoDelegate() : nullptr;
    if (!delegate)
        return;
    delegate->currentNode = node;
    willChangeWithDelegate(*delegate, localizedUndoString());
}

void QVKBSSliderBarItemBaseController::didChangeChannel(QVSceneNode* node)
{
    QVTextInfoDelegate* delegate = node ? node->getTextInfoDelegate() : nullptr;
    if (!delegate)
        return;
    delegate->currentNode = node;
    didChangeWithDelegate(*delegate, localizedUndoString(), didChangeChannelAdditionalNotificationFlags());
}

double QVKBSSliderBarItemBaseController::valueFromDelegate(QVTextInfoDelegate*, bool& enabled) const
{
    enabled = false;
    return 0;
}

void QVKBSSliderBarItemBaseController::applyValueToDelegate(QVTextInfoDelegate&, double) {}
void QVKBSSliderBarItemBaseController::willChangeWithDelegate(QVTextInfoDelegate&, const KWString&) {}
void QVKBSSliderBarItemBaseController::didChangeWithDelegate(QVTextInfoDelegate&, const KWString&, std::uint32_t) {}
