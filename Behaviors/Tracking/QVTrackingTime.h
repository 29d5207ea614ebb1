#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>

class QVImageElement;

/// The two source samples around a global time and the fraction between
/// them, for the tracking behaviours: the element's footage is sampled on
/// its scene's frame grid (the element keeps no retiming of its own), so A
/// is the time floored to a whole frame, B the next frame and f the part of
/// the frame between A and the time. Without a scene A = B = the time and
/// f = 0.
BH_EXPORT void QVGlobalToTrackingTime(const QVImageElement* element, const CMTime& global, CMTime& a, CMTime& b,
                                      double& f);
/// A + (B − A) × f of the above.
BH_EXPORT CMTime QVTrackingTimeOf(const QVImageElement* element, const CMTime& global);
