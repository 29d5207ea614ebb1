#include <ui-qt/QtMainLoop.h>

#include <kernwell/KWException.h>
#include <runtime/Log.h>
#include <runtime/LoopCore.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace ui::qt {

namespace {

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The mode the toolkit's own state asks for: a modal dialog running, a
// mouse button held or a popup tracking; 0 when it asks for none.
rt::RunLoopModes toolkitMode()
{
    if (QWindow* modal = QGuiApplication::modalWindow(); modal && modal->modality() == Qt::ApplicationModal)
        return rt::kModalPanelMode;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activePopupWidget())
        return rt::kEventTrackingMode;
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return rt::kEventTrackingMode;
    return 0;
}

} // namespace

struct QtMainLoop::Impl {
    // A run of ours: the base level, a runModal, or a nested toolkit loop
    // (a modal dialog, a menu) entered from inside one of our callbacks.
    struct Level {
        int passDepth;
        bool explicitRun;
        rt::RunLoopModes mode;
        QEventLoop* loop = nullptr;
    };

    explicit Impl(QtMainLoop& owner)
        : dispatcher(QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())),
          core(owner, [this] { wake(); })
    {
        core.claimThread();
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        // The timeout only wakes the toolkit's loop; the pass runs when it is
        // about to sleep again.
        QObject::connect(&timer, &QTimer::timeout, &timer, [] {});
        connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &timer,
                                      [this] { aboutToBlock(); }, Qt::DirectConnection);
    }

    ~Impl() { QObject::disconnect(connection); }

    void wake()
    {
        if (QAbstractEventDispatcher* d = dispatcher.data())
            d->wakeUp();
    }

    void aboutToBlock()
    {
        try {
            const int depth = passDepth;
            if (depth > 0 && (levels.empty() || levels.back().passDepth < depth)) {
                // One of our callbacks runs a toolkit loop of its own.
                const rt::RunLoopModes mode = toolkitMode();
                levels.push_back({depth, false, mode ? mode : rt::kModalPanelMode});
                core.enterRun(levels.back().mode, true);
            }
            followToolkit();
            ++passDepth;
            ++passes;
            core.runPass();
            --passDepth;
            // Nested toolkit loops opened by this pass's callbacks have ended.
            while (!levels.empty() && !levels.back().explicitRun && levels.back().passDepth > passDepth) {
                levels.pop_back();
                core.leaveRun();
            }
            if (!levels.empty() && levels.back().explicitRun && levels.back().loop && core.runStopped())
                levels.back().loop->quit();
            arm();
        } catch (const std::exception& e) {
            rt::Log::writef(rt::LogLevel::Error, "interface event failed: %s", e.what());
        } catch (...) {
            rt::Log::write(rt::LogLevel::Error, "interface event failed: unknown exception");
        }
    }

    // A base or nested toolkit level takes the mode the toolkit asks for; a
    // runModal keeps the mode it was given.
    void followToolkit()
    {
        if (!levels.empty() && levels.back().explicitRun)
            return;
        rt::RunLoopModes wanted = toolkitMode();
        if (!wanted)
            wanted = levels.empty() ? rt::kDefaultMode : levels.back().mode;
        if (core.currentMode() != wanted)
            core.changeMode(wanted);
    }

    void arm()
    {
        if (core.hasDueWork()) {
            timer.stop();
            wake();
            return;
        }
        const double date = core.nextTimerDate();
        if (!std::isfinite(date)) {
            timer.stop();
            return;
        }
        const double ms = std::ceil((date - monotonicSeconds()) * 1000.0);
        const int interval = ms <= 0 ? 0 : ms >= 2.0e9 ? 2000000000 : static_cast<int>(ms);
        timer.start(interval);
    }

    QPointer<QAbstractEventDispatcher> dispatcher;
    QTimer timer;
    QMetaObject::Connection connection;
    std::vector<Level> levels;
    int passDepth = 0;
    std::atomic<long> passes{0};
    // Last, so it goes first: waiting posters learn the loop is gone while
    // the rest still stands.
    rt::LoopCore core;
};

QtMainLoop::QtMainLoop()
{
    if (!QCoreApplication::instance())
        throw KWException("QtMainLoop needs the toolkit application (qt::startApplication)");
    if (QCoreApplication::instance()->thread() != QThread::currentThread())
        throw KWException("QtMainLoop must be made on the toolkit's main thread");
    _impl = std::make_unique<Impl>(*this);
    rt::MainLoop::install(this);
}

QtMainLoop::~QtMainLoop() { withdraw(); }

double QtMainLoop::now() const { return monotonicSeconds(); }

rt::RunLoopModes QtMainLoop::currentMode() const { return _impl->core.currentMode(); }

void QtMainLoop::post(std::function<void()> work, rt::RunLoopModes modes)
{
    _impl->core.post(std::move(work), modes);
    if (_impl->core.isLoopThread())
        _impl->wake(); // a post from a toolkit handler must not wait for the next event
}

void QtMainLoop::postAndWait(std::function<void()> work) { _impl->core.postAndWait(std::move(work)); }

rt::PerformId QtMainLoop::performAfter(double delay, std::function<void()> work, rt::RunLoopModes modes)
{
    const rt::PerformId id = _impl->core.performAfter(delay, std::move(work), modes);
    if (_impl->core.isLoopThread())
        _impl->wake();
    return id;
}

bool QtMainLoop::cancelPerform(rt::PerformId id) { return _impl->core.cancelPerform(id); }

rt::PerformId QtMainLoop::postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce,
                                       rt::RunLoopModes modes)
{
    const rt::PerformId id = _impl->core.postWhenIdle(name, std::move(work), coalesce, modes);
    if (_impl->core.isLoopThread())
        _impl->wake();
    return id;
}

void QtMainLoop::addObserver(const std::shared_ptr<rt::RunLoopObserver>& observer, rt::RunLoopModes modes)
{
    _impl->core.addObserver(observer, modes);
}

void QtMainLoop::removeObserver(const std::shared_ptr<rt::RunLoopObserver>& observer, rt::RunLoopModes modes)
{
    _impl->core.removeObserver(observer, modes);
}

void QtMainLoop::addTimer(const std::shared_ptr<rt::RunLoopTimer>& timer, rt::RunLoopModes modes)
{
    _impl->core.addTimer(timer, modes);
    if (_impl->core.isLoopThread())
        _impl->wake();
}

int QtMainLoop::runModal(rt::RunLoopModes mode)
{
    rt::LoopCore::checkSingleMode(mode, "QtMainLoop::runModal");
    if (!_impl->core.isLoopThread())
        throw KWException("QtMainLoop::runModal must be called on the main thread");
    QEventLoop loop;
    _impl->levels.push_back({_impl->passDepth, true, mode, &loop});
    _impl->core.enterRun(mode, true);
    _impl->wake();
    loop.exec(QEventLoop::AllEvents);
    _impl->levels.pop_back();
    return _impl->core.leaveRun().code;
}

void QtMainLoop::stopModal(int code)
{
    _impl->core.stopModal(code);
    _impl->wake();
}

void QtMainLoop::timerChanged(rt::RunLoopTimer& timer)
{
    _impl->core.timerChanged(timer);
    if (_impl->core.isLoopThread())
        _impl->wake();
}

long QtMainLoop::passCount() const { return _impl->passes.load(); }

} // namespace ui::qt
