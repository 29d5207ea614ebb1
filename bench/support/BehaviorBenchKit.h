// What the behaviour benchmarks share: the engine without interface, with
// the behaviours bundle loaded and a document whose scene runs at 30 fps,
// scene nodes made by their built-in factory's name, and frame times.
//
// Header-only; each benchmark is its own program.

#pragma once

#include <bench/support/BuiltInClass.h>

#include <Behaviors/BHMain/BHBehaviorsBundle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <memory>
#include <string>

namespace behaviorbench {

/// Frame `f` of a 30 fps scene (fractions allowed).
inline CMTime frame(double f) { return CMTimeMakeWithSeconds(f / 30.0, 153600); }

using benchsupport::classOf;

/// The application with its factories and the behaviours bundle, and one
/// document at 30 fps; messages go nowhere.
struct Engine {
    QVApplication app;
    std::unique_ptr<BHBehaviorsBundle> bundle;
    std::unique_ptr<QVDocument> document;

    Engine()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
        document = std::make_unique<QVDocument>(false);
        document->getScene()->getSettings().setFrameRate(30, false);
    }
    ~Engine()
    {
        document.reset();
        bundle.reset();
        theApp = nullptr;
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    QVScene* scene() const { return document->getScene(); }

    /// A scene node of the built-in factory `factoryName`, not yet in the scene.
    template <class Node>
    Node* make(const char* factoryName, const char* name)
    {
        return dynamic_cast<Node*>(app.createSceneNode(classOf(factoryName), KWString(name), 0));
    }
};

} // namespace behaviorbench
