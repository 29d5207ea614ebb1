/*
 * Runs one shared dialog in which a display aspect ratio is worked out from pixel aspect, sample
 * width and sample height, or typed. runModalForWidget loads the content, fills it for the widget
 * and then blocks in a modal loop. Field and pop-up actions keep _selectedDAR current, and done()
 * hands that number to the list. A successful done() and cancel() both finish in close(), which
 * stops the loop, after which runModalForWidget discards the window but keeps the content.
 */
#include <Talvex/UI/QVRigNewAspectRatioWindowCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/state/QVPixelAspectRatios.h>
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <paneline/QVKitViews.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <cmath>

namespace {

constexpr const char* kNewDarNib = "QVRigNewAspectRatioWindowCtlr";

constexpr double kNewDarWidth = 320;
constexpr double kNewDarHeight = 216;

void registerNewDarNib()
{
    if (ui::NibRegistry::contains(kNewDarNib))
        return;
    ui::NibRegistry::registerBuilder<QVRigNewAspectRatioWindowCtlr>(kNewDarNib, [](QVRigNewAspectRatioWindowCtlr& owner) {
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kNewDarWidth, kNewDarHeight));
        // One labelled row per value: the display ratio, the pixel aspect
        // ratio (typed, or chosen by name from the pop-up below it) and the
        // sample size; Cancel and Done at the bottom right.
        const auto label = [&](const char* key, double y) {
            auto text = std::make_shared<QVLabelText>(ui::Rect(12, y + 3, 150, 18));
            text->setStringValue(QVLocalizedString(key).toUTF8());
            content->addSubview(text);
        };
        label("Rig New Aspect Ratio Display", 12);
        owner._pDisplayAspectRatioTF = std::make_shared<WGTextField>(ui::Rect(170, 12, 130, 22));
        label("Rig New Aspect Ratio Pixel", 44);
        owner._pPixelAspectTF = std::make_shared<WGTextField>(ui::Rect(170, 44, 130, 22));
        owner._pPixelAspectPopUp = std::make_shared<WGPopUpButton>(ui::Rect(170, 72, 130, 22));
        label("Rig New Aspect Ratio Width", 108);
        owner._pSampleWidthTF = std::make_shared<WGTextField>(ui::Rect(170, 108, 130, 22));
        label("Rig New Aspect Ratio Height", 140);
        owner._pSampleHeightTF = std::make_shared<WGTextField>(ui::Rect(170, 140, 130, 22));
        for (const auto& field : {owner._pDisplayAspectRatioTF, owner._pPixelAspectTF, owner._pSampleWidthTF,
                                  owner._pSampleHeightTF})
            content->addSubview(field);
        content->addSubview(owner._pPixelAspectPopUp);
        owner._pCancelButton = std::make_shared<WGButton>(ui::Rect(128, 178, 80, 24));
        owner._pCancelButton->setTitle(QVLocalizedString("Rig New Aspect Ratio Cancel").toUTF8());
        // Holding the owner by reference works because the constructor is private and shared()
        // never deletes the one dialog it makes.
        owner._pCancelButton->setAction([&owner](WGButton&) { owner.cancel(); });
        owner._pDoneButton = std::make_shared<WGButton>(ui::Rect(216, 178, 84, 24));
        owner._pDoneButton->setTitle(QVLocalizedString("Rig New Aspect Ratio Done").toUTF8());
        owner._pDoneButton->setAction([&owner](WGButton&) { owner.done(); });
        content->addSubview(owner._pCancelButton);
        content->addSubview(owner._pDoneButton);
        owner._content = content;
    });
}

} // namespace

QVRigNewAspectRatioWindowCtlr::QVRigNewAspectRatioWindowCtlr() = default;

QVRigNewAspectRatioWindowCtlr& QVRigNewAspectRatioWindowCtlr::shared()
{
    static QVRigNewAspectRatioWindowCtlr* dialog = new QVRigNewAspectRatioWindowCtlr();
    return *dialog;
}

std::function<void(QVRigNewAspectRatioWindowCtlr&)>& QVRigNewAspectRatioWindowCtlr::modalHook()
{
    static std::function<void(QVRigNewAspectRatioWindowCtlr&)> hook;
    return hook;
}

