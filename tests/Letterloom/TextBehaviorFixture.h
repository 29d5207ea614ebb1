#pragma once

// A text layer in a 25 fps scene, for the text behaviours' tests: behaviours
// are made through their registered factories, added to the layer and given
// an extent in whole frames.

#include "TextLayerFixture.h"

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVCurveNodeParam.h>

#include <gtest/gtest.h>

#include <vector>

namespace txtest {

class TextBehaviorFixture : public TextLayerFixture {
protected:
    TextBehaviorFixture()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        scene->getSettings().setFrameRate(25, false);
        scene->getSettings().width = 720;
        scene->getSettings().height = 576;
        layer = TXTextLayout::create(KWString("Title"), 0);
        layer->setString(KWString(u"Hello"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        scene->addRootNode(layer);
    }
    ~TextBehaviorFixture() override { _app.setCurrentDoc(nullptr); }

    static CMTime frame(double f) { return CMTimeMakeWithSeconds(f / 25.0, 600000); }

    /// A new behaviour of the registered factory, not yet on a layer.
    template <class Behavior>
    static Behavior* make()
    {
        auto* factory = dynamic_cast<QVBehaviorFactory*>(QVFactories::getInstance().findFactory(Behavior::kFactoryID));
        EXPECT_NE(factory, nullptr);
        if (!factory)
            return nullptr;
        auto* made = dynamic_cast<Behavior*>(factory->createBehavior(KWString("Behavior"), 0));
        EXPECT_NE(made, nullptr);
        return made;
    }

    /// A new behaviour on `on` (the layer unless told), `frames` long from
    /// frame `start`.
    template <class Behavior>
    Behavior* attach(double start = 0, double frames = 100, QVSceneNode* on = nullptr)
    {
        Behavior* b = make<Behavior>();
        if (!b)
            return nullptr;
        (on ? on : layer)->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(frames)));
        return b;
    }

    QVChannel* layerChannel(std::uint32_t id) const
    {
        return dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(id));
    }

    /// Runs a node over `count` samples from `start` in steps of `step` on
    /// the given inputs, in place; answers the outputs.
    static std::vector<double> solveRange(QVCurveNode& node, const CMTime& start, const CMTime& step,
                                          std::vector<double> samples)
    {
        QVCurveNodeParam p;
        p.outputStart = p.inputStart = start;
        p.outputStep = p.inputStep = step;
        p.outputCount = p.inputCount = static_cast<std::uint32_t>(samples.size());
        p.output = p.input = samples.data();
        node.getNeededRange(&p);
        node.solveNode(p);
        return samples;
    }

    /// A batch of n samples equals n single evaluations at the same times.
    static void expectBatchEqualsSingles(QVCurveNode& node, const CMTime& start, const CMTime& step, unsigned n)
    {
        std::vector<double> inputs;
        for (unsigned i = 0; i < n; ++i)
            inputs.push_back(0.25 * i - 1.0);
        const std::vector<double> batch = solveRange(node, start, step, inputs);
        CMTime t = start;
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_DOUBLE_EQ(batch[i], node.solveNode(t, 0.0, inputs[i])) << "sample " << i;
            t = CMTimeAdd(t, step);
        }
    }

    QVObjCDocument window;
    QVScene* scene = nullptr;
    TXTextLayout* layer = nullptr;
};

} // namespace txtest
