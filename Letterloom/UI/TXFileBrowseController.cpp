/*
 * Builds the inspector row that shows and changes the file of a text-from-file generator. The
 * constructor stores the scene and the generator's object ID instead of a pointer, and text()
 * looks the generator up from them whenever it is needed. The Browse button leads to
 * openTextFile(), which runs the panel, hands the chosen path to the generator, notifies the
 * document and refreshes the field. update() fills the field from the generator's URL.
 */
#include <Letterloom/UI/TXFileBrowseController.h>

#include <Letterloom/TXFileLoadingGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <runtime/Interaction.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr double kBrowseButtonWidth = 70;

std::string txBrowseText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

} // namespace

TXFileBrowseController::TXFileBrowseController(TXFileLoadingGenerator* generator, YNBuildContext* context)
    : QVViewController(generator ? generator->getRootChannel() : nullptr, context),
      _scene(generator ? generator->getScene() : nullptr), _objectID(generator ? generator->getInstanceID() : 0)
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, 22));
    auto label = std::make_shared<WGTextField>(ui::Rect(0, 3, YNBuildContext::kLabelWidth - 6, 16));
    label->setEditable(false);
    label->setAlignment(ui::TextAlignment::right);
    label->setStringValue(txBrowseText("Text File Browse Controller"));
    view->addSubview(label);
    // The field gives up 76 of the parameter width, 70 for the button and 6 for the gap, so the
    // button's right edge lands exactly on the row's width.
    const double fieldWidth = YNBuildContext::kParamWidth - kBrowseButtonWidth - 6;
    _field = std::make_shared<WGTextField>(ui::Rect(YNBuildContext::kLabelWidth, 2, fieldWidth, 18));
    _field->setEditable(false);
    view->addSubview(_field);
    _button = std::make_shared<WGButton>(
        ui::Rect(YNBuildContext::kLabelWidth + fieldWidth + 6, 1, kBrowseButtonWidth, 20));
    _button->setTitle(txBrowseText("Text File Browse Button"));
    _button->setAction([this](WGButton&) { openTextFile(); });
    view->addSubview(_button);
    setView(view);
    encloseViewInBox();
    setMinWidth(150);
    update();
}

TXFileBrowseController::~TXFileBrowseController()
{
    // The button is shared and may outlive this controller; its action captures this, so it is
    // cleared here.
    if (_button)
        _button->setAction(nullptr);
    _objectID = 0;
}

TXFileLoadingGenerator* TXFileBrowseController::text() const
{
    // An ID of 0 stands for no generator and is not looked up.
    return _scene && _objectID ? dynamic_cast<TXFileLoadingGenerator*>(_scene->getObject(_objectID)) : nullptr;
}

std::string TXFileBrowseController::homeFolder()
{
    // An empty HOME counts as unset and falls through to the password entry.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // The entry belongs to the C library and may be overwritten by a later call, so its folder is
    // returned as a copied string.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return std::string();
}

void TXFileBrowseController::update()
{
    QVViewController::update();
    TXFileLoadingGenerator* generator = text();
    if (_field)
        _field->setStringValue(generator ? generator->getURL().getPath().toUTF8() : std::string());
}

void TXFileBrowseController::openTextFile()
{
    rt::OpenPanel panel;
    panel.title = txBrowseText("Text From File Generator Open Panel Title");
    panel.allowsMultipleSelection = false;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowedFileTypes = {"txt"};
    panel.directory = homeFolder();
    const rt::OpenPanelResult result = rt::Interaction::current().runOpenPanel(panel);
    // A cancelled panel leaves the generator, the document and the field as they were.
    if (!result.ok || result.paths.empty())
        return;
    // The layer may have gone while the panel was up.
    TXFileLoadingGenerator* generator = text();
    if (!generator)
        return;
    const std::string& path = result.paths.front();
    generator->setURL(KWURL(KWString(path)));
    if (QVDocument* document = _scene ? _scene->getDocument() : nullptr)
        document->postNotification(8);
    if (_field)
        _field->setStringValue(path);
}
