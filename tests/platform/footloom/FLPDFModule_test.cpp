// The PDF clip's poppler module: a program loads it (and poppler) with its
// first PDF document, not at its start; when it cannot be loaded a PDF
// document is refused as a format that cannot be read, and the log says why.

#include <footloom/FLMediaManager.h>
#include <footloom/FLPDFClip.h>
#include <footloom/FLResult.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <runtime/Log.h>

#include <support/FreshProcess.h>
#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using plexa::test::mappedLibrary;

namespace {

/// A one-page document in a file of its own; empty when it cannot be
/// written.
std::string writeDocument()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/plexa-pdf-module-XXXXXX.pdf";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    std::ofstream(path, std::ios::binary) << pdffixture::document({pdffixture::Page{}});
    return path;
}

bool backEndLoaded() { return !mappedLibrary("libfootloom-pdf").empty() || !mappedLibrary("libpoppler").empty(); }

int loadedWithTheFirstDocument()
{
    if (backEndLoaded()) {
        std::printf("loaded at the start: %s\n", mappedLibrary("poppler").c_str());
        return 1;
    }
    const std::string path = writeDocument();
    std::shared_ptr<FLClip> clip;
    std::string reason;
    const std::int32_t opened =
        FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(path)), clip, nullptr, true, &reason);
    ::unlink(path.c_str());
    if (opened != kFLNoErr || !std::dynamic_pointer_cast<FLPDFClip>(clip)) {
        std::printf("the document was not opened: %s\n", reason.c_str());
        return 2;
    }
    if (mappedLibrary("libfootloom-pdf").empty() || mappedLibrary("libpoppler-cpp").empty()) {
        std::printf("the document was read without the module\n");
        return 3;
    }
    return 0;
}
const bool kLoadedWithTheFirstDocument =
    plexa::test::registerFreshProcessCheck("FLPDFModule.LoadedWithTheFirstDocument", loadedWithTheFirstDocument);

int missingModule()
{
    rt::LogCapture log;
    const std::string path = writeDocument();
    std::shared_ptr<FLPDFClip> clip;
    std::string reason;
    const std::int32_t opened = FLPDFClip::open(KWURL(KWString::fromUTF8(path)), FLMediaLimits{}, clip, &reason);
    ::unlink(path.c_str());
    if (opened != kFLErrUnsupportedFormat || clip) {
        std::printf("opened %d without the module\n", opened);
        return 1;
    }
    if (reason.rfind(path + ": PDF documents cannot be read: cannot load ", 0) != 0 ||
        reason.find("/libfootloom-pdf.so") == std::string::npos) {
        std::printf("the reason does not say why: %s\n", reason.c_str());
        return 2;
    }
    if (!log.contains(std::string(FLPDFClip::kLogPrefix) + reason)) {
        std::printf("the log does not say why:\n");
        for (const std::string& m : log.messages())
            std::printf("  %s\n", m.c_str());
        return 3;
    }
    return 0;
}
const bool kMissingModule = plexa::test::registerFreshProcessCheck("FLPDFModule.MissingModule", missingModule);

} // namespace

TEST(FLPDFModule, IsLoadedWithTheFirstDocumentNotAtTheStart)
{
    const plexa::test::FreshProcessRun run = plexa::test::runFreshProcess("FLPDFModule.LoadedWithTheFirstDocument");
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(FLPDFModule, AModuleThatCannotBeLoadedRefusesTheDocumentAndIsLogged)
{
    // The library alone in a folder that the loader searches first: no
    // module beside it.
    const std::string library = mappedLibrary("/libfootloom.so");
    ASSERT_FALSE(library.empty());
    rt::test::TempFolder folder;
    std::filesystem::copy_file(library, folder / "libfootloom.so.0");
    const plexa::test::FreshProcessRun run =
        plexa::test::runFreshProcess("FLPDFModule.MissingModule", {"LD_LIBRARY_PATH=" + (folder / "")});
    EXPECT_EQ(run.status, 0) << run.output;
}
