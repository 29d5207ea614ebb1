#pragma once

#include <Behaviors/BehaviorsExport.h>

#include "BHBehaviorFactory.h"

#include "../Simulation/QVGravityBehavior.h"
#include "../Simulation/QVSpinBehavior.h"
#include "../Simulation/QVThrowBehavior.h"

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>

class QVFactory;

// The factory classes of the bundle, one per row, each named after the class
// it creates with "_Factory" appended and holding its only instance in its
// class-wide slot. Simulation rows hand back behaviours as constructed.

class BH_EXPORT QVGravityBehavior_Factory final : public BHBehaviorFactory<QVGravityBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVGravityBehavior_Factory* _instance;
};

class BH_EXPORT QVThrowBehavior_Factory final : public BHBehaviorFactory<QVThrowBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVThrowBehavior_Factory* _instance;
};

class BH_EXPORT QVSpinBehavior_Factory final : public BHBehaviorFactory<QVSpinBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVSpinBehavior_Factory* _instance;
};

/// Its slot is the framework's (QVBundleFactorySlots), which creates the
/// behaviour class.
class BH_EXPORT QVAlignToBehavior_Factory final : public BHBehaviorFactory<QVAlignToBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVBehaviorFactory*& _instance;
};

/// The factory of `row` from its class's slot, created into the slot first
/// when empty; null for a row whose class does not exist yet.
BH_EXPORT QVFactory* BHFactoryForRow(const BHFactoryRow& row);
