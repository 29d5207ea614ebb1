/*
 * Runs a modal dialog for a document's render quality, chosen as a preset level or as a free mix
 * of text level, resampling and antialiasing. A nib builder creates the controls in code and wires
 * their actions to the controller. openDialog remembers the document, loads the window once,
 * refills the controls and runs the window until OK, Cancel or closing ends it. A preset sets the
 * other controls, and a change to one of those is turned back into a preset or Custom, so both
 * directions must follow the same rule.
 */
#include <Talvex/UI/QVRenderQualityController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWString.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

/// The window running modally (main thread only).
QVRenderQualityController* rqRunning = nullptr;

} // namespace

namespace {

const char* const rqKRenderQualityNib = "QVRenderQualityController";
const char* const rqKShareQualityNib = "QVShareQualityController";

constexpr double rqKWidth = 340;
constexpr double rqKHeight = 214;

/// The quality levels the pop-ups offer, with the keys of their titles.
struct rqLevel {
    long tag;
    const char* key;
};
// The tags are the numbers stored in the viewer states. They must stay in ascending order, because
// addLevelItemIfMissing takes the first larger tag as the insertion point.
constexpr rqLevel rqKLevels[] = {
    {0, "Render Quality Draft"}, {2, "Render Quality Normal"}, {4, "Render Quality High"}, {6, "Render Quality Best"},
};
/// The render levels an export offers: draft, normal and best.
constexpr rqLevel rqKShareLevels[] = {
    {0, "Render Quality Draft"}, {2, "Render Quality Normal"}, {6, "Render Quality Best"},
};

std::string rqText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

/// The title of a level the pop-ups do not list ("Level 3").
std::string formattedLevel(long tag)
{
    std::string text = rqText("Render Quality Other Level");
    const std::size_t at = text.find("%@");
    // A text without the placeholder is used as it stands, and the level number is then not shown.
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(tag));
    return text;
}

std::shared_ptr<WGTextField> rqLabel(const char* key, const ui::Rect& frame)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setStringValue(rqText(key));
    field->setEditable(false);
    return field;
}

// The array length is a template parameter so that the four render levels and the three export
// levels can share the code.
template <std::size_t N>
std::shared_ptr<WGPopUpButton> rqLevelPopUp(const ui::Rect& frame, bool withCustom, const rqLevel (&levels)[N])
{
    auto popUp = std::make_shared<WGPopUpButton>(frame);
    for (const rqLevel& level : levels) {
        auto item = std::make_shared<ui::MenuItem>(rqText(level.key), "");
        item->setTag(level.tag);
        popUp->addMenuItem(item);
    }
    // Custom comes after the levels. Only the quality pop-up asks for it, since the text level is
    // one of the inputs from which Custom is derived.
    if (withCustom) {
        auto item = std::make_shared<ui::MenuItem>(rqText("Render Quality Custom"), "");
        item->setTag(QVRenderQualityController::kCustomQuality);
        popUp->addMenuItem(item);
    }
    popUp->selectItemAtIndex(0);
    return popUp;
}

std::shared_ptr<WGButton> rqCheckBox(const char* key, const ui::Rect& frame)
{
    auto box = std::make_shared<WGButton>(frame);
    box->setButtonType(WGButton::Type::checkBox);
    box->setTitle(rqText(key));
    return box;
}

// Any state other than off counts as on, and a missing button counts as off.
bool rqIsOn(const WGButton* button) { return button && button->state() != WGButton::kOffState; }

void rqSetOn(WGButton* button, bool on)
{
    if (button)
        button->setState(on ? WGButton::kOnState : WGButton::kOffState);
}

} // namespace

