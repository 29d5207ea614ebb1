#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrRoot.h>

#include <functional>
#include <memory>
#include <vector>

class QVChannelBase;
class QVScene;
class QVSceneNode;
class QVViewCtlrDelegate;
class QVYtViewCtlrDelegate;
class WGScrollView;

/// The document view of an inspector pane: it takes first responder and
/// hands the edit menu's cut, copy, paste, delete and select-all to the
/// pane's root controller.
class QV_EXPORT QVInspectorKeyView : public YNRootView {
public:
    using YNRootView::YNRootView;
    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return true; }
    bool resignFirstResponder() override { return true; }
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    bool validate(const std::string& name, ui::MenuItem* item) override;
};

/// The root controller of one inspector pane: one scene node, or several
/// edited together (the further nodes' folders become associated channels),
/// the folder the pane shows (getRootChan), a row for every channel of it,
/// all in a scroll view with margins. The tab classes pick the folder.
class QV_EXPORT QVAutoInspectorController : public QVViewCtlrRoot {
public:
    ~QVAutoInspectorController() override;

    /// The pane of one node. Without a delegate one is made for the node's
    /// scene, without a context a root one (the pane then wraps its view in
    /// margins); a context's root flag is read and cleared.
    template <class Pane>
    static std::unique_ptr<Pane> makeWithNode(QVSceneNode* node, QVViewCtlrDelegate* delegate = nullptr,
                                              YNBuildContext* context = nullptr)
    {
        std::unique_ptr<Pane> pane(new Pane(Deferred{}));
        pane->initWithNode(node, delegate, context);
        return pane;
    }

    /// The pane of several nodes (not empty); null when a node's folder is
    /// refused (not of the first node's kind). Without a delegate one is
    /// made for the first node's scene.
    template <class Pane>
    static std::unique_ptr<Pane> makeWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                    QVViewCtlrDelegate* delegate = nullptr,
                                                    YNBuildContext* context = nullptr)
    {
        std::unique_ptr<Pane> pane(new Pane(Deferred{}));
        if (!pane->initWithSceneNodes(nodes, delegate, context))
            return nullptr;
        return pane;
    }

    /// The folder the pane shows; every concrete class answers it.
    virtual QVChannelBase* getRootChan(QVSceneNode* node);
    virtual void buildUI(QVSceneNode* node, YNBuildContext* context);
    virtual bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context);
    void didBuildUI() override;

    ui::View* mainView() const { return _pMainView.get(); }
    WGScrollView* scrollView() const { return _pScrollView.get(); }
    QVInspectorKeyView* keyView() const { return _keyView.get(); }
    bool isRootPane() const { return _isRoot; }
    YNBuildContext* context() const { return _context; }
    /// The delegate made for the pane (null when the caller gave one).
    QVYtViewCtlrDelegate* ownDelegate() const { return _ownDelegate.get(); }

    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// A row changed its height (a folder opened or closed): the rows below
    /// move and the rows' view fits them; in a root pane the margins' view
    /// the scroll view shows follows, the scroll view keeps its frame.
    void resizedSubview(QVViewController* controller, double deltaY) override;
    /// The rows hidden or shown as their channels say, stacked again in the
    /// rows' view (in a root pane the margins' view follows).
    void updateHideShowState() override;
    /// Scrolls the row of channel into view (logged and ignored when the
    /// pane does not show it).
    void scrollToChannel(QVChannelBase* channel);
    double scrollOffset() const;
    void scrollToOffset(double offset);
    void animViewSetHidden(ui::View* view, bool hidden);
    void animViewSetFrameOrigin(ui::View* view, ui::Point origin);
    void animViewSetFrameSize(ui::View* view, ui::Size size);

    /// Outlets the nib's builder sets.
    std::shared_ptr<ui::View> _pMainView;
    std::shared_ptr<WGScrollView> _pScrollView;

protected:
    struct Deferred {};
    /// Made now, built by initWithSceneNodes.
    explicit QVAutoInspectorController(Deferred);
    bool initWithSceneNodes(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate,
                            YNBuildContext* context);
    void initWithNode(QVSceneNode* node, QVViewCtlrDelegate* delegate, YNBuildContext* context);

private:
    void commonInit();
    /// Runs a layout step of the kit's on the rows' own view (the key view,
    /// which a root pane's view no longer is once it is wrapped), then fits
    /// the margins' view around it.
    void layOutRows(const std::function<void()>& step);
    void ensureDelegateAndContext(QVScene* scene, QVViewCtlrDelegate*& delegate, YNBuildContext*& context);
    std::shared_ptr<QVInspectorKeyView> _keyView;
    std::unique_ptr<QVYtViewCtlrDelegate> _ownDelegate;
    std::unique_ptr<YNBuildContext> _ownContext;
    YNBuildContext* _context = nullptr;
    bool _isRoot = false;
};

/// The properties tab: the node's properties folder.
class QV_EXPORT QVAutoPropertiesTabController : public QVAutoInspectorController {
public:
    using QVAutoInspectorController::QVAutoInspectorController;
    QVChannelBase* getRootChan(QVSceneNode* node) override;
    /// The nodes' Timing section follows their parameters (none for the
    /// project node and footage).
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    friend class QVAutoInspectorController;
};

/// The object tab: the node's object folder.
class QV_EXPORT QVAutoObjectTabController : public QVAutoInspectorController {
public:
    using QVAutoInspectorController::QVAutoInspectorController;
    QVChannelBase* getRootChan(QVSceneNode* node) override;
    friend class QVAutoInspectorController;
};

/// Registers the nib "QVAutoInspectorController" (main view and scroll view).
QV_EXPORT void QVRegisterAutoInspectorNib();
