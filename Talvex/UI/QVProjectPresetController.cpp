/*
 * Runs two modal dialogs over the shared project preset manager: an editor for one preset and a
 * list from which it is opened. Each controller builds its views once, through a builder
 * registered under a nib name, and the builder wires the controls' actions back to the controller.
 * The editor copies the preset's values into the controls and reads them back only when the edit
 * is confirmed, in the order name, values, file. Both dialogs end their run through the main loop,
 * and only while their _running flag is set.
 */
#include <Talvex/UI/QVProjectPresetController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVFieldFormatters.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <Talvex/UI/QVNumberFormatter.h>
#include <Talvex/UI/state/QVPixelAspectRatios.h>
#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWString.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char* const ppKNib = "QVProjectPresetController";
constexpr double ppKWidth = 420;
constexpr double ppKHeight = 330;
/// Two rates are the same rate within this.
constexpr double ppKRateTolerance = 0.0005;

std::string ppText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

char ppDecimalSeparator()
{
    // Falls back to '.' when the locale gives no separator. The constructor adds the result to the
    // ratio field's valid characters; without it a ratio such as 1,5 could not be typed in a
    // locale that writes a comma.
    const std::lconv* conv = std::localeconv();
    return conv && conv->decimal_point && *conv->decimal_point ? *conv->decimal_point : '.';
}

std::string ppRateTitle(double rate)
{
    // Whole rates lose their decimals and others keep two: 24 gives "24", 29.97 gives "29.97" and
    // 12.5 gives "12.50".
    char text[32];
    if (std::fabs(rate - std::round(rate)) < ppKRateTolerance)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(rate)));
    else
        std::snprintf(text, sizeof text, "%.2f", rate);
    return text;
}

std::vector<std::string> ppSplit(const std::string& text, char separator)
{
    // Keeps empty parts, so positions in the result match positions in the text: "a||b" split at
    // '|' gives "a", "" and "b". A text without the separator comes back as a single part, so the
    // result is never empty.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return parts;
}

std::shared_ptr<WGTextField> ppField(ui::View& content, const ui::Rect& frame)
{
    // The field is shared between the parent view and the outlet that the caller stores.
    auto field = std::make_shared<WGTextField>(frame);
    content.addSubview(field);
    return field;
}

/// Pop-up items go through the pop-up's menu (the pop-up keeps one list).
void ppAddItem(WGPopUpButton& popUp, const std::string& title)
{
    popUp.addMenuItem(std::make_shared<ui::MenuItem>(title, ""));
}

void ppLabel(ui::View& content, const char* text, const ui::Rect& frame)
{
    auto label = std::make_shared<WGTextField>(frame);
    label->setStringValue(text);
    label->setEditable(false);
    content.addSubview(label);
}

} // namespace

