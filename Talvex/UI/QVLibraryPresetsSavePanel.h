#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

#include <memory>

class KWBitmap;
class QVFactoryBase;
class WGButton;
class WGPanel;
class WGTextField;

namespace ui {
class Window;
}

/// The panel that saves an object as a library preset: a name field, Save
/// and Cancel, run modally. A name the library would store differently is
/// refused with a beep and the free variant filled in, which a second press
/// saves. One panel serves the process; it is made on first use.
class QV_EXPORT QVLibraryPresetsSavePanel {
public:
    virtual ~QVLibraryPresetsSavePanel();

    /// Runs the process's panel for `object`, as a preset of `presetType`.
    static void openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType);
    /// The process's panel, made on first use and never freed.
    static QVLibraryPresetsSavePanel& shared();
    void _openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType);

    /// The Save button: saved (the modal run ends) only when the library
    /// stores the name as typed; a refusal beeps and proposes the free
    /// name; a failed write shows the write-error alert and the panel stays.
    void saveNotify();
    /// The Cancel button: the modal run ends without saving.
    void cancelNotify();
    /// The icon stored with the preset; none here.
    virtual std::shared_ptr<KWBitmap> customIcon(QVFactoryBase* object);

    /// The panel's parts (null until it is built, and without an interface).
    /// The panel takes the keyboard when it opens, in its name field.
    WGPanel* panel() const { return _pPanel.get(); }
    WGTextField* nameField() const { return _pNameField.get(); }
    WGButton* saveButton() const { return _pSaveButton.get(); }
    WGButton* cancelButton() const { return _pCancelButton.get(); }
    QVFactoryBase* factoryBase() const { return _pFactoryBase; }
    const KWUUID& presetType() const { return _presetType; }
    bool isRunning() const { return _running; }
    /// Lets the panel's window go (the interface it was made in is going);
    /// the next opening builds it again.
    void releasePanel();

protected:
    QVLibraryPresetsSavePanel();

private:
    /// Builds the panel once; false without an interface.
    bool loadPanel();
    void endModal(int code);

    std::shared_ptr<WGTextField> _pNameField;
    std::shared_ptr<WGButton> _pSaveButton;
    std::shared_ptr<WGButton> _pCancelButton;
    std::unique_ptr<WGPanel> _pPanel;
    QVFactoryBase* _pFactoryBase = nullptr;
    KWUUID _presetType;
    bool _running = false;
};
