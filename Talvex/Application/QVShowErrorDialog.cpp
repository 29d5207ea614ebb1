/*
 * Counts alert requests per title and message pair and passes those to be shown to an installed
 * presenter. The counts sit in one map under a mutex; the presenter is a separate atomic pointer.
 */
#include <Talvex/Application/QVShowErrorDialog.h>

#include <Talvex/Application/QVApplication.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// Keyed by the pair, not by the two texts run together: "ab" + "c" and
// "a" + "bc" are different alerts.
using MessageKey = std::pair<std::string, std::string>;

std::mutex gCountMutex;
std::atomic<QVErrorDialogPresenter> gErrorDialogPresenter{nullptr};
std::map<MessageKey, std::uint32_t>& errorMessageCount()
{
    static std::map<MessageKey, std::uint32_t> counts;
    return counts;
}

} // namespace

void QVShowErrorDialog(const KWString& title, const KWString& message, bool showOnce, const KWString* okButton)
{
    QVShowCountedErrorDialog(title, message, message, showOnce, okButton);
}

void QVShowCountedErrorDialog(const KWString& title, const KWString& message, const KWString& shownMessage,
                              bool showOnce, const KWString* okButton)
{
    // A null theApp counts as having an interface.
    if (theApp && theApp->noUI)
        return;
    std::uint32_t previous = 0;
    {
        // The lock ends before the presenter runs, so a presenter may itself ask for an alert or a
        // count without deadlock.
        std::lock_guard<std::mutex> lock(gCountMutex);
        // A new pair starts at 0, so a previous count of 0 marks its first request.
        std::uint32_t& count = errorMessageCount()[MessageKey(title.toUTF8(), message.toUTF8())];
        previous = count;
        ++count;
    }
    if (previous != 0 && showOnce)
        return;

    if (const QVErrorDialogPresenter present = gErrorDialogPresenter.load())
        present(title, shownMessage, okButton);
}

QVErrorDialogPresenter QVSetErrorDialogPresenter(QVErrorDialogPresenter presenter)
{
    return gErrorDialogPresenter.exchange(presenter);
}

std::uint32_t QVErrorDialogRequestCount(const KWString& title, const KWString& message)
{
    std::lock_guard<std::mutex> lock(gCountMutex);
    // Looking up with find keeps a mere question from adding an entry.
    const auto it = errorMessageCount().find(MessageKey(title.toUTF8(), message.toUTF8()));
    return it == errorMessageCount().end() ? 0u : it->second;
}
