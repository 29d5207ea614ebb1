#include "BHBehaviorsBundle.h"

#include "BHFactories.h"
#include "BHFactoryTable.h"

#include <Talvex/Application/QVApplication.h>

#include <paramlink/QVFactories.h>

BHBehaviorsBundle::BHBehaviorsBundle(QVApplication* application)
{
    QVFactories* registry = application ? application->factories : nullptr;
    if (!registry)
        registry = &QVFactories::getInstance();
    for (const BHFactoryRow& row : BHFactoryRows())
        if (QVFactory* factory = BHFactoryForRow(row))
            registry->addFactory(factory);
}

BHBehaviorsBundle::~BHBehaviorsBundle() = default;

void BHBehaviorsBundle::applicationDidFinishLaunching() {}

void* BHBehaviorsBundleEntry(void* host)
{
    return new BHBehaviorsBundle(static_cast<QVApplication*>(host));
}
