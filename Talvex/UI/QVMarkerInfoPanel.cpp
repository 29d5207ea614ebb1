/*
 * Runs the marker info panel: it edits a private copy of a root's time markers and writes that
 * copy back to the root only on OK or Delete. Data passes through three layers: the working marker
 * set, the plain values in _fields and _enables, and the controls, with copy functions moving it
 * between neighbouring layers. openWithRoot drives a session in fixed order: begin makes the copy,
 * the panel or a substitute runner works on it, and end drops it. Previous, Next and a change of
 * kind commit the current entry to the copy first, so one session can edit several markers.
 * Markers are looked up by start time, so a start that another marker holds is refused.
 */
#include <Talvex/UI/QVMarkerInfoPanel.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVFieldFormatters.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/Undo/QVMarkersUndo.h>

#include <cmtime/CMTimeHelpers.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// When set, this is called in place of showing the window. No controls exist then, and the
// functions that copy to and from them return early.
QVMarkerInfoPanel::Runner gMarkerInfoRunner;

constexpr double kPanelWidth = 400;
constexpr double kPanelHeight = 252;
constexpr double kControlX = 100;

// The colour control's segments, left to right, with their colour indices.
constexpr std::array<const char*, 9> kColorSegmentImages{
    "M_Markers_MarkerMenuLabel-Red",    "M_Markers_MarkerMenuLabel-Orange", "M_Markers_MarkerMenuLabel-Yellow",
    "M_Markers_MarkerMenuLabel-Green",  "M_Markers_MarkerMenuLabel-Cyan",   "M_Markers_MarkerMenuLabel-Blue",
    "M_Markers_MarkerMenuLabel-Purple", "M_Markers_MarkerMenuLabel-Magenta", "M_Markers_MarkerMenuLabel-Grey"};

// The kind pop-up's items: the tag is the marker kind.
constexpr std::array<const char*, 10> kKindTitles{
    "Marker Info Panel Kind Standard",  "Marker DVD Menu Loop Label", "Marker DVD Alpha Transition Label",
    "Marker Build In Mandatory",        "Marker Build In Optional",   "Marker Build Out Mandatory",
    "Marker Build Out Optional",        "Marker Project Loop End",    "Marker Project Poster Frame",
    "Marker Text Edit"};

// A swatch of a marker colour for its segment.
ui::Image mipSwatch(int colorIndex)
{
    // Colours are clamped to 0..1 before scaling, so 0.5 gives 127.5 and is rounded to 128. An
    // index without a colour falls back to mid grey, and the outermost pixel ring is a dark
    // border.
    ui::Image image(12, 12);
    const ui::Color c = QVTimingMarkerColors::color(colorIndex).value_or(ui::Color::rgb(0.5, 0.5, 0.5));
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool edge = x == 0 || y == 0 || x == 11 || y == 11;
            image.setPixel(x, y, edge ? 40 : byte(c.red), edge ? 40 : byte(c.green), edge ? 40 : byte(c.blue), 255);
        }
    return image;
}

// The Previous (pointing left) and Next (pointing right) arrows.
ui::Image mipArrow(bool left)
{
    ui::Image image(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Row 4 has reach 4 and is filled across all 9 pixels; rows 0 and 8 have reach 0 and
            // keep one pixel. For the left arrow that pixel is x = 8 (8 - 2 * 0), for the right
            // one x = 0, so the tips point outwards.
            const int reach = 4 - std::abs(y - 4); // half-width of the triangle at row y
            const int from = left ? 8 - 2 * reach : 0;
            const bool in = left ? x >= from : x <= 2 * reach;
            image.setPixel(x, y, 230, 230, 230, in ? 255 : 0);
        }
    return image;
}

// The label is kept alive by the content view it is added to; the callers here ignore the returned
// pointer.
std::shared_ptr<WGTextField> mipLabel(ui::View& content, const char* key, const ui::Rect& frame)
{
    auto label = std::make_shared<WGTextField>(frame);
    label->setStringValue(QVLocalizedUTF8(key));
    label->setEditable(false);
    label->setAlignment(ui::TextAlignment::right);
    content.addSubview(label);
    return label;
}

std::shared_ptr<WGButton> mipButton(ui::View& content, const char* key, const ui::Rect& frame)
{
    auto button = std::make_shared<WGButton>(frame);
    button->setTitle(QVLocalizedUTF8(key));
    content.addSubview(button);
    return button;
}

