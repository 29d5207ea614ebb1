#pragma once

// The heads-up display of Stabilize and Unstabilize: Source, and for a
// Stabilize that analyses its own footage the analyse row (Reverse while the
// tracker has tracks), the tracker's offset and the stabilising settings. An
// Unstabilize shows only its Source.

#include <Behaviors/Tracking/UI/QVTrackerHUDController.h>

class QVGenericStabilizeBehavior;

class BH_EXPORT QVStabilizeHUDController : public QVTrackerHUDController {
public:
    using QVTrackerHUDController::QVTrackerHUDController;
    const char* moduleClassName() const override { return "QVStabilizeHUDController"; }

    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    void hideAndShowChannels() override;
    void viewDidLoad();

    QVGenericStabilizeBehavior* stabilize() const;

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    /// The Source's object is a tracking behaviour (whose motion is taken).
    bool followsABehaviour() const;
};
