/*
 * Flips the sign of the incoming value while the behaviour is active at the global time, so 5
 * becomes -5, and passes it through unchanged otherwise.
 */
#include "QVNegateBehavior.h"

#include "BHParameterSupport.h"

#include <typeinfo>

QVNegateBehavior::QVNegateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
}

QVNegateBehavior::QVNegateBehavior(const QVNegateBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
}

QVNegateBehavior::~QVNegateBehavior() = default;

// The source must be a QVNegateBehavior: the reference cast throws std::bad_cast for any other
// class. There are no fields of its own to copy.
QVNegateBehavior& QVNegateBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    (void)dynamic_cast<const QVNegateBehavior&>(other);
    return *this;
}

double QVNegateBehavior::solveNode(unsigned, const CMTime& t, double, double value)
{
    return bhparam::isActive(*this, bhparam::globalTime(*this, t)) ? -value : value;
}
