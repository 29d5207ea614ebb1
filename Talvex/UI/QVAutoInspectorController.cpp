#include <Talvex/UI/QVAutoInspectorController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>

#include <widgetry/WGScroller.h>
#include <widgetry/WGScrollView.h>

#include <runtime/Log.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kAutoInspectorNib = "QVAutoInspectorController";

/// The edit menu's commands and what the root controller does for each.
bool rootCommand(QVViewController* root, const std::string& name, bool run)
{
    void (QVViewController::*action)() = nullptr;
    if (name == "cut:")
        action = &QVViewController::cut;
    else if (name == "copy:")
        action = &QVViewController::copyAction;
    else if (name == "paste:")
        action = &QVViewController::paste;
    else if (name == "delete:")
        action = &QVViewController::deleteThisHelper;
    else if (name == "selectAll:")
        action = &QVViewController::selectAll;
    if (!action)
        return false;
    if (run && root)
        (root->*action)();
    return true;
}

} // namespace

bool QVInspectorKeyView::respondsToCommand(const std::string& name) const
{
    return rootCommand(nullptr, name, false) || YNRootView::respondsToCommand(name);
}

bool QVInspectorKeyView::perform(const std::string& name, void* sender)
{
    if (rootCommand(rootCtlr(), name, true))
        return true;
    return YNRootView::perform(name, sender);
}

bool QVInspectorKeyView::validate(const std::string& name, ui::MenuItem* item)
{
    if (rootCommand(nullptr, name, false))
        return true;
    return YNRootView::validate(name, item);
}

namespace {

/// The width of the label column of a pane whose rows are `rows` wide: the
/// kit's column, growing with the pane up to 160 points.
double paneLabelWidth(double rows)
{
    return std::clamp(std::floor(rows * 0.3 + 1e-7), YNBuildContext::kLabelWidth, 160.0);
}

/// A pane's main view: whoever places the pane (the inspector's tab area)
/// sets its frame, and the pane follows: the scroll view fills it and the
/// rows take its width, the label column and the value column sharing it.
class QVPaneMainView final : public ui::View {
public:
    QVPaneMainView(const ui::Rect& frame, QVAutoInspectorController& owner) : ui::View(frame), _owner(owner) {}
    void frameDidChange(const ui::Rect& old) override
    {
        ui::View::frameDidChange(old);
        fit(old.width() != frame().width() || window());
    }
    /// The scroll view fills the view; with `columns` the rows are laid out
    /// again for the view's width: when the width changed, and at every
    /// change while the pane is in a window (rows added since take the
    /// pane's columns too). Out of a window a change of height alone leaves
    /// the columns as they are (columns a row's owner chose).
    void fit(bool columns)
    {
        const ui::Size size = bounds().size;
        WGScrollView* scroll = _owner._pScrollView.get();
        if (!scroll || scroll->superview() != this)
            return;
        scroll->setFrame(ui::Rect(0, 0, size.width, size.height));
        if (!columns)
            return;
        const double margins = YNBuildContext::BrickHorizontalMarginLeft() + YNBuildContext::BrickHorizontalMarginRight();
        const double rows = size.width - margins;
        ui::View* document = scroll->documentView();
        // Only a finished root pane (its rows in the margins' view) is fitted.
        if (rows <= 0 || !document || document == _owner.keyView() || !_owner.isRootPane())
            return;
        const double label = paneLabelWidth(rows);
        _owner.resizeColumnsLabelWidth(label, rows - label);
        const ui::Rect d = document->frame();
        document->setFrame(ui::Rect(d.minX(), d.minY(), size.width, d.height()));
        if (ui::View* clip = scroll->contentView()) {
            const ui::Rect c = clip->frame();
            clip->setFrame(ui::Rect(c.minX(), c.minY(), size.width, c.height()));
        }
        scroll->tile();
    }

private:
    QVAutoInspectorController& _owner;
};

} // namespace

void QVRegisterAutoInspectorNib()
{
    if (ui::NibRegistry::contains(kAutoInspectorNib))
        return;
    ui::NibRegistry::registerBuilder<QVAutoInspectorController>(kAutoInspectorNib, [](QVAutoInspectorController& owner) {
        const ui::Rect frame(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth +
                                       YNBuildContext::BrickHorizontalMarginLeft() +
                                       YNBuildContext::BrickHorizontalMarginRight(),
                             400);
        owner._pMainView = std::make_shared<QVPaneMainView>(frame, owner);
        owner._pScrollView = std::make_shared<WGScrollView>(frame);
        owner._pMainView->addSubview(owner._pScrollView);
    });
}

QVAutoInspectorController::QVAutoInspectorController(Deferred) : QVViewCtlrRoot(nullptr, nullptr) {}

QVAutoInspectorController::~QVAutoInspectorController() = default;

