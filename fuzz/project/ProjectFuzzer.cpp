// Reads any bytes as a project file the way `plexa info` and `plexa convert`
// do (a headless session with a fresh preference store, the document opened
// from a file), writes what was read as `plexa convert` does, reads that and
// writes it again: the two writings must be the same bytes. Then renders
// frame 0 at 64x36 on the CPU. The same bytes also go through the probes and
// the reader of the pasteboard's XML.
//
// A failed reading must leave the document without a notification manager
// and with an error; a successful one never reports a version newer than the
// current, and what it wrote always reads back.

#include "HeadlessSession.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/XMLGetProjectInfo.h>
#include <Talvex/Document/XMLtoFactoryIDs.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Undo/QVPasteList.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWXMLReadStream.h>

#include "FuzzCheck.h"

#include <cmtime/CMTime.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The render's size: small enough that a frame costs little next to reading.
constexpr int kRenderWidth = 64;
constexpr int kRenderHeight = 36;

/// A folder of this process for the input and the two writings, removed at
/// exit.
const fs::path& scratchFolder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "plexa-fuzz-XXXXXX").string();
        plexafuzz::check(mkdtemp(pattern.data()) != nullptr, "a scratch folder is made");
        std::atexit([] {
            std::error_code error;
            fs::remove_all(scratchFolder(), error);
        });
        return fs::path(pattern);
    }();
    return folder;
}

void writeFile(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    plexafuzz::check(bool(out), "the input is written to the scratch folder");
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Opens the project as `plexa info` and `plexa convert` do.
bool open(QVDocument& document, const fs::path& path)
{
    document.setLocalizesContent(false);
    return document.open(KWURL(KWString(path.string())));
}

/// Writes the document as `plexa convert` does; false when the writing threw.
bool save(QVDocument& document, const fs::path& path)
{
    try {
        const KWURL url{KWString(path.string())};
        return document.save(url, url);
    } catch (const std::exception&) {
        return false;
    }
}

/// The first line at which two writings differ, for the report.
void reportDifference(const std::string& first, const std::string& second)
{
    std::size_t at = 0, line = 1;
    while (at < first.size() && at < second.size() && first[at] == second[at]) {
        if (first[at] == '\n')
            ++line;
        ++at;
    }
    const auto lineAround = [at](const std::string& text) {
        const std::size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
        return text.substr(from, text.find('\n', from) - from);
    };
    std::fprintf(stderr, "the writings differ at line %zu:\nfirst:  %s\nsecond: %s\n", line,
                 lineAround(first).c_str(), lineAround(second).c_str());
}

/// The largest scale at which `size` pixels make at most `pixels`: the export
/// rounds the scaled size up.
float fittingScale(int pixels, int size)
{
    float scale = static_cast<float>(double(pixels) / size);
    while (scale > 0.0f && std::ceil(size * double(scale)) > pixels)
        scale = std::nextafter(scale, 0.0f);
    return scale;
}

/// Frame 0 at 64x36 through the scene renderer on the CPU path, with the
/// export's render parameters as `plexa render --cpu` takes them.
void renderFirstFrame(QVDocument& document)
{
    QVScene* scene = document.getScene();
    if (!scene)
        return;
    const QVSceneSettings& settings = scene->getSettings();
    if (settings.width <= 0 || settings.height <= 0)
        return;
    VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
    technology.setIsCPU(true);
    QVCacheManager::Instance()->setImageCache(std::uint64_t(16) << 20);
    QVRenderParams params;
    QVFillExportRenderParams(document, scene->getTimeForFrame(0.0), -1, false,
                             fittingScale(kRenderWidth, settings.width), fittingScale(kRenderHeight, settings.height), 0,
                             KWColorSpaceCache::sRGB(), scene->getWorkingColorSpace(),
                             KWImageAttributes::kImageTypeBitmap, technology, 0, params);
    QVProcessControl control;
    params.setProcessControl(&control);
    GLRenderer renderer;
    const std::int64_t code = renderer.render(scene, params);
    params.setProcessControl(nullptr);
    if (code != GLRenderer::kSucceeded)
        return;
    const std::shared_ptr<KWImage> image = params.getRenderedImage();
    plexafuzz::check(image && image->getWidth() == kRenderWidth && image->getHeight() == kRenderHeight,
                     "a rendered frame has the size asked for");
}

template <class Probe>
void probe(Probe& reader, const std::uint8_t* data, std::size_t size)
{
    KWXMLReadStream stream(size ? data : nullptr, size);
    stream.pushHandler(&reader);
    stream.parse();
}

void readWriteReadWrite(const std::uint8_t* data, std::size_t size)
{
    const fs::path& folder = scratchFolder();
    const fs::path input = folder / "input.plxn";
    const fs::path first = folder / "first.plxn";
    const fs::path second = folder / "second.plxn";
    writeFile(input, data, size);

    QVDocument document(false);
    if (!open(document, input)) {
        plexafuzz::check(document.getNotificationManager() == nullptr, "a failed read left a manager");
        plexafuzz::check(!document.getReadError().empty(), "a failed read without an error");
        return;
    }
    plexafuzz::check(document.getMajorVersion() < 5 ||
                         (document.getMajorVersion() == 5 && document.getMinorVersion() <= 10),
                     "a newer project was read");
    if (!save(document, first))
        return;
    {
        QVDocument again(false);
        plexafuzz::check(open(again, first), "what was written reads back");
        plexafuzz::check(save(again, second), "what was read back is written");
    }
    const std::string written = contents(first);
    const std::string rewritten = contents(second);
    if (written != rewritten) {
        reportDifference(written, rewritten);
        plexafuzz::check(false, "writing what was read back gives the same project");
    }
    renderFirstFrame(document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh session per input: scripted alerts, a scratch preference store,
    // the built-in factories and the text framework's.
    plexa::HeadlessSession session;
    readWriteReadWrite(data, size);
    XMLGetProjectInfo info;
    probe(info, data, size);
    std::vector<KWUUID> factories;
    XMLtoFactoryIDs ids(&factories);
    probe(ids, data, size);
    QVPasteList list;
    {
        XMLtoPasteBoard paste(&list, "", "");
        probe(paste, data, size);
    }
    return 0;
}
