#pragma once

// What the PDF clip asks of poppler, behind one interface. The code on
// poppler is a module of its own (libfootloom-pdf.so, installed beside
// libfootloom) that the clip opens the first time a PDF document is opened,
// so that a program that reads no PDF never loads poppler and the libraries
// it brings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace footloom::pdf {

/// A document the back end has opened.
class Document {
public:
    virtual ~Document() = default;

    /// The number of pages the page tree gives.
    virtual int pageCount() = 0;
    /// The crop box of page `index` in points, turned with the page; false
    /// when the page is not there.
    virtual bool pageSize(int index, double& width, double& height) = 0;

    enum class Drawn { kDrawn, kNoPage, kNotDrawn };
    /// The rectangle (x, y, width, height) of page `index` at `xres` × `yres`
    /// dots per inch, once on each opaque paper of `papers` (0xAARRGGBB):
    /// into `pictures`, one a paper, width × height native-endian ARGB words,
    /// rows from the top.
    virtual Drawn draw(int index, double xres, double yres, int x, int y, int width, int height,
                       const std::vector<std::uint32_t>& papers,
                       std::vector<std::vector<std::uint32_t>>& pictures) = 0;
};

class Backend {
public:
    enum class Opened { kOpened, kUnreadable, kEncrypted };
    /// The document of the `size` bytes at `data`, which stay the caller's
    /// as long as the document lives; the reader's messages about it go to
    /// the log, naming `path`. Null unless `opened` is kOpened.
    virtual std::unique_ptr<Document> open(const char* data, std::size_t size, const std::string& path,
                                           Opened& opened) = 0;

protected:
    ~Backend() = default;
};

} // namespace footloom::pdf

/// The module's one entry: its back end, which lives as long as the process.
extern "C" __attribute__((visibility("default"))) footloom::pdf::Backend* footloomPDFBackend();
