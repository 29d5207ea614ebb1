/*
 * Builds alert texts that add a size limit to the caller's message, then hands them to
 * QVShowCountedErrorDialog. The bitmap variant works the limit out from the bit depth and writes
 * to standard error when there is no interface.
 */
#include <Talvex/Application/QVShowTooLargeDialog.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVShowErrorDialog.h>

#include <kernwell/KWBitDepth.h>
#include <kernwell/KWBitmap.h>

#include <cmath>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

std::string square(std::int64_t side) { return std::to_string(side) + "x" + std::to_string(side); }

} // namespace

void QVShowTooLargeDialog(const KWString& title, const KWString& message, bool showOnce, int bitDepth,
                          std::int64_t maximumSize)
{
    std::string shown = message.toUTF8();
    // 4096 adds only "4096x4096" to the general text; 1024 also brings a remark, chosen by whether
    // bitDepth is 0.
    if (maximumSize > 2047)
        shown += "\n" + QVLocalizedUTF8("Maximum size is message") + " " + square(maximumSize);
    else if (bitDepth != 0)
        shown += "\n" + QVLocalizedUTF8("Maximum size for this color depth is message") + " " + square(maximumSize) + "\n" +
                 QVLocalizedUTF8("Maximum size color depth message");
    else
        shown += "\n" + QVLocalizedUTF8("Maximum size is message") + " " + square(maximumSize) + "\n" +
                 QVLocalizedUTF8("Maximum size dual display message");
    // Counting under the plain message makes requests with different limits one pair for showOnce.
    QVShowCountedErrorDialog(title, message, KWString(shown.c_str()), showOnce);
}

int QVLargestSquareBitmapSide(int bitDepth)
{
    // Four channels of 8 bits make 32 bits, or 4 bytes; an allocation limit of 67108864 bytes
    // would then hold 16777216 pixels, a side of 4096. The cast drops any fraction, so the square
    // stays within the limit.
    const std::size_t bitsPerPixel = 4 * static_cast<std::size_t>(KWBitDepth::getBitsPerChannel(bitDepth));
    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    return static_cast<int>(std::sqrt(static_cast<double>(KWBitmap::kMaxVMAllocSize / bytesPerPixel)));
}

void QVShowBitmapTooLargeDialog(const KWString& title, const KWString& message, bool showOnce, int bitDepth)
{
    const std::string shown =
        message.toUTF8() + "\n" + QVLocalizedUTF8("Maximum size is message") + " " + square(QVLargestSquareBitmapSide(bitDepth));
    if (theApp && theApp->noUI) {
        // Without an interface (a command-line render) the log says it,
        // once for each title and message when asked so.
        static std::mutex reportedMutex;
        static std::set<std::pair<std::string, std::string>> reported;
        {
            std::lock_guard<std::mutex> lock(reportedMutex);
            // The pair is recorded before showOnce is looked at, so a request without showOnce
            // also silences a later one with it.
            if (!reported.emplace(title.toUTF8(), message.toUTF8()).second && showOnce)
                return;
        }
        std::cerr << title.toUTF8() << ": " << shown << std::endl;
        return;
    }
    QVShowCountedErrorDialog(title, message, KWString(shown.c_str()), showOnce);
}
