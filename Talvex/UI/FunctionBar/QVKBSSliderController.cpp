/*
 * Holds the value of one slider and reports its changes. Values are rounded first, then clamped to
 * the item's range and written to the item. User actions go on to the delegate with two flags,
 * derived from whether a drag is open, while a plain setDoubleValue leaves the delegate alone.
 */
#include <Talvex/UI/FunctionBar/QVKBSSliderController.h>

#include <algorithm>
#include <cmath>

QVKBSSliderController::QVKBSSliderController(QVKBSSliderBarItem* item, Delegate delegate, std::uint64_t decimalDigits)
    : _item(item), _delegate(std::move(delegate)), _decimalDigits(decimalDigits),
      _decimalFactor(std::pow(10.0, double(decimalDigits)))
{
    // The item's starting value is taken as it is, without rounding or clamping.
    if (_item)
        _doubleValue = _item->value;
}

QVKBSSliderController::~QVKBSSliderController() { _item = nullptr; }

void QVKBSSliderController::setDoubleValue(double value)
{
    if (!_item) {
        _doubleValue = std::round(value * _decimalFactor) / _decimalFactor;
        return;
    }
    // With 0 digits the factor is 1, so in a range of 0 to 100 the value 104.6 rounds to 105 and
    // is clamped to 100. Clamping comes last because rounding could step past a limit.
    double q = std::round(value * _decimalFactor) / _decimalFactor;
    q = std::min(std::max(q, _item->minValue), _item->maxValue);
    if (_item->value != q) {
        _item->value = q;
        if (_item->didChange)
            _item->didChange();
    }
    // Read back from the item because didChange may have altered it.
    _doubleValue = _item->value;
}

void QVKBSSliderController::onSliderBarItem()
{
    if (_item)
        setDoubleValue(_item->value);
    // Gives (true, true) when no drag is open and (false, false) during one.
    updateDelegateIsStarting(!_isSliding, !_isSliding);
}

void QVKBSSliderController::onSliderAccessory(bool minimumAccessory)
{
    if (!_item)
        return;
    // Without an increment the step is a tenth of the range, so 0 to 100 gives 10.
    const double step =
        _item->altIncrementValue > 0 ? _item->altIncrementValue : (_item->maxValue - _item->minValue) / 10.0;
    const double direction = minimumAccessory ? -1.0 : 1.0;
    double next = std::round((_item->value + direction * step) * _decimalFactor) / _decimalFactor;
    next = std::min(std::max(next, _item->minValue), _item->maxValue);
    if (_item->value != next) {
        _item->value = next;
        if (_item->didChange)
            _item->didChange();
    }
    setDoubleValue(_item->value);
    // Sent even when the value was already at its limit and did not move.
    updateDelegateIsStarting(true, true);
}

void QVKBSSliderController::onWillBeginContinuousTracking()
{
    if (_isSliding)
        return;
    // Set before the delegate runs, so that isSliding() already answers true while the first edit
    // is made.
    _isSliding = true;
    updateDelegateIsStarting(true, false);
}

void QVKBSSliderController::onDidEndContinuousTracking()
{
    if (!_isSliding)
        return;
    _isSliding = false;
    updateDelegateIsStarting(false, true);
}

// Cancelling keeps the value reached; the earlier one is not restored.
void QVKBSSliderController::onDidCancelContinuousTracking() { onDidEndContinuousTracking(); }

void QVKBSSliderController::updateDelegateIsStarting(bool isStarting, bool isDone)
{
    if (_delegate)
        _delegate(_item, isStarting, isDone);
}
