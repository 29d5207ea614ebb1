#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

class QVChannelDouble;

/// Smooths its parameter: inside the extent each value is the mean of the
/// incoming values over Window Size frames on either side, the window held
/// inside the extent. Not point-to-point: the chain solves it in batch form
/// over a wider input range (a single value is a batch of one sample).
class BH_EXPORT QVAverageBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kWindowID = 200;
    /// The window used whatever drives the setting.
    static constexpr double kMaxWindow = 100;

    QVAverageBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAverageBehavior(const QVAverageBehavior& source, std::uint32_t copyFlags);
    ~QVAverageBehavior() override;

    QVAverageBehavior& operator=(const QVBehavior& other) override;
    using QVSingleChannelBehavior::solveNode;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    bool isPointToPoint() override;

    /// Window Size at time zero limited to [0, 100]; 0 when disabled.
    double windowFrames() const;
    QVChannelDouble* getWindowChannel() const { return _window; }

private:
    /// Whether the request is served in place (disabled, or no scene).
    bool inPlace() const;

    QVChannelDouble* _window = nullptr;
};
