#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

class QVChannelDouble;

/// Quantises its parameter to the grid Offset + k × Step Size: the largest
/// grid point not above the value (a value a hair below a grid point counts
/// as that point). A step below 0.001 leaves the value alone.
class BH_EXPORT QVDiscreteBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kStepID = 200;
    static constexpr std::uint32_t kOffsetID = 201;

    QVDiscreteBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVDiscreteBehavior(const QVDiscreteBehavior& source, std::uint32_t copyFlags);
    ~QVDiscreteBehavior() override;

    QVDiscreteBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;

    QVChannelDouble* getStepChannel() const { return _step; }
    QVChannelDouble* getOffsetChannel() const { return _offset; }

private:
    QVChannelDouble* _step = nullptr;
    QVChannelDouble* _offset = nullptr;
};
