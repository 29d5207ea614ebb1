#pragma once

#include <Talvex/Document/QVCopyFootageInfo.h>
#include <Talvex/Document/QVCopyFootageOperation.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rt {
class DispatchQueue;
}

/// The shared media copier: runs each copy as one QVCopyFootageOperation on
/// its private serial queue ("QVCopyFootage queue"), one copy at a time, and
/// keeps the progress display (the model of the progress sheet) up to date
/// from the main loop.
///
/// Main thread only, except sharedInstance.
class QV_EXPORT QVCopyFootage {
public:
    using ProgressBlock = QVCopyFootageOperation::ProgressBlock;
    using CompletionBlock = QVCopyFootageOperation::CompletionBlock;

    /// What the progress sheet shows.
    struct Display {
        /// "Copying N files to D" (the action line).
        std::string actionText;
        /// Sizes copied and total, and the time remaining.
        std::string remainingText;
        /// 0 to 100.
        double percent = 0;
        /// The sheet is up (from the start of a blocking copy to its end).
        bool visible = false;
    };

    /// A localisation key and the values its format is filled with, in order.
    struct Text {
        std::string key;
        std::vector<std::string> values;
        friend bool operator==(const Text&, const Text&) = default;
    };

    /// Made on first use (thread-safe).
    static QVCopyFootage& sharedInstance();

    /// Copies the list and returns when the copy has ended: shows the
    /// progress, starts the copy and runs a modal run of the main loop (modal
    /// panel mode: default-mode timers wait) until the copy's completion ends
    /// it (abort) or cancelCopy stops it. For a finished or failed copy the
    /// completion has run when this returns; after a cancel it runs later,
    /// on the main loop. `destination` is the folder shown to the user. Both
    /// callbacks are required. Answers the modal run's code
    /// (kModalResponseAbort after a completion, kModalResponseStop after a
    /// cancel).
    /// @throws KWIllegalArgumentException when a callback is empty.
    /// @throws KWUnsupportedOperationException when no main loop is installed.
    int copyFootage(QVCopyFootageMap map, const std::string& destination, ProgressBlock progressBlock,
                    CompletionBlock completionBlock);
    /// Starts a copy without a modal run (for the command line): the copy
    /// waits for an earlier one, then runs on the queue; the callbacks arrive
    /// on the main loop. Answers the operation (cancel it or use cancelCopy).
    /// @throws KWIllegalArgumentException when a callback is empty.
    std::shared_ptr<QVCopyFootageOperation> startCopy(QVCopyFootageMap map, ProgressBlock progressBlock,
                                                      CompletionBlock completionBlock);
    /// The sheet's Cancel: cancels the copies, waits until the queue has
    /// finished, hides the progress and stops the modal run (the completion,
    /// status 1, arrives on the main loop afterwards).
    void cancelCopy();
    /// Waits until the queue has finished every copy started so far.
    void waitUntilFinished();

    /// What the sheet shows now, and a callback for each change of it.
    const Display& display() const { return _display; }
    void setDisplayHandler(std::function<void(const Display&)> handler);
    /// Refreshes the action line.
    void updateDisplayedProgressWithFileCount(std::uint64_t fileCount, const std::string& destinationPath);
    /// Refreshes the progress line and the bar.
    void updateDisplayedElapsedTime(double elapsed, std::uint64_t bytesCopied, std::uint64_t totalSizeInBytes,
                                    const std::string& defaultTimeRemainingString);

    // --- Texts (also used by the save panel's accessory) --------------------------------------

    /// The size text of `numBytes`: bytes up to 1023, then KB (whole), MB (one
    /// decimal), GB (two), TB and PB (three), every number truncated, never
    /// rounded (2,086,666 bytes → "1.9").
    static Text fileSizeText(std::uint64_t numBytes);
    static std::string fileSizeStringFromNumBytes(std::uint64_t numBytes);
    /// The estimated time left, from the rate so far; an empty key when
    /// nothing is copied yet or nothing is left.
    static Text timeRemainingText(double elapsedTime, std::uint64_t bytesCopied, std::uint64_t totalSizeInBytes);
    static std::string timeRemainingStringFromElapsedTime(double elapsedTime, std::uint64_t bytesCopied,
                                                          std::uint64_t totalSizeInBytes);
    /// `format` filled with (file count, destination path).
    static std::string progressActionStringWithFormat(const std::string& format, std::uint64_t fileCount,
                                                      const std::string& destinationPath);
    /// `format` filled with (size text of bytes copied, size text of the
    /// total, time text), the time text being `defaultTimeRemainingString`
    /// when the computed one is empty and a default is given.
    static std::string progressStringWithFormat(const std::string& format,
                                                const std::string& defaultTimeRemainingString, double elapsedTime,
                                                std::uint64_t bytesCopied, std::uint64_t totalSizeInBytes);
    /// Bytes copied / total × 100; 0 for a total of 0.
    static double progressPercent(std::uint64_t bytesCopied, std::uint64_t totalSizeInBytes);
    /// Replaces each "%@" of `format` by the next value, in order (missing
    /// values leave nothing; "%%" is a "%"). No printf conversion is made, so
    /// a table's text cannot read past its values.
    static std::string fillFormat(const std::string& format, const std::vector<std::string>& values);
    /// The localised text of `text`: its key's format filled with its values;
    /// empty for an empty key.
    static std::string localizedText(const Text& text);

    ~QVCopyFootage();
    QVCopyFootage(const QVCopyFootage&) = delete;
    QVCopyFootage& operator=(const QVCopyFootage&) = delete;

private:
    QVCopyFootage();
    void setDisplay(const Display& display);

    std::unique_ptr<rt::DispatchQueue> _copyQueue;
    std::string _progressActionFormat;
    std::string _progressRemainingFormat;
    Display _display;
    std::function<void(const Display&)> _displayHandler;
    std::mutex _operationsMutex;
    std::vector<std::weak_ptr<QVCopyFootageOperation>> _operations;
    /// Counts blocking copies; a completion ends the modal run only while
    /// the run it belongs to is still the copier's current one.
    std::uint64_t _modalSession = 0;
    bool _modalActive = false;
};
