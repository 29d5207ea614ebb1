/*
 * Gives the attracted-to behaviour its drift settings with one makeDrift call on creation.
 */
#include "QVDriftAttractedToBehavior.h"

QVDriftAttractedToBehavior::QVDriftAttractedToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAttractedToBehavior(factory, name, objectID)
{
    makeDrift();
}

// makeDrift is not called here, so copying does not set the behaviour back to them.
QVDriftAttractedToBehavior::QVDriftAttractedToBehavior(QVDriftAttractedToBehavior& source, std::uint32_t copyFlags) : QVAttractedToBehavior(source, copyFlags) {}

QVDriftAttractedToBehavior::~QVDriftAttractedToBehavior() = default;

QVBehavior& QVDriftAttractedToBehavior::operator=(const QVBehavior& other) { return QVAttractedToBehavior::operator=(other); }
