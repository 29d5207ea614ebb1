#pragma once

// The Link behaviour's inspector page: the Source Object picker, the Source
// Parameter and "Object Applied To" choosers, the link's settings, and rows
// that depend on the link's expressions or its source attribute (dynamic
// rows), which are detached from their channels before the page is rebuilt.
// While the Source Object menu is up, the object under the pointer is
// highlighted in the canvas.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChanEnumController;
class QVLinkBehavior;
class QVLinkChanController;
class QVLinkSourceObjectController;

class BH_EXPORT QVLinkInspectorController : public QVBehaviorInspectorController,
                                            public QVViewCtlrRoot::Supervisor,
                                            public QVChanObjectRefWithPickerController::MenuDelegate {
public:
    /// The page of the first behaviour; null when it is no Link behaviour.
    static std::unique_ptr<QVLinkInspectorController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    static std::unique_ptr<QVLinkInspectorController> initWithBehavior(QVBehavior* behavior);
    ~QVLinkInspectorController() override;

    QVLinkBehavior* linkBH() const;
    QVChannelBase* sourceChannel() const;

    void buildUI(YNBuildContext* context);
    /// The source chooser's full menu with a source object, else its title.
    void buildSourceChannelMenu();
    void addDynamicChanController(QVViewController* controller);
    /// Every dynamic row is detached from its channel (the list keeps them).
    void disconnectDynamicControllers();
    /// A new source object rebuilds the source chooser's menu; a change of
    /// Apply Link When or Apply Mode, a new link (0x8000000) or a lost
    /// source detach the dynamic rows and ask for a rebuild (0x80000).
    void notify(std::uint32_t flags) override;
    /// Edits of the rows need nothing of the page.
    using QVViewCtlrRoot::channelChanged;
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;

    // The Source Object menu's delegate (the picker's own is kept and told
    // after the page).
    void menuWillOpen(ui::Menu& menu) override;
    void menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item) override;
    void menuDidClose(ui::Menu& menu) override;

    QVLinkSourceObjectController* sourceObjectController() const { return _pSrcObjectCtrl; }
    QVLinkChanController* sourceChannelController() const { return _pSrcChanCtrl; }
    QVLinkChanController* targetChannelController() const { return _pDestChanCtrl; }
    QVChanEnumController* applyLinkWhenController() const { return _pApplyLinkWhenCtrl; }
    const std::vector<QVViewController*>& dynamicControllers() const { return _dynamicChanControllers; }

protected:
    explicit QVLinkInspectorController(const std::vector<QVBehavior*>& behaviors);

private:
    QVLinkSourceObjectController* _pSrcObjectCtrl = nullptr;
    QVLinkChanController* _pSrcChanCtrl = nullptr;
    QVLinkChanController* _pDestChanCtrl = nullptr;
    QVChanEnumController* _pApplyLinkWhenCtrl = nullptr;
    std::vector<QVViewController*> _dynamicChanControllers;
    QVChanObjectRefWithPickerController::MenuDelegate* _secondSourceMenuDelegate = nullptr;
};