// One layout for both panels: the project's panel is titled for the project.
void mipBuildPanel(QVMarkerInfoPanel& owner)
{
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kPanelWidth, kPanelHeight));
    // 400 - 100 - 16 = 284, which leaves the same 16 margin on the right as the labels have on the
    // left.
    const double fieldWidth = kPanelWidth - kControlX - 16;
    mipLabel(*content, "Marker Info Panel Name", ui::Rect(16, 16, kControlX - 24, 22));
    owner._labelField = std::make_shared<WGTextField>(ui::Rect(kControlX, 16, fieldWidth, 22));
    mipLabel(*content, "Marker Info Panel Start", ui::Rect(16, 46, kControlX - 24, 22));
    owner._timeField = std::make_shared<WGTextField>(ui::Rect(kControlX, 46, 90, 22));
    mipLabel(*content, "Marker Info Panel Duration", ui::Rect(196, 46, 84, 22));
    owner._durationField = std::make_shared<WGTextField>(ui::Rect(288, 46, kPanelWidth - 288 - 16, 22));
    mipLabel(*content, "Marker Info Panel Color", ui::Rect(16, 76, kControlX - 24, 22));
    owner._colorSegmentedControl = std::make_shared<WGSegmentedControl>(9, ui::Rect(kControlX, 76, 9 * 26, 22));
    mipLabel(*content, "Marker Info Panel Kind", ui::Rect(16, 106, kControlX - 24, 22));
    owner._typeMenu = std::make_shared<WGPopUpButton>(ui::Rect(kControlX, 106, 200, 22));
    mipLabel(*content, "Marker Info Panel Comment", ui::Rect(16, 136, kControlX - 24, 22));
    owner._commentText = std::make_shared<WGTextField>(ui::Rect(kControlX, 136, fieldWidth, 62));
    owner._commentText->setWraps(true);
    owner._previousNextSegmentedControl = std::make_shared<WGSegmentedControl>(2, ui::Rect(16, 214, 2 * 28, 24));
    owner._deleteButton = mipButton(*content, "Marker Info Panel Delete", ui::Rect(84, 214, 84, 24));
    owner._cancelButton = mipButton(*content, "Marker Info Panel Cancel", ui::Rect(208, 214, 84, 24));
    owner._okButton = mipButton(*content, "Marker Info Panel OK", ui::Rect(300, 214, 84, 24));
    for (const auto& field : {owner._labelField, owner._timeField, owner._durationField, owner._commentText})
        content->addSubview(field);
    content->addSubview(owner._colorSegmentedControl);
    content->addSubview(owner._typeMenu);
    content->addSubview(owner._previousNextSegmentedControl);
    // Set last, once the controls exist: a non-null _contentView is what the copy functions take
    // as proof that they may touch the controls.
    owner._contentView = content;
}

// Both names share one builder. The check lets this run before each load without registering a
// name twice.
void mipRegisterNibs()
{
    for (const char* nib : {"QVMarkerInfoPanel", "QVMarkerGlobalInfoPanel"})
        if (!ui::NibRegistry::contains(nib))
            ui::NibRegistry::registerBuilder<QVMarkerInfoPanel>(nib, mipBuildPanel);
}



// Builds a marker from the time alone, so a lookup needs only the start and not the marker's other
// values.
QVTimeMarkerSet::iterator infoMarkerAt(QVTimeMarkerSet& set, const CMTime& t) { return set.find(QVTimeMarker(t)); }

} // namespace

QVMarkerGlobalInfoPanel::~QVMarkerGlobalInfoPanel() = default;

QVMarkerInfoPanel::QVMarkerInfoPanel() = default;

QVMarkerInfoPanel::~QVMarkerInfoPanel() = default;

// Tells whether two kinds compete for the same role, in which case copyPanelToCurrentMarker lets
// only one marker keep it. 3 and 4 compete, as do 5, 6 and 7, so a new marker of kind 7 displaces
// one of kind 5; any other kind matches only itself.
bool QVMarkerInfoPanel::isMarkerType(int a, int b)
{
    if (a == b)
        return true;
    auto buildIn = [](int k) { return k == 3 || k == 4; };
    auto buildOut = [](int k) { return k == 5 || k == 6 || k == 7; };
    return (buildIn(a) && buildIn(b)) || (buildOut(a) && buildOut(b));
}

// Created on first use and not destroyed, so state from one session is still there at the next;
// begin has to set afresh whatever the new session relies on.
QVMarkerInfoPanel& QVMarkerInfoPanel::shared()
{
    static QVMarkerInfoPanel* panel = new QVMarkerInfoPanel();
    return *panel;
}

