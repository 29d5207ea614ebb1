/*
 * Opens a PDF file as a clip of still pages and draws a requested page, or a region of it, into an
 * 8-bit RGBA bitmap. Opening reads the whole file into memory, hands the bytes to the back end and
 * records the page sizes; from then on the sizes do not change and are read without a lock.
 * Drawing goes through the shared document under the clip's mutex, which also guards the last
 * error message. Sizes are in points, taken as pixels at 72 dots per inch.
 */
#include <footloom/FLPDFClip.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRegularFile.h>

#include <runtime/LazyLibrary.h>
#include <runtime/Log.h>

#include "FLPDFBackend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

namespace {

/// Most pages a document may have.
constexpr int kMaxPDFPages = 100000;

// An address inside libfootloom: its PDF module is looked for in the same
// folder.
const char kPDFModuleAnchor = 0;

/// The PDF back end, its module opened on the first call; null, with the
/// reason in `error`, when the module cannot be loaded.
footloom::pdf::Backend* pdfBackend(std::string& error)
{
    // Both statics are set up once, on the first call, and C++ makes other threads wait for that.
    // A failed load is therefore remembered, not tried again until the process restarts.
    static rt::LazyLibrary library(FOOTLOOM_PDF_MODULE, &kPDFModuleAnchor);
    static footloom::pdf::Backend* const backend = []() -> footloom::pdf::Backend* {
        if (!library.load())
            return nullptr;
        // The function type comes from the header's declaration, so a changed signature there
        // changes this cast too; decltype does not evaluate its operand, so no link to the module
        // is needed.
        const auto entry = reinterpret_cast<decltype(&footloomPDFBackend)>(library.symbol("footloomPDFBackend"));
        return entry();
    }();
    // Runs on every call, so each document opened after a failed load gets the reason too.
    if (!backend)
        error = library.error();
    return backend;
}

} // namespace

const char* const FLPDFClip::kLogPrefix = "PDF reader: ";

// What a clip holds between calls. `bytes` must stay ahead of `document`: members are destroyed in
// reverse order, and the document reads from those bytes as long as it lives.
struct FLPDFClip::State {
    mutable std::mutex mutex;
    FLMediaLimits limits;
    std::vector<char> bytes;
    std::unique_ptr<footloom::pdf::Document> document;
    std::vector<std::pair<double, double>> pageSizes;
    std::string lastError;
};

bool FLPDFClip::isPDF(const void* data, std::size_t size)
{
    if (!data || size < 5)
        return false;
    // The header may follow up to 1024 bytes of other data.
    const auto* b = static_cast<const char*>(data);
    // The header may start at offsets 0 to 1024, hence the five extra bytes for one that starts at
    // the last of them. With 20 bytes of data n is 20 and the last offset tried is 15.
    const std::size_t n = std::min<std::size_t>(size, 1024 + 5);
    for (std::size_t i = 0; i + 5 <= n; ++i)
        if (std::memcmp(b + i, "%PDF-", 5) == 0)
            return true;
    return false;
}

