#include <footloom/FLPDFClip.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWRegularFile.h>

#include <runtime/Log.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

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

/// The document poppler works on on this thread, for its messages.
thread_local const std::string* tDocumentPath = nullptr;

/// poppler's own messages ("error (24): Invalid page count") go to the log
/// as "PDF reader: PATH: message (byte 24)", never straight to standard
/// error.
void logPopplerMessage(const std::string& message, void*)
{
    std::string text = message;
    std::string where;
    if (text.rfind("error (", 0) == 0) {
        const std::size_t close = text.find("): ");
        if (close != std::string::npos) {
            where = " (byte " + text.substr(7, close - 7) + ")";
            text.erase(0, close + 3);
        }
    } else if (text.rfind("error: ", 0) == 0) {
        text.erase(0, 7);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const std::string path = tDocumentPath ? *tDocumentPath : std::string("a PDF document");
    rt::Log::warning(std::string(FLPDFClip::kLogPrefix) + path + ": " + text + where);
}

/// Names the document of this thread's poppler calls while it lives (and
/// installs the message function once).
class PopplerMessages {
public:
    explicit PopplerMessages(const std::string& path) : _previous(tDocumentPath)
    {
        static std::once_flag installed;
        std::call_once(installed, [] { poppler::set_debug_error_function(&logPopplerMessage, nullptr); });
        tDocumentPath = &path;
    }
    ~PopplerMessages() { tDocumentPath = _previous; }
    PopplerMessages(const PopplerMessages&) = delete;
    PopplerMessages& operator=(const PopplerMessages&) = delete;

private:
    const std::string* _previous;
};

} // namespace

const char* const FLPDFClip::kLogPrefix = "PDF reader: ";

struct FLPDFClip::State {
    mutable std::mutex mutex;
    FLMediaLimits limits;
    std::vector<char> bytes;
    std::unique_ptr<poppler::document> document;
    std::vector<std::pair<double, double>> pageSizes;
    std::string lastError;
};

bool FLPDFClip::isPDF(const void* data, std::size_t size)
{
    if (!data || size < 5)
        return false;
    // The header may follow up to 1024 bytes of other data.
    const auto* b = static_cast<const char*>(data);
    const std::size_t n = std::min<std::size_t>(size, 1024 + 5);
    for (std::size_t i = 0; i + 5 <= n; ++i)
        if (std::memcmp(b + i, "%PDF-", 5) == 0)
            return true;
    return false;
}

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
    const std::uint64_t maxBytes = std::min<std::uint64_t>(limits.maxFileBytes, 0x7fffffff);
    if (file.size() > maxBytes)
        return fail(kFLErrTooLarge, "the file is larger than " + std::to_string(limits.maxFileBytes) + " bytes");
    auto state = std::make_unique<State>();
    state->limits = limits;
    if (!file.readAll(maxBytes, state->bytes))
        return fail(kFLErrFileNotFound, file.reason());
    if (!isPDF(state->bytes.data(), state->bytes.size()))
        return fail(kFLErrUnsupportedFormat, "not a PDF file");
    const PopplerMessages messages(path);
    state->document.reset(
        poppler::document::load_from_raw_data(state->bytes.data(), static_cast<int>(state->bytes.size())));
    if (!state->document)
        return fail(kFLErrBadData, "the document cannot be read");
    if (state->document->is_encrypted() || state->document->is_locked())
        return fail(kFLErrUnsupportedFormat, "encrypted documents are not read");
    const int pages = state->document->pages();
    if (pages <= 0)
        return fail(kFLErrBadData, "the document has no pages");
    if (pages > kMaxPDFPages)
        return fail(kFLErrTooLarge, "more than " + std::to_string(kMaxPDFPages) + " pages");
    // The pages are counted, not taken from the page tree's count: the
    // document has the pages up to the first that is not there.
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(state->document->create_page(i));
        if (!page)
            break;
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        double w = box.width(), h = box.height();
        if (page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape)
            std::swap(w, h);
        state->pageSizes.emplace_back(w, h);
    }
    if (state->pageSizes.empty())
        return fail(kFLErrBadData, "the document has no pages");
    const double w0 = state->pageSizes[0].first, h0 = state->pageSizes[0].second;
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

bool FLPDFClip::getPageSize(std::uint32_t page, double& width, double& height) const
{
    if (page >= _state->pageSizes.size())
        return false;
    width = _state->pageSizes[page].first;
    height = _state->pageSizes[page].second;
    return true;
}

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
    if (layer != 0 && layer != 1)
        return kFLErrNoSuchItem;
    FLVideoDescription video;
    getVideoDescription(video);
    description = FLLayerDescription{};
    description.width = video.width;
    description.height = video.height;
    if (layer == 1)
        description.name = getShortName().toUTF8();
    return kFLNoErr;
}