void QVMarkerInfoPanel::setRunner(Runner runner) { gMarkerInfoRunner = std::move(runner); }

// Returns a reference so that callers can assign the hook. runPanelWindow reads it when its posted
// block runs, not when it posts it.
std::function<void(QVMarkerInfoPanel&)>& QVMarkerInfoPanel::modalHook()
{
    static std::function<void(QVMarkerInfoPanel&)> hook;
    return hook;
}

void QVMarkerInfoPanel::openWithRoot(QVChannelObjectRoot* root, const QVTimeMarker& marker, const KWTimeRange* range,
                                     QVDocument* document)
{
    QVMarkerInfoPanel& panel = shared();
    // The document goes in before begin, which reads its type to limit the kinds and its scene for
    // the frame duration.
    panel.setDocument(document);
    panel.begin(root, marker, range);
    if (!panel.isOpen())
        return;
    if (gMarkerInfoRunner)
        gMarkerInfoRunner(panel);
    else
        panel.runPanelWindow();
    // Runs after both ways of showing the panel, so the working copy and the pointer to the root
    // do not outlive the session.
    panel.end();
}

void QVMarkerInfoPanel::beep() { rt::Interaction::current().beep(); }

// The choice depends on _isGlobal, which begin sets, so this gives the right window only after
// begin has run.
ui::Window* QVMarkerInfoPanel::panelWindow() const { return _isGlobal ? _pGlobalPanel.get() : _pPanel.get(); }

// Builds the window on demand and returns true at once if it exists. On failure it may leave some
// controls set, which is why runPanelWindow releases everything in that case too.
bool QVMarkerInfoPanel::loadPanelWindow()
{
    if (panelWindow())
        return true;
    ui::Application* app = ui::Application::shared();
    mipRegisterNibs();
    if (!app || !ui::NibRegistry::load(nibName(), *this) || !_contentView) {
        rt::Log::error("Unable to load marker info panel nib");
        return false;
    }
    // Needs the controls the builder has just made, and creates the formatters that
    // copyFieldsToControls sets limits on.
    awakeFromNib();

    auto window = std::make_unique<ui::Panel>(*app, ui::Rect(260, 220, kPanelWidth, kPanelHeight),
                                              ui::kTitledWindowMask | ui::kClosableWindowMask);
    window->setFloating(false);
    window->setTitle(QVLocalizedUTF8(_isGlobal ? "Marker Info Panel Project Title" : "Marker Info Panel Title"));
    window->setContentView(_contentView);
    window->setBackgroundColor(WGColor::windowBackgroundColor());
    window->willClose = [this] { windowWillClose(); };
    (_isGlobal ? _pGlobalPanel : _pPanel) = std::move(window);
    return true;
}

