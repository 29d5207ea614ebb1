/*
 * Builds a one-row HUD whose colour well reads and writes the scene's background colour. An edit
 * travels from the well to setBackgroundColor, which records an undo step, changes the settings
 * and posts a notification; in the other direction, notify and loadView call update, which copies
 * the settings into the well. The start and end actions of a panel drag share _dragGroupOpen with
 * setBackgroundColor, so that the colours in between fall into one undo group.
 */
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

#include <runtime/UndoManager.h>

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
    // The row is 300 - 2 * 10 - 4 = 276 points wide.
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
    // A drag in the colour panel is one undo step: a group stays open from
    // its first colour to its end.
    _pColorWell->setTrackingActions(
        [this](WGColorWell&) {
            rt::UndoManager* undo = document() ? document()->getUndoManager() : nullptr;
            if (undo)
                undo->beginUndoGrouping();
            // Remembers whether a group was really opened: without a document or undo manager at
            // the start, the end action must not close a group that was never begun.
            _dragGroupOpen = undo != nullptr;
        },
        [this](WGColorWell&) {
            if (_dragGroupOpen)
                if (rt::UndoManager* undo = document() ? document()->getUndoManager() : nullptr)
                    undo->endUndoGrouping();
            _dragGroupOpen = false;
        });
    view->addSubview(_pColorWell);
    // Has to follow the creation of the well, because update returns early without one.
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
    // The well takes the space of the stored colour along with its components, since the same
    // three numbers mean a different colour in another space.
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
    const KWString name = QVLocalizedString("Undo Change Project Background Color");
    // The undo record is made from the scene while the old colour is still in place, so it must
    // come before setBGColor.
    d->addToUndo(new QVSceneSettingsUndo(*s), name);
    // Inside a drag's group the record does not name the step itself.
    if (_dragGroupOpen)
        if (rt::UndoManager* undo = d->getUndoManager())
            undo->setActionName(name.toUTF8());
    const ui::Color c = sender.color();
    s->getSettings().setBGColor(KWColor(static_cast<float>(c.red), static_cast<float>(c.green),
                                        static_cast<float>(c.blue), 1.0f,
                                        KWColorSpaceCache::getColorSpaceByID(sender.colorSpaceID())));
    // Posted last, so that observers reading the settings find the new colour.
    d->postNotification(0x1000);
}
