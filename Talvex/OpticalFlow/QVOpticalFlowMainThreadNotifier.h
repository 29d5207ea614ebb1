#pragma once

#include <Talvex/TalvexExport.h>

namespace QVOpticalFlow::Private {
class AnalyzerImpl;
}

/// Runs one member function of the analyzer on the main thread, from any
/// thread, without waiting for it (nothing while no main loop is installed).
class QV_EXPORT QVOpticalFlowMainThreadNotifier {
public:
    using Function = void (QVOpticalFlow::Private::AnalyzerImpl::*)();

    QVOpticalFlowMainThreadNotifier(QVOpticalFlow::Private::AnalyzerImpl* analyzer, Function function)
        : _analyzer(analyzer), _function(function)
    {
    }

    /// Posts the call to the main loop.
    void notifyMainThread() const;

private:
    QVOpticalFlow::Private::AnalyzerImpl* _analyzer;
    Function _function;
};
