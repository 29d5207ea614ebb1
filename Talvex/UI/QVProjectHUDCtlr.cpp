#include <Talvex/UI/QVProjectHUDCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/Undo/QVSceneSettingsUndo.h>

#include <paneline/QVKitViews.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <ui/View.h>

QVProjectHUDCtlr::QVProjectHUDCtlr(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoSceneNodeHUDController(objects)
{
}

QVProjectHUDCtlr::~QVProjectHUDCtlr()
{
    // The colour picker must not go on editing a well that is gone.
    if (_pColorWell && _pColorWell->isActive())
        _pColorWell->deactivate();
}

void QVProjectHUDCtlr::buildUIWithObjectList(const std::vector<QVObjectManipulator*>&, QVViewCtlrRoot&,
                                             YNBuildContext&)
{
}

std::shared_ptr<ui::View> QVProjectHUDCtlr::loadView()
{
    const double m = kHUDHorizontalMargin;
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 300 - 2 * m - 4, 26));
    _label = std::make_shared<QVLabelText>(ui::Rect(0, 0, 120, 26));
    HUDifyTextField(*_label);
    _label->setAlignment(ui::TextAlignment::right);
    _label->setStringValue(QVLocalizedString("Project Properties HUD Background Color").toUTF8());
    view->addSubview(_label);
    _pColorWell = std::make_shared<QVColorWell>(ui::Rect(130, 0, 55, 25));
    _pColorWell->setShowsAlpha(false);
    _pColorWell->setColorSpaceID(KWColorSpaceCache::kSRGB);
    _pColorWell->setAction([this](WGColorWell&) { setBackgroundColor(*_pColorWell); });
    view->addSubview(_pColorWell);
    update();
    return view;
}

void QVProjectHUDCtlr::notify(std::uint32_t) { update(); }

void QVProjectHUDCtlr::update()
{
    QVScene* s = scene();
    if (!s || !_pColorWell)
        return;
    const KWColor& bg = s->getSettings().backgroundColor;
    const int space = KWColorSpaceCache::identifyColorSpace(bg.getColorSpace());
    _pColorWell->setColorSpaceID(space);
    _pColorWell->setColor(ui::Color{bg.getRed(), bg.getGreen(), bg.getBlue(), 1});
}

void QVProjectHUDCtlr::setBackgroundColor(QVColorWell& sender)
{
    QVScene* s = scene();
    QVDocument* d = document();
    if (!s || !d)
        return;
    if (QVRenderManager* renders = s->getRenderManager())
        renders->abort(true);
    d->addToUndo(new QVSceneSettingsUndo(*s), QVLocalizedString("Undo Change Project Background Color"));
    const ui::Color c = sender.color();
    s->getSettings().setBGColor(KWColor(static_cast<float>(c.red), static_cast<float>(c.green),
                                        static_cast<float>(c.blue), 1.0f,
                                        KWColorSpaceCache::getColorSpaceByID(sender.colorSpaceID())));
    d->postNotification(0x1000);
}
