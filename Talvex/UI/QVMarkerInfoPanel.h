#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVTimeMarker.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWString.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QVChannelObjectRoot;
class QVDocument;
class QVTimecodeFormatter;
class QVTimeMarkerSet;
class WGButton;
class WGPopUpButton;
class WGSegmentedControl;
class WGTextField;

namespace ui {
class Panel;
class Window;
} // namespace ui

/// The modal panel that edits the markers of one owner (an object, or the
/// project on the scene's root) one at a time: name, start, duration,
/// comment, colour and kind, with Previous and Next, Delete, OK and Cancel.
/// Every edit goes to a working copy of the set; OK and Delete replace the
/// owner's set with it in one undo step, Cancel (or closing) discards it.
///
/// The panel's values are kept in `fields()`; with an application and a
/// main loop the panel is a modal window ("QVMarkerInfoPanel" for an
/// object's markers, "QVMarkerGlobalInfoPanel" for the project's) whose
/// controls show those values and whose actions run the ones below. A time
/// typed where another marker of the working copy starts is refused: the
/// field goes back to the marker's own start, the commit stops and the
/// panel beeps (refusedTime); typed into the time field itself it also
/// shows an alert on the panel.
class QV_EXPORT QVMarkerInfoPanel {
public:
    /// Colour index to colour segment, and back.
    static constexpr std::array<int, 9> kToUIOrder{0, 3, 5, 6, 1, 2, 8, 4, 7};
    static constexpr std::array<int, 9> kToMarkerOrder{0, 4, 5, 1, 7, 2, 3, 8, 6};
    /// The segment showing a colour index (taken modulo 9 first).
    static int toUIOrder(int color);
    /// The colour index of a segment; −1 for no segment (or one out of range).
    static int toMarkerOrder(int segment);
    /// Whether a kind is in the same class as another (equal; both build in, 3 or 4;
    /// both build out, 5 to 7; both the poster frame, 8).
    static bool isMarkerType(int kind, int inTheSameClassAs);

    /// What the dialog's controls hold, one member per control: the name
    /// field's text, the start and duration fields' values, the comment's
    /// text, the colour control's selected segment (−1: none) and the tag
    /// of the kind pop-up's selected item.
    struct Fields {
        std::string labelField;
        double timeField = 0;     // scene frames
        double durationField = 0; // frames
        std::string commentText;
        int colorSegmentedControl = -1;
        int typeMenu = 0;
    };
    /// Which controls can be used.
    struct Enables {
        bool deleteButton = false;
        bool label = false;
        bool duration = false;
        bool previous = false;
        bool next = false;
        double timeMin = 0, timeMax = 0;
        double durationMin = 0, durationMax = 0;
        /// Kinds offered (a transition document offers only 0 and 8).
        std::array<bool, 10> kinds{};
    };

    /// The shared panel (made on first use).
    static QVMarkerInfoPanel& shared();
    /// Runs the modal dialog for the root (the project-marker panel for the
    /// scene's own root), returning when it closes.
    static void openWithRoot(QVChannelObjectRoot* root, const QVTimeMarker& marker, const KWTimeRange* range,
                             QVDocument* document);
    /// Replaces the modal window (a headless caller edits `fields()` and
    /// calls the actions from here). Without a runner and without an
    /// application the panel ends at once and changes nothing.
    using Runner = std::function<void(QVMarkerInfoPanel&)>;
    static void setRunner(Runner runner);
    /// Called once the window stands in its modal run (tests type and
    /// press from here, as a user would).
    static std::function<void(QVMarkerInfoPanel&)>& modalHook();

    QVMarkerInfoPanel();
    virtual ~QVMarkerInfoPanel();

    // --- Opening and the shown marker ------------------------------------------------------
    void setDocument(QVDocument* document) { _pDocument = document; }
    /// Starts editing (without running a dialog): the working copy is made.
    void begin(QVChannelObjectRoot* root, const QVTimeMarker& marker, const KWTimeRange* range);
    bool isOpen() const { return _pOutputMarkers != nullptr; }
    /// "QVMarkerGlobalInfoPanel" for project markers, else "QVMarkerInfoPanel".
    const char* nibName() const { return _isGlobal ? "QVMarkerGlobalInfoPanel" : "QVMarkerInfoPanel"; }
    Fields& fields() { return _fields; }
    const Enables& enables() const { return _enables; }
    const QVTimeMarkerSet* workingCopy() const { return _pOutputMarkers.get(); }
    const QVTimeMarker& currentMarker() const { return _pCurrentMarker; }