void QVRigNewAspectRatioWindowCtlr::runModalForWidget(QVRigWidget* widget, QVRigAspectRatioListCtlr* list,
                                                      const CMTime& time)
{
    QVRigNewAspectRatioWindowCtlr& dialog = shared();
    // Asked again while it runs: the dialog already in front stays as it is.
    if (dialog._inModalRun)
        return;
    // The content has to exist before setWidget, which returns without filling the fields when
    // there is none.
    dialog.loadWindow();
    dialog.setWidget(widget, list, time);
    dialog._running = true;
    if (ui::Application* app = ui::Application::shared(); app && dialog._content) {
        if (!dialog._window) {
            dialog._window =
                std::make_unique<ui::Window>(*app, ui::Rect(200, 200, kNewDarWidth, kNewDarHeight),
                                             ui::kTitledWindowMask | ui::kClosableWindowMask);
            dialog._window->setTitle(QVLocalizedString("Rig New Aspect Ratio Title").toUTF8());
            dialog._window->setContentView(dialog._content);
            // The close box cancels.
            dialog._window->willClose = [&dialog] {
                // close() clears _running before it hides the window, so a close reported from
                // there does not cancel a second time.
                if (dialog._running)
                    dialog.cancel();
            };
        }
        dialog._window->makeKeyAndOrderFront();
    }
    // Modal on the main loop until Done or Cancel; without a main loop (a
    // headless caller) the dialog stays up for its caller to drive.
    rt::MainLoop* loop = rt::MainLoop::main();
    // Without a loop the window is left up and _running stays true until a successful done() or a
    // cancel().
    if (!loop || !dialog._running)
        return;
    dialog._inModalRun = true;
    // runModal blocks, so the hook is posted beforehand in the modal mode and gets its turn inside
    // the run; _inModalRun is tested again in case the run has ended by then.
    loop->post(
        [] {
            QVRigNewAspectRatioWindowCtlr& running = shared();
            if (modalHook() && running._inModalRun)
                modalHook()(running);
        },
        rt::kModalPanelMode);
    loop->runModal(rt::kModalPanelMode);
    // runModal has returned, so another call may start a run again; _running is cleared as well in
    // case the loop stopped without close().
    dialog._inModalRun = false;
    dialog._running = false;
    // The window is made again at the next showing: none is left behind for
    // an application that may be gone by then.
    if (dialog._window) {
        // The handler goes first, so hiding and destroying the window cannot call back into the
        // dialog.
        dialog._window->willClose = nullptr;
        dialog._window->orderOut();
        // The views survive this, because _content shares their ownership; the next showing puts
        // them in a new window.
        dialog._window.reset();
    }
}

void QVRigNewAspectRatioWindowCtlr::loadWindow()
{
    // Existing content counts as loaded, so the actions and the pop-up items are set up a single
    // time.
    if (_content)
        return;
    registerNewDarNib();
    if (!ui::NibRegistry::load(kNewDarNib, *this) || !_content) {
        rt::Log::error("Unable to load QVRigNewAspectRatioWindowCtlr nib");
        return;
    }
    windowDidLoad();
}

void QVRigNewAspectRatioWindowCtlr::windowDidLoad()
{
    _pDisplayAspectRatioTF->setAction([this](WGTextField&) { setAspectRatio(); });
    _pPixelAspectTF->setAction([this](WGTextField&) { setPixelARFromTF(); });
    _pSampleWidthTF->setAction([this](WGTextField&) { setSampleWidth(); });
    _pSampleHeightTF->setAction([this](WGTextField&) { setSampleHeight(); });
    _pPixelAspectPopUp->removeAllItems();
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    // Items go in table order, so an item's index is also its ratio's index. With 5 ratios they
    // take 0 to 4, the separator 5 and Custom 6, which is numRatios() + 1.
    for (int i = 0; i < ratios.numRatios(); ++i)
        _pPixelAspectPopUp->addItemWithTitle(ratios.nameForIndex(i).toUTF8());
    _pPixelAspectPopUp->addMenuItem(ui::MenuItem::separator());
    _pPixelAspectPopUp->addMenuItem(
        std::make_shared<ui::MenuItem>(QVLocalizedString("Rig Aspect Ratio Custom").toUTF8(), "setDARPreset:"));
    _pPixelAspectPopUp->setAction([this](WGPopUpButton&) { setPixelARFromPopUp(); });
    updateCustomDisplayAspect();
}

