#include <Talvex/Application/QVShowTooLargeDialog.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVShowErrorDialog.h>

#include <kernwell/KWBitDepth.h>
#include <kernwell/KWBitmap.h>

#include <cmath>
#include <string>

namespace {

std::string square(std::int64_t side) { return std::to_string(side) + "x" + std::to_string(side); }

} // namespace

void QVShowTooLargeDialog(const KWString& title, const KWString& message, bool showOnce, int bitDepth,
                          std::int64_t maximumSize)
{
    std::string shown = message.toUTF8();
    if (maximumSize > 2047)
        shown += "\n" + QVLocalizedUTF8("Maximum size is message") + " " + square(maximumSize);
    else if (bitDepth != 0)
        shown += "\n" + QVLocalizedUTF8("Maximum size for this color depth is message") + " " + square(maximumSize) + "\n" +
                 QVLocalizedUTF8("Maximum size color depth message");
    else
        shown += "\n" + QVLocalizedUTF8("Maximum size is message") + " " + square(maximumSize) + "\n" +
                 QVLocalizedUTF8("Maximum size dual display message");
    QVShowCountedErrorDialog(title, message, KWString(shown.c_str()), showOnce);
}

int QVLargestSquareBitmapSide(int bitDepth)
{
    const std::size_t bitsPerPixel = 4 * static_cast<std::size_t>(KWBitDepth::getBitsPerChannel(bitDepth));
    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    return static_cast<int>(std::sqrt(static_cast<double>(KWBitmap::kMaxVMAllocSize / bytesPerPixel)));
}

void QVShowBitmapTooLargeDialog(const KWString& title, const KWString& message, bool showOnce, int bitDepth)
{
    const std::string shown =
        message.toUTF8() + "\n" + QVLocalizedUTF8("Maximum size is message") + " " + square(QVLargestSquareBitmapSide(bitDepth));
    QVShowCountedErrorDialog(title, message, KWString(shown.c_str()), showOnce);
}