void QVAutoInspectorController::ensureDelegateAndContext(QVScene* scene, QVViewCtlrDelegate*& delegate,
                                                         YNBuildContext*& context)
{
    if (!delegate) {
        _ownDelegate = std::make_unique<QVYtViewCtlrDelegate>(scene);
        delegate = _ownDelegate.get();
    }
    if (!context) {
        _ownContext = std::make_unique<YNBuildContext>(false, KWString(QVTalvexBundleID()));
        _ownContext->setIsRoot(true);
        context = _ownContext.get();
    }
}

void QVAutoInspectorController::initWithNode(QVSceneNode* node, QVViewCtlrDelegate* delegate, YNBuildContext* context)
{
    ensureDelegateAndContext(node ? node->getScene() : nullptr, delegate, context);
    _context = context;
    commonInit();
    setDelegate(delegate);
    context->setDelegate(delegate);
    _isRoot = context->isRoot();
    context->setIsRoot(false);
    buildUI(node, context);
    if (_isRoot)
        didBuildUI();
}

bool QVAutoInspectorController::initWithSceneNodes(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate,
                                                   YNBuildContext* context)
{
    if (nodes.empty())
        return false;
    ensureDelegateAndContext(nodes.front()->getScene(), delegate, context);
    _context = context;
    commonInit();
    setDelegate(delegate);
    context->setDelegate(delegate);
    _isRoot = context->isRoot();
    context->setIsRoot(false);
    if (!buildUIWithSceneNodes(nodes, context))
        return false;
    didBuildUI();
    return true;
}

void QVAutoInspectorController::commonInit()
{
    QVRegisterAutoInspectorNib();
    if (!ui::NibRegistry::load(kAutoInspectorNib, *this) || !_pScrollView) {
        rt::Log::error("Unable to load QVAutoInspectorController nib");
        return;
    }
    _pScrollView->setHasVerticalScroller(true);
    _pScrollView->setupWithOverlayScrollers();
    _pScrollView->setDrawsBackground(false);
    _keyView = std::make_shared<QVInspectorKeyView>(ui::Rect(0, 0, _pScrollView->contentSize().width, 0));
    _keyView->setRootCtlr(this);
    _pScrollView->setDocumentView(_keyView);
    setView(_keyView);
}

QVChannelBase* QVAutoInspectorController::getRootChan(QVSceneNode*)
{
    assert(false && "calling virtual member");
    return nullptr;
}

void QVAutoInspectorController::buildUI(QVSceneNode* node, YNBuildContext* context)
{
    if (node)
        augmentUIWithFolder(getRootChan(node), context);
}

bool QVAutoInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context)
{
    if (nodes.empty())
        return false;
    augmentUIWithFolder(getRootChan(nodes.front()), context);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        QVChannelBase* folder = getRootChan(nodes[i]);
        QVChannelBase* first = getRootChan(nodes.front());
        if (!folder || !first)
            return false;
        // Each row takes the channel at its own path below the other folder.
        for (const auto& row : controllers())
            if (QVChannelBase* own = row->channel()) {
                QVChannelBase* counterpart = QVChannelRef(own, first).getChannel(folder);
                if (counterpart && !row->addAssociatedChannel(counterpart))
                    return false;
            }
    }
    return true;
}

void QVAutoInspectorController::didBuildUI()
{
    QVViewCtlrRoot::didBuildUI();
    if (!_pScrollView || !view())
        return;
    const double width = _pScrollView->contentSize().width;
    animViewSetFrameSize(view(), ui::Size{width, view()->frame().height()});
    if (!_isRoot || parentController() || view() == static_cast<ui::View*>(_pScrollView.get()))
        return;
    const double height = view()->frame().height();
    auto container = std::make_shared<QVFlippedView>(
        ui::Rect(view()->frame().minX(), view()->frame().minY(), width, height + YNBuildContext::BrickVerticalMargin()));
    std::shared_ptr<ui::View> own = sharedView();
    own->setFrame(ui::Rect(YNBuildContext::BrickHorizontalMarginLeft(), YNBuildContext::BrickVerticalMargin(),
                           width - YNBuildContext::BrickHorizontalMarginLeft() - YNBuildContext::BrickHorizontalMarginRight(),
                           height));
    // The rows' view leaves the scroll view before it goes into the margins'
    // view: replacing the document view, or the controller's view, takes the
    // old one out of whatever view holds it by then.
    _pScrollView->setDocumentView(nullptr);
    setView(_pScrollView);
    container->addSubview(own);
    _pScrollView->setDocumentView(container);
}

