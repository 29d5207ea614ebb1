#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/TalvexFwd.h>

#include <paramlink/QVChannelRef.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QVCPPObserver;
class QVChannelBase;
class QVNotificationStub;

namespace rt {
class RunLoopObserver;
}

/// The notification hub of one document. Posters OR flag words
/// (kQVNotify...) into a pending word; the manager delivers the accumulated
/// word once, at the end of the current pass of the main loop, to every
/// registered observer in descending priority (equal priorities in
/// registration order). Beside the word it records the channels about to
/// change, so observers can ask during delivery whether a channel changed,
/// and it keeps the channels changed by the last completed edit.
///
/// Main thread only. While processing automatically (and unless the
/// application runs without interface), posts and channel records from any
/// other thread are dropped with a logged message.
class QV_EXPORT QVNotificationManager {
public:
    /// A window-side observer: answers notify with the delivered word. It is
    /// registered as an untyped pointer with type interfaceObserver; that
    /// pointer must be the address of this interface.
    class QV_EXPORT QVInterfaceObserver {
    public:
        virtual ~QVInterfaceObserver();
        virtual void notify(std::uint32_t flags) = 0;
        /// Text for printObservers.
        virtual std::string description() const;
        virtual long retainCount() const { return 1; }
    };

    /// One registration.
    struct QVObserver {
        enum QVObserverType : std::uint32_t {
            cppObserver = 0,       ///< a QVCPPObserver
            interfaceObserver = 1, ///< a QVInterfaceObserver
        };
        void* observer = nullptr;
        std::int64_t priority = 0;
        QVObserverType type = cppObserver;
        std::uint32_t ignoreMask = 0;     ///< never delivered until cleared
        std::uint32_t ignoreOnceMask = 0; ///< withheld from the next delivery with a pending word
        bool removed = false;             ///< unregistered during a delivery under way
        std::uint64_t sequence = 0;       ///< registration order, for finding the first of several records
    };

    using ModifiedChannel = std::pair<QVChannelRef, std::uint32_t>;

    /// processAutomatically: deliver through the main loop (and apply the
    /// main-thread rule). document is not owned and may be null.
    QVNotificationManager(QVDocument* document, bool processAutomatically);
    ~QVNotificationManager();
    QVNotificationManager(const QVNotificationManager&) = delete;
    QVNotificationManager& operator=(const QVNotificationManager&) = delete;

    /// Turning on makes the backstop timer and the run-loop observer;
    /// turning off releases them.
    void setIsProcessingAutomatically(bool on);
    bool isProcessingAutomatically() const { return _processingAutomatically; }

    // Registration. A new record goes after every record of equal or higher
    // priority. The observer is not owned; registering it twice makes two
    // records. Removal takes the first record holding the pointer.

    void addObjCObserver(void* observer, long priority);
    void addCPPObserver(QVCPPObserver* observer, long priority);
    void addObserver(void* observer, long priority, QVObserver::QVObserverType type);
    void removeObjCObserver(void* observer);
    void removeCPPObserver(QVCPPObserver* observer);
    void removeObserver(void* observer);
    bool hasObjCObserver(void* observer) const;
    bool hasCPPObserver(QVCPPObserver* observer) const;
    bool hasObserver(void* observer) const;
    /// The priority of the observer's first record; none when it has no
    /// record.
    std::optional<std::int64_t> getObserverPriority(void* observer) const;

    /// ORs flags into (ignore) or clears them from the ignore mask.
    void ignoreObserver(void* observer, bool ignore, unsigned int flags);
    void ignoreObserverOnce(void* observer, unsigned int flags);
    void unignoreObserverOnce(void* observer, unsigned int flags);

    /// ORs flags into the pending word; the first post since a delivery arms
    /// the end-of-pass delivery.
    void postNotification(unsigned int flags);
    /// Delivers the pending word now.
    void processNotifications();

    /// Records a channel about to change with the channel library's change
    /// kind (kind 1 feeds the last-modified list).
    void willModifyChannel(const QVChannelBase* channel, unsigned int kind);
    /// Whether the channel was recorded since the last delivery (any kind).
    bool wasChannelModified(const QVChannelRef& channel) const;
    bool wasChannelModified(const QVChannelBase* channel) const;
    void clearLastModifiedChannels();

    /// Logs every interface observer in list order.
    void printObservers() const;

    void createRunLoopObserver();
    void deleteRunLoopObserver();
    /// The run-loop observer's callback.
    static void updateRunLoopObserver(QVNotificationManager* manager);

    // State the document and the undo records read and replace directly.

    std::uint32_t getPendingFlags() const { return _pendingFlags; }
    const std::set<ModifiedChannel>& getModifiedChannelSet() const { return _modifiedChannelSet; }
    /// The modified channels, for observers during delivery.
    const std::vector<QVChannelRef>& getModifiedChannels() const { return _modifiedChannels; }
    std::vector<QVChannelRef>& getLastModifiedChannels() { return _lastModifiedChannels; }
    bool getKeepLastModifiedChannels() const { return _keepLastModifiedChannels; }
    /// Set by the undo record that restores the last-modified list.
    void setKeepLastModifiedChannels(bool keep) { _keepLastModifiedChannels = keep; }
    QVDocument* getDocument() const { return _pDocument; }
    QVNotificationStub* getStub() const { return _pStub.get(); }
    const std::shared_ptr<rt::RunLoopObserver>& getRunLoopObserver() const { return _pRunLoopObserver; }
    /// How the manager learns that its document is in temporary undo (no
    /// query: never).
    void setTemporaryUndoQuery(std::function<bool()> query) { _temporaryUndoQuery = std::move(query); }

private:
    /// Steps shared by posts and channel records: false when the call must be dropped.
    bool acceptsCallFromThisThread() const;
    bool documentIsInTemporaryUndo() const;
    using Records = std::list<std::shared_ptr<QVObserver>>;
    Records::iterator findRecord(void* observer);
    Records::const_iterator findRecord(void* observer) const;

    Records _observers;
    // Registration and removal stay cheap however many observers a document
    // holds (one a layer): the last record of each priority marks where the
    // next record of that priority goes, and the records of each observer
    // are found without walking the list.
    std::map<std::int64_t, Records::iterator> _lastOfPriority;
    std::unordered_map<void*, std::vector<Records::iterator>> _recordsOf;
    std::uint64_t _nextSequence = 0;
    std::set<ModifiedChannel> _modifiedChannelSet;
    std::vector<QVChannelRef> _modifiedChannels;
    std::vector<QVChannelRef> _lastModifiedChannels;
    std::uint32_t _pendingFlags = 0;
    std::unique_ptr<QVNotificationStub> _pStub;
    QVDocument* _pDocument;
    bool _keepLastModifiedChannels = false;
    bool _processingAutomatically = false;
    std::shared_ptr<rt::RunLoopObserver> _pRunLoopObserver;
    std::function<bool()> _temporaryUndoQuery;
};
