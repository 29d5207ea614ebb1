/*
 * Stores the constructor's pointers without copying the text, so the strings must outlive the
 * object; destruction has no side effect.
 */
#include <Talvex/Application/QVHackedPMRAutoTimer.h>

QVHackedPMRAutoTimer::QVHackedPMRAutoTimer(const char* domain, const char* description, const char* unit,
                                           double threshold)
    : _domain(domain), _description(description), _unit(unit), _threshold(threshold)
{
}

QVHackedPMRAutoTimer::~QVHackedPMRAutoTimer() = default;