namespace {

// Creates the controls, stores them in the owner's outlets and connects their actions. Both nibs
// use it and differ only in the levels offered.
template <std::size_t N>
void rqBuild(QVRenderQualityController& owner, const rqLevel (&levels)[N])
{
    {
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, rqKWidth, rqKHeight));
        content->addSubview(rqLabel("Render Quality Label", ui::Rect(16, 16, 120, 20)));
        owner._qualityPopUp = rqLevelPopUp(ui::Rect(140, 14, 180, 22), true, levels);
        content->addSubview(owner._qualityPopUp);
        content->addSubview(rqLabel("Render Quality Text Label", ui::Rect(16, 46, 120, 20)));
        owner._textQualityPopUp = rqLevelPopUp(ui::Rect(140, 44, 180, 22), false, levels);
        content->addSubview(owner._textQualityPopUp);
        owner._highQualityResamplingButton = rqCheckBox("Render Quality High Quality Resampling", ui::Rect(16, 78, 300, 20));
        owner._shapeAntialiasingButton = rqCheckBox("Render Quality Shape Antialiasing", ui::Rect(16, 102, 300, 20));
        owner._intersectionAntialiasingButton =
            rqCheckBox("Render Quality Intersection Antialiasing", ui::Rect(16, 126, 300, 20));
        content->addSubview(owner._highQualityResamplingButton);
        content->addSubview(owner._shapeAntialiasingButton);
        content->addSubview(owner._intersectionAntialiasingButton);
        // Both buttons are placed from the far edges: OK spans 240 to 324 of the 340 width,
        // leaving a margin of 16, and Cancel spans 144 to 228, leaving a gap of 12 between them.
        owner._cancelButton = std::make_shared<WGButton>(ui::Rect(rqKWidth - 196, rqKHeight - 40, 84, 24));
        owner._cancelButton->setTitle(rqText("Render Quality Cancel"));
        owner._okButton = std::make_shared<WGButton>(ui::Rect(rqKWidth - 100, rqKHeight - 40, 84, 24));
        owner._okButton->setTitle(rqText("Render Quality OK"));
        content->addSubview(owner._cancelButton);
        content->addSubview(owner._okButton);
        owner._contentView = content;

        // The actions: preset items and the custom item of the quality
        // pop-up, the re-deriving controls, OK and Cancel.
        QVRenderQualityController* self = &owner;
        // The actions hold a plain pointer to the owner, so the controls must not fire after the
        // controller is gone. Here the chosen tag decides between a preset, which changes the
        // other controls, and Custom, which leaves them alone.
        owner._qualityPopUp->setAction([self](WGPopUpButton& popUp) {
            const long tag = QVRenderQualityController::selectedTag(popUp);
            if (tag == QVRenderQualityController::kCustomQuality)
                self->setCustomQuality();
            else
                self->setQuality(static_cast<int>(tag));
        });
        owner._textQualityPopUp->setAction([self](WGPopUpButton&) { self->setTextQuality(); });
        owner._highQualityResamplingButton->setAction([self](WGButton&) { self->setHighQualityResampling(); });
        owner._shapeAntialiasingButton->setAction([self](WGButton&) { self->setShapeAntialiasing(); });
        owner._intersectionAntialiasingButton->setAction([self](WGButton&) { self->setIntersectionAntialiasing(); });
        owner._okButton->setAction([self](WGButton&) { self->okEdit(); });
        owner._cancelButton->setAction([self](WGButton&) { self->cancelEdit(); });
    }
}

} // namespace

// Names already registered are left as they are, so this can be called repeatedly; loadNib does so
// before it loads.
void QVRegisterRenderQualityNib()
{
    if (!ui::NibRegistry::contains(rqKRenderQualityNib))
        ui::NibRegistry::registerBuilder<QVRenderQualityController>(
            rqKRenderQualityNib, [](QVRenderQualityController& owner) { rqBuild(owner, rqKLevels); });
    if (!ui::NibRegistry::contains(rqKShareQualityNib))
        ui::NibRegistry::registerBuilder<QVRenderQualityController>(
            rqKShareQualityNib, [](QVRenderQualityController& owner) { rqBuild(owner, rqKShareLevels); });
}

const char* QVRenderQualityController::nibName() const { return rqKRenderQualityNib; }
const char* QVRenderQualityController::windowTitleKey() const { return "Render Quality Window Title"; }

// Adds a level the pop-ups do not offer to both of them, in tag order. Negative tags are refused
// because -1 stands for no selection, and kCustomQuality because it is not a level.
void QVRenderQualityController::addLevelItemIfMissing(long tag)
{
    if (!_qualityPopUp || !_textQualityPopUp || tag < 0 || tag == kCustomQuality)
        return;
    // Finds the position in the quality pop-up: for tag 3 among 0, 2, 4, 6 the loop stops at 4, so
    // index is 2 and the new item lands between 2 and 4. A tag that is already there ends the call
    // with nothing changed.
    int index = 0;
    for (; index < _qualityPopUp->numberOfItems(); ++index) {
        const ui::MenuItem* item = _qualityPopUp->itemAtIndex(index);
        if (!item)
            continue;
        if (item->tag() == tag)
            return;
        if (item->tag() > tag)
            break;
    }
    // Both pop-ups are rebuilt with the new item at `index`; the selection
    // stays on the item it was on.
    const std::string title = formattedLevel(tag);
    for (WGPopUpButton* popUp : {_qualityPopUp.get(), _textQualityPopUp.get()}) {
        const long selected = selectedTag(*popUp);
        // The list is copied before removeAllItems empties the pop-up. The copies carry the title
        // and the tag.
        std::vector<std::shared_ptr<ui::MenuItem>> items;
        for (int i = 0; i < popUp->numberOfItems(); ++i) {
            const ui::MenuItem* old = popUp->itemAtIndex(i);
            auto copy = std::make_shared<ui::MenuItem>(old->title(), "");
            copy->setTag(old->tag());
            items.push_back(copy);
        }
        auto item = std::make_shared<ui::MenuItem>(title, "");
        item->setTag(tag);
        // The index was counted in the quality pop-up, which has the extra Custom item. The limit
        // keeps it within the shorter text list, where a larger index becomes an append.
        items.insert(items.begin() + std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(items.size())), item);
        popUp->removeAllItems();
        for (const auto& each : items)
            popUp->addMenuItem(each);
        // Selection is restored by tag because the insertion may have shifted the indexes. With
        // nothing selected before, the tag is -1, no item matches and the first one is chosen.
        if (!selectItemWithTag(*popUp, selected))
            popUp->selectItemAtIndex(0);
    }
}