void QVRegisterProjectPresetNib()
{
    // Both the check and the registration use the same name, so calling this before each load
    // registers the builder once.
    if (ui::NibRegistry::contains(ppKNib))
        return;
    ui::NibRegistry::registerBuilder<QVProjectPresetController>(ppKNib, [](QVProjectPresetController& owner) {
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, ppKWidth, ppKHeight));
        // Rows run from the top down, with the labels at x 16 and the controls from x 140. A
        // control sits 2 above its label's y, which lines the taller control up with the caption.
        const double labelX = 16, fieldX = 140, w = 260;
        ppLabel(*content, "Name:", ui::Rect(labelX, 16, 120, 20));
        owner._pNameTF = ppField(*content, ui::Rect(fieldX, 14, w, 22));
        ppLabel(*content, "Description:", ui::Rect(labelX, 46, 120, 20));
        owner._pDescTV = ppField(*content, ui::Rect(fieldX, 44, w, 44));
        ppLabel(*content, "Width:", ui::Rect(labelX, 98, 120, 20));
        owner._pWidthTF = ppField(*content, ui::Rect(fieldX, 96, 80, 22));
        ppLabel(*content, "Height:", ui::Rect(labelX, 126, 120, 20));
        owner._pHeightTF = ppField(*content, ui::Rect(fieldX, 124, 80, 22));
        ppLabel(*content, "Pixel Aspect Ratio:", ui::Rect(labelX, 154, 120, 20));
        owner._pPixelARPopUp = std::make_shared<WGPopUpButton>(ui::Rect(fieldX, 152, 180, 22));
        content->addSubview(owner._pPixelARPopUp);
        owner._pPixelARTF = ppField(*content, ui::Rect(fieldX + 190, 152, 70, 22));
        ppLabel(*content, "Field Order:", ui::Rect(labelX, 182, 120, 20));
        owner._pFieldDominancePopUp = std::make_shared<WGPopUpButton>(ui::Rect(fieldX, 180, 180, 22));
        // The items are split from one localised text, and their order is the stored mode:
        // doneEdit writes the selected index as it stands. Unlike the other pop-ups, this one is
        // filled here only and not again in windowDidLoad.
        for (const std::string& title : ppSplit(ppText("Channel Field Dominance Enum"), ';'))
            ppAddItem(*owner._pFieldDominancePopUp, title);
        content->addSubview(owner._pFieldDominancePopUp);
        ppLabel(*content, "Frame Rate:", ui::Rect(labelX, 210, 120, 20));
        owner._pFrameRatePopUp = std::make_shared<WGPopUpButton>(ui::Rect(fieldX, 208, 180, 22));
        for (double rate : QVProjectPresetController::standardFrameRates())
            ppAddItem(*owner._pFrameRatePopUp, ppRateTitle(rate));
        content->addSubview(owner._pFrameRatePopUp);
        ppLabel(*content, "360 Projection:", ui::Rect(labelX, 238, 120, 20));
        owner._pProjectionModePopUp = std::make_shared<WGPopUpButton>(ui::Rect(fieldX, 236, 180, 22));
        content->addSubview(owner._pProjectionModePopUp);
        // Cancel spans x 224 to 308 and the confirming button 320 to 404, which leaves a gap of 12
        // between them and a margin of 16 at the right edge of 420.
        owner._pCancelButton = std::make_shared<WGButton>(ui::Rect(ppKWidth - 196, ppKHeight - 40, 84, 24));
        owner._pCancelButton->setTitle(ppText("Recording Options Cancel"));
        owner._pDoneButton = std::make_shared<WGButton>(ui::Rect(ppKWidth - 100, ppKHeight - 40, 84, 24));
        owner._pDoneButton->setTitle(ppText("Recording Options OK"));
        content->addSubview(owner._pCancelButton);
        content->addSubview(owner._pDoneButton);
        // The actions hold a plain pointer to the owner. The controller cannot be copied, so the
        // pointer keeps naming the same object, but the controls must not fire once that object is
        // gone.
        QVProjectPresetController* self = &owner;
        owner._pPixelARPopUp->setAction([self](WGPopUpButton&) { self->setPixelARFromPopUp(); });
        owner._pPixelARTF->setAction([self](WGTextField&) { self->setPixelARFromTF(); });
        owner._pProjectionModePopUp->setAction([self](WGPopUpButton&) { self->selectProjectionModeFromPopUp(); });
        owner._pDoneButton->setAction([self](WGButton&) { self->doneEdit(); });
        owner._pCancelButton->setAction([self](WGButton&) { self->cancelEdit(); });
        // Set last, with the controls in place: loadNib takes a null content view as a failed
        // load.
        owner._contentView = content;
    });
}

const std::vector<double>& QVProjectPresetController::standardFrameRates()
{
    // The order matters: the pop-up gets its items in this order, and the selected index is looked
    // up in a copy of this list.
    static const std::vector<double> rates = {10, 15, 23.98, 24, 25, 29.97, 30, 50, 59.94, 60, 90, 100, 120};
    return rates;
}

