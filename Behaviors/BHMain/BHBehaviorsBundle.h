#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Application/QVPlugin.h>

class QVApplication;

/// The principal object of the behaviours bundle. Creating it registers the
/// bundle's factories with the application's registry, in the order of the
/// factory table (a factory whose slot is filled already is registered as
/// it is), then its interface components with the component registry, and
/// adds itself to the document key responders' targets. Everything the bundle adds is reached afterwards through the registry
/// only, by identifier. Main thread, during start-up.
class BH_EXPORT BHBehaviorsBundle : public QVPlugin {
public:
    explicit BHBehaviorsBundle(QVApplication* application);
    ~BHBehaviorsBundle() override;
    /// Nothing, like the base.
    void applicationDidFinishLaunching() override;
};

/// The bundle's entry function (named in its Info.json): the principal
/// object for the application `host` (a QVApplication*).
extern "C" __attribute__((visibility("default"))) void* BHBehaviorsBundleEntry(void* host);