// Gives the controls their formatters, images, menu items and actions. The actions that read the
// entry follow one pattern: pull the controls into _fields, act on those, then push the result
// back.
void QVMarkerInfoPanel::awakeFromNib()
{
    // The fields read and show frames of the scene, without its start
    // timecode; the duration's formats durations.
    _timeFormatter = std::make_shared<QVTimecodeFormatter>();
    _timeFormatter->setUseSceneStartTimecode(false);
    _durationFormatter = std::make_shared<QVTimecodeFormatter>();
    _durationFormatter->setUseSceneStartTimecode(false);
    _durationFormatter->setIsDuration(true);
    _timeField->setFormatter(std::make_shared<QVTimecodeFieldFormatter>(_timeFormatter));
    _durationField->setFormatter(std::make_shared<QVTimecodeFieldFormatter>(_durationFormatter));
    _previousNextSegmentedControl->setLabel("", 0);
    _previousNextSegmentedControl->setLabel("", 1);
    _previousNextSegmentedControl->segment(0).imageName = "M_Markers_Back";
    _previousNextSegmentedControl->segment(0).image = mipArrow(true);
    _previousNextSegmentedControl->segment(1).imageName = "M_Markers_Forward";
    _previousNextSegmentedControl->segment(1).image = mipArrow(false);
    _previousNextSegmentedControl->setTrackingMode(WGSegmentedControl::kSelectOne);
    for (int segment = 0; segment < 9; ++segment) {
        _colorSegmentedControl->segment(segment).imageName = kColorSegmentImages[static_cast<std::size_t>(segment)];
        // The segment is mapped to its marker colour index first, since the control's order from
        // left to right differs from the stored one.
        _colorSegmentedControl->segment(segment).image = mipSwatch(toMarkerOrder(segment));
        _colorSegmentedControl->segment(segment).width = 26;
    }
    _typeMenu->setMenu(std::make_shared<ui::Menu>());
    for (std::size_t kind = 0; kind < kKindTitles.size(); ++kind) {
        auto item = std::make_shared<ui::MenuItem>(QVLocalizedUTF8(kKindTitles[kind]), "typeNotify:");
        // The tag equals the item's position, and copyFieldsToControls relies on this: it indexes
        // _enables.kinds by position but compares the selection by tag.
        item->setTag(static_cast<long>(kind));
        _typeMenu->addMenuItem(item);
    }

    // Only checks the typed start; the marker itself moves at the next commit. On a clash
    // timeNotify has already put the old time back in _fields, so the copy at the end shows it
    // again.
    _timeField->setAction([this](WGTextField&) {
        copyControlsToFields();
        if (!timeNotify()) {
            rt::Alert alert;
            alert.style = rt::Alert::Style::informational;
            std::string message = "%@";
            message.replace(message.find("%@"), 2, QVLocalizedUTF8("Marker Info Panel Duplicate Time Alert"));
            alert.message = message;
            rt::Interaction::current().beginSheet(alert, panelWindow(), nullptr);
        }
        copyFieldsToControls();
    });
    _typeMenu->setAction([this](WGPopUpButton&) {
        copyControlsToFields();
        typeNotify();
        copyFieldsToControls();
    });
    _previousNextSegmentedControl->setAction([this](WGSegmentedControl& control) {
        copyControlsToFields();
        goBackForward(control.selectedSegment());
        // The control is a pair of buttons: neither stays pressed.
        control.deselectSelectedSegment();
        copyFieldsToControls();
    });
    // Applies straight to the root without an OK, and does not read the controls, so text still
    // being typed is not taken over.
    _deleteButton->setAction([this](WGButton&) {
        deleteNotify();
        endModal(1);
    });
    // Closes the panel only if the entry was accepted; after a refusal it stays open with the
    // marker's former time.
    _okButton->setAction([this](WGButton&) {
        copyControlsToFields();
        if (okNotify()) {
            endModal(1);
            return;
        }
        copyFieldsToControls();
        // A refused start: the time field keeps (or takes) the keyboard.
        if (_refusedTime)
            if (ui::Window* window = panelWindow())
                window->makeFirstResponder(_timeField.get());
    });
    _cancelButton->setAction([this](WGButton&) {
        cancelNotify();
        endModal(0);
    });

}

// Closing the window by its close box ends the run with the same code as Cancel, and nothing is
// written to the root.
void QVMarkerInfoPanel::windowWillClose() { endModal(0); }

// Pushes _fields and _enables to the controls. Without a built panel it does nothing, so the
// notify functions also work when a runner stands in for the window.
void QVMarkerInfoPanel::copyFieldsToControls()
{
    if (!_contentView)
        return;
    _labelField->setStringValue(_fields.labelField);
    _labelField->setEnabled(_enables.label);
    // The limits first: the fields' formatters refuse what lies outside.
    _timeFormatter->setMinimum(_enables.timeMin);
    _timeFormatter->setMaximum(_enables.timeMax);
    _durationFormatter->setMinimum(_enables.durationMin);
    _durationFormatter->setMaximum(_enables.durationMax);
    // Rounds to whole frames, halves upwards: 47.5 becomes 48 and 47.4 becomes 47.
    _timeField->setDoubleValue(std::floor(_fields.timeField + 0.5));
    _durationField->setDoubleValue(std::floor(_fields.durationField + 0.5));
    _durationField->setEnabled(_enables.duration);
    _commentText->setStringValue(_fields.commentText);
    // Cleared first so that a colour outside 0..8 leaves no segment selected rather than the
    // previous marker's.
    _colorSegmentedControl->deselectSelectedSegment();
    if (_fields.colorSegmentedControl >= 0 && _fields.colorSegmentedControl < 9)
        _colorSegmentedControl->setSelected(true, _fields.colorSegmentedControl);
    for (int i = 0; i < _typeMenu->numberOfItems(); ++i)
        if (ui::MenuItem* item = _typeMenu->itemAtIndex(i)) {
            item->setEnabled(_enables.kinds[static_cast<std::size_t>(i)]);
            if (item->tag() == _fields.typeMenu)
                _typeMenu->selectItemAtIndex(i);
        }
    _deleteButton->setEnabled(_enables.deleteButton);
    _previousNextSegmentedControl->setEnabled(_enables.previous, 0);
    _previousNextSegmentedControl->setEnabled(_enables.next, 1);
    _contentView->setNeedsDisplay();
    _previousNextSegmentedControl->setNeedsDisplay();
}

