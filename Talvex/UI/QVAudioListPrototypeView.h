#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QVAudioNodeWrapper;
class QVAudioListNameField;
class WGBox;
class WGButton;
class WGImageView;
class WGPopUpButton;
class WGScrubber;
class WGSlider;
class WGTextField;

namespace ui {
class Menu;
}

/// The view of one item of the audio list: the row's enable box, name,
/// level slider between its two level images and level field (in dB),
/// balance dial and balance field, the mute, solo, link and lock buttons
/// and the output-bus pop-up, with two separators between the groups. Each
/// is a kit control, a subview of the item, showing the row's value and
/// editing it through its action, which calls the row's setter:
/// a click on the enable box or on one of the four buttons flips that
/// value; the level slider and the dial follow the pointer from the press
/// on; the two fields are scrubbed by dragging across them (the level in
/// decibels); the pop-up offers the row's output buses. Each click, drag or
/// choice is one undo step. It observes its row and redraws when a value
/// may have changed.
///
/// Selected, it is filled with sRGB (56, 64, 129) while the application is
/// active and grey 80 while it is not; else the window background. A drop
/// placeholder row (class 2) hides the view.
class QV_EXPORT QVAudioListPrototypeView : public ui::View {
public:
    /// Item heights of a track and of the master.
    static constexpr double kItemHeight = 44.0;

    explicit QVAudioListPrototypeView(const ui::Rect& frame = ui::Rect(), bool master = false);
    ~QVAudioListPrototypeView() override;

    const std::shared_ptr<QVAudioNodeWrapper>& representedObject() const { return _representedObject; }
    /// Ignored when equal; observes the new row and stops observing the old.
    void setRepresentedObject(std::shared_ptr<QVAudioNodeWrapper> row);
    bool isSelected() const { return _selected; }
    /// Redisplays when the value changes.
    void setSelected(bool selected);
    /// Whether the selection shows in the active colour.
    static void setApplicationActive(bool active);
    static bool applicationActive();

    /// How often the view heard of a change of each key (what its controls
    /// would refresh).
    int refreshCount(const std::string& key) const;

    /// Points of drag across a field for one step, and the steps' sizes:
    /// normal, with Shift (coarse) and with Alt (fine); decibels for the
    /// level, the balance's own units for the balance.
    static constexpr double kScrubPointsPerStep = 4;
    static constexpr double kScrubStep = 1, kCoarseScrubStep = 10, kFineScrubStep = 0.1;
    /// A level field scrubbed up from silence starts from this level (dB).
    static constexpr double kScrubFloorDecibels = -60;

    /// The item's controls.
    enum class Control {
        none,
        enable,
        mute,
        solo,
        link,
        lock,
        gainSlider,
        gainScrubber,
        balanceDial,
        balanceScrubber,
        outputBus
    };
    /// Where the control is drawn (view coordinates; empty for none and,
    /// on the master, for solo).
    ui::Rect rectOfControl(Control control) const;
    /// The subview of a control (null for none and, on the master, solo).
    ui::View* viewOfControl(Control control) const;

    // --- The controls (subviews, laid out over rectOfControl's places).
    WGButton* enabledCheckbox() const { return _enabledCheckbox.get(); }
    WGSlider* gainSlider() const { return _gainSlider.get(); }
    WGScrubber* gainSegmentedScrubber() const { return _gainSegmentedScrubber.get(); }
    WGImageView* minimumGainImage() const { return _minimumGainImage.get(); }
    WGImageView* maximumGainImage() const { return _maximumGainImage.get(); }
    /// The dial: a slider over the angle the balance shows as (0 to 360).
    WGSlider* balanceDial() const { return _balanceDial.get(); }
    WGScrubber* balanceSegmentedScrubber() const { return _balanceSegmentedScrubber.get(); }
    WGButton* muteButton() const { return _muteButton.get(); }
    WGButton* soloButton() const { return _soloButton.get(); }
    /// On while the track is unlinked (the row's `linked`).
    WGButton* linkButton() const { return _linkButton.get(); }
    WGButton* lockButton() const { return _lockButton.get(); }
    WGPopUpButton* outputBusPopUpButton() const { return _outputBusPopUpButton.get(); }
    /// Between the level and the balance, and between the balance and the
    /// buttons.
    WGBox* verticalSep1() const { return _verticalSep1.get(); }
    WGBox* verticalSep2() const { return _verticalSep2.get(); }
    /// Where the separators stand (view coordinates).
    ui::Rect rectOfSeparator(int which) const;
    /// Sets every control from the row (nothing shown without one).
    void refreshControls();
    void frameDidChange(const ui::Rect& old) override;
    /// The control at p (view coordinates), or none.
    Control controlAtPoint(ui::Point p) const;
    /// A click at p: a control there flips its value through the row;
    /// false when there is none (the click selects the item instead).
    bool clickAtPoint(ui::Point p);

