/*
 * Runs the font panel for the selected text layers of the current document. The chooser holds one
 * pending choice of family, face, size and shadow: readSelection() loads it from the first
 * selected layer, the panel's controls edit it, and apply() writes it to the selection as one undo
 * group. Nothing in the text changes before apply(). The project windows reach the shared chooser
 * as a key-responder target, whose command ends in showPanel(). That reads the selection first and
 * fills the controls afterwards, so that they show the text's present attributes.
 */
#include <Letterloom/UI/TXFontChooser.h>

#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const char* const kFontChooserUndoName = "Undo Font Change";

// Finds a family by exact name among the system fonts; null when there is no font manager, no
// system collection or no such name.
QVFontFamily* fontChooserFamily(const std::string& name)
{
    TXFontManager* manager = TXFontManager::getInstance();
    QVFontCollection* all = manager ? manager->getSystemFonts() : nullptr;
    if (!all)
        return nullptr;
    const auto& families = all->getFamilies();
    auto it = families.find(KWString(name));
    return it == families.end() ? nullptr : it->second;
}

// Collects the selected text layers in the scene's order, so the first one, which readSelection()
// takes its attributes from, is the first the scene iterates over.
std::vector<TXTextLayout*> fontChooserSelectedLayers(QVDocument& document)
{
    std::vector<TXTextLayout*> layers;
    if (QVScene* scene = document.getScene())
        for (auto it = scene->begin_t<TXTextLayout>(); it != scene->end_t<TXTextLayout>(); ++it)
            if ((*it)->isSelected())
                layers.push_back(*it);
    return layers;
}

// The font the document's active canvas lends while text is edited there;
// null when none does.
const ui::Font* fontChooserTemporaryFont(QVDocument& document)
{
    QVObjCDocument* objc = document.getObjCDocument();
    if (!objc)
        return nullptr;
    for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(objc)) {
        QVCanvasModule* canvas = controller ? controller->mainCanvasModule() : nullptr;
        if (QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr; viewer && viewer->tmpFont())
            return viewer->tmpFont();
    }
    return nullptr;
}

} // namespace

TXFontChooser::TXFontChooser() = default;
TXFontChooser::~TXFontChooser() = default;

TXFontChooser& TXFontChooser::shared()
{
    // Never destroyed: its panel belongs to the application, which goes
    // before the process's statics do.
    static TXFontChooser* chooser = new TXFontChooser();
    return *chooser;
}

// Registers the address of the shared chooser, which stays valid because that object is never
// destroyed.
void TXFontChooser::registerWithProjectWindows() { QVDocumentKeyResponder::addTarget(&shared()); }

// --- The lists --------------------------------------------------------------------------------

std::vector<std::string> TXFontChooser::families() const
{
    std::vector<std::string> names;
    TXFontManager* manager = TXFontManager::getInstance();
    QVFontCollection* all = manager ? manager->getSystemFonts() : nullptr;
    if (!all)
        return names;
    // Families without typefaces are left out, since setFamily() would refuse them and the pop-up
    // would offer a choice that does nothing.
    for (const auto& [name, family] : all->getFamilies())
        if (family && !family->getTypefaces().empty())
            names.push_back(name.toUTF8());
    return names;
}

// Null faces are skipped, so an index into this list may differ from one into the family's own
// typefaces. fillFaces() and setFace() both count in this list, which keeps the pop-up's indexes
// valid.
std::vector<TXFontChooser::Face> TXFontChooser::faces(const std::string& family) const
{
    std::vector<Face> list;
    if (QVFontFamily* f = fontChooserFamily(family))
        for (const auto& face : f->getTypefaces())
            if (face)
                list.push_back({face->getName().toUTF8(), face->getSaveName().toUTF8()});
    return list;
}

// --- The choice -------------------------------------------------------------------------------

bool TXFontChooser::setFamily(const std::string& family, const std::string& preferredStyle)
{
    // The list is checked before anything is stored, so an unknown or empty family leaves the
    // previous choice whole.
    const std::vector<Face> list = faces(family);
    if (list.empty())
        return false;
    _family = family;
    // The first face is the fallback when no style name matches. Going from a family's "Bold" to
    // another family keeps "Bold" if it exists there, and otherwise takes that family's first
    // face.
    _face = list.front();
    for (const Face& f : list)
        if (f.styleName == preferredStyle)
            _face = f;
    return true;
}

bool TXFontChooser::setFace(std::size_t index)
{
    const std::vector<Face> list = faces(_family);
    if (index >= list.size())
        return false;
    _face = list[index];
    return true;
}

