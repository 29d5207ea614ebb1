#pragma once

// The keyframe status cell of the application's rows: states for channels
// driven by behaviours or rigs, and the custom part of the animation menu
// (animation on or off, the behaviours that drive the channel, publishing).

#include <Talvex/TalvexExport.h>

#include <paneline/QVAnimStatusCell.h>

#include <memory>
#include <string>

class QVBehavior;
class QVScene;

class QV_EXPORT QVYtAnimStatusCell : public QVAnimStatusCell {
public:
    /// States above the kit's.
    static constexpr int kBehaviorState = 5;
    static constexpr int kBehaviorRecordState = 6;
    static constexpr int kBehaviorMixedState = 7;
    static constexpr int kRiggedState = 8;

    QVYtAnimStatusCell();
    ~QVYtAnimStatusCell() override;

    /// The kit's state, then: rigged 8; driven by an enabled behaviour 5, 6
    /// (kit state 4) or 7 (kit state 3).
    void updateState(QVViewController* controller) override;
    std::string enableAnimMenuImage() const override;
    bool allowsShowInCurveEditor() const override { return true; }

    void addCustomMenuItems(ui::Menu& menu) override;
    void addPublishedChanMenuItems(ui::Menu& menu);
    bool performCommand(const std::string& command, const ui::MenuItem* item = nullptr) override;

    /// Shows the behaviour: in the inspector when it sits on the channel's
    /// own object, else selected, with the behaviours tab.
    void showBehavior(QVBehavior* behavior);
    /// Publishes the channel, or unpublishes it when it is published.
    void publish();

    /// The channel publishing acts on (the channel itself here).
    static QVChannelBase* publishChannelForChannel(QVChannelBase* channel);
    /// Whether the channel (every shown child of a folder that is not
    /// published as a unit, recursively) is published.
    static bool areAllSubchannelsPublished(const QVChannelBase* channel);
    bool areAllSubchannelsPublished() const;
    /// Whether the nearest gradient above the channel is published.
    static bool isChanDescendantOfPublishedGradient(const QVChannelBase* channel);
    /// Over the cell's channels: 1 all have an enable button, 0 none (or no
    /// channels), 2 they differ.
    int doAllChannelsHaveEnableButton() const;
    /// Whether the publish item can be chosen.
    bool validatePublish() const;

private:
    QVScene* scene() const;
};

/// The indicator that makes the application's cells.
class QV_EXPORT QVYtAnimIndicator : public QVAnimIndicator {
public:
    using QVAnimIndicator::QVAnimIndicator;
    std::unique_ptr<QVAnimStatusCell> newCellWithChannel(QVChannelBase* channel, YNBuildContext* context) override;
    /// Makes every row's indicator one of this class.
    static void install();
};
