#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// A four-character code as the pen service spells its modes and kinds.
constexpr std::uint32_t QVInkCode(const char (&c)[5])
{
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

/// Writing modes: off for the user, anywhere in the application, nowhere
/// in the application, and follow the user's setting.
inline constexpr std::uint32_t kQVInkWritingNowhere = QVInkCode("nowh");
inline constexpr std::uint32_t kQVInkWriteAnywhereInApp = QVInkCode("anya");
inline constexpr std::uint32_t kQVInkWriteNowhereInApp = QVInkCode("nowa");
inline constexpr std::uint32_t kQVInkFollowUser = QVInkCode("user");
/// The event answer that lets the other handlers see the event.
inline constexpr int kQVInkEventNotHandled = -9874;
/// The Control key in an event's modifier flags.
inline constexpr std::uint32_t kQVInkControlKeyMask = 0x40000;

/// A recognised pen gesture as the document receives it.
struct QVInkGesture {
    std::uint32_t kind = 0;
    std::uint32_t modifiers = 0;
    double x = 0, y = 0, width = 0, height = 0;
    /// (0, 0) when the event carries no hot spot.
    double hotSpotX = 0, hotSpotY = 0;
};

/// What a pen gesture event carries; a parameter that cannot be read is
/// missing.
struct QVInkGestureEvent {
    std::optional<std::uint32_t> kind;
    std::optional<QVInkGesture> bounds; // x, y, width, height used
    std::optional<std::pair<double, double>> hotSpot;
    std::optional<std::uint32_t> modifiers;
};

/// The system's handwriting and pen-gesture service, as the manager drives
/// it. Linux has none: the default service answers the writing mode "off"
/// ('nowh'), so that nothing is ever set up.
class QV_EXPORT InkService {
public:
    virtual ~InkService();
    /// The writing mode the user chose for the system.
    virtual std::uint32_t userWritingMode() const = 0;
    virtual void setApplicationWritingMode(std::uint32_t mode) = 0;
    virtual void setRecognitionMode(int mode) = 0;
    virtual void setDrawingMode(int mode) = 0;
    virtual void setInkOnDemandMode(int first, int second) = 0;
    /// Hands the application's gesture network over; false when no file
    /// reference can be made of the path.
    virtual bool setApplicationGestureNet(const std::string& path) = 0;
    virtual bool isPhraseInProgress() const = 0;
    virtual void terminateCurrentPhrase(bool now) = 0;
    /// The point and gesture handlers on the application's event target;
    /// each answers whether it did its work.
    virtual bool installPointHandler() = 0;
    virtual bool removePointHandler() = 0;
    virtual bool installGestureHandler() = 0;
    virtual bool removeGestureHandler() = 0;
    /// The service of this platform (none on Linux).
    static std::shared_ptr<InkService> platformDefault();
};

/// Takes recognised gestures: the current document.
class QV_EXPORT QVInkGestureReceiver {
public:
    virtual ~QVInkGestureReceiver();
    virtual void processInkGestureEvent(const QVInkGesture* gesture) = 0;
};

/// The pen's handwriting and gestures for the application: sets the service
/// up from the preferences "InkTrigger" (2: ink only while Control is held,
/// registered as the default), "InkEnableAppGestures" and
/// "InkEnableInkInAir", switches free writing with the Control key, ends
/// phrases when the pen lifts and hands gestures to the current document.
/// On Linux the service is never on, so setupInk stops at its first step.
class QV_EXPORT QVInkManager {
public:
    static constexpr const char* kInkTriggerKey = "InkTrigger";
    static constexpr const char* kInkEnableAppGesturesKey = "InkEnableAppGestures";
    static constexpr const char* kInkEnableInkInAirKey = "InkEnableInkInAir";
    /// Posted on the default centre when the pen preferences change.
    static constexpr const char* kInkPreferencesChangedNotification = "InkPreferencesChanged";
    /// Posted on the default centre when the system's ink is switched on or off.
    static constexpr const char* kInkStateChangedNotification = "InkStateChanged";

    /// The process-wide manager on the platform's service (made once, safely
    /// from any thread; never destroyed).
    static QVInkManager& sharedManager();
    /// Registers "InkTrigger" = 2 (once).
    static void registerDefaults();

    explicit QVInkManager(std::shared_ptr<InkService> service);
    ~QVInkManager();
    QVInkManager(const QVInkManager&) = delete;
    QVInkManager& operator=(const QVInkManager&) = delete;

    void kickStart();
    /// A mouse event's modifier flags: the Control trigger.
    void reconnoiterEvent(std::uint32_t modifierFlags);
    void enable();
    void disable();
    bool isEnabled() const { return _enabled; }
    void setupInk();
    bool loadGestureNet();
    bool installInkPointHandler();
    bool removeInkPointHandler();
    bool installInkGestureHandler();
    bool removeInkGestureHandler();
    /// A point event's pen pressure ('tprs'), when it can be read.
    int handleInkPointEvent(std::optional<std::int16_t> pressure);
    int handleInkGestureEvent(const QVInkGestureEvent& event);

    /// Where gestures go (default: the current document, when it takes them).
    void setGestureReceiver(std::function<QVInkGestureReceiver*()> receiver) { _receiver = std::move(receiver); }
    /// The path of the gesture network resource (default: "AppGestNet" of the
    /// core bundle; empty when there is none).
    void setGestureNetPath(std::function<std::string()> path) { _gestureNetPath = std::move(path); }

    /// The application takes ink now (Control held); shared with the views.
    static bool isInking();
    static void setInking(bool on);

    bool inkEnabled() const { return _inkEnabled; }
    bool appGesturesEnabled() const { return _appGesturesEnabled; }
    bool gestureNetLoaded() const { return _gestureNetLoaded; }
    bool pointHandlerInstalled() const { return _inkPointHandlerInstalled; }
    bool gestureHandlerInstalled() const { return _inkGestureHandlerInstalled; }
    int inputMethod() const { return _inputMethod; }
    int trigger() const { return _trigger; }

private:
    std::shared_ptr<InkService> _service;
    bool _enabled = true;
    bool _inkEnabled = false;
    bool _appGesturesEnabled = false;
    bool _gestureNetLoaded = false;
    bool _inkPointHandlerInstalled = false;
    bool _inkGestureHandlerInstalled = false;
    int _inputMethod = 0;
    int _trigger = 0;
    std::uint64_t _preferencesToken = 0;
    std::uint64_t _stateToken = 0;
    std::function<QVInkGestureReceiver*()> _receiver;
    std::function<std::string()> _gestureNetPath;
};

/// The views whose mouse events may be taken as ink.
enum class QVInkViewKind { tableView, control, imageView, splitView };

/// Whether a mouse event over a view of that kind is ink: while inking
/// always; else a table view that is not its window's first responder and
/// an image view that is not editable.
QV_EXPORT bool QVShouldBeTreatedAsInkEvent(QVInkViewKind kind, bool isFirstResponder, bool isEditable);