bool TXFontChooser::setSize(double size)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
    // infinity needs the second test.
    if (!(size > 0.0) || !std::isfinite(size))
        return false;
    _size = size;
    return true;
}

bool TXFontChooser::hasSelectedText(QVDocument& document) { return !fontChooserSelectedLayers(document).empty(); }

bool TXFontChooser::readSelection(QVDocument& document)
{
    const std::vector<TXTextLayout*> layers = fontChooserSelectedLayers(document);
    QVScene* scene = document.getScene();
    if (layers.empty() || !scene)
        return false;
    // The temporary font is the one lent by the canvas while text is being edited, so the
    // attributes can take it into account.
    const TXTextInteraction::Attributes a = TXTextInteraction::getSelectedTextAttributes(
        *layers.front(), scene->getCurrentTime(), fontChooserTemporaryFont(document));
    // A size that is not positive keeps the earlier one, since apply() refuses to run without a
    // positive size.
    if (a.size > 0)
        _size = a.size;
    _shadow = a.shadow;
    TXFontManager* manager = TXFontManager::getInstance();
    const std::shared_ptr<QVFontFace> face = manager && !a.fontName.empty() ? manager->getFontFace(KWString(a.fontName))
                                                                            : nullptr;
    // Family and face change together or not at all, so a font name the manager can't resolve
    // leaves the earlier pair in place.
    if (face && face->getFamily()) {
        _family = face->getFamily()->getName().toUTF8();
        _face = {face->getName().toUTF8(), face->getSaveName().toUTF8()};
    }
    return true;
}

bool TXFontChooser::apply(QVDocument& document)
{
    const std::vector<TXTextLayout*> layers = fontChooserSelectedLayers(document);
    // There must be something to apply: a chosen face, or a shadow switch that was clicked. With
    // no face but a clicked switch, only the shadow is changed.
    if (layers.empty() || (_face.fontName.empty() && !_applyShadow) || !(_size > 0.0))
        return false;
    const KWString name = QVLocalizedString(KWString(kFontChooserUndoName));
    document.beginUndoGroup(name);
    // Every layer is recorded before the first edit, so that the undo step holds the state from
    // before both the font and the shadow change.
    for (TXTextLayout* layer : layers)
        layer->addToUndo(name, 0);
    const std::string fontName = _face.fontName;
    const double size = _size;
    if (!fontName.empty())
        TXTextInteraction::changeFont(document, [&](const TXTextInteraction::Attributes& current) {
            TXTextInteraction::Attributes converted = current;
            converted.fontName = fontName;
            converted.size = size;
            return converted;
        });
    // An empty shadow is passed on too; that is how switching the shadow off removes it from the
    // text.
    if (_applyShadow) {
        const std::optional<TXTextInteraction::Shadow> shadow = _shadow;
        TXTextInteraction::changeAttributes(document, [&](const TXTextInteraction::Attributes& current) {
            TXTextInteraction::Attributes converted = current;
            converted.shadow = shadow;
            return converted;
        });
    }
    for (TXTextLayout* layer : layers)
        layer->invalidateLayout();
    document.endUndoGroup();
    return true;
}

// --- The panel --------------------------------------------------------------------------------

