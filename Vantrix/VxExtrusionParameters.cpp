/*
 * Orders two parameter sets field by field and returns at the first difference, so a later field
 * counts only when all earlier ones are equal.
 */
#include <Vantrix/VxExtrusionParameters.h>

int compare(const VxExtrusionParameters& a, const VxExtrusionParameters& b)
{
    if (const int c = VxExtrudeProfile::compare(a.profile, b.profile))
        return c;
    // Profiles that differ only in their weight build different walls.
    if (a.profile.weight != b.profile.weight)
        return a.profile.weight < b.profile.weight ? -1 : 1;
    if (a.cornerStyle != b.cornerStyle)
        return a.cornerStyle < b.cornerStyle ? -1 : 1;
    if (a.sampling != b.sampling)
        return a.sampling < b.sampling ? -1 : 1;
    // Tolerances count as equal when neither is less.
    if (a.tolerance < b.tolerance)
        return -1;
    if (b.tolerance < a.tolerance)
        return 1;
    return 0;
}
