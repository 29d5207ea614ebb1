#include <paneline/QVViewController.h>

#include <ui/View.h>

#include <algorithm>

QVViewController::QVViewController(QVChannelBase* channel, YNBuildContext*)
    : pChan(channel), pView(std::make_shared<ui::View>())
{
}

QVViewController::~QVViewController() = default;

void QVViewController::update()
{
    if (pView)
        pView->setNeedsDisplay();
}

void QVViewController::resizedSubview(QVViewController*, double deltaY)
{
    if (!pView || deltaY == 0.0)
        return;
    const ui::Rect frame = pView->frame();
    pView->setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width(), frame.height() + deltaY));
    if (pParentController)
        pParentController->resizedSubview(this, deltaY);
}

void QVViewController::addController(std::unique_ptr<QVViewController> controller, bool appendSubview)
{
    if (!controller)
        return;
    controller->pParentController = this;
    if (appendSubview && pView && controller->pView) {
        const ui::Rect mine = pView->frame();
        const ui::Rect theirs = controller->pView->frame();
        controller->pView->setFrame(ui::Rect(0, mine.height(), theirs.width(), theirs.height()));
        pView->addSubview(controller->pView);
        pView->setFrame(ui::Rect(mine.minX(), mine.minY(), std::max(mine.width(), theirs.width()),
                                 mine.height() + theirs.height()));
    }
    _controllers.push_back(std::move(controller));
}

void QVViewController::addDecoration(std::unique_ptr<QVViewController> decoration, double width)
{
    if (!decoration || !pView)
        return;
    const ui::Rect row = pView->frame();
    decoration->pView->setFrame(ui::Rect(row.width() - width, 0, width, row.height()));
    pView->addSubview(decoration->pView);
    addController(std::move(decoration), false);
}