// Ends editing in each text field before reading it, so that text still in the editor counts even
// if the user went straight to a button.
void QVMarkerInfoPanel::copyControlsToFields()
{
    if (!_contentView)
        return;
    _fields.labelField = QVEndFieldEditing(*_labelField);
    // Text the formatter cannot read (or out of the limits) leaves the
    // field's value as it was; a relative entry is applied once.
    QVEndFieldEditing(*_timeField);
    QVEndFieldEditing(*_durationField);
    _fields.timeField = _timeField->doubleValue();
    _fields.durationField = _durationField->doubleValue();
    // Reset once the values have been read, so that a relative entry does not mark the next one as
    // relative too.
    _timeFormatter->resetWasDelta();
    _durationFormatter->resetWasDelta();
    _fields.commentText = QVEndFieldEditing(*_commentText);
    _fields.colorSegmentedControl = _colorSegmentedControl->selectedSegment();
    const ui::MenuItem* kind = _typeMenu->itemAtIndex(_typeMenu->indexOfSelectedItem());
    _fields.typeMenu = kind ? static_cast<int>(kind->tag()) : 0;
}

// Loads the panel, fills it, blocks in the modal run and releases it again. If there is no main
// loop or the panel cannot be loaded, it returns without an edit.
void QVMarkerInfoPanel::runPanelWindow()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || _running || !loadPanelWindow()) {
        releasePanelWindow();
        return;
    }
    copyFieldsToControls();
    // Posted for the modal mode before the run starts, because the run below blocks; the hook is
    // thus called while the panel is up and can work on it.
    loop->post(
        [this] {
            if (modalHook())
                modalHook()(*this);
        },
        rt::kModalPanelMode);
    QVRunModalWindow(panelWindow(), _running);
    releasePanelWindow();
}

// Does nothing outside a run, so a loop that this panel did not start is not stopped. The code is
// not looked at after the run here: OK and Delete have already applied their changes before they
// call this.
void QVMarkerInfoPanel::endModal(int code)
{
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

// May be called repeatedly: runPanelWindow calls it, and end calls it again. Once _contentView is
// gone the copy functions turn into no-ops, and the next loadPanelWindow builds everything anew.
void QVMarkerInfoPanel::releasePanelWindow()
{
    // The callback is removed before close, so closing from here does not come back through
    // windowWillClose.
    for (std::unique_ptr<ui::Panel>* window : {&_pPanel, &_pGlobalPanel})
        if (*window) {
            (*window)->willClose = nullptr;
            (*window)->close();
            window->reset();
        }
    _labelField.reset();
    _timeField.reset();
    _durationField.reset();
    _commentText.reset();
    _colorSegmentedControl.reset();
    _deleteButton.reset();
    _previousNextSegmentedControl.reset();
    _typeMenu.reset();
    _okButton.reset();
    _cancelButton.reset();
    _contentView.reset();
    _timeFormatter.reset();
    _durationFormatter.reset();
}

// The length of one frame, the unit of the time and duration fields. Without a document or scene
// it is 1/30 second, so a marker at 2 seconds shows as frame 60.
CMTime QVMarkerInfoPanel::frameDuration() const
{
    if (_pDocument)
        if (QVScene* scene = _pDocument->getScene())
            return scene->getFrameDuration();
    return CMTimeMake(1, 30);
}

// Starts a session. A null root changes nothing, and openWithRoot then relies on isOpen to tell
// whether there is something to show.
void QVMarkerInfoPanel::begin(QVChannelObjectRoot* root, const QVTimeMarker& marker, const KWTimeRange* range)
{
    if (!root)
        return;
    _pRoot = root;
    // A root without an object manipulator gets the project's panel and title.
    _isGlobal = root->getObjectManipulator() == nullptr;
    // A root without a set is given an empty one, so that _pInputMarkers points to a set the
    // result can be assigned to.
    if (!root->getTimeMarkers())
        root->setTimeMarkers(new QVTimeMarkerSet());
    _pInputMarkers = root->getTimeMarkers();
    // Edits go to this copy, which is what lets Cancel work by simply dropping it.
    _pOutputMarkers = std::make_unique<QVTimeMarkerSet>(*_pInputMarkers);
    _pRange = range ? *range : KWTimeRange();
    _pCurrentMarker = marker;
    _refusedTime = false;
    // Enabled again for each session, because the shared panel may still carry the limits of a
    // transition document, where only kinds 0 and 8 can be chosen.
    _enables.kinds.fill(true);
    if (_pDocument && _pDocument->getDocumentType() == kQVDocumentTypeTransition)
        for (std::size_t k = 0; k < _enables.kinds.size(); ++k)
            _enables.kinds[k] = k == 0 || k == 8;
    // Comes before checkButtonEnables because it replaces _pCurrentMarker with the marker as
    // stored.
    copyCurrentMarkerToPanel();
    checkButtonEnables();
}

void QVMarkerInfoPanel::end()
{
    releasePanelWindow();
    _pOutputMarkers.reset();
    // Only the pointer is cleared; the set stays with the root.
    _pInputMarkers = nullptr;
    _pRoot = nullptr;
}

// Fills _fields from the stored marker, or leaves them at their defaults if no marker starts at
// the current time.
void QVMarkerInfoPanel::copyCurrentMarkerToPanel()
{
    _fields = Fields();
    if (!_pOutputMarkers)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it == _pOutputMarkers->end())
        return;
    // The marker as the working copy holds it (the caller's may be a copy
    // that only gives the time).
    _pCurrentMarker = *it;
    const CMTime fd = frameDuration();
    _fields.labelField = _pCurrentMarker.getLabel().toUTF8();
    // Shown in global time, though markers are stored in the root's local time; typedStart
    // converts the other way.
    _fields.timeField = KW_CMTimeDivideToFloat64(_pRoot->localToGlobalTime(_pCurrentMarker.range.start), fd);
    _fields.durationField = KW_CMTimeDivideToFloat64(_pCurrentMarker.range.duration, fd);
    _fields.commentText = _pCurrentMarker.comment.toUTF8();
    _fields.colorSegmentedControl = toUIOrder(_pCurrentMarker.color);
    _fields.typeMenu = _pCurrentMarker.type;
}

