/*
 * Reads PDF documents through poppler's C++ interface, behind the Backend and Document interfaces.
 * The backend loads a document from bytes in memory and wraps it in an object that creates a page
 * afresh for each size or drawing request. Before calling poppler, these methods put the
 * document's path in a thread-local pointer, which the message callback reads to say which
 * document a complaint is about.
 */
#include "FLPDFBackend.h"

#include <footloom/FLPDFClip.h>

#include <runtime/Log.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cstring>
#include <mutex>

namespace footloom::pdf {

namespace {

/// The document poppler works on on this thread, for its messages.
thread_local const std::string* tDocumentPath = nullptr;

/// poppler's own messages ("error (24): Invalid page count") go to the log
/// as "PDF reader: PATH: message (byte 24)", never straight to standard
/// error.
void logPopplerMessage(const std::string& message, void*)
{
    std::string text = message;
    std::string where;
    // For "error (24): Invalid page count", the closing mark is found at 9, so the two characters
    // from 7 give "24" and erasing the first 12 leaves "Invalid page count".
    if (text.rfind("error (", 0) == 0) {
        const std::size_t close = text.find("): ");
        if (close != std::string::npos) {
            where = " (byte " + text.substr(7, close - 7) + ")";
            text.erase(0, close + 3);
        }
    } else if (text.rfind("error: ", 0) == 0) {
        text.erase(0, 7);
    }
    // Trailing newlines would otherwise separate the message from the byte position appended to
    // it.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // The pointer is null when poppler speaks up outside any PopplerMessages scope.
    const std::string path = tDocumentPath ? *tDocumentPath : std::string("a PDF document");
    rt::Log::warning(std::string(FLPDFClip::kLogPrefix) + path + ": " + text + where);
}

/// Names the document of this thread's poppler calls while it lives (and
/// installs the message function once).
class PopplerMessages {
public:
    // The old pointer is saved before the body replaces it, so nested scopes on a thread restore
    // the outer document's name. Only the address of the string is kept: it must outlive this
    // object.
    explicit PopplerMessages(const std::string& path) : _previous(tDocumentPath)
    {
        static std::once_flag installed;
        // poppler has one message function for the whole process, so threads opening documents at
        // the same time must not each install it.
        std::call_once(installed, [] { poppler::set_debug_error_function(&logPopplerMessage, nullptr); });
        tDocumentPath = &path;
    }
    ~PopplerMessages() { tDocumentPath = _previous; }
    PopplerMessages(const PopplerMessages&) = delete;
    PopplerMessages& operator=(const PopplerMessages&) = delete;

private:
    const std::string* _previous;
};

// Owns the poppler document and its own copy of the path, since the string given to open may be
// gone by the time a page is drawn.
class PopplerDocument final : public Document {
public:
    PopplerDocument(std::unique_ptr<poppler::document> document, std::string path)
        : _document(std::move(document)), _path(std::move(path))
    {
    }

    int pageCount() override
    {
        const PopplerMessages messages(_path);
        return _document->pages();
    }

    bool pageSize(int index, double& width, double& height) override
    {
        const PopplerMessages messages(_path);
        // create_page hands over ownership, and gives null when there is no such page.
        std::unique_ptr<poppler::page> page(_document->create_page(index));
        if (!page)
            return false;
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        width = box.width();
        height = box.height();
        // The crop box ignores the page's rotation. A 612 by 792 page turned a quarter is reported
        // as 792 by 612; one turned upside down keeps its sides.
        if (page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape)
            std::swap(width, height);
        return true;
    }

    Drawn draw(int index, double xres, double yres, int x, int y, int width, int height,
               const std::vector<std::uint32_t>& papers, std::vector<std::vector<std::uint32_t>>& pictures) override
    {
        const PopplerMessages messages(_path);
        std::unique_ptr<poppler::page> page(_document->create_page(index));
        if (!page)
            return Drawn::kNoPage;
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_hinting, false);
        renderer.set_image_format(poppler::image::format_argb32);
        // Gives one picture per paper colour, in the same order. After kNotDrawn some may be
        // filled and others empty, so none should be used.
        pictures.assign(papers.size(), {});
        for (std::size_t i = 0; i < papers.size(); ++i) {
            renderer.set_paper_color(papers[i]);
            const poppler::image image = renderer.render_page(page.get(), xres, yres, x, y, width, height);
            // The copy below relies on exactly this size and on four bytes per pixel.
            if (!image.is_valid() || image.width() != width || image.height() != height ||
                image.format() != poppler::image::format_argb32)
                return Drawn::kNotDrawn;
            std::vector<std::uint32_t>& picture = pictures[i];
            picture.resize(std::size_t(width) * std::size_t(height));
            // Image rows may carry padding, so each is copied from its own stride into a picture
            // that has none.
            for (int row = 0; row < height; ++row)
                std::memcpy(picture.data() + std::size_t(row) * std::size_t(width),
                            image.const_data() + std::size_t(row) * std::size_t(image.bytes_per_row()),
                            std::size_t(width) * sizeof(std::uint32_t));
        }
        return Drawn::kDrawn;
    }

private:
    std::unique_ptr<poppler::document> _document;
    std::string _path;
};

class PopplerBackend final : public Backend {
public:
    std::unique_ptr<Document> open(const char* data, std::size_t size, const std::string& path,
                                   Opened& opened) override
    {
        // Set ahead of loading, so that a null document already carries the right answer.
        opened = Opened::kUnreadable;
        const PopplerMessages messages(path);
        // poppler reads from the caller's bytes without copying them, so they must stay in place
        // as long as the returned Document lives.
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(data, static_cast<int>(size)));
        if (!document)
            return nullptr;
        // is_encrypted also holds for files that open without a password, so those are refused
        // too.
        if (document->is_encrypted() || document->is_locked()) {
            opened = Opened::kEncrypted;
            return nullptr;
        }
        opened = Opened::kOpened;
        return std::make_unique<PopplerDocument>(std::move(document), path);
    }
};

} // namespace

} // namespace footloom::pdf

// The backend is created on the first call and shared by all later ones; callers must not delete
// it.
footloom::pdf::Backend* footloomPDFBackend()
{
    static footloom::pdf::PopplerBackend backend;
    return &backend;
}