QVProjectPresetController::QVProjectPresetController() : _frameRates(standardFrameRates())
{
    _sizeFormatter = std::make_shared<QVNumberFormatter>();
    _sizeFormatter->setFormat("0;0;0");
    _sizeFormatter->setValidCharacters("0123456789");
    // With clamping on, the limits correct an entry: a width of 1 becomes 2 and one of 70000
    // becomes 65536.
    _sizeFormatter->setMinimum(2.0);
    _sizeFormatter->setMaximum(65536.0);
    _sizeFormatter->setShouldClampValue(true);
    _ratioFormatter = std::make_shared<QVNumberFormatter>();
    _ratioFormatter->setFormat("0.00;0.00;0.00");
    _ratioFormatter->setValidCharacters(std::string("0123456789") + ppDecimalSeparator());
    _ratioFormatter->setMinimum(0.1);
    _ratioFormatter->setMaximum(5.0);
    _ratioFormatter->setShouldClampValue(true);
}

QVProjectPresetController::~QVProjectPresetController()
{
    if (_window) {
        // The close handler captures this object, so it is removed before the window is ordered
        // out; otherwise closing could call back into a controller under destruction.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

bool QVProjectPresetController::loadNib()
{
    // The first attempt decides for good. A later call neither builds again nor retries a failed
    // load, and answers by whether a content view came out of it.
    if (_loaded)
        return _contentView != nullptr;
    _loaded = true;
    QVRegisterProjectPresetNib();
    if (!ui::NibRegistry::load(ppKNib, *this) || !_contentView) {
        rt::Log::error("Unable to load nib QVProjectPresetController");
        _contentView.reset();
        return false;
    }
    // One formatter shared by width and height.
    auto size = std::make_shared<QVNumberFieldFormatter>(_sizeFormatter);
    _pWidthTF->setFormatter(size);
    _pHeightTF->setFormatter(size);
    _pPixelARTF->setFormatter(std::make_shared<QVNumberFieldFormatter>(_ratioFormatter));
    // Without a shared application there is no window, yet the load still counts as successful:
    // the content view can be used by itself and window() answers null.
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(180, 180, ppKWidth, ppKHeight),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle("Project Preset");
        _window->setContentView(_contentView);
        _window->willClose = [this] { windowWillClose(); };
    }
    return true;
}

ui::View* QVProjectPresetController::contentView()
{
    loadNib();
    return _contentView.get();
}

ui::Window* QVProjectPresetController::window()
{
    loadNib();
    return _window.get();
}

int QVProjectPresetController::customPixelAspectIndex() const
{
    // With 5 ratios the items 0 to 4 are the ratios, 5 is the separator and 6 is the custom item.
    return QVPixelAspectRatios::sharedInstance().numRatios() + 1;
}

void QVProjectPresetController::setPreset(const std::shared_ptr<QVProjectPreset>& preset)
{
    // The preset is stored before loadNib because windowDidLoad reads it. Calling this again with
    // another preset refills the same controls.
    _pPreset = preset;
    if (loadNib())
        windowDidLoad();
}

void QVProjectPresetController::windowDidLoad()
{
    // A preset that has been destroyed meanwhile leaves the controls as they were.
    std::shared_ptr<QVProjectPreset> preset = _pPreset.lock();
    if (!preset || !_contentView)
        return;
    // Starts again from the standard list, which drops a rate that an earlier preset had added.
    _frameRates = standardFrameRates();
    _pNameTF->setStringValue(preset->name());
    _pDescTV->setStringValue(preset->description());
    _pWidthTF->setDoubleValue(preset->width());
    _pHeightTF->setDoubleValue(preset->height());

    QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    // Emptied first, since this method runs for each preset set and would otherwise append the
    // ratios a second time.
    _pPixelARPopUp->removeAllItems();
    for (int i = 0; i < ratios.numRatios(); ++i)
        ppAddItem(*_pPixelARPopUp, ratios.nameForIndex(i).toUTF8());
    _pPixelARPopUp->addMenuItem(ui::MenuItem::separator());
    ppAddItem(*_pPixelARPopUp, ppText("Pixel Aspect Ratio Custom"));
    _pPixelARTF->setDoubleValue(preset->pixelAspectRatio());
    const int ratioIndex = ratios.indexForRatio(preset->pixelAspectRatio());
    _pPixelARPopUp->selectItemAtIndex(ratioIndex >= 0 ? ratioIndex : customPixelAspectIndex());

    // A mode outside the items shows the first.
    const int field = preset->fieldRenderingMode();
    _pFieldDominancePopUp->selectItemAtIndex(field >= 0 && field < _pFieldDominancePopUp->numberOfItems() ? field : 0);

    // A rate the list lacks gets an item of its own, so that Done keeps it.
    _pFrameRatePopUp->removeAllItems();
    // The first rate within the tolerance wins. Items and _frameRates grow in step, which is what
    // lets doneEdit turn an index back into a rate. A preset at 12.5 matches none of the 13
    // standard rates, so it becomes entry 13 with the title "12.50".
    int rateIndex = -1;
    for (std::size_t i = 0; i < _frameRates.size(); ++i) {
        ppAddItem(*_pFrameRatePopUp, ppRateTitle(_frameRates[i]));
        if (rateIndex < 0 && std::fabs(_frameRates[i] - preset->frameRate()) < ppKRateTolerance)
            rateIndex = static_cast<int>(i);
    }
    if (rateIndex < 0) {
        _frameRates.push_back(preset->frameRate());
        ppAddItem(*_pFrameRatePopUp, ppRateTitle(preset->frameRate()));
        rateIndex = static_cast<int>(_frameRates.size()) - 1;
    }
    _pFrameRatePopUp->selectItemAtIndex(rateIndex);

    _pProjectionModePopUp->removeAllItems();
    for (const std::string& title : ppSplit(ppText("Project Settings Projection Modes"), '|'))
        ppAddItem(*_pProjectionModePopUp, title);
    const int projection = preset->get360ProjectMode();
    _pProjectionModePopUp->selectItemAtIndex(
        projection >= 0 && projection < _pProjectionModePopUp->numberOfItems() ? projection : 0);
    // Goes by the item shown and not by the stored mode, so a mode that fell back to the first
    // item also leaves the flat controls enabled.
    setFlatControlsEnabled(_pProjectionModePopUp->indexOfSelectedItem() == 0);
}

void QVProjectPresetController::setFlatControlsEnabled(bool on)
{
    // The flag is kept for flatControlsEnabled(). The pop-ups are switched through their cells and
    // then asked to redraw, while the text field is switched directly.
    _flatControlsEnabled = on;
    _pFieldDominancePopUp->cell().setEnabled(on);
    _pFieldDominancePopUp->setNeedsDisplay();
    _pPixelARPopUp->cell().setEnabled(on);
    _pPixelARPopUp->setNeedsDisplay();
    _pPixelARTF->setEnabled(on);
}

void QVProjectPresetController::setPixelARFromPopUp()
{
    // The separator and the custom item are not ratios of the table; only a positive answer
    // replaces the number, so choosing Custom keeps what the field holds.
    const double ratio = QVPixelAspectRatios::sharedInstance().ratioForIndex(_pPixelARPopUp->indexOfSelectedItem());
    if (ratio > 0)
        _pPixelARTF->setDoubleValue(ratio);
}

void QVProjectPresetController::setPixelARFromTF()
{
    // The opposite direction of setPixelARFromPopUp: a typed ratio the table knows selects its
    // item, and any other ratio selects Custom.
    const int index = QVPixelAspectRatios::sharedInstance().indexForRatio(_pPixelARTF->doubleValue());
    _pPixelARPopUp->selectItemAtIndex(index >= 0 ? index : customPixelAspectIndex());
}

void QVProjectPresetController::selectProjectionModeFromPopUp()
{
    const int mode = _pProjectionModePopUp->indexOfSelectedItem();
    // A 360 projection resets field order and pixel aspect to their first items before they are
    // disabled. The ratio has to be copied into the text field as well, because doneEdit takes the
    // ratio from there and not from the pop-up.
    if (mode != 0) {
        _pFieldDominancePopUp->selectItemAtIndex(0);
        _pPixelARPopUp->selectItemAtIndex(0);
        setPixelARFromPopUp();
    }
    setFlatControlsEnabled(mode == 0);
}

void QVProjectPresetController::showAlert(const std::string& message, const std::string& informative)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::critical;
    alert.message = message;
    alert.informativeText = informative;
    // The answer is ignored: the alert only informs, and the dialog stays open beneath it.
    rt::Interaction::current().beginSheet(alert, _window.get(), [](int) {});
}