std::int32_t FLPDFClip::getFrameAsBitmap(CMTime, const FLFrameRequest& request, std::shared_ptr<KWBitmap>& bitmap)
{
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto fail = [&](std::int32_t code, const std::string& why) {
        s.lastError = getURL().getPath().toUTF8() + ": " + why;
        return code;
    };
    if (request.page >= s.pageSizes.size())
        return fail(kFLErrNoSuchItem, "no page " + std::to_string(request.page + 1));
    const double pw = s.pageSizes[request.page].first, ph = s.pageSizes[request.page].second;
    if (!(pw > 0) || !(ph > 0))
        return fail(kFLErrBadData, "the page has no size");
    // The output: the requested size, else the crop box in points, then the
    // transform's scale.
    const double sx = std::isfinite(request.transform[0]) && request.transform[0] > 0 ? request.transform[0] : 1.0;
    const double sy = std::isfinite(request.transform[4]) && request.transform[4] > 0 ? request.transform[4] : 1.0;
    const double outW = (request.requestedWidth > 0 ? request.requestedWidth : pw) * sx;
    const double outH = (request.requestedHeight > 0 ? request.requestedHeight : ph) * sy;
    const double xres = 72.0 * outW / pw, yres = 72.0 * outH / ph;
    int x = 0, y = 0;
    int w = static_cast<int>(std::lround(outW)), h = static_cast<int>(std::lround(outH));
    if (request.region[2] > 0 && request.region[3] > 0) {
        x = request.region[0];
        y = request.region[1];
        w = request.region[2];
        h = request.region[3];
    }
    if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > s.limits.maxSide ||
        static_cast<std::uint32_t>(h) > s.limits.maxSide || std::uint64_t(w) * std::uint64_t(h) > s.limits.maxPixels)
        return fail(kFLErrTooLarge, "the requested picture exceeds the size limit");

    const std::string path = getURL().getPath().toUTF8();
    const PopplerMessages messages(path);
    std::unique_ptr<poppler::page> page(s.document->create_page(static_cast<int>(request.page)));
    if (!page)
        return fail(kFLErrBadData, "the page cannot be read");
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_hinting, false);
    renderer.set_image_format(poppler::image::format_argb32);
    auto byte = [](float v) {
        return static_cast<unsigned>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
    };
    // The renderer draws on opaque paper only: a transparent page is drawn
    // on black and on white, and alpha is what the two differ by.
    auto draw = [&](poppler::argb paper, poppler::image& image) {
        renderer.set_paper_color(paper);
        image = renderer.render_page(page.get(), xres, yres, x, y, w, h);
        return image.is_valid() && image.width() == w && image.height() == h &&
               image.format() == poppler::image::format_argb32;
    };
    poppler::image onBlack, onWhite;
    const bool transparent = request.backgroundMode == 2;
    poppler::argb paper = 0xFF000000u;
    if (request.backgroundMode == 1)
        paper = 0xFF000000u | byte(request.matteColor[0]) << 16 | byte(request.matteColor[1]) << 8 |
                byte(request.matteColor[2]);
    if (!draw(paper, onBlack) || (transparent && !draw(0xFFFFFFFFu, onWhite)))
        return fail(kFLErrBadData, "the page cannot be drawn");
    std::shared_ptr<KWBitmap> out;
    try {
        out = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    } catch (const KWException& e) {
        return fail(kFLErrTooLarge, e.message().toUTF8());
    }
    // One native-endian ARGB word a pixel, opaque.
    for (int row = 0; row < h; ++row) {
        const auto* b = reinterpret_cast<const std::uint32_t*>(onBlack.const_data() + row * onBlack.bytes_per_row());
        const auto* wt = transparent
            ? reinterpret_cast<const std::uint32_t*>(onWhite.const_data() + row * onWhite.bytes_per_row())
            : nullptr;
        unsigned char* o = out->getRowAddress(row);
        for (int col = 0; col < w; ++col) {
            const std::uint32_t p = b[col];
            int c[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
            int alpha = 255;
            if (wt) {
                const std::uint32_t q = wt[col];
                const int d[3] = {int(q >> 16 & 0xFF) - c[0], int(q >> 8 & 0xFF) - c[1], int(q & 0xFF) - c[2]};
                alpha = std::clamp(255 - (d[0] + d[1] + d[2] + 1) / 3, 0, 255);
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

std::string FLPDFClip::getLastError() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->lastError;
}

std::int32_t FLPDFClip::getAudioDescription(std::uint32_t, FLAudioDescription&) const { return kFLErrNoSuchItem; }

std::string FLPDFClip::getAudioChannelName(std::uint32_t, std::uint32_t) const { return {}; }

std::uint32_t FLPDFClip::getAudioChannelSpeakerPosition(std::uint32_t, std::uint32_t) const { return 0; }
