/*
 * Ties a strip slider to the font size of the selected text. The methods here supply the slider's
 * texts and width, read and write the size at the delegate's current time, and bracket a change
 * with the delegate's continuous-channel calls. Notifications that match the mask have the value
 * read again.
 */
#include <Talvex/UI/FunctionBar/QVKBSFontSizeSliderBarItemController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>



QVKBSFontSizeSliderBarItemController::QVKBSFontSizeSliderBarItemController(std::string shortIdentifier,
                                                                         QVDocument* document, QVKBSSliderBarItem* item)
    : QVKBSSliderBarItemBaseController(std::move(shortIdentifier), document, item)
{
    // Called here because virtual calls made while the base is being constructed would not reach
    // this class's overrides.
    setUp();
}

void QVKBSFontSizeSliderBarItemController::updateWithNotificationFlags(std::uint32_t flags)
{
    // For example, 0x8 refreshes the slider and 0x10 does not.
    if (flags & 0x20000f)
        updateToCurrentDocumentState();
}

KWString QVKBSFontSizeSliderBarItemController::localizedUndoString() const { return QVKBSUndoTitle("Text Format Size"); }
double QVKBSFontSizeSliderBarItemController::sliderWidth() const { return QVKBS_SliderWidth; }
std::string QVKBSFontSizeSliderBarItemController::sliderAccessibilityTitle() const
{
    return QVLocalizedString("KBS - (Text) Font Size", QVKBS_StringTable).toUTF8();
}
std::pair<std::string, std::string> QVKBSFontSizeSliderBarItemController::sliderMinimumValueAccessory() const
{
    return {"text.FontSizeIn", QVLocalizedString("KBS - (Text) Font Size Min", QVKBS_StringTable).toUTF8()};
}
std::pair<std::string, std::string> QVKBSFontSizeSliderBarItemController::sliderMaximumValueAccessory() const
{
    return {"text.FontSizeOut", QVLocalizedString("KBS - (Text) Font Size Max", QVKBS_StringTable).toUTF8()};
}

double QVKBSFontSizeSliderBarItemController::valueFromDelegate(QVTextInfoDelegate* delegate, bool& enabled) const
{
    // A null delegate gives 0 with enabled false, so the flag and not the number tells that there
    // is no text.
    enabled = delegate != nullptr;
    return delegate ? delegate->fontSizeForCurrent(delegate->getCurrentTime()) : 0;
}

void QVKBSFontSizeSliderBarItemController::applyValueToDelegate(QVTextInfoDelegate& delegate, double value)
{
    delegate.setFontSizeForCurrent(delegate.getCurrentTime(), value);
}

void QVKBSFontSizeSliderBarItemController::willChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo)
{
    delegate.willChangeContinuousChannel(undo);
}

void QVKBSFontSizeSliderBarItemController::didChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo,
                                                                std::uint32_t flags)
{
    delegate.didChangeContinuousChannel(undo, flags);
}

double& QVKBSFontSizeSliderBarItemController::lastUpdateTime()
{
    // One time shared by the font-size sliders, separate from the colour picker's, so neither
    // holds back the other's writes.
    static double last = 0;
    return last;
}
