#pragma once

#include <Talvex/UI/QVProViewModule.h>

#include <ui/Geometry.h>
#include <ui/Image.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QVAudioListCollectionView;
class QVListContentsViews;
class WGSearchField;
class WGSegmentedControl;
class QVAudioMixer;
class QVAudioNodeWrapper;
class QVAudioPeakMeter;
class QVAudioListPrototypeView;
class WGBox;
class WGButton;
class WGImageView;
class WGPopUpButton;
class WGScrubber;
class WGSlider;
class WGTextField;
class QVScene;

namespace rt {
class RunLoopTimer;
}
namespace ui {
class MenuItem;
class View;
}

/// The audio tab of the project panel: a mixer with one item per audio
/// track of the document (enable, name, level, balance, mute, solo, link,
/// lock and output bus, each showing its value) and below them the master
/// track with its two peak meters.
///
/// The tracks' items live in a collection view fed by an array controller
/// that filters them by name (case and diacritics ignored); the master has
/// its own. The list follows the scene's selection and selects in the
/// scene what the user selects. The items observe their rows, which this
/// module refreshes on the document's notifications ("seed" for every
/// value, "time" for level and balance).
class QVDropTargetInfo;
namespace rt {
class Pasteboard;
}

class QV_EXPORT QVAudioListModule : public QVProViewModule {
public:
    using Row = std::shared_ptr<QVAudioNodeWrapper>;

    /// The rows of one collection view: the content, the rows shown (those
    /// the filter lets through, in content order) and the selection (indexes
    /// into the shown rows). Selection observers hear every change with the
    /// old and new indexes.
    class QV_EXPORT ArrayController {
    public:
        using SelectionObserver = std::function<void(const std::set<std::size_t>& oldIndexes,
                                                     const std::set<std::size_t>& newIndexes)>;

        const std::vector<Row>& content() const { return _content; }
        /// Replaces the content (the selection is emptied).
        void setContent(std::vector<Row> rows);
        /// Adds a row at the end; with selectsInsertedObjects it becomes the
        /// selection.
        void addObject(Row row);
        void removeObject(const Row& row);
        bool selectsInsertedObjects() const { return _selectsInserted; }
        void setSelectsInsertedObjects(bool on) { _selectsInserted = on; }

        /// "name contains[cd] text": an empty text shows every row.
        const std::string& filterPredicate() const { return _filterPredicate; }
        void setFilterPredicate(const std::string& text);
        const std::vector<Row>& arrangedObjects() const { return _arranged; }

        const std::set<std::size_t>& selectionIndexes() const { return _selection; }
        /// Indexes past the shown rows are dropped.
        void setSelectionIndexes(const std::set<std::size_t>& indexes);
        void setSelectionObserver(SelectionObserver observer) { _observer = std::move(observer); }
        /// Told after the shown rows change (content or filter).
        void setArrangementObserver(std::function<void()> observer) { _arrangedObserver = std::move(observer); }

    private:
        void rearrange();

        std::vector<Row> _content;
        std::vector<Row> _arranged;
        std::set<std::size_t> _selection;
        std::string _filterPredicate;
        bool _selectsInserted = true;
        SelectionObserver _observer;
        std::function<void()> _arrangedObserver;
    };

    /// The meter timer's interval, seconds.
    static constexpr double kMeterInterval = 0.2;

    QVAudioListModule();
    ~QVAudioListModule() override;
    const char* moduleClassName() const override { return "QVAudioListModule"; }

    // --- Commands on the selected tracks -----------------------------------------------------

    /// Mutes every selected track and master unless all are muted already,
    /// then unmutes them; one undo step; posts 0x8.
    void muteObjects();
    /// Solos exactly the selected tracks, or turns every solo off when
    /// exactly those are solo already; one undo step; posts 0x8.
    void soloObjects();
    /// Deletes the scene's selection (one undo step).
    void deleteSelection();
    /// The document's import panel for audio (flags word 4).
    void importFiles();
    /// Whether the command may run now; on a menu item the mute and solo
    /// commands also show all (on), none (off) or some (mixed) of the
    /// selection. Without a document nothing may run.
    bool validateUserInterfaceItem(const std::string& command, ui::MenuItem* item) const;
    /// The menu state of the mute and solo commands over the selection: 1
    /// all, 0 none, −1 some; nothing selected answers no state (false).
    bool muteState(int& state) const;
    bool soloState(int& state) const;

