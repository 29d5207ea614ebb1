#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <memory>
#include <vector>

class QVBehavior;
class QVYtViewCtlrDelegate;

/// The page of one behaviour, or of several behaviours of one kind edited
/// together: the rows of the first one's root channel, bound to the others'
/// roots, through a delegate of its own. Pages of particular behaviours
/// derive from it.
class QV_EXPORT QVBehaviorInspectorController : public QVViewCtlrRoot {
public:
    /// The page of behaviours (not empty); null when a further behaviour's
    /// root is refused (not of the first one's kind).
    static std::unique_ptr<QVBehaviorInspectorController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~QVBehaviorInspectorController() override;

    QVBehavior* behavior() const { return _pBehavior; }
    const std::vector<QVBehavior*>* behaviors() const { return _pBehaviors.get(); }
    QVYtViewCtlrDelegate* pageDelegate() const { return _pMyDelegate.get(); }

    /// With one child group, that group twiddles; otherwise every folder row.
    void twiddle() override;
    /// After values changed (4 or 8): when one of the channels changed in
    /// this pass makes the behaviour rebuild its rows, the behaviour works
    /// its hidden flags out again and the rows follow.
    void notify(std::uint32_t flags) override;

protected:
    /// A page on behaviours[0]'s root with the delegate made and the list
    /// copied, no rows built (subclasses build their own).
    QVBehaviorInspectorController(const std::vector<QVBehavior*>& behaviors, bool makeDelegate);
    /// The general rows: the first behaviour's hidden flags worked out over
    /// the list, the rows of its root, the others' roots bound to them, then
    /// didBuildUI. False when a further behaviour's root is refused.
    bool buildRows();
    /// The behaviour whose rules drive the page (pages that build their own
    /// rows set it).
    void setPageBehavior(QVBehavior* behavior) { _pBehavior = behavior; }
    /// The page's build context (the core framework's, not a HUD).
    YNBuildContext* pageContext() const { return _context.get(); }

    /// The first of `behaviors` when it is a `Kind`, else null.
    template <class Kind>
    static Kind* firstOfKind(const std::vector<QVBehavior*>& behaviors)
    {
        return behaviors.empty() ? nullptr : dynamic_cast<Kind*>(behaviors.front());
    }
    /// For pages that build their own rows: works `first`'s hidden flags out
    /// over `behaviors`, makes it the page's behaviour, runs `build`, then
    /// sets the rows' hidden and enabled states and ends the build.
    template <class Build>
    void buildOwnRows(QVBehavior* first, const std::vector<QVBehavior*>& behaviors, Build&& build)
    {
        std::vector<QVBehavior*> list = behaviors;
        updateHiddenFlagsOf(first, list);
        setPageBehavior(first);
        build();
        updateHideShowState();
        updateEnableState();
        didBuildUI();
    }

private:
    static void updateHiddenFlagsOf(QVBehavior* behavior, std::vector<QVBehavior*>& behaviors);

    std::unique_ptr<YNBuildContext> _context;
    QVBehavior* _pBehavior = nullptr;
    std::unique_ptr<std::vector<QVBehavior*>> _pBehaviors;
    std::unique_ptr<QVYtViewCtlrDelegate> _pMyDelegate;
};

/// The behaviours tab: a page for each behaviour of one node, or one page
/// for the selected behaviours of several nodes (one each, of one kind).
class QV_EXPORT QVAutoBehaviorsInspectorController : public QVAutoInspectorController {
public:
    using QVAutoInspectorController::QVAutoInspectorController;
    QVChannelBase* getRootChan(QVSceneNode* node) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    friend class QVAutoInspectorController;
};

/// The filters tab: a page for each effect of the node.
class QV_EXPORT QVAutoEffectsInspectorController : public QVAutoInspectorController {
public:
    using QVAutoInspectorController::QVAutoInspectorController;
    QVChannelBase* getRootChan(QVSceneNode* node) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    friend class QVAutoInspectorController;
};
