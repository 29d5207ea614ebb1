/*
 * Supplies the statistic base's constructor and destructor and a reset that does nothing.
 */
#include <Talvex/Application/QVProfilerStat.h>

QVProfilerStat::QVProfilerStat(const KWString& statName, std::int32_t statIndex) : index(statIndex), name(statName) {}

QVProfilerStat::~QVProfilerStat() = default;

void QVProfilerStat::reset() {}
