#pragma once

#include <ui-qt/UiQtExport.h>

#include <runtime/Interaction.h>

namespace ui::qt {

/// The program's questions as the toolkit's own dialogs: alerts as message
/// boxes (the buttons in their order, the first the default; a check box
/// when the alert has one) and the save panel as the file dialog. Sheets
/// run as modal dialogs. Main thread only; the window program installs it.
class UI_QT_EXPORT QtInteraction final : public rt::Interaction {
public:
    int runAlert(const rt::Alert& alert) override;
    int runAlertWithCheckBox(const rt::Alert& alert, bool& checked) override;
    rt::SavePanelResult runSavePanel(const rt::SavePanel& panel) override;
    void beep() override;
};

} // namespace ui::qt
