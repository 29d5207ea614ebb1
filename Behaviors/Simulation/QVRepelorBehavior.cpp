/*
 * Turns the attractor behaviour into a push with one makeRepel call on creation.
 */
#include "QVRepelorBehavior.h"

QVRepelorBehavior::QVRepelorBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAttractorBehavior(factory, name, objectID)
{
    makeRepel();
}

// Without a makeRepel call here, copying does not restore its starting values.
QVRepelorBehavior::QVRepelorBehavior(QVRepelorBehavior& source, std::uint32_t copyFlags) : QVAttractorBehavior(source, copyFlags) {}

QVRepelorBehavior::~QVRepelorBehavior() = default;

QVBehavior& QVRepelorBehavior::operator=(const QVBehavior& other) { return QVAttractorBehavior::operator=(other); }
