/*
 * Answers every domain query with the rectangle given at construction, ignoring the arguments.
 */
#include <Letterloom/Nodes/HBackgroundColor.h>

HBackgroundColor::HBackgroundColor(NBRect d) : dod(d) {}

HBackgroundColor::~HBackgroundColor() = default;

NBRect HBackgroundColor::GetDOD(NBRenderer*, int, NBRect)
{
    return dod;
}
