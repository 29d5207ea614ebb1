/*
 * Shows a channel folder as a heading with a group of rows below it that can be folded away. The
 * constructors differ in which of the two parts they are given and which they build, and each ends
 * by restoring the fold state, which also lays the parts out. From then on collapse and
 * resizedSubview lead to layOut, which sets the height and passes the difference to the parent
 * controller, so nested folders adjust from the inside outwards.
 */
#include <paneline/QVChanFolderController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/View.h>
#include <widgetry/WGButton.h>

namespace {

std::unique_ptr<QVViewController> folderHeading(QVChannelBase* folder, YNBuildContext* context)
{
    return QVControllerClasses::makeFolderHeading(folder, context);
}

std::unique_ptr<QVViewControllerGroup> folderGroup(QVChannelBase* folder, YNBuildContext* context)
{
    auto group = std::make_unique<QVViewControllerGroup>(folder, context);
    // The group starts 280 points wide (110 for labels, 170 for values) and with no height, before
    // the folder's rows are added.
    group->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    group->indent();
    group->augmentUIWithFolder(folder, context);
    return group;
}

} // namespace

QVChanFolderController::QVChanFolderController(QVChannelBase* folder, YNBuildContext* context)
    : QVChanFolderController(folder, context, folderHeading(folder, context))
{
}

QVChanFolderController::QVChanFolderController(QVChannelBase* folder, YNBuildContext* context,
                                               std::unique_ptr<QVViewController> heading)
    : QVFolderGroupController(std::move(heading), folderGroup(folder, context), context)
{
    restoreFoldState();
}

QVChanFolderController::QVChanFolderController(QVChannelBase* folder, std::unique_ptr<QVViewControllerGroup> group,
                                               YNBuildContext* context)
    : QVFolderGroupController(folderHeading(folder, context), std::move(group), context)
{
    // The parameter has been moved from by now, so the member function is asked instead. With no
    // group yet, the context is copied, because the rows may be built long after the caller's
    // context has changed or gone.
    if (!this->group() && context)
        _deferredContext = std::make_shared<YNBuildContext>(*context);
    restoreFoldState();
}

QVChanFolderController::QVChanFolderController(QVChannelBase* folder, std::unique_ptr<QVViewController> heading,
                                               std::unique_ptr<QVViewControllerGroup> group, YNBuildContext* context)
    : QVFolderGroupController(std::move(heading), std::move(group), context)
{
    restoreFoldState();
}

std::unique_ptr<QVViewController> QVChanFolderController::makeHeading(QVChannelBase* folder, YNBuildContext* context)
{
    return folderHeading(folder, context);
}

std::unique_ptr<QVViewControllerGroup> QVChanFolderController::makeEnclosedGroup(QVChannelBase* folder,
                                                                                 YNBuildContext* context)
{
    return folderGroup(folder, context);
}

// Builds the rows on first need, and does nothing if a group exists, there is no channel, or no
// context was kept. The fold state was restored earlier, so layOut hides the new group at once if
// the folder is collapsed.
void QVChanFolderController::createEnclosedGroupFromSubChannels()
{
    if (group() || !pChan)
        return;
    if (!_deferredContext)
        return;
    setGroup(folderGroup(pChan, _deferredContext.get()));
    layOut();
}

QVChanFolderController::~QVChanFolderController() = default;

// The delegate's stored state wins over the folder's own flag; with neither, the folder is open.
// collapse writes to the same place by the same test, so the two must be changed together.
void QVChanFolderController::restoreFoldState()
{
    bool collapsed = false;
    QVViewCtlrDelegate* d = delegate();
    if (d && pChan && d->storesCollapsedStateForChannel(pChan))
        collapsed = d->isCollapsedForChannel(pChan);
    else if (auto* folder = dynamic_cast<QVChannelFolder*>(pChan))
        collapsed = folder->testFoldFlag(kQVFoldFlagCollapsed);
    _collapsed = collapsed;
    layOut();
}

void QVChanFolderController::setIsDisclosureButtonHidden(bool hidden)
{
    if (auto* label = dynamic_cast<QVFolderLabelController*>(heading()))
        label->setIsDisclosureButtonHidden(hidden);
}

void QVChanFolderController::twiddle()
{
    collapse(!_collapsed);
}

void QVChanFolderController::collapse(bool collapsed)
{
    if (collapsed == _collapsed)
        return;
    // Set before the heading is updated below, since a folder label reads isCollapsed to turn its
    // triangle.
    _collapsed = collapsed;
    QVViewCtlrDelegate* d = delegate();
    if (d && pChan && d->storesCollapsedStateForChannel(pChan))
        d->setIsCollapsedForChannel(collapsed, pChan);
    else if (auto* folder = dynamic_cast<QVChannelFolder*>(pChan))
        folder->setFoldFlag(kQVFoldFlagCollapsed, collapsed);
    layOut();
    if (heading())
        heading()->update();
}

// A collapsed group is hidden but keeps its frame's height, which is what lets it open again at
// full size. With a heading of 22 and a group of 66 the view is 88 high when open and 22 when
// collapsed, and the parent is told -66 on closing.
void QVChanFolderController::layOut()
{
    if (!view() || !heading() || !group())
        return;
    const double headingHeight = heading()->view()->frame().height();
    group()->view()->setHidden(_collapsed);
    const ui::Rect g = group()->view()->frame();
    group()->view()->setFrame(ui::Rect(g.minX(), headingHeight, g.width(), g.height()));
    const double height = headingHeight + (_collapsed ? 0 : g.height());
    const ui::Rect mine = view()->frame();
    const double delta = height - mine.height();
    if (delta == 0)
        return;
    view()->setFrame(ui::Rect(mine.minX(), mine.minY(), mine.width(), height));
    _viewHeight = height;
    if (parentController())
        parentController()->resizedSubview(this, delta);
}

// The amount passed in is not needed, as layOut measures the group afresh. While collapsed the
// total does not change, so the parent hears nothing.
void QVChanFolderController::resizedSubview(QVViewController*, double)
{
    layOut();
}

void QVChanFolderController::update()
{
    QVFolderGroupController::update();
}

void QVChanFolderController::initResetButton(WGButton& button)
{
    button.setBordered(false);
    button.setTitle("\xE2\x86\xBA"); // U+21BA, the anticlockwise open circle arrow
    button.setToolTip(YNBuildContext::localizedString("Reset Parameter").toUTF8());
}
