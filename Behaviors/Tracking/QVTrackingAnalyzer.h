#pragma once

#include <Behaviors/BehaviorsExport.h>

struct QVTrackingAnalysisResult;
class QVBehavior;

/// The bundle's side of the analysis without a viewer: the tracking
/// behaviours' active tracker (Match Move Position's own tracker) run by
/// the headless driver from the start of the tracker's range.
BH_EXPORT bool QVIsTrackingBehavior(QVBehavior* behavior);
BH_EXPORT bool QVAnalyseTrackingBehavior(QVBehavior* behavior, int frameLimit, QVTrackingAnalysisResult& result);
/// Installs both with the framework (the bundle does when it loads).
BH_EXPORT void QVInstallTrackingAnalysis();
