/*
 * Runs media copies one after another on a serial queue and turns their byte counts into the texts
 * and percentage of a progress display. A blocking copy fills the display, starts an operation and
 * enters a modal run of the main loop; its wrapped callbacks refresh the display and end that run.
 * A session number and an active flag decide whether a completion may still end it. Texts are
 * first chosen as a localisation key with values, then filled into the key's format. A mutex
 * guards the list of operations, while the display and modal state have no lock and rely on
 * staying on the main thread.
 */
#include <Talvex/Document/QVCopyFootage.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <runtime/DispatchQueue.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::string localized(const char* key)
{
    return QVLocalizedString(key).toUTF8();
}

// "whole.fraction" with exactly `digits` fraction digits, from a count of
// 10^-digits units.
std::string fixedPoint(unsigned __int128 units, int digits)
{
    unsigned __int128 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    const auto whole = static_cast<unsigned long long>(units / scale);
    std::string fraction = std::to_string(static_cast<unsigned long long>(units % scale));
    // Pads with leading zeros, without which 105 units at two digits would read "1.5" instead of
    // "1.05".
    fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
    return std::to_string(whole) + "." + fraction;
}

} // namespace

// --- Shared instance and copies ---------------------------------------------------------------------------

QVCopyFootage& QVCopyFootage::sharedInstance()
{
    static QVCopyFootage instance;
    return instance;
}

// Both progress formats are looked up once and kept as long as the instance lives; size and time
// texts are looked up on each call.
QVCopyFootage::QVCopyFootage()
    : _copyQueue(std::make_unique<rt::DispatchQueue>("QVCopyFootage queue")),
      _progressActionFormat(localized("Copy Media Progress Title")),
      _progressRemainingFormat(localized("Copy Media Progress Remaining"))
{
}

QVCopyFootage::~QVCopyFootage()
{
    // Lets a running copy end; its posts go to whatever loop is installed.
    _copyQueue->waitUntilIdle();
}

std::shared_ptr<QVCopyFootageOperation> QVCopyFootage::startCopy(QVCopyFootageMap map, ProgressBlock progressBlock,
                                                                 CompletionBlock completionBlock)
{
    auto operation =
        std::make_shared<QVCopyFootageOperation>(std::move(map), std::move(progressBlock), std::move(completionBlock));
    {
        std::lock_guard<std::mutex> lock(_operationsMutex);
        // Drops operations that have already gone, so the list does not grow with every copy made.
        _operations.erase(std::remove_if(_operations.begin(), _operations.end(),
                                         [](const std::weak_ptr<QVCopyFootageOperation>& o) { return o.expired(); }),
                          _operations.end());
        // The list holds weak references: it lets cancelCopy reach an operation without keeping a
        // finished one alive.
        _operations.push_back(operation);
    }
    // The queued block shares ownership, so a caller may discard the returned pointer and the copy
    // still runs.
    _copyQueue->async([operation] { operation->main(); });
    return operation;
}

int QVCopyFootage::copyFootage(QVCopyFootageMap map, const std::string& destination, ProgressBlock progressBlock,
                               CompletionBlock completionBlock)
{
    // Checked here because the wrappers built below are never empty, so the operation could not
    // notice a missing callback itself.
    if (!progressBlock || !completionBlock)
        KW_THROW(KWIllegalArgumentException, "QVCopyFootage::copyFootage: both callbacks are required");
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        KW_THROW(KWUnsupportedOperationException, "QVCopyFootage::copyFootage: no main loop is installed");

    // Lets earlier copies leave the queue before the display is reset for this one. Their
    // completions may still be waiting on the main loop and arrive during the new modal run, which
    // is why each run gets its own session number.
    waitUntilFinished();

    // Count and total are taken before the map is moved into startCopy. The wrappers keep this
    // total, so the size text and the bar are measured against the same figure throughout.
    const std::uint64_t fileCount = QVCopyFootageInfo::fileCount(map);
    const std::uint64_t total = QVCopyFootageInfo::totalSizeInBytes(map, false);
    updateDisplayedProgressWithFileCount(fileCount, destination);
    // With nothing copied no time can be estimated, so the line shows the start text. The later
    // updates pass an empty default and leave the time blank instead.
    updateDisplayedElapsedTime(0, 0, total, localized("Copy Media Progress Start"));

    const std::uint64_t session = ++_modalSession;
    auto progressWrapper = [this, total, progressBlock = std::move(progressBlock)](
                               std::uint64_t copied, std::uint64_t totalBytes, double elapsed) {
        updateDisplayedElapsedTime(elapsed, copied, total, {});
        progressBlock(copied, totalBytes, elapsed);
    };
    auto completionWrapper = [this, total, session, loop, completionBlock = std::move(completionBlock)](
                                 std::uint64_t copied, std::uint64_t totalBytes, int status,
                                 const std::optional<QVCopyFootageError>& error, double elapsed) {
        updateDisplayedElapsedTime(elapsed, copied, total, {});
        // A completion that arrives after its run was cancelled, or during a
        // later copy's run, must not end someone else's modal run.
        if (_modalActive && _modalSession == session)
            loop->abortModal();
        completionBlock(copied, totalBytes, status, error, elapsed);
    };

    Display shown = _display;
    shown.visible = true;
    setDisplay(shown);

    // Remembers whether a run was already active, so that a nested blocking copy puts the flag
    // back when it ends.
    const bool outerActive = _modalActive;
    _modalActive = true;
    // The copy may finish on the queue before the modal run begins, but its completion is
    // delivered through the main loop and so cannot be missed.
    startCopy(std::move(map), std::move(progressWrapper), std::move(completionWrapper));
    const int code = loop->runModal(rt::kModalPanelMode);
    _modalActive = outerActive;

    // Reads the display afresh, since the callbacks changed its texts and percentage during the
    // run; only the visibility is altered.
    Display hidden = _display;
    hidden.visible = false;
    setDisplay(hidden);
    return code;
}

