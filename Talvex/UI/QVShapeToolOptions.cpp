/*
 * Fills the shape tools' panel from the stored preferences and writes control changes straight
 * back to them. contentView loads the interface file while there is no view, then copies the
 * switches, colours and width into whichever outlets are set. The actions go the other way and
 * keep dependent controls in step, such as a colour well with its switch. Outlets are tested
 * before use, so a panel may leave controls out.
 */
#include <Talvex/UI/QVShapeToolOptions.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/detail/QVToolOptionsNibs.h>
#include <kernwell/KWColor.h>
#include <runtime/Log.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColorWell.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <cmath>

QVShapeToolOptions::QVShapeToolOptions(void* tool) : QVToolOptionsHUDCtlr(tool) { QVRegisterToolOptionsNibs(); }

QVShapeToolOptions::~QVShapeToolOptions() = default;

// Halves round upward: 2.5 gives floor(3.0000001) = 3 and -2.5 gives floor(-1.9999999) = -2. The
// extra 0.0000001 also lifts a value a hair short of a half, so 2.49999995 becomes 3.
double QVShapeToolOptions::roundWidth(double value) { return std::trunc(std::floor(value + 0.5 + 0.0000001)); }

std::shared_ptr<ui::View> QVShapeToolOptions::contentView()
{
    // A load that leaves no view is logged and tried again at the next call.
    if (!_pOptionsView && !ui::NibRegistry::load(optionsNibName(), *this))
        rt::Log::error(optionsNibName() + ": Unable to load nib");
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (!preferences)
        return _pOptionsView;
    const bool fill = preferences->getIsRotoshapeFillEnabled();
    const bool outline = preferences->getIsRotoshapeOutlineEnabled();
    if (_pFillButton)
        _pFillButton->setState(fill ? 1 : 0);
    if (_pOutlineButton)
        _pOutlineButton->setState(outline ? 1 : 0);
    KWColor colour;
    if (_pFillColorWell) {
        preferences->getRotoshapeFillColor(colour);
        _pFillColorWell->setColor(QVToolOptionsColor(colour));
        _pFillColorWell->setEnabled(fill);
    }
    if (_pOutlineColorWell) {
        preferences->getRotoshapeOutlineColor(colour);
        _pOutlineColorWell->setColor(QVToolOptionsColor(colour));
        // A panel without an outline switch keeps the colour editable.
        _pOutlineColorWell->setEnabled(outline || !_pOutlineButton);
    }
    const double width = static_cast<float>(preferences->getRotoshapeOutlineWidth());
    if (_pOutlineWidthSlider)
        _pOutlineWidthSlider->setDoubleValue(width);
    if (_pOutlineWidthTF)
        _pOutlineWidthTF->setDoubleValue(width);
    return _pOptionsView;
}

void QVShapeToolOptions::toggleFill(WGButton& sender)
{
    const bool on = sender.state() != 0;
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setIsRotoshapeFillEnabled(on);
    if (_pFillColorWell)
        _pFillColorWell->setEnabled(on);
}

void QVShapeToolOptions::setFillColor(WGColorWell& sender)
{
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotoshapeFillColor(QVToolOptionsKWColor(sender.color()));
}

void QVShapeToolOptions::toggleOutline(WGButton& sender)
{
    const bool on = sender.state() != 0;
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setIsRotoshapeOutlineEnabled(on);
    if (_pOutlineColorWell)
        _pOutlineColorWell->setEnabled(on);
}

void QVShapeToolOptions::setOutlineColor(WGColorWell& sender)
{
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotoshapeOutlineColor(QVToolOptionsKWColor(sender.color()));
}

void QVShapeToolOptions::setOutlineWidth(WGSlider& sender)
{
    // The rounded width goes to the preference and the text field, but not back to the slider: at
    // 4.6 both are given 5 while the slider stays where it was until the next contentView.
    const double width = roundWidth(sender.doubleValue());
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotoshapeOutlineWidth(width);
    if (_pOutlineWidthTF)
        _pOutlineWidthTF->setDoubleValue(width);
}
