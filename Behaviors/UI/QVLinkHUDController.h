#pragma once

// The Link behaviour's heads-up display: the Source Object picker, the two
// parameter choosers, the mix and apply settings and the rows of the link
// expressions' parameters. The expression rows are detached from their
// channels only when the link points elsewhere (its channel hash changed).

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVHUDController.h>

#include <kernwell/KWHash128.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChanEnumController;
class QVLinkBehavior;
class QVLinkChanController;
class QVLinkSourceObjectController;

class BH_EXPORT QVLinkHUDController : public QVAutoBehaviorHUDController,
                                      public QVChanObjectRefWithPickerController::MenuDelegate {
public:
    explicit QVLinkHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVLinkHUDController() override;
    const char* moduleClassName() const override { return "QVLinkHUDController"; }

    QVLinkBehavior* linkBH() const { return _pBehavior; }
    /// The first object, when it is a Link behaviour, is shown.
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void buildUI(QVViewCtlrRoot& root, YNBuildContext& context);
    void addDynamicChanController(QVViewController* controller);
    /// Detaches the dynamic rows when the link's channel hash changed since
    /// the last build or check, and keeps the new hash.
    void validateDynamicControllers();
    void buildSourceChannelMenu();
    void notify(std::uint32_t flags) override;

    // The Source Object menu's delegate.
    void menuWillOpen(ui::Menu& menu) override;
    void menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item) override;
    void menuDidClose(ui::Menu& menu) override;

    QVLinkSourceObjectController* sourceObjectController() const { return _pSrcObjectCtrl; }
    QVLinkChanController* sourceChannelController() const { return _pSrcChanCtrl; }
    QVLinkChanController* targetChannelController() const { return _pDestChanCtrl; }
    QVChanEnumController* applyLinkWhenController() const { return _pApplyLinkWhenCtrl; }
    const std::vector<QVViewController*>& dynamicControllers() const { return _dynamicChanControllers; }
    const KWHash128& lastChannelHash() const { return _lastChannelHash; }

private:
    QVLinkBehavior* _pBehavior = nullptr;
    QVLinkSourceObjectController* _pSrcObjectCtrl = nullptr;
    QVLinkChanController* _pSrcChanCtrl = nullptr;
    QVLinkChanController* _pDestChanCtrl = nullptr;
    QVChanEnumController* _pApplyLinkWhenCtrl = nullptr;
    std::vector<QVViewController*> _dynamicChanControllers;
    QVChanObjectRefWithPickerController::MenuDelegate* _secondSourceMenuDelegate = nullptr;
    KWHash128 _lastChannelHash{};
};