void QVCopyFootage::cancelCopy()
{
    {
        // The lock covers only the walk over the list and is released before the wait for the
        // queue below.
        std::lock_guard<std::mutex> lock(_operationsMutex);
        for (const auto& weak : _operations)
            if (auto operation = weak.lock())
                operation->cancel();
    }
    waitUntilFinished();
    Display hidden = _display;
    hidden.visible = false;
    setDisplay(hidden);
    if (_modalActive)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(rt::kModalResponseStop);
    // Cleared before control returns to the loop, so the cancelled copy's late completion, whose
    // session number may still match, finds no active run to abort.
    _modalActive = false;
}

void QVCopyFootage::waitUntilFinished()
{
    _copyQueue->waitUntilIdle();
}

// --- Display ----------------------------------------------------------------------------------------------

void QVCopyFootage::setDisplayHandler(std::function<void(const Display&)> handler)
{
    // The new handler is not called with the present state; it first runs at the next setDisplay.
    // An empty handler turns notification off.
    _displayHandler = std::move(handler);
}

void QVCopyFootage::setDisplay(const Display& display)
{
    // Stored before the handler runs, so a handler that calls display() sees the new state.
    _display = display;
    if (_displayHandler)
        _displayHandler(_display);
}

void QVCopyFootage::updateDisplayedProgressWithFileCount(std::uint64_t fileCount, const std::string& destinationPath)
{
    // Starts from the current display so that the remaining text, percentage and visibility carry
    // over.
    Display display = _display;
    display.actionText = progressActionStringWithFormat(_progressActionFormat, fileCount, destinationPath);
    setDisplay(display);
}

void QVCopyFootage::updateDisplayedElapsedTime(double elapsed, std::uint64_t bytesCopied,
                                               std::uint64_t totalSizeInBytes,
                                               const std::string& defaultTimeRemainingString)
{
    Display display = _display;
    display.remainingText = progressStringWithFormat(_progressRemainingFormat, defaultTimeRemainingString, elapsed,
                                                     bytesCopied, totalSizeInBytes);
    display.percent = progressPercent(bytesCopied, totalSizeInBytes);
    setDisplay(display);
}

// --- Texts ------------------------------------------------------------------------------------------------

QVCopyFootage::Text QVCopyFootage::fileSizeText(std::uint64_t n)
{
    using u128 = unsigned __int128;
    // Units are powers of 1024 and each limit is the last byte count below the next unit: 1023
    // stays in bytes, 1024 becomes "1" KB.
    if (n <= 1023)
        return {"Collect Media Filesize Bytes", {std::to_string(n)}};
    if (n <= 1048575)
        return {"Collect Media Filesize KB", {std::to_string(n / 1024)}};
    // Truncated, never rounded: counted in whole tenths, hundredths or
    // thousandths of the unit.
    if (n <= 1073741823)
        return {"Collect Media Filesize MB", {fixedPoint((u128(n) * 10) >> 20, 1)}};
    if (n < (std::uint64_t(1) << 40))
        return {"Collect Media Filesize GB", {fixedPoint((u128(n) * 100) >> 30, 2)}};
    if (n < (std::uint64_t(1) << 50))
        return {"Collect Media Filesize TB", {fixedPoint((u128(n) * 1000) >> 40, 3)}};
    // The product needs 128 bits: n times 1000 no longer fits in 64 once n passes about 1.8e16,
    // which lies within this range.
    return {"Collect Media Filesize PB", {fixedPoint((u128(n) * 1000) >> 50, 3)}};
}

