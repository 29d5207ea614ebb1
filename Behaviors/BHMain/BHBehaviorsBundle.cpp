/*
 * Registers everything the bundle offers as a side effect of constructing one object, which the
 * entry function creates for the host. Factories come first, then interface components, tracking
 * analysis and the key responder target, which the destructor takes away again.
 */
#include "BHBehaviorsBundle.h"

#include "BHFactories.h"
#include "BHFactoryTable.h"
#include <Behaviors/BHMain/UI/BHUIComponents.h>

#include <Behaviors/Tracking/QVTrackingAnalyzer.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <paneline/QVUIComponents.h>

#include <paramlink/QVFactories.h>

BHBehaviorsBundle::BHBehaviorsBundle(QVApplication* application)
{
    // A null application, or one without a registry, falls back to the shared registry.
    QVFactories* registry = application ? application->factories : nullptr;
    if (!registry)
        registry = &QVFactories::getInstance();
    for (const BHFactoryRow& row : BHFactoryRows())
        if (QVFactory* factory = BHFactoryForRow(row))
            registry->addFactory(factory);
    BHRegisterUIComponents(QVUIComponents::getInstance());
    QVInstallTrackingAnalysis();
    QVDocumentKeyResponder::addTarget(this);
}

// The object lives as long as the process in the application; one that
// goes earlier (a test's) leaves no target behind.
BHBehaviorsBundle::~BHBehaviorsBundle() { QVDocumentKeyResponder::removeTarget(this); }

void BHBehaviorsBundle::applicationDidFinishLaunching() {}

void* BHBehaviorsBundleEntry(void* host)
{
    return new BHBehaviorsBundle(static_cast<QVApplication*>(host));
}
