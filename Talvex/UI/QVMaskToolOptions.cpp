/*
 * Shows the mask preferences in the panel's controls and writes the user's changes back.
 * contentView fills the controls from the preferences on each call, and the three setters go the
 * other way. With no preference manager the controls keep their values.
 */
#include <Talvex/UI/QVMaskToolOptions.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVShapeToolOptions.h>
#include <Talvex/UI/detail/QVToolOptionsNibs.h>
#include <kernwell/KWBlend.h>
#include <runtime/Log.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

QVMaskToolOptions::QVMaskToolOptions(void* tool) : QVToolOptionsHUDCtlr(tool) { QVRegisterToolOptionsNibs(); }

QVMaskToolOptions::~QVMaskToolOptions() = default;

std::shared_ptr<ui::View> QVMaskToolOptions::contentView()
{
    // The nib name is virtual, so a derived panel loads its own layout here. The load is skipped
    // once a view is set and tried again on the next call while there is none.
    if (!_pOptionsView && !ui::NibRegistry::load(optionsNibName(), *this))
        rt::Log::error("QVMaskToolOptions: Unable to load nib");
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (!preferences)
        return _pOptionsView;
    // The item index is the enum value, here and in setBlendMode, so the menu's order must match
    // KWMaskBlendMode.
    if (_pBlendModePopUp)
        _pBlendModePopUp->selectItemAtIndex(static_cast<int>(preferences->getRotomaskBlendMode()));
    const double feather = static_cast<float>(preferences->getRotomaskFeather());
    if (_pFeatherSlider)
        _pFeatherSlider->setDoubleValue(feather);
    if (_pFeatherTF)
        _pFeatherTF->setDoubleValue(feather);
    if (_pMaskColorPopUp)
        _pMaskColorPopUp->selectItemAtIndex(preferences->getRotoshapeMaskColorIndex());
    return _pOptionsView;
}

void QVMaskToolOptions::setFeather(WGSlider& sender)
{
    // The rounded width goes to both the preference and the text field, so the two agree.
    const double feather = QVShapeToolOptions::roundWidth(sender.doubleValue());
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotomaskFeather(feather);
    if (_pFeatherTF)
        _pFeatherTF->setDoubleValue(feather);
}

void QVMaskToolOptions::setBlendMode(WGPopUpButton& sender)
{
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotomaskBlendMode(
            static_cast<QVPreferenceManager::KWMaskBlendMode>(sender.indexOfSelectedItem()));
}

void QVMaskToolOptions::setMaskColor(WGPopUpButton& sender)
{
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setRotoshapeMaskColorIndex(sender.indexOfSelectedItem());
}
