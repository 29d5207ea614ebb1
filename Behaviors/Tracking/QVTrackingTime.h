#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>

class QVImageElement;

/// The tracking time of a global time for the tracking behaviours: the
/// element's two source samples around it, A and B, and the fraction f
/// between them (QVImageElement::globalToTrackingTime) give A + (B − A) × f.
/// Without an element the time itself.
BH_EXPORT CMTime QVTrackingTimeOf(const QVImageElement* element, const CMTime& global);
