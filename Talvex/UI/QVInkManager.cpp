/*
 * Keeps a handwriting service in step with the user's preferences and passes recognised gestures
 * to a document. Both notifications, kickStart, enable and disable lead to setupInk, which reads
 * the service's writing mode and the defaults afresh and, unless that mode is off, either installs
 * the handlers or takes them down. The trigger it stores decides whether reconnoiterEvent switches
 * writing with the Control key. That switch is kept in a process-wide flag, so
 * QVShouldBeTreatedAsInkEvent can answer without a manager.
 */
#include <Talvex/UI/QVInkManager.h>

#include <Talvex/UI/QVDocumentInkGestures.h>

#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <runtime/Bundle.h>
#include <runtime/Document.h>
#include <runtime/DocumentController.h>
#include <runtime/NotificationCenter.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <atomic>
#include <mutex>

namespace {

/// Linux has no handwriting or pen-gesture service: the user's writing
/// mode is always off, and nothing can be installed or handed over.
class NoInkService final : public InkService {
public:
    std::uint32_t userWritingMode() const override { return kQVInkWritingNowhere; }
    void setApplicationWritingMode(std::uint32_t) override {}
    void setRecognitionMode(int) override {}
    void setDrawingMode(int) override {}
    void setInkOnDemandMode(int, int) override {}
    bool setApplicationGestureNet(const std::string&) override { return false; }
    bool isPhraseInProgress() const override { return false; }
    void terminateCurrentPhrase(bool) override {}
    bool installPointHandler() override { return false; }
    bool removePointHandler() override { return false; }
    bool installGestureHandler() override { return false; }
    bool removeGestureHandler() override { return false; }
};

// One flag for the whole process, not one per manager: constructing another manager clears it for
// all of them.
std::atomic<bool> gInking{false};

} // namespace

InkService::~InkService() = default;

std::shared_ptr<InkService> InkService::platformDefault() { return std::make_shared<NoInkService>(); }

QVInkGestureReceiver::~QVInkGestureReceiver() = default;

bool QVInkManager::isInking() { return gInking.load(); }
void QVInkManager::setInking(bool on) { gInking.store(on); }

void QVInkManager::registerDefaults()
{
    // Each manager's constructor comes through here, so the flag keeps later ones from registering
    // again.
    static std::once_flag once;
    std::call_once(once, [] {
        rt::UserDefaults::standard().registerDefaults({{kInkTriggerKey, rt::PropertyList(std::int64_t(2))}});
    });
}

QVInkManager& QVInkManager::sharedManager()
{
    // A function-local static: made once, the first racing caller wins.
    static QVInkManager* const shared = new QVInkManager(InkService::platformDefault());
    return *shared;
}

QVInkManager::QVInkManager(std::shared_ptr<InkService> service) : _service(std::move(service))
{
    registerDefaults();
    // The other methods use the service unchecked, so a null one is replaced here.
    if (!_service)
        _service = InkService::platformDefault();
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    _preferencesToken =
        center.addObserver(kInkPreferencesChangedNotification, nullptr, [this](const rt::Notification&) { setupInk(); });
    _stateToken =
        center.addObserver(kInkStateChangedNotification, nullptr, [this](const rt::Notification&) { setupInk(); });
    // Nothing is installed yet. The first setup comes with kickStart, a notification or disable;
    // enable alone returns early, as the manager already counts as enabled.
    setInking(false);
    _enabled = true;
    // Looked up for each gesture, since the current document changes. Without a current document
    // the cast gives null and the lookup falls through to the project window's receiver.
    _receiver = []() -> QVInkGestureReceiver* {
        if (auto* receiver = dynamic_cast<QVInkGestureReceiver*>(rt::DocumentController::shared().currentDocument()))
            return receiver;
        // The window document's gestures act on its project window.
        return QVDocumentInkGestures::currentDocumentReceiver();
    };
    _gestureNetPath = [] {
        std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
        return bundle ? bundle->pathForResource("AppGestNet", "") : std::string();
    };
}

QVInkManager::~QVInkManager()
{
    // The observers captured this object, so they must be gone before it is.
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    center.removeObserver(_preferencesToken);
    center.removeObserver(_stateToken);
}

void QVInkManager::kickStart()
{
    // setupInk checks the mode too, but with gestures switched off it would still send the service
    // its fallback modes. Testing the preference here leaves the service untouched in that case.
    const std::uint32_t mode = _service->userWritingMode();
    if (mode != kQVInkWritingNowhere && rt::UserDefaults::standard().boolForKey(kInkEnableAppGesturesKey))
        setupInk();
}

void QVInkManager::enable()
{
    if (_enabled)
        return;
    _enabled = true;
    setupInk();
}

void QVInkManager::disable()
{
    if (!_enabled)
        return;
    // The cleared flag sends setupInk down its removal branch, even while the gestures preference
    // stays on.
    _enabled = false;
    setupInk();
}

