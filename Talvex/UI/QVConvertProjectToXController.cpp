/*
 * Runs the modal sheets that ask which scene elements become the sources when a project is
 * converted to a transition (type 2), an effect (3) or a title (4). The base loads a panel from a
 * shared builder, which calls the subclass for its pop-ups, and the two buttons end the run with 1
 * for Convert and 0 for Cancel. Pop-up items carry a node id as their tag, or a negative tag for a
 * placeholder, and choices are read back from those tags. The hook installed at the end runs the
 * matching sheet and reports its code and choices to the document.
 */
#include <Talvex/UI/QVConvertProjectToXController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVModalWindowRun.h>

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

#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The rows are placed by hand within this size: the summary ends at y 64, pop-up rows start at 74
// and 104, and the buttons start at 190 - 40 = 150. A third pop-up row at 134 would reach 156 and
// run into the buttons.
constexpr double cvKWidth = 440;
constexpr double cvKHeight = 190;

std::string cvText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

void cvBuild(QVConvertProjectToXControllerBase& owner)
{
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, cvKWidth, cvKHeight));
    owner._summaryTextField = std::make_shared<WGTextField>(ui::Rect(16, 12, cvKWidth - 32, 52));
    owner._summaryTextField->setEditable(false);
    owner._summaryTextField->setWraps(true);
    content->addSubview(owner._summaryTextField);
    // The subclass adds its own pop-ups here, so they exist as soon as the panel is built and
    // before populateWindowUI() dereferences them.
    owner.addPopUps(*content);
    owner._cancelButton = std::make_shared<WGButton>(ui::Rect(cvKWidth - 196, cvKHeight - 40, 84, 24));
    owner._cancelButton->setTitle(cvText("Convert Project Type: Cancel"));
    owner._convertButton = std::make_shared<WGButton>(ui::Rect(cvKWidth - 100, cvKHeight - 40, 84, 24));
    owner._convertButton->setTitle(cvText("Convert Project Type: Convert"));
    content->addSubview(owner._cancelButton);
    content->addSubview(owner._convertButton);
    // The actions hold a plain pointer to the controller, so it must outlive any click on these
    // buttons.
    QVConvertProjectToXControllerBase* self = &owner;
    owner._convertButton->setAction([self](WGButton&) { self->convert(); });
    owner._cancelButton->setAction([self](WGButton&) { self->cancel(); });
    // loadNib() takes a null _view after the build as a failed load, so this assignment is what
    // marks success.
    owner._view = content;
}

std::shared_ptr<WGPopUpButton> cvPopUp(ui::View& content, const char* labelKey, double y)
{
    auto label = std::make_shared<WGTextField>(ui::Rect(16, y + 2, 140, 20));
    label->setStringValue(cvText(labelKey));
    label->setEditable(false);
    content.addSubview(label);
    auto popUp = std::make_shared<WGPopUpButton>(ui::Rect(160, y, 260, 22));
    content.addSubview(popUp);
    return popUp;
}

// The tag is what the selection is later read by; the title is only for display and may have been
// altered by uniqueTitle().
void cvAddItem(WGPopUpButton& popUp, const std::string& title, long tag)
{
    auto item = std::make_shared<ui::MenuItem>(title, "");
    item->setTag(tag);
    popUp.addMenuItem(item);
}

// The three panel names share one builder, since the differences come from addPopUps(). The check
// lets each load call this again without registering a name twice.
void cvRegisterNibs()
{
    for (const char* name :
         {"QVConvertProjectToTransitionPanel", "QVConvertProjectToEffectPanel", "QVConvertProjectToTitlePanel"})
        if (!ui::NibRegistry::contains(name))
            ui::NibRegistry::registerBuilder<QVConvertProjectToXControllerBase>(name, cvBuild);
}

} // namespace

std::string QVKBSIdentifier(const std::string& shortIdentifier) { return "org.plexa.Plexa.KBS." + shortIdentifier; }

// --- the base ---------------------------------------------------------------------------------

QVConvertProjectToXControllerBase::QVConvertProjectToXControllerBase(QVObjCDocument* document) : _doc(document) {}

