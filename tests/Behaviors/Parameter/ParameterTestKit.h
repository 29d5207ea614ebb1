#pragma once

// The parameter behaviours on position X of a layer in a 30 fps scene,
// made by the bundle's own factories: helpers to attach one over a span of
// frames, read the channel at (fractional) frames, and make free-standing
// channels with a given slider for the adaptation cases. Test-only.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Parameter/BHParameterSupport.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVCurveNodeParam.h>

#include <memory>
#include <vector>

namespace bhparamtest {

using namespace simtest;

class ParameterFixture : public SimulationFixture {
protected:
    ParameterFixture() : _bundle(&_app) {}

    /// A behaviour of `factory` on `target` (position X when null) over
    /// frames [start, start + frames); frames 0 leaves the default extent.
    template <class B>
    B* attach(QVBehaviorFactory* factory, double start, double frames, QVChannelBase* target = nullptr)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        b->addToChannel(target ? target : positionX());
        if (frames > 0)
            b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(frames)), true);
        return b;
    }
    double x(double f) { return positionX()->getValueAsDouble(frame(f)); }
    /// Position X at frames first, first + 1, ... through the whole chain in
    /// one batch.
    std::vector<double> batchX(double first, std::uint32_t count)
    {
        std::vector<double> out(count);
        QVCurveNode outside; // not in the chain: the whole chain counts
        positionX()->getSamples(&outside, frame(first), frame(1), count, nullptr, out.data());
        return out;
    }
    /// A channel of its own whose slider spans [lo, hi] shown with `scale`.
    QVChannelDouble* sliderChannel(double lo, double hi, double scale = 1.0)
    {
        auto* c = new QVChannelDouble(0.0, KWString("Probe"), nullptr, 9000 + std::uint32_t(_probes.size()), 0);
        c->setSliderMin(lo);
        c->setSliderMax(hi);
        c->setScale(scale);
        _probes.emplace_back(c);
        return c;
    }

    BHBehaviorsBundle _bundle;
    std::vector<std::unique_ptr<QVChannelDouble>> _probes;
};

} // namespace bhparamtest
