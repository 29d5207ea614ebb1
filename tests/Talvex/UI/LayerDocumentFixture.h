/*
 * Installs a manual loop, an application object and a scripted interaction as the global ones for
 * the length of a test, then opens a document whose scene is set to 30 frames a second. The
 * helpers create a node, effect or behaviour, attach it straight away to the given parent or
 * owner, and hand back a raw pointer. A node without a parent goes to the scene's root level. The
 * destructor takes the document down before the globals it was created under.
 */
#pragma once

// A document of the built-in object kinds in a fake interface application,
// with the calls that build a scene tree of layers, groups, masks, effects
// and behaviours for the list and timeline tests.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>

#include "platform/ui/FakeBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace layerdoc {

class LayerDocumentFixture : public ::testing::Test {
public:
    LayerDocumentFixture()
    {
        rt::MainLoop::install(&loop);
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        previousApp = theApp;
        theApp = &app;
        rt::Interaction::install(&interaction);
        // Drops log messages while the test runs; the sink that was there before is kept for the
        // destructor to put back.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        // Made only now, with the loop, the factories and theApp in place for its construction to
        // find.
        objc = std::make_unique<QVObjCDocument>();
        scene().getSettings().setFrameRate(30, false);
        effectFactory = app.factories->findFactory(elementtest::classOf("QVEffect_Factory"));
    }
    /// Fixtures built on this one take their windows and modules down first.
    ~LayerDocumentFixture() override
    {
        // The document goes first, so that whatever its destruction queues still runs with the
        // loop and theApp installed.
        objc.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Interaction::install(nullptr);
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    QVScene& scene() { return *objc->getDocument()->getScene(); }

    template <class T = QVSceneNode>
    T* make(const char* factory, const char* name)
    {
        // The cast gives null both when nothing was created and when the node is not a T. The
        // check does not end the test, so the null reaches the caller.
        auto* typed = dynamic_cast<T*>(app.createSceneNode(elementtest::classOf(factory), KWString(name), 0));
        EXPECT_NE(typed, nullptr) << factory;
        return typed;
    }
    QVGroup* group(const char* name, QVGroup* parent = nullptr)
    {
        auto* g = make<QVGroup>("QVGroup_Factory", name);
        place(g, parent);
        return g;
    }
    QVSceneNode* layer(const char* name, QVGroup* parent = nullptr)
    {
        auto* l = make("QVImageElement_Factory", name);
        place(l, parent);
        return l;
    }
    void place(QVSceneNode* node, QVGroup* parent)
    {
        if (parent)
            parent->addDescendantAfter(node, nullptr);
        else
            scene().addRootNodeAfter(node, nullptr);
    }
    QVSceneNode* mask(QVSceneNode* owner, const char* name)
    {
        auto* m = make("QVRotoMask_Factory", name);
        owner->addMaskAfter(m, nullptr);
        return m;
    }
    QVEffect* effect(QVSceneNode* owner, const char* name)
    {
        auto* e = new QVEffect(effectFactory, KWString(name), 0);
        owner->addEffect(e, nullptr);
        return e;
    }
    QVBehavior* behavior(QVSceneNode* owner, const char* name)
    {
        QVBehavior* b = app.createBehavior(elementtest::classOf("QVShapeBehavior_Factory"), KWString(name), 0);
        owner->addBehavior(b, nullptr);
        return b;
    }

    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    doctest::ScratchPreferences preferences;
    rt::ScriptedInteraction interaction;
    rt::Log::Sink sink;
    uitest::FakeBackend backend;
    // Constructed from backend and loop, so both have to be declared above it; they are then also
    // destroyed after it.
    ui::Application application{backend, loop};
    std::unique_ptr<QVObjCDocument> objc;
    QVFactory* effectFactory = nullptr;
};

} // namespace layerdoc
