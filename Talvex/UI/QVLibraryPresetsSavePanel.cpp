/*
 * Asks for a name in one modal panel and writes an object to the library as a preset under it.
 * Opening stores the object and its type, builds the panel if needed and runs it. The Save button,
 * the field's action and a Return outside editing lead to saveNotify, which checks the name,
 * writes the preset and ends the run. A refused name or a failed write leaves the run going. The
 * _running flag decides whether endModal and releasePanel do anything.
 */
#include <Talvex/UI/QVLibraryPresetsSavePanel.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVModalWindowRun.h>

#include <kernwell/KWBitmap.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGWindow.h>

#include <functional>
#include <string>

namespace {

std::string presetsPanelText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

/// The panel's name field: Return saves whether or not anything was typed,
/// so that a proposed name (put in after a refusal) is taken with Return as
/// with the Save button. While typing, the field ends its editing and sends
/// its action as any field does.
class QVPresetsSaveNameField final : public WGTextField {
public:
    using WGTextField::WGTextField;
    std::function<void()> acceptShown;

    void keyDown(const ui::Event& e) override
    {
        const std::string& c = e.characters;
        const bool isReturn = !c.empty() && (static_cast<unsigned char>(c[0]) == ui::kReturnCharacter ||
                                             static_cast<unsigned char>(c[0]) == 3 || c == "\n");
        // During editing, Return goes on to the base class, whose action leads to saveNotify as
        // well; taking it here too could save twice for one key.
        if (isReturn && !isEditing() && isEditable() && isEnabled() && acceptShown) {
            acceptShown();
            return;
        }
        WGTextField::keyDown(e);
    }
};

} // namespace

QVLibraryPresetsSavePanel::QVLibraryPresetsSavePanel() = default;
QVLibraryPresetsSavePanel::~QVLibraryPresetsSavePanel() = default;

QVLibraryPresetsSavePanel& QVLibraryPresetsSavePanel::shared()
{
    // The object is never deleted, so no destructor takes its window down at process exit.
    static QVLibraryPresetsSavePanel* panel = new QVLibraryPresetsSavePanel();
    return *panel;
}

void QVLibraryPresetsSavePanel::openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType)
{
    shared()._openWithFactoryBase(object, presetType);
}

bool QVLibraryPresetsSavePanel::loadPanel()
{
    // A panel already built is used again, and this class does not clear the name field between
    // runs.
    if (_pPanel)
        return true;
    ui::Application* app = ui::Application::shared();
    if (!app)
        return false;
    // Field and Save button both end at x 304 (80 + 224 and 216 + 88), 16 short of the width of
    // 320; Cancel ends at 208, 8 before Save.
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 96));
    auto label = std::make_shared<WGTextField>(ui::Rect(16, 18, 60, 22));
    label->setStringValue(presetsPanelText("Library Preset Save Name"));
    label->setEditable(false);
    auto nameField = std::make_shared<QVPresetsSaveNameField>(ui::Rect(80, 16, 224, 24));
    // The handlers capture a bare this; releasePanel drops the widgets' owners here, and the
    // object itself stays.
    nameField->acceptShown = [this] { saveNotify(); };
    _pNameField = nameField;
    _pSaveButton = std::make_shared<WGButton>(ui::Rect(216, 56, 88, 28));
    _pSaveButton->setTitle(presetsPanelText("Library Preset Save Button"));
    _pCancelButton = std::make_shared<WGButton>(ui::Rect(120, 56, 88, 28));
    _pCancelButton->setTitle(presetsPanelText("Library Preset Cancel Button"));
    _pSaveButton->setAction([this](WGButton&) { saveNotify(); });
    _pCancelButton->setAction([this](WGButton&) { cancelNotify(); });
    _pNameField->setAction([this](WGTextField&) { saveNotify(); });
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(label), std::shared_ptr<ui::View>(_pNameField),
          std::shared_ptr<ui::View>(_pCancelButton), std::shared_ptr<ui::View>(_pSaveButton)})
        content->addSubview(view);
    _pPanel = std::make_unique<WGPanel>(*app, ui::Rect(240, 240, 320, 96), ui::kTitledWindowMask);
    _pPanel->setTitle(presetsPanelText("Library Preset Save Title"));
    _pPanel->setContentView(content);
    // Closing the panel's window cancels.
    _pPanel->willClose = [this] { endModal(0); };
    return true;
}

void QVLibraryPresetsSavePanel::_openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType)
{
    // The object is not owned: saveNotify uses this pointer during the run, so it must stay valid
    // until the run ends.
    _pFactoryBase = object;
    _presetType = presetType;
    if (!loadPanel()) {
        // No interface to ask with: a modal run without a panel would never
        // end.
        rt::Log::error("Unable to load QVLibraryPresetsSavePanel nib");
        return;
    }
    // What is typed goes into the name field.
    _pPanel->makeFirstResponder(_pNameField.get());
    // No other line in this class hands out or changes _running, so its value during the run
    // depends on this call.
    QVRunModalWindow(_pPanel.get(), _running);
}

void QVLibraryPresetsSavePanel::endModal(int code)
{
    // Closing the window also comes here. Outside a run the call must do nothing, or it could stop
    // a modal run that belongs to another window.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

void QVLibraryPresetsSavePanel::saveNotify()
{
    if (!_pNameField)
        return;
    const std::string typed = QVEndFieldEditing(*_pNameField);
    const std::optional<std::string> free = QVLibraryModule::canSavePreset(_presetType, typed);
    // Only a name that comes back unchanged is saved. If "Glow" comes back as "Glow 2", the panel
    // beeps, shows "Glow 2" and waits for another confirmation; if nothing comes back, the text
    // stays as typed.
    if (!free || *free != typed) {
        rt::Interaction::current().beep();
        if (free)
            _pNameField->setStringValue(*free);
        return;
    }
    // The base customIcon returns null, so there is an icon only if a subclass supplies one. This
    // local keeps it alive while savePreset uses the bare pointer.
    const std::shared_ptr<KWBitmap> icon = customIcon(_pFactoryBase);
    if (!QVLibraryModule::savePreset(_presetType, typed, icon.get(), true, _pFactoryBase)) {
        // Nothing was written: the user is told, and may try another name.
        rt::Alert alert;
        alert.message = presetsPanelText("Library Preset Write Error");
        rt::Interaction::current().runAlert(alert);
        return;
    }
    // Code 1 stands for a saved preset, 0 for a cancelled or closed panel; _openWithFactoryBase
    // does not look at the result.
    endModal(1);
}

void QVLibraryPresetsSavePanel::cancelNotify() { endModal(0); }

void QVLibraryPresetsSavePanel::releasePanel()
{
    // The modal run works on a bare pointer to the panel, so the panel cannot go while it lasts.
    if (_running)
        return;
    _pPanel.reset();
    _pNameField.reset();
    _pSaveButton.reset();
    _pCancelButton.reset();
    _pFactoryBase = nullptr;
}

std::shared_ptr<KWBitmap> QVLibraryPresetsSavePanel::customIcon(QVFactoryBase*) { return nullptr; }