// Checks run from cheap to costly: file size, header, module, document, pages. `clip` is null on
// every failure, and `reason`, when given, gets the path and the cause; on success it is emptied.
std::int32_t FLPDFClip::open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLPDFClip>& clip,
                             std::string* reason)
{
    clip.reset();
    const std::string path = url.getPath().toUTF8();
    auto fail = [&](std::int32_t code, const std::string& why) {
        if (reason)
            *reason = path + ": " + why;
        return code;
    };
    KWRegularFile file(path);
    if (!file.isOpen())
        return fail(kFLErrFileNotFound, file.reason());
    // Whatever the limits allow, no more than 2^31 - 1 bytes are read. The same bound goes to
    // readAll below, so the read is held to it as well as the size first reported.
    const std::uint64_t maxBytes = std::min<std::uint64_t>(limits.maxFileBytes, 0x7fffffff);
    if (file.size() > maxBytes)
        return fail(kFLErrTooLarge, "the file is larger than " + std::to_string(limits.maxFileBytes) + " bytes");
    // The state sits on the heap before the back end sees the bytes, so handing it to the clip
    // later moves a pointer and leaves the bytes where the document expects them.
    auto state = std::make_unique<State>();
    state->limits = limits;
    if (!file.readAll(maxBytes, state->bytes))
        return fail(kFLErrFileNotFound, file.reason());
    if (!isPDF(state->bytes.data(), state->bytes.size()))
        return fail(kFLErrUnsupportedFormat, "not a PDF file");
    std::string unavailable;
    footloom::pdf::Backend* backend = pdfBackend(unavailable);
    if (!backend) {
        // A broken installation: said in the log as well, since a reason
        // given to the caller may go no further than a missing picture.
        rt::Log::error(std::string(kLogPrefix) + path + ": PDF documents cannot be read: " + unavailable);
        return fail(kFLErrUnsupportedFormat, "PDF documents cannot be read: " + unavailable);
    }
    using Opened = footloom::pdf::Backend::Opened;
    Opened opened = Opened::kUnreadable;
    state->document = backend->open(state->bytes.data(), state->bytes.size(), path, opened);
    // Tested ahead of the null document, which an encrypted file gives as well, so that encryption
    // gets its own message and code.
    if (opened == Opened::kEncrypted)
        return fail(kFLErrUnsupportedFormat, "encrypted documents are not read");
    if (!state->document)
        return fail(kFLErrBadData, "the document cannot be read");
    const int pages = state->document->pageCount();
    if (pages <= 0)
        return fail(kFLErrBadData, "the document has no pages");
    if (pages > kMaxPDFPages)
        return fail(kFLErrTooLarge, "more than " + std::to_string(kMaxPDFPages) + " pages");
    // The pages are counted, not taken from the page tree's count: the
    // document has the pages up to the first that is not there.
    for (int i = 0; i < pages; ++i) {
        // With a count of 10 and no page at index 4, the clip has four pages, 0 to 3, and whatever
        // follows the gap cannot be asked for.
        double w = 0, h = 0;
        if (!state->document->pageSize(i, w, h))
            break;
        state->pageSizes.emplace_back(w, h);
    }
    if (state->pageSizes.empty())
        return fail(kFLErrBadData, "the document has no pages");
    const double w0 = state->pageSizes[0].first, h0 = state->pageSizes[0].second;
    // Written as negated comparisons so that NaN is refused too. The first page gives the clip its
    // size, and at least 1 point a side means it never rounds to zero. Later pages are not checked
    // here but when they are drawn.
    if (!(w0 >= 1.0) || !(h0 >= 1.0) || w0 > limits.maxSide || h0 > limits.maxSide)
        return fail(kFLErrBadData, "the first page has no usable size");
    clip.reset(new FLPDFClip(url, std::move(state)));
    if (reason)
        reason->clear();
    return kFLNoErr;
}

FLPDFClip::FLPDFClip(const KWURL& url, std::unique_ptr<State> state) : FLClip(url), _state(std::move(state)) {}

FLPDFClip::~FLPDFClip() = default;

std::uint32_t FLPDFClip::getPageCount() const { return static_cast<std::uint32_t>(_state->pageSizes.size()); }

// Pages count from 0. When the page does not exist, `width` and `height` are left as they were.
bool FLPDFClip::getPageSize(std::uint32_t page, double& width, double& height) const
{
    if (page >= _state->pageSizes.size())
        return false;
    width = _state->pageSizes[page].first;
    height = _state->pageSizes[page].second;
    return true;
}

// The first page stands for the whole clip, one pixel a point: 595.28 × 841.89 points become 595 ×
// 842. Reading entry 0 needs no test, since open refuses a document without pages.
std::int32_t FLPDFClip::getVideoDescription(FLVideoDescription& description) const
{
    description = FLVideoDescription{};
    description.width = static_cast<std::uint32_t>(std::lround(_state->pageSizes[0].first));
    description.height = static_cast<std::uint32_t>(std::lround(_state->pageSizes[0].second));
    description.layerCount = 1;
    description.frameCount = 1;
    description.displayFrameRate = 30.0;
    description.duration = 1;
    return kFLNoErr;
}