void QVAutoInspectorController::layOutRows(const std::function<void()>& step)
{
    ui::View* margins = _keyView ? _keyView->superview() : nullptr;
    if (!_keyView || view() == _keyView.get() || !margins || !_pScrollView || margins != _pScrollView->documentView()) {
        step();
        return;
    }
    // The kit stacks and moves a group's rows in its view and fits that
    // view: while it does, the pane's view is the key view that holds the
    // rows (set directly: setView would take the scroll view out of the
    // window).
    const double before = _keyView->frame().height();
    std::shared_ptr<ui::View> wrapped = std::exchange(pView, _keyView);
    step();
    pView = std::move(wrapped);
    const double delta = _keyView->frame().height() - before;
    if (delta == 0)
        return;
    const ui::Rect m = margins->frame();
    margins->setFrame(ui::Rect(m.minX(), m.minY(), m.width(), m.height() + delta));
    _pScrollView->contentView()->documentFrameDidChange();
}

void QVAutoInspectorController::resizedSubview(QVViewController* controller, double deltaY)
{
    layOutRows([&] { QVViewCtlrRoot::resizedSubview(controller, deltaY); });
}

void QVAutoInspectorController::updateHideShowState()
{
    layOutRows([&] { QVViewCtlrRoot::updateHideShowState(); });
}

void QVAutoInspectorController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    const double width = labelWidth + paramWidth;
    ui::View* document = _pScrollView ? _pScrollView->documentView() : nullptr;
    if (document && !document->subviews().empty())
        animViewSetFrameSize(document->subviews().front().get(),
                             ui::Size{width, document->subviews().front()->frame().height()});
    if (_pScrollView && _pScrollView->contentView())
        animViewSetFrameSize(_pScrollView->contentView(), ui::Size{width, _pScrollView->contentView()->frame().height()});
    if (document)
        animViewSetFrameSize(document, ui::Size{width, document->frame().height()});
    for (const auto& child : controllers())
        child->resizeColumnsLabelWidth(labelWidth, paramWidth);
}

void QVAutoInspectorController::scrollToChannel(QVChannelBase* channel)
{
    QVViewController* row = getControllerForChan(channel);
    if (!row || !row->view() || !_pScrollView || !_pScrollView->documentView()) {
        rt::Log::warning("Attempt to scroll to channel which is not in this inspector");
        return;
    }
    double y = 0;
    for (const ui::View* v = row->view(); v && v != _pScrollView->documentView(); v = v->superview())
        y += v->frame().minY();
    scrollToOffset(y);
}

double QVAutoInspectorController::scrollOffset() const
{
    return _pScrollView && _pScrollView->documentView() ? _pScrollView->documentVisibleRect().minY() : 0;
}

void QVAutoInspectorController::scrollToOffset(double offset)
{
    if (_pScrollView)
        _pScrollView->scrollClipViewTo(ui::Point{0, offset});
}

void QVAutoInspectorController::animViewSetHidden(ui::View* view, bool hidden)
{
    if (!view)
        return;
    if (!isAnimationEnabled()) {
        view->setHidden(hidden);
        return;
    }
    if (!hidden)
        view->setHidden(false);
    addAnimation(Animation{view, hidden, !hidden});
}

void QVAutoInspectorController::animViewSetFrameOrigin(ui::View* view, ui::Point origin)
{
    if (!view)
        return;
    if (view == this->view())
        _viewOriginY = origin.y;
    const ui::Rect f = view->frame();
    view->setFrame(ui::Rect(origin.x, origin.y, f.width(), f.height()));
}

void QVAutoInspectorController::animViewSetFrameSize(ui::View* view, ui::Size size)
{
    if (!view)
        return;
    if (view == this->view())
        _viewHeight = size.height;
    const ui::Rect f = view->frame();
    view->setFrame(ui::Rect(f.minX(), f.minY(), size.width, size.height));
}

QVChannelBase* QVAutoPropertiesTabController::getRootChan(QVSceneNode* node)
{
    return node ? &node->getPropertiesFolder() : nullptr;
}

bool QVAutoPropertiesTabController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                          YNBuildContext* context)
{
    if (!QVAutoInspectorController::buildUIWithSceneNodes(nodes, context) || nodes.empty())
        return false;
    // The Timing section, unless the project or a media item is selected.
    std::vector<QVChannelBase*> roots;
    for (QVSceneNode* node : nodes) {
        if (dynamic_cast<QVFootage*>(node) || dynamic_cast<QVProjectNode*>(node))
            return true;
        roots.push_back(node->getRootChannel());
    }
    if (std::unique_ptr<QVRetimingController> timing = QVRetimingController::make(roots, context, false)) {
        // The timing folder is the section's: a row of its own (a group's
        // folder can lose its hidden flag) would show a second heading.
        auto* root = dynamic_cast<QVChannelObjectRoot*>(roots.front());
        if (QVChannelFolder* folder = root ? QVRetimingUtil::GetTimingGroupChannel(root) : nullptr)
            for (const auto& row : controllers())
                if (row->channel() == folder) {
                    removeController(row.get());
                    break;
                }
        addController(std::move(timing), true);
    }
    return true;
}

QVChannelBase* QVAutoObjectTabController::getRootChan(QVSceneNode* node)
{
    return node ? &node->getObjectFolder() : nullptr;
}