// Turns the typed frame number into the root's local time, rounded to a whole frame: at 1/30
// second a frame, 59.6 becomes frame 60, or 2 seconds, before globalToLocalTime.
CMTime QVMarkerInfoPanel::typedStart() const
{
    const CMTime fd = frameDuration();
    return _pRoot->globalToLocalTime(CMTimeMultiplyByFloat64(fd, std::floor(_fields.timeField + 0.5)));
}

// Commits _fields to the working copy. It returns false only when the start is taken, and then the
// copy is unchanged; with no copy or no current marker there is nothing to commit and it returns
// true.
bool QVMarkerInfoPanel::copyPanelToCurrentMarker()
{
    if (!_pOutputMarkers)
        return true;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it == _pOutputMarkers->end())
        return true;
    const CMTime fd = frameDuration();
    QVTimeMarker edited = _pCurrentMarker;
    // The kind before the edit decides whether the label is taken, in step with
    // checkButtonEnables, which enables the label for standard markers. A standard marker that is
    // being changed to kind 3 therefore still takes its typed label.
    const int oldKind = _pCurrentMarker.type;
    if (oldKind == kQVMarkerStandard)
        edited.label = KWString(_fields.labelField);
    edited.range.start = typedStart();
    // A start another marker of the copy holds would replace that marker
    // (or lose this one): the entry is refused and the panel keeps its field.
    if (auto taken = infoMarkerAt(*_pOutputMarkers, edited.range.start); taken != _pOutputMarkers->end() && *taken != _pCurrentMarker) {
        // Only another marker at that time counts as a clash; finding the current marker itself
        // means that the start has not changed.
        _refusedTime = true;
        _fields.timeField = KW_CMTimeDivideToFloat64(_pRoot->localToGlobalTime(_pCurrentMarker.range.start), fd);
        beep();
        return false;
    }
    _refusedTime = false;
    edited.range.duration = CMTimeMultiplyByFloat64(fd, std::floor(_fields.durationField + 0.5));
    if (!_fields.commentText.empty())
        edited.comment = KWString(_fields.commentText);
    // No selected segment maps to -1, which is stored as colour 0.
    const int colour = toMarkerOrder(_fields.colorSegmentedControl);
    edited.color = colour < 0 ? 0 : colour;
    edited.type = _fields.typeMenu < 0 ? 0 : _fields.typeMenu;

    // Within 3 to 8 each role belongs to one marker, so the others that compete for it become
    // standard. Kinds 1, 2 and 9 may occur any number of times.
    if (edited.type >= 3 && edited.type <= 8) {
        // Gathered first and changed afterwards, since erasing and inserting during the walk over
        // the set would disturb it.
        std::vector<QVTimeMarker> demote;
        for (const QVTimeMarker& m : *_pOutputMarkers)
            if (m != _pCurrentMarker && isMarkerType(m.type, edited.type))
                demote.push_back(m);
        for (const QVTimeMarker& m : demote) {
            QVTimeMarker demoted = m;
            demoted.type = kQVMarkerStandard;
            // A loop end may lie on the range's end, one frame past the last start allowed to
            // other kinds. With a range of 0 to 300, a loop end at 300 is demoted to a standard
            // marker at 299.
            if (m.type == kQVMarkerLoopEnd)
                demoted.range.start = KW_CMTimeSaferSubtract(m.range.start, fd);
            _pOutputMarkers->erase(m);
            // A demoted marker whose new start is taken keeps its old one.
            if (!_pOutputMarkers->insert(demoted).second) {
                // Its own old time was freed by the erase just above, so it can go back there as a
                // standard marker.
                demoted.range.start = m.range.start;
                _pOutputMarkers->insert(demoted);
            }
        }
    }
    // Erased and inserted again rather than changed in place, because the start time decides a
    // marker's place in the set.
    _pOutputMarkers->erase(_pCurrentMarker);
    _pOutputMarkers->insert(edited);
    _pCurrentMarker = *infoMarkerAt(*_pOutputMarkers, edited.range.start);
    return true;
}

