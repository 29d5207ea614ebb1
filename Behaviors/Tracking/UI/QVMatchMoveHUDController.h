#pragma once

// The heads-up display of Match Move: Source, then for a footage Source the
// analyse row and the tracker's offset, then Type and Apply To Transform.
// A new Source, Type or Apply To chosen here is applied at once.

#include <Behaviors/Tracking/UI/QVTrackerHUDController.h>

class QVMatchMoveBehavior;

class BH_EXPORT QVMatchMoveHUDController : public QVTrackerHUDController {
public:
    using QVTrackerHUDController::QVTrackerHUDController;
    const char* moduleClassName() const override { return "QVMatchMoveHUDController"; }

    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    void hideAndShowChannels() override;
    void viewDidLoad();

    QVMatchMoveBehavior* matchMove() const;
    QVViewController* typeRow() const { return _pType; }
    QVViewController* transformRow() const { return _pTransform; }
    bool isFlatSource() const { return _isFlatSource; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    /// NO only when the behaviour's node is a 3D group that is not flattened.
    bool computeFlatSource() const;

    QVViewController* _pType = nullptr;
    QVViewController* _pTransform = nullptr;
    bool _isFlatSource = true;
};
