#pragma once

// A scene at 30 frames per second with one text layer, for the tests of the
// first-generation text sequence behaviour and its parameters.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior_Factory.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

#include <gtest/gtest.h>

namespace txtest {

class SequenceBehaviorFixture : public TextLayerFixture {
protected:
    SequenceBehaviorFixture()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        scene->getSettings().setFrameRate(30, false);
        scene->getSettings().width = 640;
        scene->getSettings().height = 360;
        layer = TXTextLayout::create(KWString("Sequenced"), 0);
        scene->addRootNode(layer);
        setText(u"abcdefghij");
    }
    ~SequenceBehaviorFixture() override { _app.setCurrentDoc(nullptr); }

    void setText(const char16_t* text)
    {
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->doLayout(QVRenderState(kCMTimeZero));
    }

    static CMTime frame(double f) { return CMTimeMake(static_cast<CMTimeValue>(f * 20), 600); }

    /// A new behaviour on the layer over [start, start + frames) frames.
    TXTextSequenceBehavior* attach(double start = 0, double frames = 30)
    {
        auto* b = dynamic_cast<TXTextSequenceBehavior*>(
            TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        EXPECT_NE(b, nullptr);
        layer->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(frames)));
        return b;
    }

    /// The manual offset: the selection starts at `at` (a fraction of the
    /// text) with the given spread, selecting one object of the kind.
    static void manual(TXSequenceParams& p, double at, double spread, int select = TXSequenceParams::kCharacters)
    {
        p.getSelectChan()->setValue(kCMTimeZero, select);
        p.getOffsetBehaviorChan()->setValue(kCMTimeZero, TXSequenceParams::kManual);
        p.getSpreadChan()->setValue(kCMTimeZero, spread);
        const unsigned n = p.getNumObjects(kCMTimeZero);
        p.getOffsetChan()->setValue(kCMTimeZero, at / (1.0 + spread / n));
    }

    QVObjCDocument window;
    QVScene* scene = nullptr;
    TXTextLayout* layer = nullptr;
};

} // namespace txtest
