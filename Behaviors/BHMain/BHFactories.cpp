#include "BHFactories.h"

#include <Talvex/Application/QVBundleFactorySlots.h>

QVGravityBehavior_Factory* QVGravityBehavior_Factory::_instance = nullptr;
QVThrowBehavior_Factory* QVThrowBehavior_Factory::_instance = nullptr;
QVSpinBehavior_Factory* QVSpinBehavior_Factory::_instance = nullptr;
QVBehaviorFactory*& QVAlignToBehavior_Factory::_instance = QVBundleFactorySlots::alignToBehaviorFactory;

namespace {

template <class Factory, class Slot>
QVFactory* bhFromSlot(Slot& slot, const BHFactoryRow& row)
{
    if (!slot)
        slot = new Factory(row);
    return slot;
}

} // namespace

QVFactory* BHFactoryForRow(const BHFactoryRow& row)
{
    switch (row.row) {
    case 7:
        return bhFromSlot<QVGravityBehavior_Factory>(QVGravityBehavior_Factory::_instance, row);
    case 8:
        return bhFromSlot<QVThrowBehavior_Factory>(QVThrowBehavior_Factory::_instance, row);
    case 9:
        return bhFromSlot<QVSpinBehavior_Factory>(QVSpinBehavior_Factory::_instance, row);
    case 40:
        return bhFromSlot<QVAlignToBehavior_Factory>(QVAlignToBehavior_Factory::_instance, row);
    default:
        // The other rows join as their behaviour classes arrive; until
        // then a file naming them keeps a placeholder.
        return nullptr;
    }
}
