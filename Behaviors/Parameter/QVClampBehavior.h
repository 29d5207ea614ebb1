#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

class QVChannelDouble;
class QVChannelEnum;

/// Keeps its parameter above Min (Operation 0), below Max (1) or between
/// both (2; with Min above Max the answer is Max).
class BH_EXPORT QVClampBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kMinID = 200;
    static constexpr std::uint32_t kMaxID = 201;
    static constexpr std::uint32_t kOperationID = 202;

    QVClampBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVClampBehavior(const QVClampBehavior& source, std::uint32_t copyFlags);
    ~QVClampBehavior() override;

    QVClampBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    /// Min shows when any behaviour of the list clamps at Min, Max when any
    /// clamps at Max.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;

    QVChannelEnum* getOperationChannel() const { return _operation; }
    QVChannelDouble* getMinChannel() const { return _min; }
    QVChannelDouble* getMaxChannel() const { return _max; }

private:
    QVChannelEnum* _operation = nullptr;
    QVChannelDouble* _min = nullptr;
    QVChannelDouble* _max = nullptr;
};
