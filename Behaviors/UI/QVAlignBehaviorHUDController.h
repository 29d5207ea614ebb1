#pragma once

// The Align To behaviour's heads-up display: the automatically built rows
// of its base, the Target and Source Alignment labels followed by the names
// of the objects they refer to.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <cstdint>
#include <vector>

class KWString;
class QVAlignToBehavior;

class BH_EXPORT QVAlignBehaviorHUDController : public QVAutoBehaviorHUDController {
public:
    explicit QVAlignBehaviorHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVAlignBehaviorHUDController() override;
    const char* moduleClassName() const override { return "QVAlignBehaviorHUDController"; }

    /// The base's rows, then both alignment labels.
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    /// The label of channel's row: the channel's name, followed by name in
    /// double quotes when name is not empty; the label is redrawn.
    void setCustomAlignmentLabelString(const KWString& name, QVChannelBase* channel);
    void updateTargetAlignmentLabel();
    void updateSourceAlignmentLabel();
    /// The base's handling; then a new source refreshes the source label, an
    /// edited alignment marks that side's bounds as chosen.
    void notify(std::uint32_t flags) override;

    /// The first shown behaviour, or none.
    QVAlignToBehavior* alignBH() const;
};