bool QVProjectPresetController::isValidName(const std::string& name)
{
    // Only the two characters are checked here. An empty name passes and is left to the manager's
    // rename.
    if (name.find('/') == std::string::npos && name.find(':') == std::string::npos)
        return true;
    rt::Interaction::current().beep();
    std::string title = ppText("Can't write file format Title");
    // The localised title may hold a place for the name; a title without "%@" is shown unchanged.
    if (const std::size_t at = title.find("%@"); at != std::string::npos)
        title.replace(at, 2, name);
    showAlert(title, ppText("Can't write file format"));
    return false;
}

bool QVProjectPresetController::doneEdit()
{
    std::shared_ptr<QVProjectPreset> preset = _pPreset.lock();
    if (!preset || !_contentView)
        return false;
    if (!isValidName(_pNameTF->stringValue()))
        return false;
    std::string error;
    // Rename comes first because it can be refused; at that point none of the other values has
    // been written into the preset.
    if (!QVProjectPresetManager::sharedInstance().rename(preset, _pNameTF->stringValue(), &error)) {
        showAlert(ppText("Preset Saving Error Message"), error);
        return false;
    }
    preset->setDescription(_pDescTV->stringValue());
    preset->setWidth(static_cast<std::uint32_t>(std::lround(_pWidthTF->doubleValue())));
    preset->setHeight(static_cast<std::uint32_t>(std::lround(_pHeightTF->doubleValue())));
    preset->setPixelAspectRatio(_pPixelARTF->doubleValue());
    // No selection gives a negative index, and the cast would turn -1 into 4294967295; such an
    // index is stored as 0 instead.
    preset->setFieldRenderingMode(static_cast<std::uint32_t>(std::max(0, _pFieldDominancePopUp->indexOfSelectedItem())));
    const int rate = _pFrameRatePopUp->indexOfSelectedItem();
    // An index outside the list leaves the preset's frame rate unchanged.
    if (rate >= 0 && rate < static_cast<int>(_frameRates.size()))
        preset->setFrameRate(_frameRates[static_cast<std::size_t>(rate)]);
    preset->set360ProjectMode(static_cast<std::uint32_t>(std::max(0, _pProjectionModePopUp->indexOfSelectedItem())));
    // A file that was not written keeps the dialog open: the values would
    // be gone at the next start.
    if (!preset->save()) {
        showAlert(ppText("Preset Saving Error Message"), ppText("Preset Saving Error File Not Written"));
        return false;
    }
    // The code 1 becomes the result of editPreset, and it is reached only after the save went
    // through. Cancel and the close button end with 0.
    endModal(1);
    return true;
}

