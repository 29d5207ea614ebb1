/*
 * Gives behaviour tests an arithmetic behaviour whose result can be worked out by hand, and a
 * ready document to run it in. The behaviour finds its channels by the IDs 1, 2 and 3, so its two
 * constructors must agree on them. A shared factory, registered on first use, makes the
 * behaviours; the fixture registers it before it creates its document. Layers come from the
 * application instead, by a class ID looked up from the name of a built-in factory.
 */
#pragma once

// A parameter behaviour for the behaviour tests, its factory (registered so
// that project files read it back), and a fixture with the built-in
// factories, a document and a layer. Test-only.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace behtest {

// At 153600 ticks a second a frame of 1/30 s is exactly 5120 ticks, so whole frames carry no
// rounding.
inline CMTime seconds(double s) { return CMTimeMakeWithSeconds(s, 153600); }

// Class ID that AffineFactory takes by default, and so the one affineFactory() registers.
inline const KWUUID kAffineClass{0x5B1E0C21u, 0x7A4411E9u, 0x8F3D0017u, 0xF2A9C4D0u};

/// value × Scale + Offset while active; the incoming value otherwise.
class AffineBehavior : public QVSingleChannelBehavior {
public:
    AffineBehavior(QVFactory* factory, const KWString& name, std::uint32_t id)
        : QVSingleChannelBehavior(factory, name, id)
    {
        // The parent is the root channel, and the number after it is the ID by which the copy
        // constructor finds the channel again.
        _scale = new QVChannelDouble(1.0, KWString("Scale"), getRootChannel(), 1, 0);
        _offset = new QVChannelDouble(0.0, KWString("Offset"), getRootChannel(), 2, 0);
        _node = new QVChanTransformNodeRef(KWString("Node"), getRootChannel(), 3, 0);
    }
    AffineBehavior(const AffineBehavior& other, std::uint32_t flags) : QVSingleChannelBehavior(other, flags)
    {
        // The copy must point at the channels under its own root. Taking the pointers of `other`
        // would make both behaviours read and change the same values.
        _scale = dynamic_cast<QVChannelDouble*>(getRootChannel()->getChildWithID(1));
        _offset = dynamic_cast<QVChannelDouble*>(getRootChannel()->getChildWithID(2));
        _node = dynamic_cast<QVChanTransformNodeRef*>(getRootChannel()->getChildWithID(3));
    }

    // The channel index is ignored, so every channel gets the same formula. With Scale 2 and
    // Offset 3 an incoming 5 becomes 13. Both are read at `t`, so keyframes on them take effect.
    double solveNode(unsigned, const CMTime& t, double, double value) override
    {
        if (!isActiveAtLocalTime(t))
            return value;
        return value * _scale->getValueAsDouble(t) + _offset->getValueAsDouble(t);
    }

    QVChannelDouble* scale() const { return _scale; }
    QVChannelDouble* offset() const { return _offset; }
    // The Node reference has no part in solveNode().
    QVChanTransformNodeRef* nodeRef() const { return _node; }

private:
    QVChannelDouble* _scale;
    QVChannelDouble* _offset;
    QVChanTransformNodeRef* _node;
};

class AffineFactory : public QVBehaviorFactory {
public:
    // Another class ID may be passed to get a second factory that makes the same behaviour under a
    // different class.
    explicit AffineFactory(const KWUUID& classID = kAffineClass) : QVBehaviorFactory(classID, KWUUID(), 0, KWUUID()) {}
    QVBehavior* createBehavior(const KWString& name, std::uint32_t id) override
    {
        auto* made = new AffineBehavior(this, name, id);
        // Runs after the constructor is done, on the complete object. The copying path below does
        // not call it.
        made->finishInitializing();
        return made;
    }
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t flags) override
    {
        // A source of another type gives null instead of a copy.
        auto* affine = dynamic_cast<AffineBehavior*>(source);
        return affine ? new AffineBehavior(*affine, flags) : nullptr;
    }
    // An instance is an ordinary copy made with flags 2.
    QVBehavior* createBehaviorInstance(QVBehavior* source) override { return createBehaviorCopy(source, 2); }
    KWString longDescription() const override { return KWString("value × scale + offset"); }
};

/// A behaviour factory of its own class for the node class `appliesTo`.
class RestrictedFactory : public QVBehaviorFactory {
public:
    // `appliesTo` fills the last base argument, which AffineFactory leaves as a default KWUUID.
    // The create methods return null, so this class serves for questions about factories, not for
    // making behaviours.
    RestrictedFactory(const KWUUID& id, const KWUUID& appliesTo) : QVBehaviorFactory(id, KWUUID(), 0, appliesTo) {}
    QVBehavior* createBehavior(const KWString&, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorCopy(QVBehavior*, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorInstance(QVBehavior*) override { return nullptr; }
    KWString longDescription() const override { return KWString(); }
};

inline AffineFactory& affineFactory()
{
    // The static initialiser runs once per process, so the factory is registered a single time
    // however many fixtures are built.
    static AffineFactory* factory = [] {
        auto* made = new AffineFactory();
        QVFactories::getInstance().addFactory(made);
        return made;
    }();
    return *factory;
}

// Walks the rows and compares names as text. An unknown name marks the test as failed but does not
// stop it; the caller goes on with a default KWUUID.
inline KWUUID builtInClass(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

/// The built-in factories, a scratch folder, one document with a layer.
class BehaviorFixture : public doctest::ProjectFileFixture {
protected:
    BehaviorFixture() : ProjectFileFixture("qvbehaviors")
    {
        // Comes before the document, so the affine class is already registered when a test reads
        // or writes one.
        affineFactory();
        _document = std::make_unique<QVDocument>(false);
        scene().getSettings().setFrameRate(30, false);
        _layer = makeLayer("Layer");
        scene().addRootNodeBefore(_layer, nullptr);
    }
    ~BehaviorFixture() override
    {
        // Closes the document while the other members and the base fixture still exist.
        _document.reset();
    }

    QVScene& scene() { return *_document->getScene(); }
    QVLayer* layer() { return _layer; }
    /// Position X of the layer.
    QVChannel* positionX(QVSceneNode* node = nullptr)
    {
        // Without an argument the fixture's layer is used. A node passed in must be a
        // QVTransformNode, as the result of the cast is used directly. Child 0 of the position is
        // X.
        auto* transform = dynamic_cast<QVTransformNode*>(node ? node : _layer);
        return dynamic_cast<QVChannel*>(transform->getPositionChannel().getChild(0));
    }

    QVLayer* makeLayer(const char* name)
    {
        return dynamic_cast<QVLayer*>(_app.createSceneNode(builtInClass("QVLayer_Factory"), KWString(name), 0));
    }
    // Sets both values at time zero and leaves the behaviour unattached; the test adds it to a
    // node itself.
    AffineBehavior* makeAffine(const char* name, double scale = 1.0, double offset = 0.0)
    {
        auto* behavior = dynamic_cast<AffineBehavior*>(affineFactory().createBehavior(KWString(name), 0));
        behavior->scale()->setValue(kCMTimeZero, scale);
        behavior->offset()->setValue(kCMTimeZero, offset);
        return behavior;
    }

    std::unique_ptr<QVDocument> _document;
    // Plain pointer to the layer placed in the scene; the fixture does not delete it.
    QVLayer* _layer = nullptr;
};

} // namespace behtest
