#include <Letterloom/UI/TXUseCurrentLocaleController.h>

#include <Letterloom/TXTextGenerator.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <runtime/NotificationCenter.h>
#include <typeset/TSLocale.h>
#include <typeset/TSLocaleNames.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Menu.h>
#include <ui/TextStyle.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>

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
      _menu(std::make_shared<ui::Menu>()), _rightOffset(context ? context->valueMaxXRightOffset() : 44)
{
    buildRegionMenu();
    // The label column names the row; the pop-up and the use-current button
    // share the value column, the button 10 points right of the pop-up.
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, 22));
    _label = std::make_shared<WGTextField>(ui::Rect(0, 3, YNBuildContext::kLabelWidth - 6, 16));
    _label->setEditable(false);
    _label->setAlignment(ui::TextAlignment::right);
    _label->setStringValue(QVLocalizedString(KWString("Text Number Generator Region")).toUTF8());
    view->addSubview(_label);
    auto popUp = std::make_shared<WGPopUpButton>(ui::Rect(YNBuildContext::kLabelWidth, 1, 0, 20));
    view->addSubview(popUp);
    setPopUpButton(popUp);
    _useCurrentButton = std::make_shared<WGButton>(ui::Rect(0, 1, 0, 20));
    _useCurrentButton->setTitle(QVLocalizedString(KWString("Text Use Current Locale")).toUTF8());
    _useCurrentButton->setAction([this](WGButton&) { setCurrentLocale(); });
    view->addSubview(_useCurrentButton);
    _rowView = view.get();
    setView(view);
    encloseViewInBox();
    _viewHeight = view->frame().height();
    layOutRow(YNBuildContext::kLabelWidth, YNBuildContext::kParamWidth);
    setMinWidth(150);
    // The row opens on the generator's locale (the pane may not update its
    // rows when it is first shown).
    if (TXTextGenerator* g = this->generator())
        updateRegionPopup(g->getLocale());
}

double TXUseCurrentLocaleController::useCurrentButtonWidth(const std::string& title)
{
    // The button draws its title at 13 points, centred; 6 points of bezel
    // and air on each side.
    ui::TextAttributes attrs;
    attrs.font.size = 13;
    double text = 0;
    ui::Image probe(1, 1, 1.0);
    if (!ui::paintIntoImage(probe, [&](ui::Painter& p) { text = p.measureText(title, attrs).width; }))
        text = 7.5 * static_cast<double>(title.size());
    return std::ceil(text) + 12;
}

void TXUseCurrentLocaleController::layOutRow(double labelWidth, double paramWidth)
{
    // The controls end where the value column's controls end (the right
    // value offset, less the pop-up's alignment). The use-current button
    // keeps the width its title needs, 10 points right of the pop-up; when
    // that would leave the pop-up under 100 points, the button goes on a
    // line of its own under the pop-up, which then takes the whole width.
    constexpr double kGap = 10, kMinPopUp = 100, kLine = 22;
    if (_label)
        _label->setFrame(ui::Rect(0, 3, std::max(0.0, labelWidth - 6), 16));
    const double available = std::max(0.0, paramWidth - _rightOffset + YNBuildContext::popupAlignmentAdjustment());
    const double button = _useCurrentButton ? useCurrentButtonWidth(_useCurrentButton->title()) : 0;
    _buttonBelow = available - button - kGap < kMinPopUp;
    const double popUpWidth = _buttonBelow ? available : available - button - kGap;
    if (_popUpButton)
        _popUpButton->setFrame(ui::Rect(labelWidth, 1, popUpWidth, 20));
    if (_useCurrentButton)
        _useCurrentButton->setFrame(_buttonBelow ? ui::Rect(labelWidth, kLine + 1, button, 20)
                                                 : ui::Rect(labelWidth + popUpWidth + kGap, 1, button, 20));
    // The row is one line high, or two with the button below.
    const double height = _buttonBelow ? 2 * kLine : kLine;
    if (_rowView) {
        const ui::Rect f = _rowView->frame();
        _rowView->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, height));
    }
    if (pView && pView.get() != _rowView && _viewHeight != height) {
        const double delta = height - _viewHeight;
        const ui::Rect f = pView->frame();
        pView->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), height));
        _viewHeight = height;
        if (pParentController)
            pParentController->resizedSubview(this, delta);
    }
}

void TXUseCurrentLocaleController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    layOutRow(labelWidth, paramWidth);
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
    setPopUpButton(_popUpButton);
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
    // The button keeps its own copy of the titles: handing it the menu
    // again makes it read the new one.
    setPopUpButton(_popUpButton);
}

void TXUseCurrentLocaleController::setLocale(const ui::MenuItem* item)
{
    const auto* id = item ? static_cast<const std::string*>(item->representedObject()) : nullptr;
    TXTextGenerator* g = generator();
    if (!id || !g)
        return;
    g->setLocale(TSLocale::make(*id));
    updateRegionPopup(g->getLocale());
    // The generated text changes with the locale: the canvas draws it again.
    postNotification(0x8);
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
    postNotification(0x8);
    didChangeChannel();
}