void QVProjectPresetController::cancelEdit() { endModal(0); }
void QVProjectPresetController::windowWillClose() { endModal(0); }

void QVProjectPresetController::endModal(int code)
{
    // stopModal goes to the main loop, which other windows share. Without this check a close
    // outside a run of this dialog could end somebody else's.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

int QVProjectPresetController::editPreset(const std::shared_ptr<QVProjectPreset>& preset)
{
    setPreset(preset);
    // A failed load counts as a cancelled edit, so the caller sees 0 and no window is run.
    if (!_contentView)
        return 0;
    return QVRunModalWindow(_window.get(), _running);
}

// --- The presets list ----------------------------------------------------------------------------

namespace {

const char* const pplKNib = "QVProjectPresetList";
constexpr double pplKWidth = 360;
constexpr double pplKHeight = 280;

} // namespace

void QVRegisterProjectPresetListNib()
{
    if (ui::NibRegistry::contains(pplKNib))
        return;
    ui::NibRegistry::registerBuilder<QVProjectPresetListController>(pplKNib, [](QVProjectPresetListController& owner) {
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, pplKWidth, pplKHeight));
        // The table is 328 wide and 208 high. It ends at y 224, and the buttons start at y 240.
        owner._pTable = std::make_shared<WGTableView>(ui::Rect(16, 16, pplKWidth - 32, pplKHeight - 72));
        owner._pTable->addTableColumn({"name", pplKWidth - 32});
        owner._pTable->setRowHeight(20);
        // The table asks this controller for its rows through a plain pointer, which the
        // destructor takes back.
        owner._pTable->setDataSource(&owner);
        content->addSubview(owner._pTable);
        owner._pEditButton = std::make_shared<WGButton>(ui::Rect(pplKWidth - 196, pplKHeight - 40, 84, 24));
        owner._pEditButton->setTitle(ppText("Project Presets Edit"));
        owner._pDoneButton = std::make_shared<WGButton>(ui::Rect(pplKWidth - 100, pplKHeight - 40, 84, 24));
        owner._pDoneButton->setTitle(ppText("Project Presets Done"));
        content->addSubview(owner._pEditButton);
        content->addSubview(owner._pDoneButton);
        QVProjectPresetListController* self = &owner;
        owner._pEditButton->setAction([self](WGButton&) { self->editSelected(); });
        owner._pDoneButton->setAction([self](WGButton&) { self->done(); });
        owner._contentView = content;
    });
}

