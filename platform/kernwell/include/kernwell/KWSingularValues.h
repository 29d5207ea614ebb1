#pragma once

#include <kernwell/KernwellExport.h>

/// The two singular values of the 2 x 2 matrix [[a, b], [c, d]], the larger
/// first, both at least 0. Throws KWIllegalArgumentException ("singular
/// values of a matrix with a non-finite element") when an element is not
/// finite, the one way the computation can fail.
KW_EXPORT void KWSingularValues2x2(double a, double b, double c, double d, double& larger, double& smaller);
