#include <Letterloom/UI/TXUseCurrentLocaleController.h>

#include <Letterloom/TXTextGenerator.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <runtime/NotificationCenter.h>
#include <typeset/TSLocale.h>
#include <typeset/TSLocaleNames.h>
#include <ui/Menu.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

const char* const TXUseCurrentLocaleController::kNtfyLocaleChanged = "TXUseCurrentLocaleController::LocaleChanged";

namespace {

// The text strictly between the first `open` and the first `close` after
// it; none when either is missing.
bool txLocaleBetween(const std::string& name, const std::string& open, const std::string& close, std::string& out)
{
    const std::size_t from = name.find(open);
    if (from == std::string::npos)
        return false;
    const std::size_t to = name.find(close);
    // A closing mark before the opening one is no pair.
    if (to == std::string::npos || to < from + open.size())
        return false;
    out = name.substr(from + open.size(), to - from - open.size());
    return true;
}

} // namespace

TXUseCurrentLocaleController::TXUseCurrentLocaleController(TXTextGenerator* generator, YNBuildContext* context)
    : QVViewController(generator ? generator->getRootChannel() : nullptr, context),
      _scene(generator ? generator->getScene() : nullptr), _objectID(generator ? generator->getInstanceID() : 0),
      _menu(std::make_shared<ui::Menu>())
{
    buildRegionMenu();
    // The label column names the row; the pop-up and the use-current button
    // share the value column, the button 10 points right of the pop-up.
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, 22));
    auto label = std::make_shared<WGTextField>(ui::Rect(0, 3, YNBuildContext::kLabelWidth - 6, 16));
    label->setEditable(false);
    label->setAlignment(ui::TextAlignment::right);
    label->setStringValue(QVLocalizedString(KWString("Text Number Generator Region")).toUTF8());
    view->addSubview(label);
    constexpr double kUseCurrentWidth = 80;
    const double popUpWidth = YNBuildContext::kParamWidth - kUseCurrentWidth - 10;
    auto popUp = std::make_shared<WGPopUpButton>(ui::Rect(YNBuildContext::kLabelWidth, 1, popUpWidth, 20));
    view->addSubview(popUp);
    setPopUpButton(popUp);
    _useCurrentButton = std::make_shared<WGButton>(
        ui::Rect(YNBuildContext::kLabelWidth + popUpWidth + 10, 1, kUseCurrentWidth, 20));
    _useCurrentButton->setTitle(QVLocalizedString(KWString("Text Use Current Locale")).toUTF8());
    _useCurrentButton->setAction([this](WGButton&) { setCurrentLocale(); });
    view->addSubview(_useCurrentButton);
    setView(view);
    encloseViewInBox();
    setMinWidth(150);
}

TXUseCurrentLocaleController::~TXUseCurrentLocaleController()
{
    if (_useCurrentButton)
        _useCurrentButton->setAction(nullptr);
}

std::string TXUseCurrentLocaleController::countryFromDisplayName(const std::string& name)
{
    std::string out;
    if (txLocaleBetween(name, "(", ")", out))
        return out;
    // U+FF08 and U+FF09.
    if (txLocaleBetween(name, "\xEF\xBC\x88", "\xEF\xBC\x89", out))
        return out;
    return name;
}

TXTextGenerator* TXUseCurrentLocaleController::generator() const
{
    return _scene ? dynamic_cast<TXTextGenerator*>(_scene->getObject(_objectID)) : nullptr;
}

void TXUseCurrentLocaleController::setPopUpButton(std::shared_ptr<WGPopUpButton> button)
{
    _popUpButton = std::move(button);
    if (_popUpButton) {
        _popUpButton->setMenu(_menu);
        _popUpButton->selectItemAtIndex(0);
    }
}

void TXUseCurrentLocaleController::buildRegionMenu()
{
    _menu->removeAllItems();
    _identifiers.clear();
    _menu->addItem(ui::MenuItem::separator());
    _menu->insertItem(std::make_shared<ui::MenuItem>(std::string(), std::string()), 0);
    const std::vector<std::string> languages = TSLocale::preferredLanguages();
    const std::string user = languages.empty() ? TSLocale::current()->identifier() : languages.front();
    std::vector<std::string> identifiers = tslocalenames::availableIdentifiers();
    tslocalenames::sortByDisplayName(identifiers, user);
    std::shared_ptr<ui::Menu> current;
    auto choose = [this](ui::Menu&, ui::MenuItem* item) { setLocale(item); };
    for (const std::string& id : identifiers) {
        const std::string name = tslocalenames::displayName(id, user);
        if (name.empty())
            continue;
        if (id.find('_') == std::string::npos) {
            current = std::make_shared<ui::Menu>(name);
            current->setChooseHandler(choose);
            auto item = std::make_shared<ui::MenuItem>(name, std::string());
            item->setSubmenu(current);
            _menu->addItem(item);
            continue;
        }
        // A region met before any language has no menu to go in.
        if (!current)
            continue;
        _identifiers.push_back(id);
        auto item = std::make_shared<ui::MenuItem>(countryFromDisplayName(name), "setLocale:");
        item->setEnabled(true);
        item->setRepresentedObject(&_identifiers.back());
        current->addItem(item);
    }
    _menu->setChooseHandler(choose);
    if (_popUpButton)
        _popUpButton->selectItemAtIndex(0);
}

void TXUseCurrentLocaleController::update()
{
    QVViewController::update();
    if (TXTextGenerator* g = generator())
        updateRegionPopup(g->getLocale());
}

void TXUseCurrentLocaleController::updateRegionPopup(const std::shared_ptr<const TSLocale>& locale)
{
    if (!locale || _menu->items().empty())
        return;
    _menu->items().front()->setTitle(tslocalenames::displayName(locale->identifier(), locale->identifier()));
    if (_popUpButton)
        _popUpButton->selectItemAtIndex(0);
}

void TXUseCurrentLocaleController::setLocale(const ui::MenuItem* item)
{
    const auto* id = item ? static_cast<const std::string*>(item->representedObject()) : nullptr;
    TXTextGenerator* g = generator();
    if (!id || !g)
        return;
    g->setLocale(TSLocale::make(*id));
    updateRegionPopup(g->getLocale());
    didChangeChannel();
    rt::NotificationCenter::defaultCenter().post(kNtfyLocaleChanged);
}

void TXUseCurrentLocaleController::setCurrentLocale()
{
    TXTextGenerator* g = generator();
    if (!g)
        return;
    g->setLocale(TSLocale::current());
    updateRegionPopup(g->getLocale());
    didChangeChannel();
}
