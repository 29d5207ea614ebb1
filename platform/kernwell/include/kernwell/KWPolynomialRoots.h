#pragma once

#include <kernwell/KernwellExport.h>

/// Real roots of polynomials of degree 1 to 4.
///
/// Each solver takes the power coefficients from the highest power down to
/// the constant, writes the number of distinct real roots to `count` and the
/// roots to `roots`, which must have room for four values. The roots come in
/// no particular order and are not limited to any range. A leading
/// coefficient of exactly zero hands the equation to the solver of the next
/// lower degree; a constant equation has no roots (also 0 = 0). Roots of the
/// cubic and quartic are found in closed form and then polished by Newton
/// steps on the original polynomial; roots closer than 1e-7 (relative
/// beyond magnitude 1) count once, so a multiple root is reported once.
KW_EXPORT void solveLinear(double a, double b, int* count, double* roots);
KW_EXPORT void solveQuadratic(double a, double b, double c, int* count, double* roots);
KW_EXPORT void solveCubic(double a, double b, double c, double d, int* count, double* roots);
KW_EXPORT void solveQuartic(double a, double b, double c, double d, double e, int* count, double* roots);
