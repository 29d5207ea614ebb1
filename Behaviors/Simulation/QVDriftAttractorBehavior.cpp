/*
 * Gives the attractor behaviour its drift settings with one makeDrift call on creation.
 */
#include "QVDriftAttractorBehavior.h"

QVDriftAttractorBehavior::QVDriftAttractorBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAttractorBehavior(factory, name, objectID)
{
    makeDrift();
}

// Without a makeDrift call here, copying does not set the behaviour back to them.
QVDriftAttractorBehavior::QVDriftAttractorBehavior(QVDriftAttractorBehavior& source, std::uint32_t copyFlags) : QVAttractorBehavior(source, copyFlags) {}

QVDriftAttractorBehavior::~QVDriftAttractorBehavior() = default;

QVBehavior& QVDriftAttractorBehavior::operator=(const QVBehavior& other) { return QVAttractorBehavior::operator=(other); }
