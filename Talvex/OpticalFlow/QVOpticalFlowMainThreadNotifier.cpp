/*
 * Posts a stored member call on the analyzer to the main loop and returns at once.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowMainThreadNotifier.h>

#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>

#include <runtime/MainLoop.h>

void QVOpticalFlowMainThreadNotifier::notifyMainThread() const
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || !_analyzer || !_function)
        return;
    // The lambda holds copies, not this, so the notifier may be gone when the call runs; the
    // analyzer must still exist then.
    QVOpticalFlow::Private::AnalyzerImpl* analyzer = _analyzer;
    const Function function = _function;
    loop->post([analyzer, function] { (analyzer->*function)(); });
}
