#pragma once

#include <Talvex/TalvexExport.h>

/// A scoped timer record placed around object creations. It keeps its four
/// values and measures and reports nothing.
class QV_EXPORT QVHackedPMRAutoTimer {
public:
    QVHackedPMRAutoTimer(const char* domain, const char* description, const char* unit, double threshold);
    ~QVHackedPMRAutoTimer();
    QVHackedPMRAutoTimer(const QVHackedPMRAutoTimer&) = delete;
    QVHackedPMRAutoTimer& operator=(const QVHackedPMRAutoTimer&) = delete;

    const char* domain() const { return _domain; }
    const char* description() const { return _description; }
    const char* unit() const { return _unit; }
    double threshold() const { return _threshold; }

private:
    const char* _domain;
    const char* _description;
    const char* _unit;
    double _threshold;
};
