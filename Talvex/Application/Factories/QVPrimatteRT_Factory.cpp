/*
 * Feeds the keyer type and its description to the generic effect factory.
 */
#include <Talvex/Application/Factories/QVPrimatteRT_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Effects/QVPrimatteRT.h>

namespace {

// Only the description is given; every other field keeps its default, so a new default in
// QVCoreFactoryTexts also changes this factory.
const QVCoreFactoryTexts kPrimatteRTTexts{
    .descriptionKey = "Primatte RT Filter Desc",
};

} // namespace

template class QVEffectFactoryT<QVPrimatteRT>;

QVPrimatteRT_Factory* QVPrimatteRT_Factory::_instance = nullptr;

QVPrimatteRT_Factory::QVPrimatteRT_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVEffectFactoryT(kPrimatteRTTexts, classID, parentID, flags)
{
}

QVPrimatteRT_Factory::~QVPrimatteRT_Factory() = default;