// The double remainder brings any integer into 0..8, negative ones included: -1 gives 8 and 10
// gives 1.
int QVMarkerInfoPanel::toUIOrder(int color) { return kToUIOrder[static_cast<std::size_t>(((color % 9) + 9) % 9)]; }

int QVMarkerInfoPanel::toMarkerOrder(int segment)
{
    return segment >= 0 && segment < 9 ? kToMarkerOrder[static_cast<std::size_t>(segment)] : -1;
}

void QVMarkerInfoPanel::updateValidTimeRange(bool projectLoopEnd)
{
    const CMTime fd = frameDuration();
    const double start = KW_CMTimeDivideToFloat64(_pRange.start, fd);
    const double end = KW_CMTimeDivideToFloat64(_pRange.getEnd(), fd);
    // For a range of frames 0 to 300, an ordinary marker may start at 0 to 299 and a loop end at 1
    // to 300.
    _enables.timeMin = projectLoopEnd ? start + 1 : start;
    _enables.timeMax = projectLoopEnd ? end : end - 1;
}

void QVMarkerInfoPanel::updateValidDuration(bool standardMarker)
{
    const CMTime fd = frameDuration();
    _enables.durationMin = 0;
    // Taken from the range's end alone, whatever the marker's start: an end at frame 300 gives a
    // limit of 299.
    _enables.durationMax = KW_CMTimeDivideToFloat64(_pRange.getEnd(), fd) - 1;
    _enables.duration = standardMarker;
}

// Derives _enables from the working copy, so it has to run after a commit or a change of marker.
// Previous is off at the first marker and Next at the last, and both are off when the current one
// is not found.
void QVMarkerInfoPanel::checkButtonEnables()
{
    if (!_pOutputMarkers)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    const bool found = it != _pOutputMarkers->end();
    _enables.deleteButton = !_pOutputMarkers->empty();
    _enables.label = found && it->type == kQVMarkerStandard;
    updateValidTimeRange(found && it->type == kQVMarkerLoopEnd);
    updateValidDuration(found && it->type == kQVMarkerStandard);
    _enables.previous = found && it != _pOutputMarkers->begin();
    _enables.next = found && std::next(it) != _pOutputMarkers->end();
}

// Checks the typed start without committing it. On a clash it restores the field, beeps and
// returns false, and leaves the alert to the caller.
bool QVMarkerInfoPanel::timeNotify()
{
    if (!_pOutputMarkers)
        return true;
    const CMTime t = typedStart();
    auto it = infoMarkerAt(*_pOutputMarkers, t);
    if (it != _pOutputMarkers->end() && *it != _pCurrentMarker) {
        _fields.timeField = KW_CMTimeDivideToFloat64(_pRoot->localToGlobalTime(_pCurrentMarker.range.start), frameDuration());
        _refusedTime = true;
        beep();
        return false;
    }
    return true;
}

