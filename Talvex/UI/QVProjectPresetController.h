#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGTableView.h>

#include <functional>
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

/// The list of project presets that File ▸ Presets… shows: one row per
/// visible preset of the shared manager, by name. Edit… runs the preset
/// dialog on the selected preset when its file can be written (the
/// built-in ones cannot: a beep); Done closes the list.
class QV_EXPORT QVProjectPresetListController : public WGTableViewDataSource {
public:
    QVProjectPresetListController();
    ~QVProjectPresetListController() override;
    QVProjectPresetListController(const QVProjectPresetListController&) = delete;
    QVProjectPresetListController& operator=(const QVProjectPresetListController&) = delete;

    /// Runs the list modally until Done or its close button.
    void showList();
    ui::View* contentView();
    ui::Window* window();
    /// Edit…: answers what the dialog answered (0 when nothing was edited).
    int editSelected();
    void done();

    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;

    /// How Edit… edits a preset (the preset dialog unless set; tests).
    std::function<int(const std::shared_ptr<QVProjectPreset>&)> editor;

    std::shared_ptr<WGTableView> _pTable;
    std::shared_ptr<WGButton> _pEditButton;
    std::shared_ptr<WGButton> _pDoneButton;
    std::shared_ptr<ui::View> _contentView;

private:
    bool loadNib();
    std::unique_ptr<ui::Window> _window;
    bool _loaded = false;
    bool _running = false;
};

