/*
 * Forms the top of a controller tree around a given or newly made root view, refreshes that tree
 * once it is built, and hands a delete on to the selection. An animation sets its view's hidden
 * flag at once; interactive mode also records it.
 */
#include <paneline/QVViewCtlrRoot.h>

#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <ui/View.h>

QVViewCtlrRoot::QVViewCtlrRoot(std::shared_ptr<ui::View> view, YNBuildContext* context)
    : QVViewControllerGroup(nullptr, context)
{
    if (!view) {
        // The made view starts with no height, just the width of the two columns.
        auto root = std::make_shared<YNRootView>(
            ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
        root->setRootCtlr(this);
        view = root;
    }
    setView(std::move(view));
}

QVViewCtlrRoot::Supervisor::~Supervisor() = default;

void QVViewCtlrRoot::Supervisor::aboutToChangeChannel(QVChannelBase*, QVViewControllerGroup*) {}

QVViewCtlrRoot::~QVViewCtlrRoot() = default;

void QVViewCtlrRoot::deleteThisHelper()
{
    // Just the first selected controller is asked; an empty selection makes this a no-op.
    const std::vector<QVViewController*> selected = clickSelectedControllers();
    if (!selected.empty())
        selected.front()->deleteThisHelper();
}

void QVViewCtlrRoot::didBuildUI()
{
    updateHideShowState();
    updateEnableState();
    update();
}

void QVViewCtlrRoot::addAnimation(const Animation& animation)
{
    if (_interactive)
        _animations.push_back(animation);
    if (!animation.view)
        return;
    // fadeOut wins when both flags are set; with neither, visibility stays as it was.
    if (animation.fadeOut)
        animation.view->setHidden(true);
    else if (animation.fadeIn)
        animation.view->setHidden(false);
}