void QVRigNewAspectRatioWindowCtlr::setWidget(QVRigWidget* widget, QVRigAspectRatioListCtlr* list, const CMTime& time)
{
    _pWidget = widget;
    _pDARListCtlr = list;
    _currTime = time;
    _hasUserSpecifiedName = false;
    // Without a widget or scene the fields keep what the last showing left in them.
    QVScene* scene = widget ? widget->getScene() : nullptr;
    if (!scene || !_content)
        return;
    const QVSceneSettings& settings = scene->getSettings();
    const double pixelAspect = settings.pixelAspectRatio;
    _pPixelAspectTF->setDoubleValue(pixelAspect);
    const int index = QVPixelAspectRatios::sharedInstance().indexForRatio(pixelAspect);
    _pPixelAspectPopUp->selectItemAtIndex(index >= 0 ? index : QVPixelAspectRatios::sharedInstance().numRatios() + 1);
    _pSampleWidthTF->setDoubleValue(settings.width * pixelAspect);
    _pSampleHeightTF->setDoubleValue(settings.height);
    // The ratio from the project's own numbers; the field shows it.
    _pDisplayAspectRatioTF->setDoubleValue(settings.height > 0 ? settings.width * pixelAspect / settings.height : 0.0);
    _selectedDAR = _pDisplayAspectRatioTF->doubleValue();
    updateCustomDisplayAspect();
}

void QVRigNewAspectRatioWindowCtlr::updateCustomDisplayAspect()
{
    if (!_content)
        return;
    // Pixel aspect 2, width 720 and height 480 give 2 × 720 ÷ 480 = 3. A zero height gives
    // infinity or NaN rather than a trap, and done() turns both away.
    const double ratio = _pPixelAspectTF->doubleValue() * _pSampleWidthTF->doubleValue() / _pSampleHeightTF->doubleValue();
    _pDisplayAspectRatioTF->setDoubleValue(ratio);
    _selectedDAR = ratio;
}

void QVRigNewAspectRatioWindowCtlr::setSampleWidth() { updateCustomDisplayAspect(); }

void QVRigNewAspectRatioWindowCtlr::setSampleHeight() { updateCustomDisplayAspect(); }

void QVRigNewAspectRatioWindowCtlr::setPixelARFromPopUp()
{
    const double ratio = QVPixelAspectRatios::sharedInstance().ratioForIndex(_pPixelAspectPopUp->indexOfSelectedItem());
    // A result that is not positive leaves the pixel aspect field alone, so the ratio is worked
    // out from the number already there.
    if (ratio > 0)
        _pPixelAspectTF->setDoubleValue(ratio);
    updateCustomDisplayAspect();
}

void QVRigNewAspectRatioWindowCtlr::setPixelARFromTF()
{
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    const double typed = _pPixelAspectTF->doubleValue();
    int found = -1;
    // The match is exact and the first one wins: a typed 1.49 does not find an entry of 1.5, and
    // the pop-up then goes to Custom.
    for (int i = 0; i < ratios.numRatios() && found < 0; ++i)
        if (ratios.ratioForIndex(i) == typed)
            found = i;
    _pPixelAspectPopUp->selectItemAtIndex(found >= 0 ? found : ratios.numRatios() + 1);
    updateCustomDisplayAspect();
}

void QVRigNewAspectRatioWindowCtlr::setAspectRatio()
{
    const double ratio = _pDisplayAspectRatioTF->doubleValue();
    _pSampleWidthTF->setDoubleValue(ratio * _pSampleHeightTF->doubleValue());
    // The typed ratio is the one Done adds.
    _selectedDAR = ratio;
}

void QVRigNewAspectRatioWindowCtlr::setDARPreset(const ui::MenuItem& item)
{
    // The cast is unchecked, so the item's represented object must point to a double; an item
    // without one leaves the choice unchanged.
    if (const auto* ratio = static_cast<const double*>(item.representedObject()))
        _selectedDAR = *ratio;
}

bool QVRigNewAspectRatioWindowCtlr::done()
{
    // Focus leaves the fields before the checks, so a field that commits its text on losing focus
    // still updates _selectedDAR in time.
    if (_window)
        _window->makeFirstResponder(nullptr);
    // An empty or zero height gives an infinite or undefined ratio: the
    // dialog stays open.
    if (!std::isfinite(_selectedDAR) || !(_selectedDAR > 0) || !_pDARListCtlr)
        return false;
    // A refusal by the list leaves before the ratio is set and the dialog closed, so the user can
    // change the number and try again.
    if (!_pDARListCtlr->addDARSnapshot(_selectedDAR))
        return false;
    _pDARListCtlr->setAspectRatio(_selectedDAR);
    close();
    return true;
}

void QVRigNewAspectRatioWindowCtlr::cancel() { close(); }

void QVRigNewAspectRatioWindowCtlr::close()
{
    _running = false;
    if (_window)
        _window->orderOut();
    // Only a blocking run has a loop to stop. The window is just hidden here, because this can run
    // inside the window's own close handler; runModalForWidget destroys it once runModal has
    // returned.
    if (_inModalRun)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(0);
}
