#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <imageio/KWImageIO.h>
#include <imageio/KWImageReader.h>
#include <kernwell/KWException.h>
#include <kernwell/KWRegularFile.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using rt::test::TempFolder;

/// A named pipe; removed with its folder.
bool makePipe(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

/// Runs `call` on a thread of its own and fails the test when it is still
/// waiting after a deadline far beyond any read of a few bytes: a reader that
/// opens the pipe at `pipe` for a blocking read waits for a writer for ever,
/// and is then let go by a writer opened here, so that a regression fails
/// instead of hanging the suite.
void expectNoWait(const std::string& pipe, const std::function<void()>& call)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread reader([&] {
        call();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
        ADD_FAILURE() << "a reader waited on the pipe " << pipe;
        while (!done) {
            lock.unlock();
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    }
    lock.unlock();
    reader.join();
}

KWURL urlOf(const std::string& path)
{
    return KWURL(KWString::fromUTF8(path));
}

TEST(FLMediaManager, APipeNamedLikeMediaIsRefusedByEveryReaderWithoutWaiting)
{
    TempFolder temp;
    const std::string names[] = {"still.png", "layers.psd", "page.pdf", "clip.mov", "sound.wav", "f_01.png"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = temp / name;
        ASSERT_TRUE(makePipe(path));
        expectNoWait(path, [&] { EXPECT_FALSE(FLMediaManager::getInstance().findReader(urlOf(path))); });
        std::shared_ptr<FLClip> clip;
        std::string reason;
        expectNoWait(path, [&] {
            EXPECT_NE(FLMediaManager::getInstance().open(urlOf(path), clip, nullptr, true, &reason), kFLNoErr);
        });
        EXPECT_FALSE(clip);
        EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
        ::unlink(path.c_str());
    }
    // A sequence whose first frame is a pipe.
    {
        ASSERT_TRUE(makePipe(temp / "f_01.png"));
        std::shared_ptr<FLClip> clip;
        std::string reason;
        expectNoWait(temp / "f_01.png", [&] {
            EXPECT_NE(FLMediaManager::getInstance().open(urlOf(temp / "f_[01-03].png"), clip, nullptr, true, &reason),
                      kFLNoErr);
        });
        EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
    }
    // The image layer's own readers.
    {
        const std::string path = temp / "direct.png";
        ASSERT_TRUE(makePipe(path));
        expectNoWait(path, [&] { EXPECT_THROW(KWImageReader::readFile(path, KWImageLimits()), KWIOException); });
        expectNoWait(path, [&] { EXPECT_THROW(KWImageIO::readPNG(urlOf(path)), KWIOException); });
    }
}

TEST(FLMediaManager, BytesOfNoKnownKindAreNamedForWhatTheirNameOffers)
{
    // The same bytes, none of any format the program reads, under four
    // names: each is said to be no readable file of the kind its name
    // offers.
    TempFolder temp;
    std::string junk(4096, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919u + 13u) % 251u);
    const struct {
        const char* name;
        const char* said;
    } cases[] = {
        {"junk.mov", ": not a readable movie ("},
        {"junk.WAV", ": not a readable sound file ("},
        {"junk.pdf", ": not a readable PDF ("},
        {"junk.png", ": not a supported still image ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.write(c.name, junk);
        std::shared_ptr<FLClip> clip;
        std::string reason;
        EXPECT_NE(FLMediaManager::getInstance().open(KWURL(KWString(path)), clip, nullptr, true, &reason), kFLNoErr);
        EXPECT_FALSE(clip);
        EXPECT_EQ(reason.rfind(path + c.said, 0), 0u) << reason;
    }
}

TEST(FLMediaManager, AnAiffClaimingMoreFramesThanAnyReaderCountsSaysSo)
{
    // One channel of 16-bit samples, 100 frames held; the COMM chunk claims
    // 2^32 - 16, which the demuxer would read as an error code (EBUSY).
    auto be16 = [](unsigned v) { return std::string{char(v >> 8), char(v)}; };
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string rate("\x40\x0e\xac\x44\x00\x00\x00\x00\x00\x00", 10); // 44100 as an 80-bit float
    auto aiff = [&](std::uint32_t claimed) {
        const std::string common = be16(1) + be32(claimed) + be16(16) + rate;
        const std::string sound = be32(0) + be32(0) + std::string(200, '\0');
        const std::string body = "AIFF" + std::string("COMM") + be32(std::uint32_t(common.size())) + common + "SSND" +
                                 be32(std::uint32_t(sound.size())) + sound;
        return "FORM" + be32(std::uint32_t(body.size())) + body;
    };
    TempFolder temp;
    const std::string claims = temp.write("claims.aiff", aiff(0xFFFFFFF0u));
    std::shared_ptr<FLClip> clip;
    std::string reason;
    EXPECT_EQ(FLMediaManager::getInstance().open(KWURL(KWString(claims)), clip, nullptr, true, &reason), kFLErrBadData);
    EXPECT_EQ(reason, claims + ": damaged: it claims 4294967280 sample frames but holds 100");
    // What it claims within the counting is for the reader to take.
    const std::string fair = temp.write("fair.aiff", aiff(100));
    EXPECT_EQ(FLMediaManager::getInstance().open(KWURL(KWString(fair)), clip, nullptr, true, &reason), kFLNoErr)
        << reason;
}

TEST(KWRegularFile, OnlyARegularFileOpensAndIsReadWithinItsLimit)
{
    TempFolder temp;
    std::ofstream(temp / "five.bin", std::ios::binary) << "12345";
    ::mkdir((temp / "folder").c_str(), 0700);
    ASSERT_TRUE(makePipe(temp / "pipe.png"));
    // A socket cannot even be opened (ENXIO): it is named for what it is.
    const std::string socketPath = temp / "socket.png";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string path;
        KWRegularFile::Status status;
    };
    const Case cases[] = {
        {temp / "five.bin", KWRegularFile::Status::ok},
        {temp / "missing.png", KWRegularFile::Status::notFound},
        {temp / "folder", KWRegularFile::Status::notRegular},
        {temp / "pipe.png", KWRegularFile::Status::notRegular},
        {"/dev/null", KWRegularFile::Status::notRegular},
        {socketPath, KWRegularFile::Status::notRegular},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KWRegularFile> opened;
        expectNoWait(c.path, [&] { opened = std::make_unique<KWRegularFile>(c.path); });
        const KWRegularFile& file = *opened;
        EXPECT_EQ(file.status(), c.status) << c.path;
        EXPECT_EQ(file.isOpen(), c.status == KWRegularFile::Status::ok) << c.path;
        EXPECT_EQ(file.reason().empty(), c.status == KWRegularFile::Status::ok) << c.path;
        if (c.status == KWRegularFile::Status::notRegular) {
            EXPECT_EQ(file.reason(), "not a regular file") << c.path;
        }
    }
    ::close(listening);

    KWRegularFile five(temp / "five.bin");
    EXPECT_EQ(five.size(), 5u);
    EXPECT_EQ(five.readHead(3), (std::vector<unsigned char>{'1', '2', '3'}));
    EXPECT_EQ(five.readHead(10).size(), 5u);
    EXPECT_EQ(five.readAt(3, 8), (std::vector<unsigned char>{'4', '5'}));
    EXPECT_TRUE(five.readAt(5, 8).empty());
    EXPECT_TRUE(five.readAt(std::uint64_t(1) << 62, 8).empty());
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(five.readAll(5, bytes));
    EXPECT_EQ(bytes.size(), 5u);
    EXPECT_FALSE(five.readAll(4, bytes));
    EXPECT_EQ(five.status(), KWRegularFile::Status::tooLarge);
    EXPECT_EQ(five.reason(), "the file is larger than 4 bytes");
}

} // namespace
