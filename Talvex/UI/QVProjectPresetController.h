#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>
#include <string>
#include <vector>

class QVNumberFormatter;
class QVProjectPreset;
class WGPopUpButton;
class WGTextField;
class WGButton;

namespace ui {
class View;
class Window;
} // namespace ui

/// The dialog in which one project preset is edited: name, description,
/// frame size, pixel aspect ratio, field dominance, frame rate and 360
/// projection. Done renames the preset through the shared preset manager,
/// writes the other values into it and saves its file; a refused name, a
/// failed rename or a failed save keeps the dialog open behind an alert.
class QV_EXPORT QVProjectPresetController {
public:
    /// The frame rates the rate pop-up lists, in order.
    static const std::vector<double>& standardFrameRates();

    QVProjectPresetController();
    ~QVProjectPresetController();
    QVProjectPresetController(const QVProjectPresetController&) = delete;
    QVProjectPresetController& operator=(const QVProjectPresetController&) = delete;

    /// Runs the dialog on `preset` (kept alive by the caller) modally;
    /// answers 1 when the user confirmed and the preset was saved, else 0.
    int editPreset(const std::shared_ptr<QVProjectPreset>& preset);
    /// Sets the preset and fills the controls without running the dialog.
    void setPreset(const std::shared_ptr<QVProjectPreset>& preset);
    ui::View* contentView();
    ui::Window* window();

    void windowDidLoad();
    void setPixelARFromPopUp();
    void setPixelARFromTF();
    void selectProjectionModeFromPopUp();
    void cancelEdit();
    /// Rename, then the values, then save; true when it all went through
    /// (the modal run then ends with 1).
    bool doneEdit();
    void windowWillClose();
    /// The name field's check: a name with "/" or ":" is refused with an
    /// alert.
    bool isValidName(const std::string& name);

    /// The index of the custom pixel aspect item (the number of ratios + 1).
    int customPixelAspectIndex() const;
    const std::vector<double>& frameRates() const { return _frameRates; }
    /// Field dominance and pixel aspect can be changed (no 360 projection).
    bool flatControlsEnabled() const { return _flatControlsEnabled; }

    // Outlets the nib's builder sets.
    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<WGTextField> _pNameTF;
    std::shared_ptr<WGTextField> _pDescTV;
    std::shared_ptr<WGTextField> _pWidthTF;
    std::shared_ptr<WGTextField> _pHeightTF;
    std::shared_ptr<WGPopUpButton> _pPixelARPopUp;
    std::shared_ptr<WGTextField> _pPixelARTF;
    std::shared_ptr<WGPopUpButton> _pFieldDominancePopUp;
    std::shared_ptr<WGPopUpButton> _pFrameRatePopUp;
    std::shared_ptr<WGPopUpButton> _pProjectionModePopUp;
    std::shared_ptr<WGButton> _pDoneButton;
    std::shared_ptr<WGButton> _pCancelButton;

private:
    bool loadNib();
    void endModal(int code);
    void showAlert(const std::string& message, const std::string& informative);
    void setFlatControlsEnabled(bool on);
    bool _flatControlsEnabled = true;

    std::weak_ptr<QVProjectPreset> _pPreset;
    std::vector<double> _frameRates;
    std::shared_ptr<QVNumberFormatter> _sizeFormatter;
    std::shared_ptr<QVNumberFormatter> _ratioFormatter;
    bool _loaded = false;
    bool _running = false;
    std::unique_ptr<ui::Window> _window;
};

/// Registers the nib "QVProjectPresetController".
QV_EXPORT void QVRegisterProjectPresetNib();