// May run any number of times: the loaded and installed flags keep finished work from being
// repeated, and a load or install that failed is tried again on the next run.
void QVInkManager::setupInk()
{
    const std::uint32_t mode = _service->userWritingMode();
    _inkEnabled = mode != kQVInkWritingNowhere;
    if (!_inkEnabled)
        return;
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    _appGesturesEnabled = defaults.boolForKey(kInkEnableAppGesturesKey);
    if (_appGesturesEnabled && _enabled) {
        _inputMethod = 1;
        _trigger = static_cast<int>(defaults.integerForKey(kInkTriggerKey));
        // Trigger 2 ties ink to the Control key; any other value lets the user write anywhere. Ink
        // in air counts only in the second case.
        const bool anywhere = _trigger != 2;
        const bool inkInAir = anywhere && defaults.boolForKey(kInkEnableInkInAirKey);
        if (!_gestureNetLoaded)
            loadGestureNet();
        if (!_inkGestureHandlerInstalled)
            installInkGestureHandler();
        if (!_inkPointHandlerInstalled)
            installInkPointHandler();
        // Trigger 0 with ink in air sends (2, 2), trigger 1 without it sends (1, 4), and trigger 2
        // sends (0, 1) whatever the air preference says.
        if (anywhere)
            _service->setInkOnDemandMode(inkInAir ? 2 : 1, _trigger == 0 ? 2 : 4);
        else
            _service->setInkOnDemandMode(0, 1);
        // With trigger 2 writing starts closed, and reconnoiterEvent opens it while Control is
        // held.
        _service->setApplicationWritingMode(anywhere ? kQVInkWriteAnywhereInApp : kQVInkWriteNowhereInApp);
        _service->setRecognitionMode(6);
        _service->setDrawingMode(1);
        return;
    }
    // Reached when the preference is off or the manager is disabled. The gesture network stays
    // marked as loaded, so switching back on does not load it again.
    if (_inkPointHandlerInstalled)
        removeInkPointHandler();
    if (_inkGestureHandlerInstalled)
        removeInkGestureHandler();
    _service->setApplicationWritingMode(kQVInkFollowUser);
    _service->setRecognitionMode(3);
    _service->setInkOnDemandMode(0, 0);
    _service->setDrawingMode(2);
}

void QVInkManager::reconnoiterEvent(std::uint32_t modifierFlags)
{
    if (!_enabled || !_inkEnabled || !_appGesturesEnabled || _trigger != 2)
        return;
    const bool control = (modifierFlags & kQVInkControlKeyMask) != 0;
    // The first event with Control opens writing, and further ones change nothing. After the key
    // is released, the first event that finds no phrase running closes it, so the closing may wait
    // for a later mouse event.
    if (!isInking()) {
        if (!control)
            return;
        _service->setApplicationWritingMode(kQVInkWriteAnywhereInApp);
        setInking(true);
    }
    // Releasing Control during a phrase keeps ink on until the phrase ends.
    if (!control && !_service->isPhraseInProgress()) {
        _service->setApplicationWritingMode(kQVInkWriteNowhereInApp);
        setInking(false);
    }
}

bool QVInkManager::loadGestureNet()
{
    const std::string path = _gestureNetPath ? _gestureNetPath() : std::string();
    if (path.empty())
        return false;
    // Set only on success, so setupInk tries again after a failure.
    _gestureNetLoaded = _service->setApplicationGestureNet(path);
    return _gestureNetLoaded;
}

bool QVInkManager::installInkPointHandler()
{
    // False here means that this call installed nothing, not that the handler is absent.
    if (_inkPointHandlerInstalled)
        return false;
    _inkPointHandlerInstalled = _service->installPointHandler();
    return _inkPointHandlerInstalled;
}

bool QVInkManager::removeInkPointHandler()
{
    if (!_inkPointHandlerInstalled)
        return false;
    // The service's answer is not used: the flag is cleared either way, and the result says
    // whether a handler was marked as installed.
    _service->removePointHandler();
    _inkPointHandlerInstalled = false;
    return true;
}

bool QVInkManager::installInkGestureHandler()
{
    if (_inkGestureHandlerInstalled)
        return false;
    _inkGestureHandlerInstalled = _service->installGestureHandler();
    return _inkGestureHandlerInstalled;
}

bool QVInkManager::removeInkGestureHandler()
{
    if (!_inkGestureHandlerInstalled)
        return false;
    _service->removeGestureHandler();
    _inkGestureHandlerInstalled = false;
    return true;
}

int QVInkManager::handleInkPointEvent(std::optional<std::int16_t> pressure)
{
    // A pressure of 0 means the pen has lifted; a missing pressure says nothing about the pen and
    // ends no phrase.
    if (pressure && *pressure == 0 && _service->isPhraseInProgress())
        _service->terminateCurrentPhrase(true);
    return kQVInkEventNotHandled;
}

int QVInkManager::handleInkGestureEvent(const QVInkGestureEvent& event)
{
    // Kind, bounds and modifiers are required. The hot spot is optional, and the receiver cannot
    // tell a missing one from one at (0, 0).
    if (!event.kind || !event.bounds || !event.modifiers)
        return kQVInkEventNotHandled;
    QVInkGesture gesture;
    gesture.kind = *event.kind;
    gesture.modifiers = *event.modifiers;
    gesture.x = event.bounds->x;
    gesture.y = event.bounds->y;
    gesture.width = event.bounds->width;
    gesture.height = event.bounds->height;
    if (event.hotSpot) {
        gesture.hotSpotX = event.hotSpot->first;
        gesture.hotSpotY = event.hotSpot->second;
    }
    QVInkGestureReceiver* receiver = _receiver ? _receiver() : nullptr;
    if (!receiver)
        return kQVInkEventNotHandled;
    // The gesture lives on this stack frame, so the receiver must copy whatever it wants to keep
    // after the call.
    receiver->processInkGestureEvent(&gesture);
    return 0;
}

bool QVShouldBeTreatedAsInkEvent(QVInkViewKind kind, bool isFirstResponder, bool isEditable)
{
    if (QVInkManager::isInking())
        return true;
    // Without a default label a compiler can warn when a new kind is left out; the return below
    // covers values outside the enumeration.
    switch (kind) {
    case QVInkViewKind::tableView: return !isFirstResponder;
    case QVInkViewKind::imageView: return !isEditable;
    case QVInkViewKind::control:
    case QVInkViewKind::splitView: return false;
    }
    return false;
}