ui::Panel* TXFontChooser::panel()
{
    ui::Application* app = ui::Application::shared();
    // The panel is reused only while the application it was built for is still the shared one.
    if (_panel && _panelApp == app)
        return _panel.get();
    if (_panel) {
        // Its application has gone (a new one runs): the old panel is
        // left as it is, never touched again.
        (void)_panel.release();
        _familyPopUp.reset();
        _facePopUp.reset();
        _sizeField.reset();
        _shadowSwitch.reset();
        _applyButton.reset();
    }
    if (!app)
        return nullptr;
    _panelApp = app;
    constexpr double kWidth = 360, kHeight = 170;
    _panel = std::make_unique<ui::Panel>(*app, ui::Rect(0, 0, kWidth, kHeight));
    _panel->setTitle(QVLocalizedUTF8("Font Chooser Title"));
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    _familyPopUp = std::make_shared<WGPopUpButton>(ui::Rect(12, 12, 200, 24));
    _familyPopUp->setAction([this](WGPopUpButton& p) {
        // The current style name is passed as the preferred one; the face list must then be
        // refilled, because its indexes belong to the previous family.
        setFamily(p.titleOfSelectedItem(), _face.styleName);
        fillFaces();
    });
    _facePopUp = std::make_shared<WGPopUpButton>(ui::Rect(220, 12, 128, 24));
    _facePopUp->setAction([this](WGPopUpButton& p) {
        if (p.indexOfSelectedItem() >= 0)
            setFace(static_cast<std::size_t>(p.indexOfSelectedItem()));
    });
    _sizeField = std::make_shared<WGTextField>(ui::Rect(12, 48, 80, 22));
    _sizeField->setAction([this](WGTextField& f) {
        char* end = nullptr;
        const double v = std::strtod(f.stringValue().c_str(), &end);
        // Text that is no number, or a size setSize() refuses, puts the current size back, rounded
        // for display: 12.5 appears as 13 while _size keeps 12.5.
        if (end == f.stringValue().c_str() || !setSize(v))
            f.setStringValue(std::to_string(static_cast<int>(std::lround(_size))));
    });
    _shadowSwitch = std::make_shared<WGButton>(ui::Rect(12, 84, 200, 20));
    _shadowSwitch->setButtonType(WGButton::Type::checkBox);
    _shadowSwitch->setTitle(QVLocalizedUTF8("Font Chooser Shadow"));
    _shadowSwitch->setAction([this](WGButton& b) {
        // A click in either direction counts as a decision, which lets apply() tell "remove the
        // shadow" from "leave shadows alone".
        _applyShadow = true;
        if (b.state() == WGButton::kOnState) {
            // A shadow read from the selection is kept as it is; the default is used only when
            // there is none. Switching off discards the shadow, so switching on again gives the
            // default.
            if (!_shadow)
                _shadow = TXTextInteraction::Shadow{0, 0, 0, 0.75f, 3.0, -3.0, 2.0};
        } else {
            _shadow.reset();
        }
    });
    _applyButton = std::make_shared<WGButton>(ui::Rect(kWidth - 92, kHeight - 36, 80, 24));
    _applyButton->setTitle(QVLocalizedUTF8("Font Chooser Apply"));
    _applyButton->setAction([this](WGButton&) {
        if (QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr)
            apply(*document);
    });
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{_familyPopUp, _facePopUp, _sizeField,
                                                                            _shadowSwitch, _applyButton})
        content->addSubview(view);
    _panel->setContentView(content);
    fillPanel();
    return _panel.get();
}

void TXFontChooser::fillFaces()
{
    if (!_facePopUp)
        return;
    _facePopUp->removeAllItems();
    const std::vector<Face> list = faces(_family);
    for (std::size_t i = 0; i < list.size(); ++i) {
        _facePopUp->addItemWithTitle(list[i].styleName);
        // Matched by font name, the value apply() writes, and not by the displayed style name.
        if (list[i].fontName == _face.fontName)
            _facePopUp->selectItemAtIndex(static_cast<int>(i));
    }
}

void TXFontChooser::fillPanel()
{
    if (!_familyPopUp)
        return;
    _familyPopUp->removeAllItems();
    const std::vector<std::string> names = families();
    for (std::size_t i = 0; i < names.size(); ++i) {
        _familyPopUp->addItemWithTitle(names[i]);
        if (names[i] == _family)
            _familyPopUp->selectItemAtIndex(static_cast<int>(i));
    }
    fillFaces();
    _sizeField->setStringValue(_size > 0 ? std::to_string(static_cast<int>(std::lround(_size))) : std::string());
    _shadowSwitch->setState(_shadow ? WGButton::kOnState : WGButton::kOffState);
    // Filling the panel is no decision about shadows, so the flag is reset; until the switch is
    // clicked again, apply() leaves each text's shadow alone.
    _applyShadow = false;
}

bool TXFontChooser::showPanel()
{
    // Read before the panel is built, since building it already fills the controls from the
    // pending choice. Without a document the earlier choice stays.
    if (QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr)
        readSelection(*document);
    ui::Panel* p = panel();
    if (!p)
        return false;
    // A reused panel comes back from panel() with its old contents, so it is filled again here.
    fillPanel();
    p->makeKeyAndOrderFront();
    return true;
}

// --- The project windows' command ---------------------------------------------------------------

bool TXFontChooser::respondsToAction(const std::string& action) const { return action == kShowFontsCommand; }

void TXFontChooser::performAction(const std::string& action)
{
    if (action == kShowFontsCommand)
        showPanel();
}

// The command is valid only while the current document has a selected text layer. performAction()
// does not repeat this test: without such a layer the panel still opens, with the earlier choice.
bool TXFontChooser::validateAction(const std::string& action)
{
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    return action == kShowFontsCommand && document && hasSelectedText(*document);
}