    // --- Actions -------------------------------------------------------------------------------------
    /// The time field was set: refused (and put back) when another marker starts there.
    bool timeNotify();
    void typeNotify();
    void goBackForward(int segment);
    void previousNotify();
    void nextNotify();
    /// OK: commits; false (the panel stays open) when the typed time was refused.
    bool okNotify();
    void deleteNotify();
    void cancelNotify();
    /// Whether the last commit refused the typed start (the panel beeped).
    bool refusedTime() const { return _refusedTime; }

    void copyCurrentMarkerToPanel();
    /// False when the typed start is another marker's: nothing changes.
    bool copyPanelToCurrentMarker();
    void checkButtonEnables();
    /// The time field's limits in scene frames: a project loop end from one
    /// frame after the range's start to its end, other kinds from the start
    /// to the range's last frame.
    void updateValidTimeRange(bool projectLoopEnd);
    /// The duration field's limits (0 to the range's end less one frame)
    /// and whether it can be used (standard markers only).
    void updateValidDuration(bool standardMarker);

    // --- The window -----------------------------------------------------------------------------
    /// Loads the window of the panel chosen by the root (once per opening);
    /// false, logged, when it cannot be made.
    bool loadPanelWindow();
    /// The loaded window's set-up: frame formatters on the time fields, the
    /// arrows' and colours' pictures, the kinds, the actions.
    void awakeFromNib();
    /// The window's close box: the run ends as with Cancel.
    void windowWillClose();
    /// The window of this opening (null while closed or headless).
    ui::Window* panelWindow() const;
    /// The values and enables shown in the window's controls, and the
    /// controls read back into the values.
    void copyFieldsToControls();
    void copyControlsToFields();
    /// Closes and releases the window and lets go of its controls (each
    /// opening loads them again).
    void releasePanelWindow();

    // The window's controls (null while no window is loaded).
    std::shared_ptr<WGTextField> _labelField;
    std::shared_ptr<WGTextField> _timeField;
    std::shared_ptr<WGTextField> _durationField;
    std::shared_ptr<WGTextField> _commentText;
    std::shared_ptr<WGSegmentedControl> _colorSegmentedControl;
    std::shared_ptr<WGButton> _deleteButton;
    std::shared_ptr<WGSegmentedControl> _previousNextSegmentedControl;
    std::shared_ptr<WGPopUpButton> _typeMenu;
    std::shared_ptr<WGButton> _okButton;
    std::shared_ptr<WGButton> _cancelButton;
    std::shared_ptr<ui::View> _contentView;
    /// The time fields' formatters (frames of the scene, without its start
    /// timecode; the duration's formats durations).
    std::shared_ptr<QVTimecodeFormatter> _timeFormatter;
    std::shared_ptr<QVTimecodeFormatter> _durationFormatter;

protected:
    /// The beep of a refused entry (the window's beeps; a subclass hook).
    virtual void beep();

private:
    CMTime frameDuration() const;
    CMTime typedStart() const;
    void end();
    /// Runs the window modally until OK, Delete, Cancel or closing.
    void runPanelWindow();
    void endModal(int code);

    QVDocument* _pDocument = nullptr;
    /// The root whose markers are edited and its own set (neither owned).
    QVChannelObjectRoot* _pRoot = nullptr;
    QVTimeMarkerSet* _pInputMarkers = nullptr;
    /// The working copy, owned while the panel is open.
    std::unique_ptr<QVTimeMarkerSet> _pOutputMarkers;
    /// The marker shown, as it stands in the working copy (found there by
    /// its start); kept by value, as the copy changes under it.
    QVTimeMarker _pCurrentMarker;
    /// The range valid times lie in, copied as the panel opens (the
    /// caller's range need not outlive the dialog).
    KWTimeRange _pRange;
    /// Whether the project-marker panel (QVMarkerGlobalInfoPanel's layout)
    /// is the one shown.
    bool _isGlobal = false;
    /// The windows of the two layouts (one loaded at a time).
    std::unique_ptr<ui::Panel> _pPanel;
    std::unique_ptr<ui::Panel> _pGlobalPanel;
    bool _running = false;
    bool _refusedTime = false;
    Fields _fields;
    Enables _enables;
};

/// The same panel for the project's markers (its own layout: no object
/// name). Kept apart so that the window can lay it out on its own.
class QV_EXPORT QVMarkerGlobalInfoPanel : public QVMarkerInfoPanel {
public:
    using QVMarkerInfoPanel::QVMarkerInfoPanel;
    ~QVMarkerGlobalInfoPanel() override;
};
