#pragma once

// The Align To behaviour's inspector page: the automatically built page of
// its base, the Target and Source Alignment labels followed by the names of
// the objects they refer to.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <cstdint>
#include <memory>
#include <vector>

class KWString;
class QVAlignToBehavior;

class BH_EXPORT QVAlignBehaviorInspectorController : public QVBehaviorInspectorController {
public:
    /// The page of the behaviours; null when the first is no Align To
    /// behaviour or a further one's rows are refused.
    static std::unique_ptr<QVAlignBehaviorInspectorController>
    initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~QVAlignBehaviorInspectorController() override;

    QVAlignToBehavior* alignBH() const;
    /// The base's, then both alignment labels.
    void didBuildUI() override;
    /// The label of channel's row: the channel's name, followed by name in
    /// double quotes when name is not empty.
    void setCustomAlignmentLabelString(const KWString& name, QVChannelBase* channel);
    void updateTargetAlignmentLabel();
    void updateSourceAlignmentLabel();
    /// The base's handling; then a new source refreshes the source label, an
    /// edited alignment marks that side's bounds as chosen.
    void notify(std::uint32_t flags) override;

protected:
    explicit QVAlignBehaviorInspectorController(const std::vector<QVBehavior*>& behaviors);
};
