/*
 * Adds a roundness slider and its text field to the mask panel. Asking for the view copies the
 * stored preference into both controls; moving the slider writes the preference and the text
 * field.
 */
#include <Talvex/UI/QVMaskRectToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVMaskRectToolOptions);

QVMaskRectToolOptions::~QVMaskRectToolOptions() = default;

std::string QVMaskRectToolOptions::title() const
{
    return QVLocalizedString(KWString("Mask Rectangle Tool Options Title")).toUTF8();
}

std::shared_ptr<ui::View> QVMaskRectToolOptions::contentView()
{
    // The base call comes first because it loads the nib, and the roundness controls can be null
    // until then.
    std::shared_ptr<ui::View> view = QVMaskToolOptions::contentView();
    if (const QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        const double roundness = static_cast<float>(preferences->getRotomaskRoundness());
        if (_pRoundnessSlider)
            _pRoundnessSlider->setDoubleValue(roundness);
        if (_pRoundnessTF)
            _pRoundnessTF->setDoubleValue(roundness);
    }
    return view;
}

void QVMaskRectToolOptions::setRoundness(WGSlider& sender)
{
    // The cast drops the fraction: a slider at 7.9 stores and shows 7.
    const int roundness = static_cast<int>(sender.doubleValue());
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotomaskRoundness(roundness);
    if (_pRoundnessTF)
        _pRoundnessTF->setDoubleValue(roundness);
}