std::int32_t FLPDFClip::getLayerDescription(std::int32_t layer, FLLayerDescription& description) const
{
    // Layers 0 and 1 are the same picture; 1 also carries the clip's name.
    if (layer != 0 && layer != 1)
        return kFLErrNoSuchItem;
    FLVideoDescription video;
    getVideoDescription(video);
    description = FLLayerDescription{};
    description.width = video.width;
    description.height = video.height;
    // Pages are drawn into 8-bit RGBA.
    description.channelOrder = KWPixelFormat::kRGBA8;
    if (layer == 1)
        description.name = getShortName().toUTF8();
    return kFLNoErr;
}

// The time is ignored; the page comes from the request. The lock is held until the bitmap is
// filled, so a document draws one page at a time. On failure `bitmap` is left untouched and the
// reason is kept for getLastError.
std::int32_t FLPDFClip::getFrameAsBitmap(CMTime, const FLFrameRequest& request, std::shared_ptr<KWBitmap>& bitmap)
{
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto fail = [&](std::int32_t code, const std::string& why) {
        s.lastError = getURL().getPath().toUTF8() + ": " + why;
        return code;
    };
    // The index counts from 0 and the message from 1: index 4 of a four-page document is reported
    // as page 5.
    if (request.page >= s.pageSizes.size())
        return fail(kFLErrNoSuchItem, "no page " + std::to_string(request.page + 1));
    const double pw = s.pageSizes[request.page].first, ph = s.pageSizes[request.page].second;
    // Guards the divisions by the page size below, since open checked the first page alone.
    if (!(pw > 0) || !(ph > 0))
        return fail(kFLErrBadData, "the page has no size");
    // The page is drawn at the transform's scale; an axis the transform does
    // not scale fits the requested size (the crop box in points when none is
    // requested). The output is the requested size, else the page so drawn.
    auto scaleOf = [](double value, std::uint32_t requested, double points) {
        // A scale of exactly 1 counts as not scaling. A 612-point page requested 1224 wide gets
        // scale 2 and 144 dots per inch; with a transform scale of 0.5 it is drawn at 36 instead,
        // and the output stays 1224 wide.
        if (std::isfinite(value) && value > 0 && value != 1.0)
            return value;
        return requested > 0 ? requested / points : 1.0;
    };
    const double sx = scaleOf(request.transform[0], request.requestedWidth, pw);
    const double sy = scaleOf(request.transform[4], request.requestedHeight, ph);
    const double xres = 72.0 * sx, yres = 72.0 * sy;
    int x = 0, y = 0;
    // Capped at 2^30 before the cast so that a huge request stays a positive int and is turned
    // down by the limit check.
    int w = request.requestedWidth > 0 ? static_cast<int>(std::min<std::uint32_t>(request.requestedWidth, 1u << 30))
                                       : static_cast<int>(std::lround(pw * sx));
    int h = request.requestedHeight > 0 ? static_cast<int>(std::min<std::uint32_t>(request.requestedHeight, 1u << 30))
                                        : static_cast<int>(std::lround(ph * sy));
    // A region replaces the offset and the output size but not the scale. Asking for 1224 × 1584
    // of a 612 × 792 page with region (100, 200, 300, 400) gives a 300 × 400 bitmap at 144 dots
    // per inch, starting at pixel (100, 200).
    if (request.region[2] > 0 && request.region[3] > 0) {
        x = request.region[0];
        y = request.region[1];
        w = request.region[2];
        h = request.region[3];
    }
    // The sign is tested first, which makes the unsigned casts after it exact; the area is
    // multiplied in 64 bits so that it cannot wrap.
    if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > s.limits.maxSide ||
        static_cast<std::uint32_t>(h) > s.limits.maxSide || std::uint64_t(w) * std::uint64_t(h) > s.limits.maxPixels)
        return fail(kFLErrTooLarge, "the requested picture exceeds the size limit");

    // Values that are not finite become 0, the rest are clamped: 0.5 gives 128, and 1.7 gives 255.
    auto byte = [](float v) {
        return static_cast<unsigned>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
    };
    // The renderer draws on opaque paper only: a transparent page is drawn
    // on black and on white, and alpha is what the two differ by.
    const bool transparent = request.backgroundMode == 2;
    // Mode 1 takes the matte colour; every other mode starts from black. In transparent mode black
    // must stay the first paper and white the second, as the loop below reads the pictures by
    // position.
    std::uint32_t paper = 0xFF000000u;
    if (request.backgroundMode == 1)
        paper = 0xFF000000u | byte(request.matteColor[0]) << 16 | byte(request.matteColor[1]) << 8 |
                byte(request.matteColor[2]);
    std::vector<std::uint32_t> papers{paper};
    if (transparent)
        papers.push_back(0xFFFFFFFFu);
    std::vector<std::vector<std::uint32_t>> pictures;
    using Drawn = footloom::pdf::Document::Drawn;
    const Drawn drawn =
        s.document->draw(static_cast<int>(request.page), xres, yres, x, y, w, h, papers, pictures);
    if (drawn == Drawn::kNoPage)
        return fail(kFLErrBadData, "the page cannot be read");
    if (drawn != Drawn::kDrawn)
        return fail(kFLErrBadData, "the page cannot be drawn");
    std::shared_ptr<KWBitmap> out;
    try {
        out = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    } catch (const KWException& e) {
        return fail(kFLErrTooLarge, e.message().toUTF8());
    }
    // One native-endian ARGB word a pixel, opaque.
    for (int row = 0; row < h; ++row) {
        // The pictures are packed, w words a row, while the bitmap's rows are found through
        // getRowAddress and may be spaced otherwise.
        const std::uint32_t* b = pictures[0].data() + std::size_t(row) * std::size_t(w);
        const std::uint32_t* wt = transparent ? pictures[1].data() + std::size_t(row) * std::size_t(w) : nullptr;
        unsigned char* o = out->getRowAddress(row);
        for (int col = 0; col < w; ++col) {
            const std::uint32_t p = b[col];
            int c[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
            int alpha = 255;
            if (wt) {
                const std::uint32_t q = wt[col];
                // On black a channel shows colour × alpha, on white the same plus 255 - alpha, so
                // the difference is 255 - alpha. The three channels are averaged with rounding.
                // Half-covered red is (128, 0, 0) on black and (255, 127, 127) on white: each
                // difference is 127, and alpha is 128.
                const int d[3] = {int(q >> 16 & 0xFF) - c[0], int(q >> 8 & 0xFF) - c[1], int(q & 0xFF) - c[2]};
                alpha = std::clamp(255 - (d[0] + d[1] + d[2] + 1) / 3, 0, 255);
                // Divides the alpha back out, so the bitmap holds straight colour: 128 at alpha
                // 128 becomes 255. Alpha 0 would divide by zero and gives black; rounding can pass
                // 255, hence the cap.
                for (int k = 0; k < 3; ++k)
                    c[k] = alpha == 0 ? 0 : std::min(255, (c[k] * 255 + alpha / 2) / alpha);
            }
            o[4 * col + 0] = static_cast<unsigned char>(c[0]);
            o[4 * col + 1] = static_cast<unsigned char>(c[1]);
            o[4 * col + 2] = static_cast<unsigned char>(c[2]);
            o[4 * col + 3] = static_cast<unsigned char>(alpha);
        }
    }
    s.lastError.clear();
    bitmap = std::move(out);
    return kFLNoErr;
}

// Shares the mutex with drawing, so a call waits for a page being drawn. A drawn page empties the
// message.
std::string FLPDFClip::getLastError() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->lastError;
}

std::int32_t FLPDFClip::getAudioDescription(std::uint32_t, FLAudioDescription&) const { return kFLErrNoSuchItem; }

std::string FLPDFClip::getAudioChannelName(std::uint32_t, std::uint32_t) const { return {}; }

std::uint32_t FLPDFClip::getAudioChannelSpeakerPosition(std::uint32_t, std::uint32_t) const { return 0; }