QVConvertProjectToXControllerBase::~QVConvertProjectToXControllerBase()
{
    _doc = nullptr;
    if (_window) {
        // The handler calls cancel() on this object, so it is removed before the window is ordered
        // out; otherwise a close notice could reach a controller that is being destroyed.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

const char* QVConvertProjectToXControllerBase::defaultNibName() const
{
    throw std::logic_error("QVConvertProjectToXControllerBase is abstract. Override defaultNibName in your subclass.");
}

bool QVConvertProjectToXControllerBase::loadNib()
{
    if (_loaded)
        return _view != nullptr;
    // Set before the attempt, so a failed load is not tried again: later calls find _view null and
    // return false.
    _loaded = true;
    cvRegisterNibs();
    const char* name = defaultNibName();
    if (!ui::NibRegistry::load(name, *this) || !_view) {
        rt::Log::error(std::string("Unable to load nib ") + name);
        _view.reset();
        return false;
    }
    // Without a shared application no window is made, yet the load still succeeds: contentView()
    // gives the view and window() gives null.
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(220, 200, cvKWidth, cvKHeight),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(cvText("Convert Project Type: Title"));
        _window->setContentView(_view);
        // Closing the window counts as Cancel. Outside a modal run endModal() ignores the call.
        _window->willClose = [this] { cancel(); };
    }
    // Called last, so that the hook finds the view and, if there is one, the window already in
    // place.
    windowDidLoad();
    return true;
}

ui::View* QVConvertProjectToXControllerBase::contentView()
{
    loadNib();
    return _view.get();
}

ui::Window* QVConvertProjectToXControllerBase::window()
{
    loadNib();
    return _window.get();
}

// The summary names both the document's present type and _toDocumentType, which the subclass
// constructors set. Without a document the text is left as it is, but the touch bar titles are
// still refreshed.
void QVConvertProjectToXControllerBase::populateWindowUI()
{
    if (_doc && _doc->getDocument() && _summaryTextField)
        _summaryTextField->setStringValue(
            QVObjCDocument::localizedSummaryForConversionFromDocumentType(static_cast<int>(_doc->getDocument()->getDocumentType()),
                                                          _toDocumentType)
                .toUTF8());
    _updateKBSButtons();
}

int QVConvertProjectToXControllerBase::runSheet()
{
    // A panel that cannot load gives 0, the same code as cancel().
    if (!loadNib())
        return 0;
    return QVRunModalSheet(_window.get(), _running);
}

void QVConvertProjectToXControllerBase::endModal(int code)
{
    // Outside its own run the controller must not stop the main loop's modal session, which could
    // belong to another window.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

void QVConvertProjectToXControllerBase::convert() { endModal(1); }
void QVConvertProjectToXControllerBase::cancel() { endModal(0); }

// With no selected item the answer is 0, which differs from the placeholder tags -1 and -2.
long QVConvertProjectToXControllerBase::selectedTag(const WGPopUpButton& popUp)
{
    const ui::MenuItem* item = popUp.itemAtIndex(popUp.indexOfSelectedItem());
    return item ? item->tag() : 0;
}

// Selects the first item with the tag. When none matches, the selection stays as it was, so a
// placeholder selected beforehand remains the choice.
bool QVConvertProjectToXControllerBase::selectTag(WGPopUpButton& popUp, long tag)
{
    for (int i = 0; i < popUp.numberOfItems(); ++i)
        if (const ui::MenuItem* item = popUp.itemAtIndex(i); item && item->tag() == tag) {
            popUp.selectItemAtIndex(i);
            return true;
        }
    return false;
}

// Appends spaces until no item has the same title. The scan restarts after each space because the
// longer title may be taken too: with "Logo" and "Logo " already listed, a further "Logo" gets two
// trailing spaces.
std::string QVConvertProjectToXControllerBase::uniqueTitle(const WGPopUpButton& popUp, const std::string& name)
{
    std::string title = name;
    for (bool taken = true; taken;) {
        taken = false;
        for (int i = 0; i < popUp.numberOfItems(); ++i)
            if (const ui::MenuItem* item = popUp.itemAtIndex(i); item && item->title() == title) {
                taken = true;
                title += ' ';
                break;
            }
    }
    return title;
}

// Collects what the pop-ups need from the scene in one pass. Without a document or scene the
// result is empty with hasScene false, and callers then leave just their placeholders. The images
// and drop zones keep the order of getAllImageElements(), which decides what counts as the first
// zone.
QVConvertProjectToXControllerBase::Sources QVConvertProjectToXControllerBase::sources() const
{
    Sources s;
    QVDocument* core = _doc ? _doc->getDocument() : nullptr;
    QVScene* scene = core ? core->getScene() : nullptr;
    if (!scene)
        return s;
    s.hasScene = true;
    s.currentType = static_cast<int>(core->getDocumentType());
    for (const std::uint32_t id : scene->getAllImageElements()) {
        QVSceneNode* node = scene->getNode(id);
        if (!node)
            continue;
        s.images.emplace_back(id, node->getName().toUTF8());
        if (auto* image = dynamic_cast<QVImageElement*>(node)) {
            if (image->isDropZone())
                s.dropZones.push_back(id);
            // If several elements are effect sources, the last one in the list is kept.
            if (image->isEffectSource()) {
                s.effectSource = id;
                s.hasEffectSource = true;
            }
        }
    }
    // Zero is read as "no transition A" by addSourcesAndPreselect().
    s.transitionA = scene->getTransitionA();
    return s;
}

// The models are made once; later calls only bring their titles up to date.
void QVConvertProjectToXControllerBase::_createKBSButtons()
{
    if (!_touchBarConvertButton) {
        _touchBarConvertButton = std::make_unique<QVKBSItemModel>();
        _touchBarConvertButton->kind = "button";
        _touchBarConvertButton->action = "convert:";
        _touchBarConvertButton->keyEquivalent = "\r";
    }
    if (!_touchBarCancelButton) {
        _touchBarCancelButton = std::make_unique<QVKBSItemModel>();
        _touchBarCancelButton->kind = "button";
        _touchBarCancelButton->action = "cancel:";
    }
    _updateKBSButtons();
}

void QVConvertProjectToXControllerBase::_updateKBSButtons()
{
    // Titles follow the panel's buttons. Either side may not exist yet, before the panel is loaded
    // or the models are made, and that button is then skipped.
    if (_touchBarConvertButton && _convertButton)
        _touchBarConvertButton->title = _convertButton->title();
    if (_touchBarCancelButton && _cancelButton)
        _touchBarCancelButton->title = _cancelButton->title();
}

QVKBSItemModel QVConvertProjectToXControllerBase::makeTouchBar()
{
    // The models must exist first, because touchBarMakeItemForIdentifier() answers with an empty
    // item while either is null.
    _createKBSButtons();
    QVKBSItemModel bar;
    bar.kind = "bar";
    bar.identifier = QVKBSIdentifier(kConvertGroupIdentifier);
    bar.items.push_back(touchBarMakeItemForIdentifier(bar.identifier));
    return bar;
}

QVKBSItemModel QVConvertProjectToXControllerBase::touchBarMakeItemForIdentifier(const std::string& identifier)
{
    const std::string group = QVKBSIdentifier(kConvertGroupIdentifier);
    if (identifier != group || !_touchBarConvertButton || !_touchBarCancelButton)
        return {};
    QVKBSItemModel buttons;
    buttons.kind = "buttonGroup";
    buttons.identifier = group + ".group";
    // The group holds copies of the models, Cancel first, so a title changed later does not reach
    // a bar that was already made.
    buttons.items = {*_touchBarCancelButton, *_touchBarConvertButton};
    QVKBSItemModel alert;
    alert.kind = "alertGroup";
    alert.identifier = group;
    alert.visibilityPriority = 1000;
    alert.items.push_back(buttons);
    return alert;
}

// --- transition ------------------------------------------------------------------------------

QVConvertProjectToTransitionController::QVConvertProjectToTransitionController(QVObjCDocument* document)
    : QVConvertProjectToXControllerBase(document)
{
    _toDocumentType = 2;
}

void QVConvertProjectToTransitionController::addPopUps(ui::View& content)
{
    _transitionAPopUpBtn = cvPopUp(content, "Convert Project Type: Transition A Label", 74);
    _transitionBPopUpBtn = cvPopUp(content, "Convert Project Type: Transition B Label", 104);
    _transitionAPopUpBtn->setAction([this](WGPopUpButton&) { onPopUpAChanged(); });
    _transitionBPopUpBtn->setAction([this](WGPopUpButton&) { onPopUpBChanged(); });
}

void QVConvertProjectToTransitionController::populateWindowUI()
{
    QVConvertProjectToXControllerBase::populateWindowUI();
    WGPopUpButton& a = *_transitionAPopUpBtn;
    WGPopUpButton& b = *_transitionBPopUpBtn;
    a.removeAllItems();
    b.removeAllItems();
    // The placeholder has to be item 0 in both pop-ups: the change handlers fall back to it by
    // index, not by tag.
    cvAddItem(a, cvText("Convert Project Type: New Transition A Dialog Option"), -1);
    cvAddItem(b, cvText("Convert Project Type: New Transition B Dialog Option"), -1);
    a.selectItemAtIndex(0);
    b.selectItemAtIndex(0);
    const Sources s = sources();
    if (!s.hasScene)
        return;
    for (const auto& [id, name] : s.images) {
        // Made unique against A and used for B as well, so an element reads the same in both
        // lists.
        const std::string title = uniqueTitle(a, name);
        cvAddItem(a, title, static_cast<long>(id));
        cvAddItem(b, title, static_cast<long>(id));
    }
    // A missing zone gives no value, and pick() then leaves the placeholder selected.
    const auto zone = [&](std::size_t i) { return i < s.dropZones.size() ? std::optional<long>(s.dropZones[i]) : std::nullopt; };
    const auto pick = [](WGPopUpButton& popUp, std::optional<long> tag) {
        if (tag)
            selectTag(popUp, *tag);
    };
    const bool fromEffectOrTitle = s.currentType == 3 || s.currentType == 4;
    // A project that is already a transition gets no preselection; both sides stay on their
    // placeholders.
    if (s.currentType == 2)
        return;
    if (fromEffectOrTitle && s.hasEffectSource) {
        selectTag(a, static_cast<long>(s.effectSource));
        // B takes the first drop zone unless A already has that element. With source 7, zones 7
        // and 9 give B 9, and zones 5 and 9 give B 5. With fewer than two zones B keeps its
        // placeholder.
        if (s.dropZones.size() >= 2)
            pick(b, s.dropZones[0] == s.effectSource ? zone(1) : zone(0));
        return;
    }
    pick(a, zone(0));
    pick(b, zone(1));
}

void QVConvertProjectToTransitionController::onPopUpAChanged()
{
    const long ta = selectedTag(*_transitionAPopUpBtn), tb = selectedTag(*_transitionBPopUpBtn);
    // One element cannot serve as both sides. The pop-up just changed wins and the other returns
    // to its placeholder: choosing 12 in A while B holds 12 sets B to -1. Two placeholders may
    // stand together, hence the tests against -1.
    if (ta != -1 && tb != -1 && ta == tb)
        _transitionBPopUpBtn->selectItemAtIndex(0);
}

void QVConvertProjectToTransitionController::onPopUpBChanged()
{
    const long ta = selectedTag(*_transitionAPopUpBtn), tb = selectedTag(*_transitionBPopUpBtn);
    // The mirror case: a choice in B pushes A back to its placeholder.
    if (ta != -1 && tb != -1 && ta == tb)
        _transitionAPopUpBtn->selectItemAtIndex(0);
}

bool QVConvertProjectToTransitionController::selectedTransitionAIsNewPlaceholder() const
{
    return selectedTag(*_transitionAPopUpBtn) == -1;
}
bool QVConvertProjectToTransitionController::selectedTransitionBIsNewPlaceholder() const
{
    return selectedTag(*_transitionBPopUpBtn) == -1;
}
// Meaningful only when selectedTransitionAIsNewPlaceholder() is false; the placeholder's -1 would
// come out as 4294967295.
std::uint32_t QVConvertProjectToTransitionController::selectedTransitionANodeID() const
{
    return static_cast<std::uint32_t>(selectedTag(*_transitionAPopUpBtn));
}
std::uint32_t QVConvertProjectToTransitionController::selectedTransitionBNodeID() const
{
    return static_cast<std::uint32_t>(selectedTag(*_transitionBPopUpBtn));
}

// Shared by the effect and title sheets. It appends the scene's images after the placeholders the
// caller has already added and selected, then picks a likely source from the project's current
// type. Where nothing fits, the caller's selection stands.
void QVConvertProjectToXControllerBase::addSourcesAndPreselect(WGPopUpButton& p) const
{
    const Sources s = sources();
    if (!s.hasScene)
        return;
    for (const auto& [id, name] : s.images)
        cvAddItem(p, uniqueTitle(p, name), static_cast<long>(id));
    const auto firstZone = [&] {
        if (!s.dropZones.empty())
            selectTag(p, static_cast<long>(s.dropZones[0]));
    };
    // A project already of the target type keeps the placeholder, though its images are still
    // listed.
    if (s.currentType == _toDocumentType)
        return;
    // From a transition, side A is the natural source; the first drop zone stands in when there is
    // no A.
    if (s.currentType == 2) {
        if (s.transitionA != 0)
            selectTag(p, static_cast<long>(s.transitionA));
        else
            firstZone();
    } else if (s.currentType == 3 || s.currentType == 4) {
        // Effects and titles offer their existing source first and fall back on the first drop
        // zone.
        if (s.hasEffectSource)
            selectTag(p, static_cast<long>(s.effectSource));
        else
            firstZone();
    } else {
        firstZone();
    }
}

// --- effect ----------------------------------------------------------------------------------

QVConvertProjectToEffectController::QVConvertProjectToEffectController(QVObjCDocument* document)
    : QVConvertProjectToXControllerBase(document)
{
    _toDocumentType = 3;
}

void QVConvertProjectToEffectController::addPopUps(ui::View& content)
{
    _effectSourcePopUpBtn = cvPopUp(content, "Convert Project Type: Effect Source Label", 74);
}

void QVConvertProjectToEffectController::populateWindowUI()
{
    QVConvertProjectToXControllerBase::populateWindowUI();
    WGPopUpButton& p = *_effectSourcePopUpBtn;
    p.removeAllItems();
    // Added and selected before the scene's images, so it stays the choice when there is no scene
    // or no suitable source.
    cvAddItem(p, cvText("Convert Project Type: New Effect Source Dialog Option"), -1);
    p.selectItemAtIndex(0);
    addSourcesAndPreselect(p);
}

bool QVConvertProjectToEffectController::selectedEffectSourceIsNewPlaceholder() const
{
    return selectedTag(*_effectSourcePopUpBtn) == -1;
}
std::uint32_t QVConvertProjectToEffectController::selectedEffectSourceNodeID() const
{
    return static_cast<std::uint32_t>(selectedTag(*_effectSourcePopUpBtn));
}

// --- title -----------------------------------------------------------------------------------

QVConvertProjectToTitleController::QVConvertProjectToTitleController(QVObjCDocument* document)
    : QVConvertProjectToXControllerBase(document)
{
    _toDocumentType = 4;
}

void QVConvertProjectToTitleController::addPopUps(ui::View& content)
{
    _titleSourcePopUpBtn = cvPopUp(content, "Convert Project Type: Title Background Label", 74);
}

void QVConvertProjectToTitleController::populateWindowUI()
{
    QVConvertProjectToXControllerBase::populateWindowUI();
    WGPopUpButton& p = *_titleSourcePopUpBtn;
    p.removeAllItems();
    // Two placeholders need two tags: -1 for no background and -2 for a new one. Having no
    // background is item 0 and so the default.
    cvAddItem(p, cvText("Convert Project Type: None Title Background Dialog Option"), -1);
    cvAddItem(p, cvText("Convert Project Type: New Title Background Dialog Option"), -2);
    p.selectItemAtIndex(0);
    addSourcesAndPreselect(p);
}

bool QVConvertProjectToTitleController::selectedTitleSourceIsNone() const
{
    return selectedTag(*_titleSourcePopUpBtn) == -1;
}
bool QVConvertProjectToTitleController::selectedTitleSourceIsNewPlaceholder() const
{
    return selectedTag(*_titleSourcePopUpBtn) == -2;
}
// Valid only when neither placeholder is selected, since -1 and -2 are not node ids.
std::uint32_t QVConvertProjectToTitleController::selectedTitleSourceNodeID() const
{
    return static_cast<std::uint32_t>(selectedTag(*_titleSourcePopUpBtn));
}

// --- the window document's hook --------------------------------------------------------------

void QVInstallConversionSheets(QVObjCDocument& document)
{
    // The hook captures nothing and does nothing for other target types. Each sheet is a local
    // that outlives its modal run, because the choices are read from its pop-ups afterwards. The
    // document is told the code after Cancel as well as after Convert.
    document.showConversionSheet = [](QVObjCDocument& doc, int targetType) {
        if (targetType == 2) {
            QVConvertProjectToTransitionController sheet(&doc);
            const int code = sheet.runSheet();
            doc.convertToTransitionSheetDidEnd(code, sheet.selectedTransitionAIsNewPlaceholder(),
                                               sheet.selectedTransitionANodeID(),
                                               sheet.selectedTransitionBIsNewPlaceholder(),
                                               sheet.selectedTransitionBNodeID());
        } else if (targetType == 3) {
            QVConvertProjectToEffectController sheet(&doc);
            const int code = sheet.runSheet();
            doc.convertToEffectSheetDidEnd(code, sheet.selectedEffectSourceIsNewPlaceholder(),
                                           sheet.selectedEffectSourceNodeID());
        } else if (targetType == 4) {
            QVConvertProjectToTitleController sheet(&doc);
            const int code = sheet.runSheet();
            // The order of the two flags matters here: the new placeholder comes before none.
            doc.convertToTitleSheetDidEnd(code, sheet.selectedTitleSourceIsNewPlaceholder(),
                                          sheet.selectedTitleSourceIsNone(), sheet.selectedTitleSourceNodeID());
        }
    };
}
