#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVProViewModule.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWUUID.h>
#include <ui/Geometry.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class RunLoopTimer;
class UndoManager;
}
namespace ui {
class View;
}
class QVBehavior;
class QVBorderedView;
class QVChannelBase;
class QVChannelRef;
class QVUIComponents;
class QVEffect;
class QVFactoryBase;
class QVInspectorPreviewModule;
struct WGAppearance;
class QVInspectorSegmentedControl;
class QVNBChannelEvaluationJob;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;
class QVViewControllerGroup;
class QVViewCtlrDelegate;

/// The window module that shows and edits the parameters of the objects
/// selected in its document: four tabs (properties, behaviours, filters,
/// object) under a preview header, each holding one controller group built
/// on demand from the registry of interface components (the first
/// component of the tab's kind along the factory chain of the shown
/// objects). It rebuilds its tabs when the shown objects change, switches
/// tab with the selection, and otherwise lets the current tab refresh after
/// its channels were evaluated on the render queue. It can be locked
/// (pinned) to the objects it shows, and offers the reveal operations the
/// rest of the window calls.
///
/// Main thread only, but for userJobFinished and userJobCanceled, which run
/// on a render-queue worker: they set the job's completion flag (an atomic)
/// and hand the rest, and the job's reference to its client, to the main
/// loop.
class QV_EXPORT QVInspectorModule : public QVProViewModule {
public:
    enum Tab : std::int64_t { kPropertiesTab = 0, kBehaviorsTab = 1, kEffectsTab = 2, kObjectTab = 3 };
    static constexpr double kTabBarHeight = 30;
    static constexpr double kZoomWidth = 300;
    /// The particle emitter type (a plug-in's): its behaviours are only
    /// remembered by showChannel.
    static const KWUUID kParticleEmitterFactoryID;

    /// Where evaluation jobs go (the render queue's evaluation queue, or a
    /// test's own).
    struct EvaluationQueue {
        virtual ~EvaluationQueue() = default;
        /// 0 when accepted.
        virtual int enqueue(QVNBChannelEvaluationJob* job) = 0;
        virtual void cancelAll() = 0;
    };
    /// Replaces the queue of every module (null: the render queue again).
    static void setEvaluationQueue(EvaluationQueue* queue);
    /// The registry the tabs' components come from (null: the process's).
    static void setComponentRegistry(const QVUIComponents* registry);
    /// Replaces the 1 ms sleep of the completion poll (null: a real sleep).
    static void setPollSleep(std::function<void()> sleep);
    /// The queue and the poll's sleep as set (the HUDs evaluate through them).
    static int enqueueEvaluationJob(QVNBChannelEvaluationJob* job);
    static void cancelEvaluationJobs();
    static void sleepBeforePoll();

    QVInspectorModule();
    ~QVInspectorModule() override;
    const char* moduleClassName() const override { return "QVInspectorModule"; }
    ui::Size viewMinSize() const override { return {240, 300}; }

    /// The module title ("Inspector Title").
    std::string title() const;

    // Notifications.
    void notify(std::uint32_t flags) override { notify(flags, false); }
    void notify(std::uint32_t flags, bool forceUpdate);
    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    bool isViewInstalled() const { return _viewInstalled; }
    std::uint32_t missedNotifications() const { return _missedNotifications; }

    // What is shown.
    void getSceneNodeList(std::vector<QVSceneNode*>& list) const;
    QVScene* currentScene() const;
    QVSceneNode* currentObject(QVScene* scene) const;
    QVViewControllerGroup* currentTabController() const;
    QVViewControllerGroup* tabController(std::int64_t tab) const;
    std::int64_t currentTabIndex() const { return _currTabIndex; }
    std::int64_t lastRequestedTabIndex() const { return _lastRequestedTabIndex; }
    std::int64_t sceneNodeTabIndex() const { return _sceneNodeTabIndex; }

    // Tabs.
    void showTab(std::int64_t tab, bool doAnim, bool force);
    void selectInspectorTab(void* sender);
    void showPropertiesTab();
    void showBehaviorsTab();
    void showEffectsTab();
    void showObjectTab();
    void updateTabEnableState();
    void updateObjectTabTitle();
    void removeExistingControllers();
    void rebuildPropertiesTab();
    void rebuildBehaviorsTab();
    void rebuildEffectsTab();
    void rebuildObjectTab();
    void rebuildTabsAndRestoreScrollOffset(bool restore);
    void updateTabs(std::uint32_t flags);
    bool isRebuilding() const { return _isRebuilding; }
    /// How many rebuilds ran (a completion made for another count is dropped).
    std::uint64_t rebuildCount() const { return _rebuildCount; }

    // Reveal.
    void showObject(QVObjectManipulator* object);
    void showSceneNode(QVSceneNode* node);
    void showBehavior(QVBehavior* behavior);
    void showEffect(QVEffect* effect);
    void showChannel(QVChannelBase* channel);
    void showInspector();
    void showLibrary();
    void highlightChannelInController(QVViewControllerGroup* group);
    /// The channel the next rebuild highlights, or null.
    QVChannelBase* rememberedHighlightChannel() const;

    // Selection follow-up.
    void showSelectedObjects();
    void switchToTabWithSelectedObjects();
    void suppressOnceShowSelectedObjectsHere() { _isShowSelectedObjectsSuppressedOnce = true; }
    bool isShowSelectedObjectsSuppressedOnce() const { return _isShowSelectedObjectsSuppressedOnce; }