std::string QVCopyFootage::fileSizeStringFromNumBytes(std::uint64_t numBytes)
{
    return localizedText(fileSizeText(numBytes));
}

QVCopyFootage::Text QVCopyFootage::timeRemainingText(double elapsedTime, std::uint64_t bytesCopied,
                                                     std::uint64_t totalSizeInBytes)
{
    if (bytesCopied == 0)
        return {};
    // Remaining tenths of a second at the rate so far.
    const double left = static_cast<double>(totalSizeInBytes) - static_cast<double>(bytesCopied);
    // Rounds to the nearest tenth. With 100 of 1000 bytes copied in 10 seconds, 900 bytes remain
    // at one tenth each: 900 tenths, shown as 1 minute and 30 seconds.
    const double tenths = std::floor(left * (elapsedTime * 10.0 / static_cast<double>(bytesCopied)) + 0.5 + 1e-7);
    // More copied than the total (a file grew), or a clock that went wrong:
    // there is nothing sensible to show.
    if (!(tenths >= 1))
        return {};
    // Clamped first, because converting a double beyond the range of the integer type is
    // undefined.
    const std::int32_t r = tenths >= double(std::numeric_limits<std::int32_t>::max())
                               ? std::numeric_limits<std::int32_t>::max()
                               : static_cast<std::int32_t>(tenths);
    const std::int32_t hours = (r / 36000) % 100;
    const std::int32_t minutes = (r / 600) % 60;
    const std::int32_t seconds = (r / 10) % 60;
    // Singular and plural have separate keys, and the singular ones take no count of their own:
    // one hour passes only its minutes, one minute only its seconds.
    if (hours > 1)
        return {"Collect Media About Hours", {std::to_string(hours), std::to_string(minutes)}};
    if (hours == 1)
        return {"Collect Media About Hour", {std::to_string(minutes)}};
    if (minutes > 1)
        return {"Collect Media About Minutes", {std::to_string(minutes), std::to_string(seconds)}};
    if (minutes == 1)
        return {"Collect Media About Minute", {std::to_string(seconds)}};
    return {"Collect Media About Seconds", {std::to_string(seconds)}};
}

std::string QVCopyFootage::timeRemainingStringFromElapsedTime(double elapsedTime, std::uint64_t bytesCopied,
                                                              std::uint64_t totalSizeInBytes)
{
    return localizedText(timeRemainingText(elapsedTime, bytesCopied, totalSizeInBytes));
}

std::string QVCopyFootage::progressActionStringWithFormat(const std::string& format, std::uint64_t fileCount,
                                                          const std::string& destinationPath)
{
    return fillFormat(format, {std::to_string(fileCount), destinationPath});
}

std::string QVCopyFootage::progressStringWithFormat(const std::string& format,
                                                    const std::string& defaultTimeRemainingString,
                                                    double elapsedTime, std::uint64_t bytesCopied,
                                                    std::uint64_t totalSizeInBytes)
{
    std::string timeText = timeRemainingStringFromElapsedTime(elapsedTime, bytesCopied, totalSizeInBytes);
    // An empty time text means that no estimate exists, so the caller's default, if there is one,
    // stands in.
    if (timeText.empty() && !defaultTimeRemainingString.empty())
        timeText = defaultTimeRemainingString;
    return fillFormat(format, {fileSizeStringFromNumBytes(bytesCopied), fileSizeStringFromNumBytes(totalSizeInBytes),
                               timeText});
}

double QVCopyFootage::progressPercent(std::uint64_t bytesCopied, std::uint64_t totalSizeInBytes)
{
    if (totalSizeInBytes == 0)
        return 0;
    // Divides as doubles, since integer division would give 0 until the copy was complete; 1 of 4
    // bytes gives 25.
    return static_cast<double>(bytesCopied) / static_cast<double>(totalSizeInBytes) * 100.0;
}

// Works in a single pass over the format, so inserted values are not scanned again and a
// destination path containing "%@" appears as it is. For example, "%@ of 100%%" with the value "3"
// gives "3 of 100%".
std::string QVCopyFootage::fillFormat(const std::string& format, const std::vector<std::string>& values)
{
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                if (next < values.size())
                    out += values[next];
                ++next;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // Any other "%", including one at the very end, is copied unchanged.
        out += format[i];
    }
    return out;
}

std::string QVCopyFootage::localizedText(const Text& text)
{
    // The empty result for an empty key is what lets progressStringWithFormat detect a missing
    // estimate.
    if (text.key.empty())
        return {};
    return fillFormat(localized(text.key.c_str()), text.values);
}
