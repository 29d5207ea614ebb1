/*
 * Turns the attracted-to behaviour into a push with one makeRepel call on creation.
 */
#include "QVRepelFromBehavior.h"

QVRepelFromBehavior::QVRepelFromBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAttractedToBehavior(factory, name, objectID)
{
    makeRepel();
}

// makeRepel is not called here, so copying does not restore its starting values.
QVRepelFromBehavior::QVRepelFromBehavior(QVRepelFromBehavior& source, std::uint32_t copyFlags) : QVAttractedToBehavior(source, copyFlags) {}

QVRepelFromBehavior::~QVRepelFromBehavior() = default;

QVBehavior& QVRepelFromBehavior::operator=(const QVBehavior& other) { return QVAttractedToBehavior::operator=(other); }