// Commits at once, so that competing markers are demoted now, and then reloads the fields from the
// copy, because the new kind changes which of them are enabled and what range the start may have.
void QVMarkerInfoPanel::typeNotify()
{
    copyPanelToCurrentMarker();
    copyCurrentMarkerToPanel();
    checkButtonEnables();
}

void QVMarkerInfoPanel::goBackForward(int segment)
{
    if (segment == 0)
        previousNotify();
    else
        nextNotify();
}

void QVMarkerInfoPanel::previousNotify()
{
    if (!_pOutputMarkers || _pOutputMarkers->size() < 2)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it != _pOutputMarkers->end() && it != _pOutputMarkers->begin()) {
        // Copied before the commit, which may erase and insert markers and so leave the iterator
        // pointing at a removed element.
        const QVTimeMarker neighbour = *std::prev(it);
        if (copyPanelToCurrentMarker()) {
            // A commit may have demoted the neighbour: show it as it is now.
            auto now = infoMarkerAt(*_pOutputMarkers, neighbour.range.start);
            // A neighbour that was a loop end may have moved one frame earlier when demoted: if it
            // is gone from frame 300, it is looked for at 299.
            if (now == _pOutputMarkers->end())
                now = infoMarkerAt(*_pOutputMarkers, KW_CMTimeSaferSubtract(neighbour.range.start, frameDuration()));
            _pCurrentMarker = now != _pOutputMarkers->end() ? *now : neighbour;
            copyCurrentMarkerToPanel();
        }
    }
    checkButtonEnables();
}

void QVMarkerInfoPanel::nextNotify()
{
    if (!_pOutputMarkers || _pOutputMarkers->size() < 2)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it != _pOutputMarkers->end() && std::next(it) != _pOutputMarkers->end()) {
        const QVTimeMarker neighbour = *std::next(it);
        // If the commit is refused the panel stays on the current marker, with its former start
        // back in the field.
        if (copyPanelToCurrentMarker()) {
            auto now = infoMarkerAt(*_pOutputMarkers, neighbour.range.start);
            if (now == _pOutputMarkers->end())
                now = infoMarkerAt(*_pOutputMarkers, KW_CMTimeSaferSubtract(neighbour.range.start, frameDuration()));
            _pCurrentMarker = now != _pOutputMarkers->end() ? *now : neighbour;
            copyCurrentMarkerToPanel();
        }
    }
    checkButtonEnables();
}

// Commits the entry and writes the copy to the root only if something differs, so an OK without
// changes adds no undo step and posts no notification.
bool QVMarkerInfoPanel::okNotify()
{
    if (!_pOutputMarkers)
        return true;
    if (!copyPanelToCurrentMarker())
        return false;
    // Equal sizes are needed before the two sets are walked together, since only the first
    // iterator is tested for its end.
    bool same = _pOutputMarkers->size() == _pInputMarkers->size();
    if (same)
        for (auto a = _pOutputMarkers->begin(), b = _pInputMarkers->begin(); a != _pOutputMarkers->end(); ++a, ++b)
            if (*a != *b) {
                same = false;
                break;
            }
    if (!same) {
        // The undo step is made while the root still holds the old markers, so it must come before
        // the assignment below.
        if (_pDocument)
            _pDocument->addToUndo(new QVMarkersUndo(*_pRoot), QVLocalizedString("Undo Marker Edit"));
        *_pInputMarkers = *_pOutputMarkers;
        if (_pDocument)
            _pDocument->postNotification(0x400);
    }
    return true;
}

// Removes the current marker and writes the whole copy to the root, so edits committed earlier in
// the session through Previous, Next or the kind menu are applied with it, under one undo step.
void QVMarkerInfoPanel::deleteNotify()
{
    if (!_pOutputMarkers)
        return;
    if (!_pOutputMarkers->empty())
        if (auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start); it != _pOutputMarkers->end())
            _pOutputMarkers->erase(it);
    if (_pDocument)
        _pDocument->addToUndo(new QVMarkersUndo(*_pRoot), QVLocalizedString("Undo Marker Delete"));
    *_pInputMarkers = *_pOutputMarkers;
    if (_pDocument)
        _pDocument->postNotification(0x400);
}

// Nothing to undo here: edits live in the working copy, which end discards.
void QVMarkerInfoPanel::cancelNotify() {}
