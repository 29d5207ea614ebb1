/*
 * Shows one of two sub-panes of a project under a segmented control, building each the first time
 * it is chosen and keeping it for later. initWithSceneNodes fills in the context and the nodes,
 * loads the views through a registered builder and opens the sub-pane whose tag is in
 * gInspectorPaneIndex. A click reaches switchPane, which stores the new tag there and calls show
 * to swap the view in the box. The calls for notification and enabling are passed on to
 * _pCurrCtlr, so a hidden sub-pane does not receive them from here.
 */
#include <Talvex/UI/QVProjectObjectCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVProjectPublishingCtlr.h>
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <runtime/Log.h>

#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <widgetry/WGSegmentedControl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kProjectObjectNib = "QVProjectObjectCtlr";

/// The sub-pane every project object pane of the process opens on.
int gInspectorPaneIndex = 0;

/// The pane's main view: whoever places the pane sets its frame; the
/// segmented control stays centred along its top and the box below takes
/// the rest, the sub-pane it shows with it (whose rows then take its width).
class ProjectObjectMainView final : public ui::View {
public:
    ProjectObjectMainView(const ui::Rect& frame, QVProjectObjectCtlr& owner) : ui::View(frame), _owner(owner) {}
    // The builder creates this view before the control and the box, so either outlet may still be
    // null when a frame change arrives.
    void frameDidChange(const ui::Rect& old) override
    {
        ui::View::frameDidChange(old);
        const ui::Rect b = bounds();
        if (WGSegmentedControl* control = _owner._pSegmentedControl.get()) {
            const ui::Rect c = control->frame();
            // Rounded down to a whole point: with the control 180 wide, a width of 250 gives x =
            // 35, and 301 gives 60 rather than 60.5.
            control->setFrame(ui::Rect(std::floor((b.width() - c.width()) / 2), c.minY(), c.width(), c.height()));
        }
        ui::View* box = _owner._pBox.get();
        if (!box)
            return;
        const double top = box->frame().minY();
        // The box keeps its top edge and takes the height below it: at 400 high with the top at 34
        // it gets 366. A view shorter than 34 would give a negative height, hence the lower bound
        // of 0.
        box->setFrame(ui::Rect(0, top, b.width(), std::max(0.0, b.height() - top)));
        for (const auto& shown : box->subviews())
            shown->setFrame(ui::Rect(0, 0, b.width(), box->frame().height()));
    }

private:
    QVProjectObjectCtlr& _owner;
};

void registerProjectObjectNib()
{
    // Each new pane calls this function, but the builder is registered once per process. It
    // captures nothing and works on the owner passed to it, so one builder serves every pane.
    if (ui::NibRegistry::contains(kProjectObjectNib))
        return;
    ui::NibRegistry::registerBuilder<QVProjectObjectCtlr>(kProjectObjectNib, [](QVProjectObjectCtlr& owner) {
        owner._pMainView = std::make_shared<ProjectObjectMainView>(ui::Rect(0, 0, 250, 400), owner);
        owner._pSegmentedControl = std::make_shared<WGSegmentedControl>(2, ui::Rect(35, 6, 180, 22));
        // One sub-pane at a time: a click chooses its segment alone, and a
        // click on the chosen one keeps it.
        owner._pSegmentedControl->setTrackingMode(WGSegmentedControl::kSelectOne);
        const char* labels[] = {"Inspector Project Object Published", "Inspector Project Object Snapshots"};
        for (int i = 0; i < 2; ++i) {
            // The tags equal kPublishingPane and kSnapshotsPane; show selects by tag, so the order
            // of the labels has to match those constants.
            owner._pSegmentedControl->segment(i).tag = i;
            owner._pSegmentedControl->segment(i).width = 90;
            owner._pSegmentedControl->setLabel(QVLocalizedString(labels[i]).toUTF8(), i);
        }
        owner._pBox = std::make_shared<ui::View>(ui::Rect(0, 34, 250, 366));
        owner._pMainView->addSubview(owner._pSegmentedControl);
        owner._pMainView->addSubview(owner._pBox);
    });
}

// An empty list, several nodes, a node of another type and a project without a scene all give
// false.
bool isOneProjectWithScene(const std::vector<QVSceneNode*>& nodes)
{
    auto* project = nodes.size() == 1 ? dynamic_cast<QVProjectNode*>(nodes.front()) : nullptr;
    return project && project->getScene();
}

} // namespace

// --- The snapshots pane --------------------------------------------------------------------------

QVProjectDARCtlr::~QVProjectDARCtlr() = default;