QVRenderQualityController::QVRenderQualityController() = default;

QVRenderQualityController::~QVRenderQualityController()
{
    if (_window) {
        // The close callback captures this object, so it is removed before the window is hidden
        // and cannot run during destruction.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

// Answers -1 when no item is selected; callers that store the result must test for it.
long QVRenderQualityController::selectedTag(const WGPopUpButton& popUp)
{
    const ui::MenuItem* item = popUp.itemAtIndex(popUp.indexOfSelectedItem());
    return item ? item->tag() : -1;
}

// Selects the first item with the tag. Without a match it answers false and the current selection
// stays.
bool QVRenderQualityController::selectItemWithTag(WGPopUpButton& popUp, long tag)
{
    for (int i = 0; i < popUp.numberOfItems(); ++i)
        if (const ui::MenuItem* item = popUp.itemAtIndex(i); item && item->tag() == tag) {
            popUp.selectItemAtIndex(i);
            return true;
        }
    return false;
}

bool QVRenderQualityController::loadNib()
{
    if (_loaded)
        return _contentView != nullptr;
    // Set before the attempt, so a failed load is not repeated: later calls just report whether
    // there is a content view. It also stops a nested call from windowDidLoad from loading again.
    _loaded = true;
    QVRegisterRenderQualityNib();
    if (!ui::NibRegistry::load(nibName(), *this) || !_contentView) {
        rt::Log::error(std::string("Unable to load nib ") + nibName());
        return false;
    }
    // Without an application there is no window, yet the content is still built and the load
    // counts as successful.
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(200, 200, rqKWidth, rqKHeight),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(rqText(windowTitleKey()));
        _window->setContentView(_contentView);
        _window->willClose = [this] { windowWillClose(); };
    }
    // Comes after the outlets and the window are in place, because it fills the controls.
    windowDidLoad();
    return true;
}

ui::Window* QVRenderQualityController::window()
{
    loadNib();
    return _window.get();
}

ui::View* QVRenderQualityController::contentView()
{
    loadNib();
    return _contentView.get();
}

void QVRenderQualityController::windowDidLoad() { initUIFromSettings(); }

// Closing the window counts as Cancel.
void QVRenderQualityController::windowWillClose() { endModal(0); }

bool QVRenderQualityController::openDialog(QVDocument* document)
{
    // Set first: loading the window fills the controls from the document.
    _pDocument = document;
    if (!loadNib())
        return false;
    // A window loaded for an earlier document shows this one's settings.
    initUIFromSettings();
    _modalCode = 0;
    // The previous dialog is remembered and put back afterwards, so runningDialog is right again
    // when one run was started inside another.
    QVRenderQualityController* outer = rqRunning;
    rqRunning = this;
    // Only code 1, which okEdit passes, counts as confirmed.
    const bool confirmed = QVRunModalWindow(_window.get(), _running) == 1;
    rqRunning = outer;
    return confirmed;
}

QVRenderQualityController* QVRenderQualityController::runningDialog() { return rqRunning; }

// Does nothing unless a modal run is under way, so closing the window at another time does not
// stop some other modal loop.
void QVRenderQualityController::endModal(int code)
{
    if (!_running)
        return;
    _modalCode = code;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

void QVRenderQualityController::initUIFromProjectSettings()
{
    if (!_pDocument || !_textQualityPopUp)
        return;
    QVCanvasState* canvas = _pDocument->getCanvasState();
    if (!canvas)
        return;
    // The active view's state supplies the values, with view 0 as the fallback. If neither exists
    // the controls keep what they show.
    QVViewerState* state = _pDocument->getViewerState(canvas->getActiveView());
    if (!state)
        state = _pDocument->getViewerState(0);
    if (!state)
        return;
    _quality = static_cast<int>(state->getRenderQuality());
    selectItemWithTag(*_textQualityPopUp, static_cast<long>(state->getTextRenderQuality()));
    rqSetOn(_highQualityResamplingButton.get(), state->getHighQualityResampling());
    rqSetOn(_shapeAntialiasingButton.get(), state->getShapeAntialiasing());
    rqSetOn(_intersectionAntialiasingButton.get(), state->get3DIntersectionAntialiasing());
    // Has to come last, since it works out the quality pop-up from the text level and boxes just
    // set.
    _updateCustomQuality();
}

// Works out whether the text level and the three boxes together amount to a preset, and shows that
// preset or Custom in the quality pop-up. The conditions mirror what setQuality sets; a change to
// one needs the same change in the other.
void QVRenderQualityController::_updateCustomQuality()
{
    if (!_textQualityPopUp || !_qualityPopUp)
        return;
    const long rqText = selectedTag(*_textQualityPopUp);
    const bool resampling = rqIsOn(_highQualityResamplingButton.get());
    // Resampling and intersection antialiasing belong to level 6 alone, and shape antialiasing to
    // each level but 0. Text level 2 with only shape antialiasing on therefore gives 2; ticking
    // resampling as well breaks the first test and gives Custom.
    const bool matches = resampling == (rqText == 6) && rqIsOn(_shapeAntialiasingButton.get()) == (rqText != 0) &&
                         rqIsOn(_intersectionAntialiasingButton.get()) == resampling;
    _quality = matches ? static_cast<int>(rqText) : kCustomQuality;
    selectItemWithTag(*_qualityPopUp, _quality);
}

// Applies a preset to the other controls: 6 turns all three boxes on, 2 and 4 only shape
// antialiasing, and 0 none. A tag above 6 is recorded without touching the controls.
void QVRenderQualityController::setQuality(int tag)
{
    _quality = tag;
    if (tag > 6 || !_qualityPopUp || !_textQualityPopUp)
        return;
    selectItemWithTag(*_qualityPopUp, tag);
    selectItemWithTag(*_textQualityPopUp, tag);
    rqSetOn(_highQualityResamplingButton.get(), tag == 6);
    rqSetOn(_shapeAntialiasingButton.get(), tag != 0);
    rqSetOn(_intersectionAntialiasingButton.get(), tag == 6);
}

// The other controls keep their values and become the starting point of the custom mix.
void QVRenderQualityController::setCustomQuality() { _quality = kCustomQuality; }
// This and the setters below run after a control has changed and derive the quality anew. Custom
// can turn back into a preset this way: at text level 6 with the other two boxes on, ticking the
// last one gives 6.
void QVRenderQualityController::setHighQualityResampling() { _updateCustomQuality(); }
void QVRenderQualityController::setTextQuality() { _updateCustomQuality(); }
void QVRenderQualityController::setShapeAntialiasing() { _updateCustomQuality(); }
void QVRenderQualityController::setIntersectionAntialiasing() { _updateCustomQuality(); }
void QVRenderQualityController::setFloatingPointMovies() { _updateCustomQuality(); }

// Writes the controls to the document's viewer states. Nothing is written, and no notification is
// posted, if view 0 has no state or a pop-up is missing.
void QVRenderQualityController::storeProjectSettings()
{
    if (!_pDocument || !_pDocument->getViewerState(0) || !_qualityPopUp || !_textQualityPopUp)
        return;
    const long quality = selectedTag(*_qualityPopUp);
    const long rqText = selectedTag(*_textQualityPopUp);
    // The same settings go to views 0 to 3, not just to the active one, and views without a state
    // are skipped.
    for (std::uint32_t i = 0; i < 4; ++i) {
        QVViewerState* state = _pDocument->getViewerState(i);
        if (!state)
            continue;
        // A custom choice keeps each state's own quality.
        if (_quality <= 6 && quality >= 0)
            state->setRenderQuality(static_cast<std::uint32_t>(quality));
        // A pop-up without a selection gives -1, which the unsigned cast would turn into
        // 4294967295, so it is not stored.
        if (rqText >= 0)
            state->setTextRenderQuality(static_cast<std::uint32_t>(rqText));
        state->setHighQualityResampling(rqIsOn(_highQualityResamplingButton.get()));
        state->setShapeAntialiasing(rqIsOn(_shapeAntialiasingButton.get()));
        state->set3DIntersectionAntialiasing(rqIsOn(_intersectionAntialiasingButton.get()));
    }
    // Posted once, after the last state is written, so that receivers find all views updated.
    _pDocument->postNotification(0x8);
}

// The settings are stored before the run ends, so they are in place when openDialog returns true.
void QVRenderQualityController::okEdit()
{
    storeSettings();
    endModal(1);
}

void QVRenderQualityController::cancelEdit() { endModal(0); }
