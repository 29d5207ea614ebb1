#pragma once

// The basic-motion behaviours on a layer of a 30 fps scene, made by the
// bundle's own factories: attach one over a span of frames and read the
// driven channels (scale, opacity, rotation) at frames. Test-only.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/BasicMotion/QVFadeInOutCurveNode.h>
#include <Behaviors/BasicMotion/QVGrowShrinkCurveNode.h>

#include <Talvex/CompositorObject/QVElement.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>

namespace bhmotiontest {

using namespace simtest;

inline constexpr KWUUID kCameraClassID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};

class BasicMotionFixture : public SimulationFixture {
protected:
    BasicMotionFixture() : _bundle(&_app) {}

    /// A behaviour of `factory` on `node` (the layer when null) over frames
    /// [start, start + frames).
    template <class B>
    B* apply(QVBehaviorFactory* factory, double start, double frames, QVSceneNode* node = nullptr)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        (node ? node : layer())->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(frames)));
        settle();
        return b;
    }
    QVTransformNode* transform(QVSceneNode* node = nullptr)
    {
        return dynamic_cast<QVTransformNode*>(node ? node : layer());
    }
    double scaleX(double f, QVSceneNode* node = nullptr)
    {
        return transform(node)->getScaleChannel().getX().getValueAsDouble(frame(f));
    }
    double scaleY(double f, QVSceneNode* node = nullptr)
    {
        return transform(node)->getScaleChannel().getY().getValueAsDouble(frame(f));
    }
    double scaleZ(double f) { return transform()->getScaleChannel().getZ().getValueAsDouble(frame(f)); }
    QVChannelPercent& opacityChannel(QVSceneNode* node = nullptr)
    {
        return dynamic_cast<QVElement*>(node ? node : layer())->getOpacityChannel();
    }
    double opacity(double f, QVSceneNode* node = nullptr) { return opacityChannel(node).getValueAsDouble(frame(f)); }
    /// Rotation channel 0 (X), 1 (Y) or 2 (Z) at frame f.
    double rotation(int axis, double f, QVSceneNode* node = nullptr)
    {
        QVChannelRotation3D& r = transform(node)->getRotationChannel();
        QVChannel* c = axis == 0 ? static_cast<QVChannel*>(&r.getX())
                                 : axis == 1 ? static_cast<QVChannel*>(&r.getY()) : static_cast<QVChannel*>(&r.getZ());
        return c->getValueAsDouble(frame(f));
    }

    BHBehaviorsBundle _bundle;
};

} // namespace bhmotiontest
