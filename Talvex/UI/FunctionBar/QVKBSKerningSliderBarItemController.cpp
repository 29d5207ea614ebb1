/*
 * Supplies the kerning-specific parts of a function-bar slider: its texts, the accessories at both
 * ends, and the flags that refresh it. The value lives in a QVTextInfoDelegate and is not cached
 * here. Reading goes through valueFromDelegate, writing through applyValueToDelegate, and the
 * will-change and did-change hooks pass the undo text on to the delegate's kerning channel.
 */
#include <Talvex/UI/FunctionBar/QVKBSKerningSliderBarItemController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>



QVKBSKerningSliderBarItemController::QVKBSKerningSliderBarItemController(std::string shortIdentifier,
                                                                         QVDocument* document, QVKBSSliderBarItem* item)
    : QVKBSSliderBarItemBaseController(std::move(shortIdentifier), document, item)
{
    // Runs in this constructor's body, where virtual calls already reach this class's overrides;
    // during the base constructor they would not.
    setUp();
}

void QVKBSKerningSliderBarItemController::updateWithNotificationFlags(std::uint32_t flags)
{
    // Any one of bits 0 to 3 or bit 21 is enough. Flags of 0x1000 alone, for example, leave the
    // slider as it is.
    if (flags & 0x20000f)
        updateToCurrentDocumentState();
}

KWString QVKBSKerningSliderBarItemController::localizedUndoString() const { return QVKBSUndoTitle("Text Format Kerning"); }
double QVKBSKerningSliderBarItemController::sliderWidth() const { return QVKBS_SliderWidth; }
std::string QVKBSKerningSliderBarItemController::sliderAccessibilityTitle() const
{
    return QVLocalizedString("KBS - (Text) Kerning", QVKBS_StringTable).toUTF8();
}
std::pair<std::string, std::string> QVKBSKerningSliderBarItemController::sliderMinimumValueAccessory() const
{
    return {"text.KerningIn", QVLocalizedString("KBS - (Text) Kerning In", QVKBS_StringTable).toUTF8()};
}
std::pair<std::string, std::string> QVKBSKerningSliderBarItemController::sliderMaximumValueAccessory() const
{
    return {"text.KerningOut", QVLocalizedString("KBS - (Text) Kerning Out", QVKBS_StringTable).toUTF8()};
}

double QVKBSKerningSliderBarItemController::valueFromDelegate(QVTextInfoDelegate* delegate, bool& enabled) const
{
    // The null test comes first, so canApplyKerning is not called without a delegate, and
    // `enabled` is written on every path.
    enabled = delegate && delegate->canApplyKerning();
    return enabled ? delegate->kerningForCurrent() : 0;
}

void QVKBSKerningSliderBarItemController::applyValueToDelegate(QVTextInfoDelegate& delegate, double value)
{
    delegate.setKerningForCurrent(value);
}

void QVKBSKerningSliderBarItemController::willChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo)
{
    delegate.willChangeKerningChannel(undo);
}

void QVKBSKerningSliderBarItemController::didChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo,
                                                                std::uint32_t flags)
{
    delegate.didChangeKerningChannel(undo, flags);
}

double& QVKBSKerningSliderBarItemController::lastUpdateTime()
{
    // One value for all instances of this class, not one for each slider.
    static double last = 0;
    return last;
}