    /// What a press did: nothing (no control there: the press selects),
    /// all it does (a button, the enable box, the pop-up shown), or started
    /// a drag that trackTo and endTracking carry on.
    enum class Press { none, done, tracking };
    /// A press at p (view coordinates) with the event's modifiers: the
    /// buttons and the box flip; the slider and the dial take the value
    /// under the pointer; a field starts scrubbing from its value (Shift
    /// coarse, Alt fine); the pop-up shows the buses with the row's checked.
    /// A drag's changes are one undo step, opened by its first change.
    Press pressAtPoint(ui::Point p, unsigned modifierFlags = 0);
    /// The pointer of the drag moved to p (view coordinates).
    void trackTo(ui::Point p);
    /// The drag ended at its last point; the undo step closes.
    void endTracking();
    bool isTracking() const { return _tracked != Control::none; }
    Control trackedControl() const { return _tracked; }
    /// The drop highlight the list puts on the item: a frame (a drop onto
    /// it) or a line along its top or bottom edge (a drop between items).
    enum class DropHighlight { none, frame, lineAbove, lineBelow };
    void setDropHighlight(DropHighlight highlight);
    DropHighlight dropHighlight() const { return _dropHighlight; }

    /// The output-bus menu while it is up, or null.
    ui::Menu* outputBusMenu() const { return _busMenu.get(); }

    // --- The name field: a double click on the name edits it in place. The
    // typed text (spaces too) goes into the field; Return, Enter or the
    // field giving up the keyboard renames the row's track (one undo step;
    // an empty or all-space name is refused and the old one kept); Escape
    // leaves the name. `began` and `ended` are told when editing starts and
    // stops (the list's text-field delegate).
    /// Where the name is drawn (view coordinates).
    ui::Rect nameRect() const;
    /// Starts editing the name; false for the placeholder or a track that
    /// is gone.
    bool beginEditingName(std::function<void()> began, std::function<void()> ended);
    /// Ends an edit under way (commit: rename as Return does; else as
    /// Escape).
    void endEditingName(bool commit);
    bool isEditingName() const { return _editingName; }
    /// The field while the name is being edited, else null.
    WGTextField* nameField() const;

    /// Clicks reach the item's collection view, which hands clicks on the
    /// controls back to clickAtPoint.
    ui::View* hitTest(ui::Point p) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    bool isOpaque() const override { return true; }

private:
    void makeControls();
    void layoutControls();
    /// The row a control's action edits: the drag's while one is under way.
    QVAudioNodeWrapper* editedRow() const;
    void applyGain(double gain);
    void applyBalance(double balance);
    void stopObserving();
    /// The level slider's track and the dial's centre.
    ui::Rect levelTrack() const;
    ui::Point dialCentre() const;
    void valueAtPoint(Control control, ui::Point p);
    bool popUpOutputBuses();

    std::shared_ptr<QVAudioNodeWrapper> _representedObject;
    int _observerToken = 0;
    bool _selected = false;
    bool _master = false;
    std::map<std::string, int> _refreshes;
    // The drag under way: its control, its row (held: the list may give
    // this view another row meanwhile), where it started and its step.
    Control _tracked = Control::none;
    std::shared_ptr<QVAudioNodeWrapper> _trackedRow;
    double _downX = 0;
    double _scrubStart = 0;
    double _scrubStep = kScrubStep;
    std::shared_ptr<ui::Menu> _busMenu;
    std::shared_ptr<WGButton> _enabledCheckbox;
    std::shared_ptr<WGSlider> _gainSlider;
    std::shared_ptr<WGScrubber> _gainSegmentedScrubber;
    std::shared_ptr<WGImageView> _minimumGainImage;
    std::shared_ptr<WGImageView> _maximumGainImage;
    std::shared_ptr<WGSlider> _balanceDial;
    std::shared_ptr<WGScrubber> _balanceSegmentedScrubber;
    std::shared_ptr<WGButton> _muteButton;
    std::shared_ptr<WGButton> _soloButton;
    std::shared_ptr<WGButton> _linkButton;
    std::shared_ptr<WGButton> _lockButton;
    std::shared_ptr<WGPopUpButton> _outputBusPopUpButton;
    std::shared_ptr<WGBox> _verticalSep1;
    std::shared_ptr<WGBox> _verticalSep2;
    DropHighlight _dropHighlight = DropHighlight::none;
    // Kept between edits (an edit ends inside the field's own key handling).
    std::shared_ptr<QVAudioListNameField> _nameField;
    bool _editingName = false;
    std::function<void()> _nameEditEnded;
};
