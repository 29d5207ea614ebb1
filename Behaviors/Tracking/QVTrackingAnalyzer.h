#pragma once

#include <Behaviors/BehaviorsExport.h>

struct QVTrackingAnalysisOptions;
struct QVTrackingAnalysisResult;
class QVBehavior;

/// The bundle's side of the analysis without a viewer: the tracking
/// behaviours' active tracker (Match Move Position's own tracker) run by
/// the headless driver over the tracker's range, from its start (or, for a
/// backward session, from its last frame).
BH_EXPORT bool QVIsTrackingBehavior(QVBehavior* behavior);
BH_EXPORT bool QVAnalyseTrackingBehavior(QVBehavior* behavior, const QVTrackingAnalysisOptions& options,
                                         QVTrackingAnalysisResult& result);
/// Installs both with the framework (the bundle does when it loads).
BH_EXPORT void QVInstallTrackingAnalysis();
