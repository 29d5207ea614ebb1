/*
 * Shows the stored roundness in the rectangle tool's panel and writes slider moves back to the
 * preferences. The value is read afresh on each contentView call, while setRoundness handles the
 * other direction and keeps the text field in step with the slider.
 */
#include <Talvex/UI/QVRectToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVRectToolOptions);

QVRectToolOptions::~QVRectToolOptions() = default;

std::string QVRectToolOptions::title() const
{
    return QVLocalizedString(KWString("Rectangle Tool Options Title")).toUTF8();
}

std::shared_ptr<ui::View> QVRectToolOptions::contentView()
{
    // The base class supplies the view first; either outlet may still be null afterwards and is
    // then skipped.
    std::shared_ptr<ui::View> view = QVShapeToolOptions::contentView();
    if (const QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        const double roundness = static_cast<float>(preferences->getRotoshapeRoundness());
        if (_pRoundnessSlider)
            _pRoundnessSlider->setDoubleValue(roundness);
        if (_pRoundnessTF)
            _pRoundnessTF->setDoubleValue(roundness);
    }
    return view;
}

void QVRectToolOptions::setRoundness(WGSlider& sender)
{
    // The cast drops the fraction, so a slider at 7.9 stores and shows 7.
    const int roundness = static_cast<int>(sender.doubleValue());
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotoshapeRoundness(roundness);
    if (_pRoundnessTF)
        _pRoundnessTF->setDoubleValue(roundness);
}
