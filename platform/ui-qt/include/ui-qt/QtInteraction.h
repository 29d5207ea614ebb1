#pragma once

#include <ui-qt/UiQtExport.h>

#include <runtime/Interaction.h>

class QColorDialog;
class QDialog;
class QObject;

namespace ui::qt {

/// The program's questions as the toolkit's own dialogs: alerts as message
/// boxes (the buttons in their order, the first the default; a check box
/// when the alert has one), the save and open panels as the file dialog and a typed
/// value as a frameless number field at the point asked (Return takes it,
/// Escape or a click outside cancels), a choice as a list dialog. Sheets run as modal dialogs. Main
/// thread only; the window program installs it.
class UI_QT_EXPORT QtInteraction final : public rt::Interaction {
public:
    int runAlert(const rt::Alert& alert) override;
    int runAlertWithCheckBox(const rt::Alert& alert, bool& checked) override;
    rt::SavePanelResult runSavePanel(const rt::SavePanel& panel) override;
    rt::OpenPanelResult runOpenPanel(const rt::OpenPanel& panel) override;
    void beep() override;
    bool runNumberEntry(double x, double y, double& value) override;
    /// The picture on one page of the printer the print dialog chose (the
    /// default printer without the dialog, or the PDF file asked for),
    /// centred with no margins, shrunk proportionally to the printable area
    /// when it is larger.
    bool runPrintOperation(const rt::PrintPicture& picture) override;
    /// A modal list of the choice's items under its message, the selected
    /// item chosen at first: OK (or a double click) answers the item chosen,
    /// Cancel or Escape none.
    std::optional<std::size_t> runChoice(const rt::Choice& choice) override;
    /// Accepts or rejects the innermost choice dialog shown by runChoice.
    void endChoice(bool accepted) override;
    /// A modal dialog over the active window: the question in bold, the
    /// explanation under it, and three buttons in a row, cancel first. The
    /// third choice is the default button; Escape or closing the dialog
    /// cancels. Buttons without a title are "Cancel", "No" and "Yes".
    int runModalQuestion(const rt::Question& question) override;
    /// The shared colour panel as one non-modal colour dialog of the
    /// toolkit (alpha shown when the target shows it): every colour the
    /// user sets is told at once, a press in the dialog to its release
    /// brackets the changes of a drag, and closing it tells the target.
    void showColorPanel(rt::ColorPanel panel) override;
    void closeColorPanel() override;
    /// The dialog shows the colour the program set, without telling it back.
    void setColorPanelColor(const void* owner, const std::array<double, 4>& color) override;
    /// The dialog of the shared panel (null before it was first shown).
    QColorDialog* colorDialog() const { return _colorDialog; }

    ~QtInteraction() override;

private:
    QDialog* _choiceShown = nullptr;
    QColorDialog* _colorDialog = nullptr;
    QObject* _colorDialogWatch = nullptr;
    /// Set while the panel's colour is set from the program, not the user.
    bool _settingColor = false;
};

} // namespace ui::qt