std::unique_ptr<QVProjectDARCtlr> QVProjectDARCtlr::make(const std::vector<QVSceneNode*>& nodes,
                                                         QVViewCtlrDelegate* delegate, YNBuildContext* context)
{
    return QVAutoInspectorController::makeWithSceneNodes<QVProjectDARCtlr>(nodes, delegate, context);
}

bool QVProjectDARCtlr::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context)
{
    // For such a selection the result is still true, and no controller is added.
    if (!isOneProjectWithScene(nodes) || !context)
        return true;
    // The dynamic type was checked by isOneProjectWithScene above, so a static cast is enough.
    auto* project = static_cast<QVProjectNode*>(nodes.front());
    QVChannelBase* root = project->getRootChannel();
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    group->addController(std::make_unique<QVRigAspectRatioListCtlr>(project->getAspectRatioWidget(), context), true);
    // Both settings are off just while the heading and the brick are built, then put back, because
    // the caller's context is also used to build the other sub-pane. The list controller above was
    // created earlier and so still saw the caller's values.
    const bool anim = context->shouldDisplayAnimIndicator();
    const bool menu = context->shouldDisplayParameterMenu();
    context->setShouldDisplayAnimIndicator(false);
    context->setShouldDisplayParameterMenu(false);
    auto heading = std::make_unique<QVProjectPaneHeadingRow>(root, context,
                                                             QVLocalizedString("Inspector DAR Snapshots Brick"),
                                                             QVProjectPaneHeadingRow::Form::boldFolderLabel);
    heading->setIsBrick(true);
    // The snapshots are not reset from the heading.
    heading->setIsResetButtonHidden(true);
    // The brick's own edits address the list's channels.
    auto brick = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context);
    brick->setIsTargetingSubctlrChans(true, true);
    addController(std::move(brick), true);
    context->setShouldDisplayAnimIndicator(anim);
    context->setShouldDisplayParameterMenu(menu);
    return true;
}

// --- The object pane -----------------------------------------------------------------------------

QVProjectObjectCtlr::QVProjectObjectCtlr() : QVViewCtlrRoot(std::make_shared<ui::View>(ui::Rect()), nullptr) {}

QVProjectObjectCtlr::~QVProjectObjectCtlr() = default;

int QVProjectObjectCtlr::inspectorPaneIndex() { return gInspectorPaneIndex; }

std::unique_ptr<QVProjectObjectCtlr> QVProjectObjectCtlr::initWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                                             QVViewCtlrDelegate* delegate)
{
    return initWithSceneNodes(nodes, delegate, std::make_unique<YNBuildContext>(false, KWString(QVTalvexBundleID())));
}

std::unique_ptr<QVProjectObjectCtlr> QVProjectObjectCtlr::initWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                                             QVViewCtlrDelegate* delegate,
                                                                             std::unique_ptr<YNBuildContext> context)
{
    if (nodes.empty() || !nodes.front() || !context)
        return nullptr;
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<QVProjectObjectCtlr> pane(new QVProjectObjectCtlr());
    // The context and the node list must be in place before show, which builds the first sub-pane
    // from both.
    pane->_pContext = std::move(context);
    pane->setDelegate(delegate);
    pane->_pContext->setDelegate(delegate);
    pane->_pNodeList = nodes;
    registerProjectObjectNib();
    // Loading runs the builder, which fills the three outlets; the code below uses them without
    // further checks.
    if (!ui::NibRegistry::load(kProjectObjectNib, *pane) || !pane->_pMainView || !pane->_pBox || !pane->_pSegmentedControl) {
        rt::Log::error("Unable to load QVProjectObjectCtlr nib");
        return nullptr;
    }
    pane->setView(pane->_pMainView);
    pane->resetAssociatedChannel(nodes.front()->getRootChannel());
    // The action needs a pointer that stays valid after the unique_ptr is handed to the caller;
    // the object itself does not move.
    QVProjectObjectCtlr* raw = pane.get();
    pane->_pSegmentedControl->setAction([raw](WGSegmentedControl& s) { raw->switchPane(&s); });
    pane->show(gInspectorPaneIndex, true);
    pane->_pSegmentedControl->setBordered(false);
    // Compares tags rather than positions, since gInspectorPaneIndex holds a tag.
    for (int i = 0; i < pane->_pSegmentedControl->segmentCount(); ++i)
        pane->_pSegmentedControl->setSelected(pane->_pSegmentedControl->segment(i).tag == gInspectorPaneIndex, i);
    return pane;
}