    // The record of the shown objects.
    bool updateObjectIDList() { return validateObjectListsAndUpdate(true); }
    bool validateObjectIDList() { return !validateObjectListsAndUpdate(false); }
    bool validateObjectListsAndUpdate(bool update);
    const std::vector<std::uint32_t>& objectIDs() const { return _pObjectIDs; }

    // Locking.
    bool isInspectorLocked() const { return !_pLockedNodeIDs.empty(); }
    void lockInspector();
    void unlockInspector();
    void validateLockedInspector();
    std::string lockedTitle() const;
    const std::vector<std::uint32_t>& lockedNodeIDs() const { return _pLockedNodeIDs; }

    // Evaluation.
    void evaluateChannels(QVScene* scene, const CMTime& time, QVViewControllerGroup* group, bool wait);
    void cancelEvaluation();
    bool isEvaluationPending() const { return _evaluationPending; }
    /// How many times a group was updated after an evaluation (or at once).
    int evaluationUpdateCount() const { return _evaluationUpdates; }

    // Window delegate.
    ui::Rect windowWillUseStandardFrame(const ui::Rect& current, const ui::Rect& defaultFrame) const;
    rt::UndoManager* windowWillReturnUndoManager() const;

    // Views (outlets).
    QVInspectorSegmentedControl* tabSegmentedControl() const { return _pTabSegmentedControl.get(); }
    ui::View* dummyView() const { return _pDummyView.get(); }
    ui::View* previewBox() const { return _pPreviewBox.get(); }
    /// The time an animated tab switch takes, in seconds.
    static constexpr double kTabSlideDuration = 0.2;
    bool isSlidingTabs() const { return _slideTimer != nullptr; }
    /// The header above the tabs (made with the view), a sub-module whose
    /// view is the box's content.
    QVInspectorPreviewModule* previewModule() const { return _pPreviewModule.get(); }
    /// The appearance the module's view gives the kit's views (the
    /// inspector's).
    const WGAppearance* viewAppearance();
    /// The main view of a tab's group (its scroll view for the auto-built
    /// panes), or null.
    static ui::View* mainViewOf(QVViewControllerGroup* group);
    static std::shared_ptr<ui::View> sharedMainViewOf(QVViewControllerGroup* group);

    /// Whether the inspector of any open document is rebuilding.
    static bool isAnyInspectorRebuilding();
    /// Sets the suppress flag of every open document's inspector.
    static void suppressOnceShowSelectedObjects();
    /// The live inspector modules (main thread).
    static const std::vector<QVInspectorModule*>& liveModules();

    /// The completion of the job on a render-queue worker (or wherever the
    /// queue reports).
    struct EvaluationClient;

protected:
    std::shared_ptr<ui::View> makeView() override;
    void layoutSubmodules() override;
    /// The header's view goes into the preview box.
    ui::View& hostViewForSubmodule(WGViewModule& submodule) override;

private:
    struct JobData;
    friend struct EvaluationClient;
    void layoutViews();
    void evalCompletion(QVViewControllerGroup* group, std::uint64_t rebuild, std::uint64_t serial);
    void evalCancelation(std::uint64_t serial);
    bool isOneOfTheGroups(const QVViewControllerGroup* group) const;
    void rebuildTab(std::int64_t tab);
    void updateGroupAfterEvaluation(QVViewControllerGroup* group);
    void unlockWithoutRebuild();

    std::shared_ptr<QVInspectorSegmentedControl> _pTabSegmentedControl;
    std::shared_ptr<QVBorderedView> _pBorderedView;
    std::shared_ptr<ui::View> _pDummyView;
    std::shared_ptr<ui::View> _pBackgroundView;
    std::shared_ptr<ui::View> _pPreviewBox;
    std::shared_ptr<QVInspectorPreviewModule> _pPreviewModule;
    std::shared_ptr<ui::View> _pContentView;

    std::int64_t _currTabIndex = 0;
    std::int64_t _lastRequestedTabIndex = 0;
    std::int64_t _sceneNodeTabIndex = 0;
    std::array<std::unique_ptr<QVViewControllerGroup>, 4> _groups;
    std::unique_ptr<QVViewCtlrDelegate> _objectTabDelegate;

    std::vector<std::uint32_t> _pLockedNodeIDs;
    std::vector<std::uint32_t> _pObjectIDs;
    std::vector<const void*> _pObjects;
    std::map<std::uint32_t, std::uint32_t> _pObjectIDToMagic;
    std::uint32_t _lastSeenNextUniqueID = 0;
    std::uint32_t _missedNotifications = 0;
    bool _isShowSelectedObjectsSuppressedOnce = false;
    bool _isRebuilding = false;
    bool _viewInstalled = false;
    std::unique_ptr<QVChannelRef> _pHighlightChanRef;
    /// The tab switch under way: the new tab's view slides in from one side
    /// while the old one slides out to the other.
    struct Slide {
        std::weak_ptr<ui::View> incoming;
        std::weak_ptr<ui::View> outgoing;
        double from = 0; ///< the incoming view's start, relative to the tab frame
        double start = 0;
    };
    Slide _slide;
    std::shared_ptr<rt::RunLoopTimer> _slideTimer;
    void stepSlide();
    void endSlide();

    std::shared_ptr<EvaluationClient> _client;
    std::uint64_t _rebuildCount = 0;
    std::uint64_t _evaluationSerial = 0;
    bool _evaluationPending = false;
    int _evaluationUpdates = 0;
};
