/*
 * Defines the destructor and a getter for the runnable flag.
 */
#include <rasterine/RSProgram.h>

RSProgram::~RSProgram() = default;

bool RSProgram::isRunnable() const
{
    return _runnable;
}