void QVProjectObjectCtlr::show(int tag, bool creating)
{
    // A tag other than kSnapshotsPane counts as the publishing pane. The casts give both branches
    // the common type that the conditional needs.
    QVViewControllerGroup* chosen = tag == kSnapshotsPane ? static_cast<QVViewControllerGroup*>(_pDARSnapshotsCtlr)
                                                          : static_cast<QVViewControllerGroup*>(_pPublishingCtlr);
    // A sub-pane that was built before is reused, so switching back and forth does not build it
    // again.
    if (chosen) {
        // Moved to the end of the controllers.
        std::unique_ptr<QVViewController> held = removeController(chosen);
        addController(std::move(held), false);
    } else {
        // The root mark covers just the building of the sub-pane and is taken off again
        // afterwards, as the context lives on in this pane.
        _pContext->setIsRoot(true);
        if (tag == kSnapshotsPane) {
            std::unique_ptr<QVProjectDARCtlr> made = QVProjectDARCtlr::make(_pNodeList, delegate(), _pContext.get());
            // The plain pointer is taken before the move: ownership passes to the controller list,
            // while the member serves to find the sub-pane again.
            _pDARSnapshotsCtlr = made.get();
            chosen = made.get();
            addController(std::move(made), false);
        } else {
            std::unique_ptr<QVProjectPublishingCtlr> made =
                QVProjectPublishingCtlr::make(_pNodeList, delegate(), true, _pContext.get());
            _pPublishingCtlr = made.get();
            chosen = made.get();
            addController(std::move(made), false);
        }
        _pContext->setIsRoot(false);
        // While the pane itself is being created, the update and enable calls are left out; a
        // sub-pane first built by a later click gets them at once.
        if (chosen && !creating) {
            chosen->update();
            chosen->enable();
        }
    }
    _pCurrCtlr = chosen;
    if (!_pCurrCtlr)
        return;
    // Sent on every showing, also to a reused sub-pane, which missed the words that notify passed
    // to the other one in the meantime.
    _pCurrCtlr->notify(0x20);
    if (!creating)
        _pCurrCtlr->updateEnableState();
    if (_pBox) {
        // Iterates over a copy of the list, because removing a view changes the box's own subviews
        // during the loop.
        for (const auto& shown : std::vector<std::shared_ptr<ui::View>>(_pBox->subviews()))
            shown->removeFromSuperview();
        // Relies on both kinds of sub-pane deriving from QVAutoInspectorController; a further kind
        // would have to do so too.
        auto* pane = static_cast<QVAutoInspectorController*>(_pCurrCtlr);
        std::shared_ptr<ui::View> shared = pane->_pMainView ? pane->_pMainView : pane->sharedView();
        if (shared) {
            // Fitted to the box now, because the main view adjusts the shown view just when its
            // own frame changes.
            shared->setFrame(ui::Rect(0, 0, _pBox->frame().width(), _pBox->frame().height()));
            _pBox->addSubview(shared);
        }
    }
}

void QVProjectObjectCtlr::switchPane(ui::View* sender)
{
    auto* control = dynamic_cast<WGSegmentedControl*>(sender);
    if (!control)
        return;
    // A negative index means that no segment is selected; the current sub-pane then stays.
    const int selected = control->selectedSegment();
    if (selected < 0)
        return;
    // The process-wide choice changes here, but other panes already open keep the sub-pane they
    // show; panes created later read the new value.
    gInspectorPaneIndex = control->segment(selected).tag;
    show(gInspectorPaneIndex, false);
}

void QVProjectObjectCtlr::notify(std::uint32_t flags)
{
    if (_pCurrCtlr)
        _pCurrCtlr->notify(flags);
}

// Without a current sub-pane the answer is false, and the forwarding methods here do nothing.
bool QVProjectObjectCtlr::isEnabled() const { return _pCurrCtlr && _pCurrCtlr->isEnabled(); }

void QVProjectObjectCtlr::select(bool on, QVChannelBase* exclude)
{
    // The fallback is the root channel of the first node, which initWithSceneNodes associated with
    // the pane.
    QVViewCtlrRoot::select(on, exclude ? exclude : associatedChannel());
}

void QVProjectObjectCtlr::enable()
{
    if (_pCurrCtlr)
        _pCurrCtlr->enable();
}

void QVProjectObjectCtlr::disable()
{
    if (_pCurrCtlr)
        _pCurrCtlr->disable();
}

void QVProjectObjectCtlr::updateEnableState()
{
    if (_pCurrCtlr)
        _pCurrCtlr->updateEnableState();
}