    // --- Drops onto the track view: before index (operation 1) or on it (0).
    /// Fills the record as the track view's drop at index does.
    void createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation, long index, bool on);
    /// The operation a drop there would perform (the interface's bits; 0:
    /// refused), and the drop.
    std::uint32_t validateDrop(rt::Pasteboard& board, std::uint32_t dragOperation, long index, bool on);
    bool acceptDrop(rt::Pasteboard& board, std::uint32_t dragOperation, long index, bool on);
    /// A drag entered the track view: when it holds exactly one item, an
    /// invisible placeholder row (class 2) goes after it, not selected.
    void draggingEnteredForCollectionView(QVAudioListCollectionView& view);
    /// The drag left the track view or ended: the placeholder goes, and the
    /// items at the view's selection show again.
    void draggingEndedForCollectionView(QVAudioListCollectionView& view);
    const Row& placeholderAudioNode() const { return _placeholderAudioNode; }

    // --- The items' name fields (their delegate).
    /// An item's name is about to be edited: the track view's editingText
    /// is set (space then types); true.
    bool controlTextShouldBeginEditing(QVAudioListCollectionView& view);
    /// The edit ends: editingText is cleared; true.
    bool controlTextShouldEndEditing(QVAudioListCollectionView& view);

    // --- Dragging items out (the track view only).
    /// Whether the view's items may be dragged: the tracks', not the master's.
    bool canDragItems(const QVAudioListCollectionView& view) const;
    /// Writes a paste list of the items' tracks that still exist to board
    /// (true, also without a document).
    bool writeItems(const QVAudioListCollectionView& view, const std::set<std::size_t>& indexes,
                    rt::Pasteboard& board) const;
    /// The picture a drag of the items at indexes shows: the view's own
    /// picture of them. offset (the picture's centre from the pointer at
    /// mouse, bounds coordinates of the view; x to the right, y upward) puts
    /// that centre on the first item's centre, moved by (8, −8) from the
    /// pointer: x = item centre − mouse x + 8, y = mouse y − item centre − 8.
    /// The dragged items' views hide until the drag ends.
    ui::Image draggingImageForItems(QVAudioListCollectionView& view, const std::set<std::size_t>& indexes,
                                    ui::Point mouse, ui::Point& offset);

    // --- Rows ------------------------------------------------------------------------------

    const std::vector<Row>& tracksArray() const { return _tracksArray; }
    /// The rows as a list of "tracks": counted, read and changed one by
    /// one or by indexes. A change goes to the track controller too (its
    /// selection emptied, the placeholder kept last); indexes past the end
    /// are ignored.
    std::size_t countOfTracks() const { return _tracksArray.size(); }
    Row objectInTracksAtIndex(std::size_t index) const;
    std::vector<Row> tracksAtIndexes(const std::set<std::size_t>& indexes) const;
    /// Puts row into the tracks at index.
    void insertObject(Row row, std::size_t inTracksAtIndex);
    /// Each row goes to its index of the grown list, lowest index first.
    void insertTracks(const std::vector<Row>& rows, const std::set<std::size_t>& indexes);
    void removeObjectFromTracksAtIndex(std::size_t index);
    void removeTracksAtIndexes(const std::set<std::size_t>& indexes);
    const std::vector<Row>& masterTracksArray() const { return _masterTracksArray; }
    /// One row per audio track of the scene in depth-first order (the drop
    /// placeholder after them when there is one).
    void updateTracksArray();
    /// One row for the scene's first master track (none without one).
    void updateMasterTracksArray();
    /// Every shown row of both sections hears "seed": every value refreshes.
    void updateAllChannels();
    /// Every shown row hears "time": level and balance refresh.
    void updateKeyFramedChannels();

    ArrayController& contentArrayController() { return _contentArrayController; }
    ArrayController& masterContentArrayController() { return _masterContentArrayController; }

    // --- Filter -----------------------------------------------------------------------------

    /// The search field's text: the track section shows the tracks whose
    /// name contains it, case and diacritics ignored; the master stays.
    void setFilterPredicate(const std::string& text);
    const std::string& filterPredicate() const { return _contentArrayController.filterPredicate(); }
    /// The search bar's field: typing in it filters the tracks.
    WGSearchField* searchField() const;
    ui::View* slideUpSearchView() const;
    bool isSearchBarShown() const;
    /// Segment 0 the search button, segment 1 the row-size icon with its
    /// slider (which the audio list leaves without a use).
    WGSegmentedControl* contentsControl() const;
    /// A click on the contents control: segment 0 shows or hides the search
    /// bar above the master section, segment 1 is only deselected.
    void contentsControlAction(int segment);

    // --- Selection ----------------------------------------------------------------------------

    /// The scene's selection into both sections (without writing back).
    void updateSelection();
    /// A section's selection as the user made it: the scene's selection
    /// becomes the nodes of those items, and 0x20 is posted.
    void collectionViewSelectionIndexesDidChange(ArrayController& controller, const std::set<std::size_t>& indexes);

    // --- Meters ---------------------------------------------------------------------------------

    /// A repeating 0.2 s timer on the main loop (once).
    void startTimer();
    /// Ends the timer and resets both meters.
    void stopTimer();
    bool isMetering() const { return static_cast<bool>(_meteringTimer); }
    /// The timer's work: the left and right levels of the mixer's master
    /// level record (0 and 0 without one) into the meters; nothing without a
    /// mixer.
    void meterCallback();
    void setMeter(double left, double right);
    QVAudioPeakMeter& peakMeterLeft() { return *_peakMeterLeft; }
    QVAudioPeakMeter& peakMeterRight() { return *_peakMeterRight; }
    /// The view that shows the left (or right) meter in the master section;
    /// null before the module's view is made.
    ui::View* peakMeterView(bool right) const;

    // --- Module -----------------------------------------------------------------------------

    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    void update() override;
    /// In order: 0x10 rebuilds both sections and the selection; 0x20 the
    /// selection; 0x3 refreshes level and balance; 0xC every value; 0x1
    /// starts the meters, 0x2 stops them; 0x48080 every value.
    void notify(std::uint32_t flags) override;

    QVAudioListCollectionView* collectionView() const { return _collectionView.get(); }
    QVAudioListCollectionView* masterCollectionView() const { return _masterCollectionView.get(); }

    // --- The master item and its controls (null while the scene has no
    // master track). The master's item has no solo button.
    QVAudioListPrototypeView* masterPrototypeView() const;
    WGButton* masterEnabledCheckbox() const;
    /// The master's name field while its name is edited, else null.
    WGTextField* masterNameTextField() const;
    WGSlider* masterGainSlider() const;
    WGScrubber* masterGainSegmentedScrubber() const;
    WGImageView* masterMinimumGainImage() const;
    WGImageView* masterMaximumGainImage() const;
    WGSlider* masterBalanceDial() const;
    WGScrubber* masterBalanceSegmentedScrubber() const;
    WGButton* masterMuteButton() const;
    WGButton* masterLinkButton() const;
    WGButton* masterLockButton() const;
    WGPopUpButton* masterOutputBusPopUpButton() const;
    WGBox* masterVerticalSep1() const;
    WGBox* masterVerticalSep2() const;

protected:
    std::shared_ptr<ui::View> makeView() override;
    /// The mixer whose master levels the meters show: the active viewer's
    /// of the window's canvas.
    virtual QVAudioMixer* audioMixer() const;

private:
    QVScene* scene() const;
    void layoutSections();
    void tracksArrayChanged();

    ArrayController _contentArrayController;
    ArrayController _masterContentArrayController;
    std::vector<Row> _tracksArray;
    std::vector<Row> _masterTracksArray;
    Row _placeholderAudioNode;
    bool _suppressSelectionChangedObservation = false;
    bool _dropReplace = false;
    bool _observing = false;
    std::shared_ptr<rt::RunLoopTimer> _meteringTimer;
    std::unique_ptr<QVAudioPeakMeter> _peakMeterLeft;
    std::unique_ptr<QVAudioPeakMeter> _peakMeterRight;
    std::shared_ptr<QVAudioListCollectionView> _collectionView;
    std::shared_ptr<QVAudioListCollectionView> _masterCollectionView;
    std::shared_ptr<ui::View> _masterContainerView;
    std::unique_ptr<QVListContentsViews> _contents;
};
