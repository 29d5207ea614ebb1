/*
 * Supplies what parameter rows need while they are built: fonts, label and scrubber frames,
 * localized text, keyed flags and the row controller for a channel. The localizer is shared by the
 * whole process, while the HUD look, the flags and the row maker belong to one context.
 */
#include <paneline/YNBuildContext.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVLabeledParamController.h>

#include <widgetry/WGFont.h>
#include <widgetry/WGTextField.h>

#include <algorithm>

namespace {

YNBuildContext::Localizer& localizer()
{
    static YNBuildContext::Localizer* table = new YNBuildContext::Localizer();
    return *table;
}

} // namespace

YNBuildContext::YNBuildContext(bool isHUD, const KWString& bundleIdentifier)
    : _isHUD(isHUD), _bundleIdentifier(bundleIdentifier)
{
}

ui::Font YNBuildContext::inspectorFont11Regular() { return WGFont::systemFontOfSize(11); }

void YNBuildContext::configureSizeAndThemeVariantForControl(ui::View* control) const
{
    // Null and controls that are not text fields are left untouched.
    auto* field = dynamic_cast<WGTextField*>(control);
    if (!field)
        return;
    field->setFont(inspectorFont11Regular());
    field->setHUDLook(_isHUD);
}

ui::Rect YNBuildContext::labelTextViewFrame(double height, bool isHUD)
{
    const double textHeight = isHUD ? 14 : 16;
    // The cast drops the fraction, so the text starts on a whole point: height 21 outside a HUD
    // gives (21 - 16) / 2 = 2.5, hence y = 2. A height of 10 would give -3 and is held at 0.
    const double y = std::max(0.0, static_cast<double>(static_cast<long>((height - textHeight) / 2)));
    return ui::Rect(isHUD ? 4 : 18, y, kLabelWidth - (isHUD ? 8 : 22), textHeight);
}

ui::Rect YNBuildContext::scrubberFrameInSuperframe(const ui::Rect& superframe) const
{
    return ui::Rect(0, 1, superframe.width(), std::max(0.0, superframe.height() - 2));
}

YNBuildContext* YNBuildContext::withoutIndicatorAndMenu(YNBuildContext* context, bool& indicator, bool& menu)
{
    // Both flags are saved before they are cleared, for restoreIndicatorAndMenu() to put back. A
    // null context leaves the two out-parameters unwritten.
    if (context) {
        indicator = context->shouldDisplayAnimIndicator();
        menu = context->shouldDisplayParameterMenu();
        context->setShouldDisplayAnimIndicator(false);
        context->setShouldDisplayParameterMenu(false);
    }
    return context;
}

void YNBuildContext::restoreIndicatorAndMenu(YNBuildContext* context, bool indicator, bool menu)
{
    if (context) {
        context->setShouldDisplayAnimIndicator(indicator);
        context->setShouldDisplayParameterMenu(menu);
    }
}

void YNBuildContext::setLocalizer(Localizer table)
{
    localizer() = std::move(table);
}

KWString YNBuildContext::localizedString(const KWString& key)
{
    const Localizer& table = localizer();
    return table ? table(key) : key;
}

std::optional<bool> YNBuildContext::boolValue(const std::string& key) const
{
    auto found = _keys.find(key);
    // An absent key stays distinct from one stored as false.
    if (found == _keys.end())
        return std::nullopt;
    return found->second;
}

std::unique_ptr<QVViewController> YNBuildContext::parameterControllerForChan(QVChannelBase* channel)
{
    // The context's own maker goes first, then component rows, then kit rows. A null result passes
    // the channel on, and the labelled row at the end ensures the caller gets a controller.
    if (_rowMaker)
        if (std::unique_ptr<QVViewController> row = _rowMaker(channel, this))
            return row;
    if (std::unique_ptr<QVViewController> row = QVControllerClasses::makeComponentRow(channel, this))
        return row;
    if (std::unique_ptr<QVViewController> row = QVControllerClasses::makeKitRow(channel, this))
        return row;
    return std::make_unique<QVLabeledParamController>(channel, this);
}
