#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>
#include <memory>

class QVTimelineModule;
class WGButton;

namespace ui {
class Panel;
}

/// The small modal panel in which the user picks how the pasteboard goes
/// into the timeline: insert (make room first), overwrite (clear that time
/// first) or replace (the targeted content is exchanged). The choices are
/// radio toggles that keep their state between openings; a choice that is
/// not possible when the panel opens moves to the first possible one in the
/// order insert, overwrite, replace.
///
/// Main thread only.
class QV_EXPORT QVTimelinePasteSpecialPanel {
public:
    QVTimelinePasteSpecialPanel();
    ~QVTimelinePasteSpecialPanel();
    QVTimelinePasteSpecialPanel(const QVTimelinePasteSpecialPanel&) = delete;
    QVTimelinePasteSpecialPanel& operator=(const QVTimelinePasteSpecialPanel&) = delete;

    /// Shows the panel for the module and runs it modally; the chosen way
    /// runs (with OK) before the panel closes.
    void openWithTimelineController(QVTimelineModule* module);
    /// OK: the chosen way, then the modal run ends.
    void okNotify();
    /// Cancel: the modal run ends.
    void cancelNotify();

    /// Makes the panel and its controls when missing (false without an
    /// application to make them in).
    bool loadPanel();
    ui::Panel* panel() const { return _panel.get(); }
    WGButton* insertToggle() const { return _insertToggle.get(); }
    WGButton* overwriteToggle() const { return _overwriteToggle.get(); }
    WGButton* replaceToggle() const { return _replaceToggle.get(); }
    WGButton* okButton() const { return _okButton.get(); }

    /// Called once the panel stands in its modal loop (tests choose and
    /// confirm from here, as a user would).
    static std::function<void(QVTimelinePasteSpecialPanel&)>& modalHook();

private:
    /// Chooses one toggle, clearing the two others (null: none chosen).
    void choose(WGButton* toggle);

    std::unique_ptr<ui::Panel> _panel;
    std::shared_ptr<WGButton> _replaceToggle;
    std::shared_ptr<WGButton> _insertToggle;
    std::shared_ptr<WGButton> _overwriteToggle;
    std::shared_ptr<WGButton> _okButton;
    std::shared_ptr<WGButton> _cancelButton;
    QVTimelineModule* _timelineController = nullptr;
    bool _running = false;
};
