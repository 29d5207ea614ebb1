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

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <runtime/Log.h>

#include <cmath>

namespace {

constexpr const char* kNewDarNib = "QVRigNewAspectRatioWindowCtlr";

void registerNewDarNib()
{
    if (ui::NibRegistry::contains(kNewDarNib))
        return;
    ui::NibRegistry::registerBuilder<QVRigNewAspectRatioWindowCtlr>(kNewDarNib, [](QVRigNewAspectRatioWindowCtlr& owner) {
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 150));
        owner._pDisplayAspectRatioTF = std::make_shared<WGTextField>(ui::Rect(170, 10, 130, 22));
        owner._pPixelAspectPopUp = std::make_shared<WGPopUpButton>(ui::Rect(20, 42, 140, 22));
        owner._pPixelAspectTF = std::make_shared<WGTextField>(ui::Rect(170, 42, 130, 22));
        owner._pSampleWidthTF = std::make_shared<WGTextField>(ui::Rect(170, 74, 60, 22));
        owner._pSampleHeightTF = std::make_shared<WGTextField>(ui::Rect(240, 74, 60, 22));
        for (const auto& field : {owner._pDisplayAspectRatioTF, owner._pPixelAspectTF, owner._pSampleWidthTF,
                                  owner._pSampleHeightTF})
            content->addSubview(field);
        content->addSubview(owner._pPixelAspectPopUp);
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

void QVRigNewAspectRatioWindowCtlr::runModalForWidget(QVRigWidget* widget, QVRigAspectRatioListCtlr* list,
                                                      const CMTime& time)
{
    QVRigNewAspectRatioWindowCtlr& dialog = shared();
    dialog.loadWindow();
    dialog.setWidget(widget, list, time);
    dialog._running = true;
    if (ui::Application* app = ui::Application::shared(); app && dialog._content) {
        if (!dialog._window) {
            dialog._window = std::make_unique<ui::Window>(*app, ui::Rect(200, 200, 320, 150), ui::kTitledWindowMask);
            dialog._window->setContentView(dialog._content);
        }
        dialog._window->makeKeyAndOrderFront();
    }
}

void QVRigNewAspectRatioWindowCtlr::loadWindow()
{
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
    const double ratio = _pPixelAspectTF->doubleValue() * _pSampleWidthTF->doubleValue() / _pSampleHeightTF->doubleValue();
    _pDisplayAspectRatioTF->setDoubleValue(ratio);
    _selectedDAR = ratio;
}

void QVRigNewAspectRatioWindowCtlr::setSampleWidth() { updateCustomDisplayAspect(); }

void QVRigNewAspectRatioWindowCtlr::setSampleHeight() { updateCustomDisplayAspect(); }

void QVRigNewAspectRatioWindowCtlr::setPixelARFromPopUp()
{
    const double ratio = QVPixelAspectRatios::sharedInstance().ratioForIndex(_pPixelAspectPopUp->indexOfSelectedItem());
    if (ratio > 0)
        _pPixelAspectTF->setDoubleValue(ratio);
    updateCustomDisplayAspect();
}

void QVRigNewAspectRatioWindowCtlr::setPixelARFromTF()
{
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    const double typed = _pPixelAspectTF->doubleValue();
    int found = -1;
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
    if (const auto* ratio = static_cast<const double*>(item.representedObject()))
        _selectedDAR = *ratio;
}

bool QVRigNewAspectRatioWindowCtlr::done()
{
    if (_window)
        _window->makeFirstResponder(nullptr);
    // An empty or zero height gives an infinite or undefined ratio: the
    // dialog stays open.
    if (!std::isfinite(_selectedDAR) || !(_selectedDAR > 0) || !_pDARListCtlr)
        return false;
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
}
