/*
 * Forwards headset work to one process-wide KWHMDRuntime, which setRuntime installs or replaces.
 * Callers take their own shared_ptr under a mutex and use it after the lock is released, so a
 * runtime replaced meanwhile lives until the call ends. With none installed, sizes and counts are
 * 0, device pointers are null and the requirement checks answer kNotConnected.
 */
#include <kernwell/KWHMDRender.h>

#include <utility>

namespace {

std::mutex& runtimeMutex()
{
    // Built on first use, so a static initializer elsewhere may already call setRuntime.
    static std::mutex m;
    return m;
}

std::shared_ptr<KWHMDRuntime>& installed()
{
    static std::shared_ptr<KWHMDRuntime> r;
    return r;
}

constexpr int kNotConnected = 2;

} // namespace

KWHMDRuntime::~KWHMDRuntime() = default;

KWHMDRender::KWHMDRender() = default;
KWHMDRender::~KWHMDRender() = default;

void KWHMDRender::setRuntime(std::shared_ptr<KWHMDRuntime> runtime)
{
    std::lock_guard<std::mutex> lock(runtimeMutex());
    // If this drops the last reference to the previous runtime, its destructor runs under the
    // lock, so it must not call runtime() or setRuntime().
    installed() = std::move(runtime);
}

std::shared_ptr<KWHMDRuntime> KWHMDRender::runtime()
{
    std::lock_guard<std::mutex> lock(runtimeMutex());
    return installed();
}

int KWHMDRender::hmdWidth() const
{
    const std::shared_ptr<KWHMDRuntime> r = runtime();
    return r ? r->width() : 0;
}

int KWHMDRender::hmdHeight() const
{
    const std::shared_ptr<KWHMDRuntime> r = runtime();
    return r ? r->height() : 0;
}

KWColorSpaceHandle KWHMDRender::getHMDColorSpaceGamma() const
{
    const std::shared_ptr<KWHMDRuntime> r = runtime();
    return r ? r->colorSpaceGamma() : KWColorSpaceHandle();
}

void KWHMDRender::shutdownHMD()
{
    // One pointer serves both calls, so the runtime whose threads are stopped is also the one shut
    // down, even if another is installed in between.
    if (const std::shared_ptr<KWHMDRuntime> r = runtime()) {
        r->stopThreads();
        r->shutdown();
    }
    _hmdInitialized = false;
}

void KWHMDRender::reinitializeHMD()
{
    const std::shared_ptr<KWHMDRuntime> r = runtime();
    _openVRInitializing = true;
    _hmdInitialized = r && r->initialize(*this);
    _openVRInitializing = false;
    // After a failed initialization _hmdGPUDevice keeps its earlier value, so check
    // _hmdInitialized before relying on it.
    if (_hmdInitialized) {
        _hmdGPUDevice = r->gpuDevice();
        findHMDVirtualScreen();
    }
}

void KWHMDRender::waitForHMDInitialization()
{
    // Initialisation runs to its end in `reinitializeHMD`.
}

void KWHMDRender::startHMDThreads()
{
    if (const std::shared_ptr<KWHMDRuntime> r = runtime())
        r->startThreads(*this);
}

void KWHMDRender::stopHMDThreads()
{
    if (const std::shared_ptr<KWHMDRuntime> r = runtime())
        r->stopThreads();
}

void KWHMDRender::waitForHMDShutdown() {}

int KWHMDRender::getGPUCount()
{
    const std::shared_ptr<KWHMDRuntime> r = runtime();
    return r ? static_cast<int>(r->virtualScreenDevices().size()) : 0;
}

void* KWHMDRender::gpuDeviceOfVirtualScreen(int screen)
{
    const std::shared_ptr<KWHMDRuntime> r = runtime();
    if (!r || screen < 0)
        return nullptr;
    // Fetched once, so the bounds check and the lookup see the same list. With two devices,
    // screens 0 and 1 have an answer and 2 gives null.
    const std::vector<void*> devices = r->virtualScreenDevices();
    return static_cast<std::size_t>(screen) < devices.size() ? devices[static_cast<std::size_t>(screen)] : nullptr;
}

const void* KWHMDRender::frame(const KWHMDFrameMatrices& matrices)
{
    {
        // The lock ends before getFrame, so currentRotation(), which takes the same mutex, need
        // not wait for a whole frame. The first eye's orientation is the one recorded.
        std::lock_guard<std::mutex> lock(_rotationMutex);
        const double* q = matrices.eyes[0].orientation;
        _currentRotation = KWQuat<double>(q[0], q[1], q[2], q[3]);
    }
    return getFrame(matrices, nullptr);
}

KWQuat<double> KWHMDRender::currentRotation() const
{
    std::lock_guard<std::mutex> lock(_rotationMutex);
    return _currentRotation;
}

int KWHMDCheckRequirements::checkNonSteamVRHMDRequirements()
{
    const std::shared_ptr<KWHMDRuntime> r = KWHMDRender::runtime();
    return r ? r->checkRequirements() : kNotConnected;
}

int KWHMDCheckRequirements::checkHMDRequirements(void* device)
{
    const std::shared_ptr<KWHMDRuntime> r = KWHMDRender::runtime();
    return r ? r->checkGPU(device) : kNotConnected;
}
