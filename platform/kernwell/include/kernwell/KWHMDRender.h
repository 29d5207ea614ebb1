#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

/// One eye's pose for a headset frame, laid out as the headset machinery
/// hands it over: 200 bytes, the orientation (w, x, y, z) from byte 24 and
/// the four projection extents (left, right, top, bottom tangents) from
/// byte 184.
struct KWHMDEyePose {
    double position[3] = {0, 0, 0};
    double orientation[4] = {1, 0, 0, 0};
    float view[16] = {};
    float projection[16] = {};
    float extents[4] = {-1, 1, 1, -1};
};
static_assert(sizeof(KWHMDEyePose) == 200 && offsetof(KWHMDEyePose, orientation) == 24 &&
              offsetof(KWHMDEyePose, extents) == 184);

/// Both eyes of one frame.
struct KWHMDFrameMatrices {
    KWHMDEyePose eyes[2];
};

class KWHMDRender;

/// The headset machinery behind `KWHMDRender`: the device, its size and
/// colour space, the requirement checks and the threads that ask for
/// frames. There is no headset runtime on this platform, so by default
/// none is installed and every check reports the headset as not
/// connected; tests install a fake.
class KW_EXPORT KWHMDRuntime {
public:
    virtual ~KWHMDRuntime();
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual KWColorSpaceHandle colorSpaceGamma() const = 0;
    /// The checks of `KWHMDCheckRequirements` (0 passed, else the failure
    /// number: 1 system, 2 connected, 3 runtime, 4 graphics, 5 and 6
    /// initialisation).
    virtual int checkRequirements() = 0;
    virtual int checkGPU(void* device) = 0;
    /// Brings the device up; false when it did not come up.
    virtual bool initialize(KWHMDRender& render) = 0;
    /// Starts and stops the frame threads, which call `render.frame()`.
    virtual void startThreads(KWHMDRender& render) = 0;
    virtual void stopThreads() = 0;
    virtual void shutdown() = 0;
    /// The GPU device the headset is attached to (null: none known).
    virtual void* gpuDevice() const { return nullptr; }
    /// The GPU device behind each graphics virtual screen, screen 0 first
    /// (empty: the runtime reports no screens).
    virtual std::vector<void*> virtualScreenDevices() const { return {}; }
};

/// The headset renderer base: the device's state as its subclass sees it
/// and the calls that drive the machinery. The subclass supplies the eye
/// images through `getFrame`.
class KW_EXPORT KWHMDRender {
public:
    KWHMDRender();
    virtual ~KWHMDRender();
    KWHMDRender(const KWHMDRender&) = delete;
    KWHMDRender& operator=(const KWHMDRender&) = delete;

    /// The machinery of the process (null: no headset runtime).
    static void setRuntime(std::shared_ptr<KWHMDRuntime> runtime);
    static std::shared_ptr<KWHMDRuntime> runtime();

    int hmdWidth() const;
    int hmdHeight() const;
    KWColorSpaceHandle getHMDColorSpaceGamma() const;
    virtual void shutdownHMD();
    /// Brings the device up; once it is up takes its GPU device and looks
    /// for its virtual screen (`findHMDVirtualScreen`).
    void reinitializeHMD();
    void waitForHMDInitialization();
    void startHMDThreads();
    void stopHMDThreads();
    /// Waits until the machinery has shut down (at once here: its threads
    /// are stopped synchronously).
    static void waitForHMDShutdown();

    /// The number of GPUs (graphics virtual screens) the machinery reports.
    static int getGPUCount();
    /// The GPU device behind virtual screen `screen` (null out of range).
    static void* gpuDeviceOfVirtualScreen(int screen);
    /// Finds the virtual screen of the headset's GPU; the base keeps
    /// screen 0.
    virtual void findHMDVirtualScreen() {}

    /// The eye images of one frame for the poses, or null when there are
    /// none yet. Called on the machinery's frame thread.
    virtual const void* getFrame(const KWHMDFrameMatrices& matrices, void* statistics) = 0;
    /// One frame of the machinery: takes the head orientation of the first
    /// eye as the current rotation, then asks for the frame.
    const void* frame(const KWHMDFrameMatrices& matrices);

    /// The head's orientation at the last frame.
    KWQuat<double> currentRotation() const;

protected:
    KWQuat<double> _currentRotation;
    void* _hmdGPUDevice = nullptr;
    bool _hmdInitialized = false;
    int _hmdVirtualScreen = 0;
    bool _openVRInitializing = false;

private:
    mutable std::mutex _rotationMutex;
};

/// The requirement checks: without a headset runtime the headset is not
/// connected (2).
class KW_EXPORT KWHMDCheckRequirements {
public:
    static int checkNonSteamVRHMDRequirements();
    static int checkHMDRequirements(void* device);
};