QVProjectPresetListController::QVProjectPresetListController() = default;

QVProjectPresetListController::~QVProjectPresetListController()
{
    // The table is shared and can outlive this controller, so it is told to forget its data source
    // before the object goes.
    if (_pTable)
        _pTable->setDataSource(nullptr);
    if (_window) {
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

bool QVProjectPresetListController::loadNib()
{
    if (_loaded)
        return _contentView != nullptr;
    _loaded = true;
    QVRegisterProjectPresetListNib();
    if (!ui::NibRegistry::load(pplKNib, *this) || !_contentView) {
        rt::Log::error("Unable to load nib QVProjectPresetList");
        _contentView.reset();
        return false;
    }
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(160, 160, pplKWidth, pplKHeight),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(ppText("Project Presets Title"));
        _window->setContentView(_contentView);
        // The close button takes the same way out as the Done button.
        _window->willClose = [this] { done(); };
    }
    // Needed once at load, as the manager's presets are read only when the table asks for them.
    _pTable->reloadData();
    return true;
}

ui::View* QVProjectPresetListController::contentView()
{
    loadNib();
    return _contentView.get();
}

ui::Window* QVProjectPresetListController::window()
{
    loadNib();
    return _window.get();
}

int QVProjectPresetListController::numberOfRowsInTableView(WGTableView&)
{
    return static_cast<int>(QVProjectPresetManager::sharedInstance().numPresets());
}

std::string QVProjectPresetListController::objectValueForTableColumn(WGTableView&, const std::string&, int row)
{
    const QVPresetRef preset = QVProjectPresetManager::sharedInstance().presetAtIndex(row);
    // A row without a preset shows as an empty text.
    return preset ? preset->name() : std::string();
}

int QVProjectPresetListController::editSelected()
{
    if (!loadNib())
        return 0;
    const int row = _pTable->selectedRow();
    // This shared pointer keeps the preset alive through the edit, since the dialog holds it
    // weakly. An entry that is not a project preset casts to null and is refused like a missing
    // selection.
    const auto preset = row < 0 ? nullptr
                                : std::dynamic_pointer_cast<QVProjectPreset>(
                                      QVProjectPresetManager::sharedInstance().presetAtIndex(row));
    if (!preset || !preset->isWritable()) {
        rt::Interaction::current().beep();
        return 0;
    }
    int code = 0;
    if (editor) {
        code = editor(preset);
    } else {
        QVProjectPresetController dialog;
        code = dialog.editPreset(preset);
    }
    // A rename sorts the list anew: the edited preset stays selected.
    _pTable->reloadData();
    // Looked up by identity and not by row: a preset renamed in row 2 may now be in row 5. If the
    // manager no longer lists it, no row is selected here.
    const int index = QVProjectPresetManager::sharedInstance().indexOfPreset(preset.get());
    if (index >= 0)
        _pTable->selectRowIndexes({index}, false);
    return code;
}

void QVProjectPresetListController::done()
{
    // Also reached through the window's close handler, possibly with no run under way; then there
    // is nothing to stop.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(0);
}

void QVProjectPresetListController::showList()
{
    if (!loadNib())
        return;
    QVRunModalWindow(_window.get(), _running);
}

