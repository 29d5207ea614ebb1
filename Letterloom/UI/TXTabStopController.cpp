/*
 * Edits one tab stop through two channels, position and type, with a scrubber and a pop-up built
 * in the constructor. Both controls report to setChannelValue, which tells them apart by pointer,
 * writes the value at time zero and marks the selected paragraphs dirty. The start and end
 * handlers announce and close the change around a whole drag, while a pop-up choice makes both
 * calls itself. update goes the other way and loads the controls from the channels.
 */
#include <Letterloom/UI/TXTabStopController.h>

#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextLayout.h>

#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVKitViews.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGScrubber.h>

#include <ui/Menu.h>
#include <ui/View.h>

#include <limits>

TXTabStopController::TXTabStopController(TXTabStop* tab, TXTextLayout* text, YNBuildContext* context)
    : QVViewController(nullptr, context), _tab(tab), _text(text)
{
    if (_tab) {
        addOrResetAssociatedChannel(&_tab->getPositionChannel(), true, true);
        addOrResetAssociatedChannel(&_tab->getTypeChannel(), true, true);
    }
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, kRowWidth, kRowHeight));
    _pPopUp = std::make_shared<WGPopUpButton>(ui::Rect(2, 2, 115, 22));
    auto menu = std::make_shared<ui::Menu>();
    if (_tab)
        for (const KWString& name : _tab->getTypeChannel().getStringList()) {
            // A separator takes a menu position like a named item, so the pop-up index still
            // matches the entry's index in the type channel's list.
            if (name.toUTF8() == "-")
                menu->addItem(ui::MenuItem::separator());
            else
                menu->addItem(std::make_shared<ui::MenuItem>(name.toUTF8(), std::string()));
        }
    _pPopUp->setMenu(menu);
    _pPopUp->setAction([this](WGPopUpButton& p) { setChannelValue(&p); });
    _pTF = std::make_shared<WGScrubber>(ui::Rect(123, 5, 66, 16));
    _pTF->setFormatter(
        QVInspNumberFormatter::formatterWithSuffix(std::string(), 0, std::numeric_limits<float>::max(), 1));
    _pTF->setMinValue(0);
    _pTF->setMaxValue(std::numeric_limits<float>::max());
    _pTF->setAction([this](WGScrubber& s) { setChannelValue(&s); });
    _pTF->setBeginAction([this](WGScrubber& s) { startSegmentedScrubberAction(&s); });
    _pTF->setEndAction([this](WGScrubber& s) { endSegmentedScrubberAction(&s); });
    view->addSubview(_pPopUp);
    view->addSubview(_pTF);
    setView(view);
    setMinWidth(150);
    // Last, because update dereferences both controls and selects from the menu.
    update();
}

TXTabStopController::~TXTabStopController()
{
    _text = nullptr;
    _tab = nullptr;
}

// Index 2 gives 2; -1, 4 or 7 gives 0.
int TXTabStopController::typeForIndex(int index) { return index >= 1 && index <= 3 ? index : 0; }

void TXTabStopController::setChannelValue(void* sender)
{
    if (!_tab || !_controlsEnabled)
        return;
    willSetChannelValue();
    // startSegmentedScrubberAction announces the change when a drag begins, so this branch makes
    // no aboutToChange call.
    if (sender == _pTF.get()) {
        const double value = _pTF->doubleValue();
        _tab->getPositionChannel().setValue(kCMTimeZero, value < 0 ? 0.0 : value);
        abort();
        if (_text)
            _text->setSelectedParagraphsDirty(true);
    } else if (sender == _pPopUp.get()) {
        aboutToChangeController();
        aboutToChangeChannel(&_tab->getTypeChannel());
        _tab->getTypeChannel().setValue(kCMTimeZero, typeForIndex(_pPopUp->indexOfSelectedItem()));
        if (_text)
            _text->setSelectedParagraphsDirty(true);
        didChangeChannel();
    }
    didSetChannelValue();
}

void TXTabStopController::startSegmentedScrubberAction(void*)
{
    if (!_tab)
        return;
    _scrubbing = true;
    aboutToChangeController();
    aboutToChangeChannel(&_tab->getPositionChannel());
}

void TXTabStopController::endSegmentedScrubberAction(void*)
{
    // Tests the flag, not _tab: if invalidateTabPointer runs during a drag, the change opened at
    // its start is still closed, and an end without a start does nothing.
    if (!_scrubbing)
        return;
    _scrubbing = false;
    if (_text)
        _text->setSelectedParagraphsDirty(false);
    didChangeChannel();
}

void TXTabStopController::update()
{
    if (!_tab)
        return;
    _pTF->setObjectValue(_tab->getPositionChannel().getValueAsDouble(kCMTimeZero));
    _pPopUp->selectItemAtIndex(_tab->getTypeAsIndex());
}

void TXTabStopController::setIsEnabled(bool on)
{
    _pTF->setEnabled(on);
    // setChannelValue tests this flag, so while it is false a pop-up choice is not written either.
    _controlsEnabled = on;
}
