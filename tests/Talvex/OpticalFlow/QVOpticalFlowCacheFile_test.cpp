// Optical-flow cache files: the format of every version read and written
// byte by byte here (in both byte orders), the shared handles on one path,
// the result codes, and damaged files that must be refused before anything
// is allocated from them.

#include <Talvex/OpticalFlow/QVOpticalFlowByteOrder.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileHeader.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileImpl.h>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qvopticalflowcachefiletest {

namespace {

using QVOpticalFlow::CacheFile;
using QVOpticalFlow::CacheFileInfo;
using QVOpticalFlow::VectorField;

/// The bytes of a cache file, each value in the chosen byte order.
class FileBytes {
public:
    explicit FileBytes(bool swapped) : _swapped(swapped) {}

    FileBytes& raw(const std::string& text)
    {
        _bytes += text;
        return *this;
    }
    FileBytes& u8(std::uint8_t v)
    {
        _bytes.push_back(char(v));
        return *this;
    }
    template <class T>
    FileBytes& value(T v)
    {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        if (_swapped)
            std::reverse(b, b + sizeof(T));
        _bytes.append(b, sizeof(T));
        return *this;
    }
    /// Header of versions 4 to 6.
    FileBytes& header(std::uint8_t version, std::uint32_t w, std::uint32_t h, std::uint32_t fields, std::uint8_t flags)
    {
        return raw("FLVE").u8(version).value<std::uint16_t>(1).value(w).value(h).value(fields).u8(flags);
    }
    std::size_t size() const { return _bytes.size(); }
    const std::string& str() const { return _bytes; }

private:
    bool _swapped;
    std::string _bytes;
};

class CacheFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-flowcache-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        // Readable by the unprivileged user of the read-only cases.
        ::chmod(_folder.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(_folder); }

    KWURL url(const std::string& name) const { return KWURL(KWString(_folder + "/" + name)); }
    std::string path(const std::string& name) const { return _folder + "/" + name; }
    void writeFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string readFile(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// The offset table on disk of a file with a 20-byte header.
    std::vector<std::int64_t> diskTable(const std::string& name, std::uint32_t fields) const
    {
        const std::string bytes = readFile(name);
        std::vector<std::int64_t> table(fields);
        if (bytes.size() >= 20 + fields * 8u)
            std::memcpy(table.data(), bytes.data() + 20, fields * 8u);
        return table;
    }

    std::string _folder;
};

/// A field whose vector at (x, y) is (base + x, −base − y).
VectorField makeField(std::uint32_t w, std::uint32_t h, float base)
{
    VectorField field(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            field.getRow(y)[2 * x] = base + float(x);
            field.getRow(y)[2 * x + 1] = -base - float(y);
        }
    return field;
}

CacheFileInfo makeInfo(std::uint32_t w, std::uint32_t h, std::uint32_t fields, std::uint32_t fieldMode = 0)
{
    CacheFileInfo info;
    info.sourceWidth = w;
    info.sourceHeight = h;
    info.totalFields = fields;
    info.fieldMode = fieldMode;
    return info;
}

/// Runs `body` as an unprivileged file user when the tests run as root, so
/// that a file without write permission can only be opened for reading.
template <class F>
void asUnprivileged(F body)
{
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    body();
    if (root)
        ::setfsuid(0);
}

} // namespace

// Every version read, in both byte orders: the header's sizes, the table
// after it, the vectors and the maximum displacement (stored in versions 5
// and 6, computed in 3 and 4).
TEST_F(CacheFileTest, ReadsEveryVersionInBothByteOrders)
{
    struct Case {
        const char* name;
        int version;
        std::uint32_t skip; // version 3's skipped block
        std::vector<float> maxima;
        float expectX, expectY;
    };
    const Case cases[] = {
        {"v3, no skipped block", 3, 0, {}, 3.5f, 2.0f},
        {"v3, skipped block", 3, 7, {}, 3.5f, 2.0f},
        {"v4", 4, 0, {}, 3.5f, 2.0f},
        {"v5", 5, 0, {-6.0f, 0.0f, 3.0f, 2.0f}, 6.0f, 2.0f},
        {"v6", 6, 0, {9.0f, 4.0f}, 9.0f, 4.0f},
    };
    const std::uint32_t w = 3, h = 2, fields = 10;
    for (const Case& c : cases)
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? ", other byte order" : ""));
            FileBytes f(swapped);
            if (c.version == 3) {
                f.raw("FLVE").u8(3).value<std::uint16_t>(1).value(c.skip).raw(std::string(c.skip, 'x'));
                f.value(w).value(h).value(fields + 1).raw(std::string(18, 'y'));
                ASSERT_EQ(f.size(), 41u + c.skip);
            } else {
                f.header(std::uint8_t(c.version), w, h, fields, 2);
            }
            const std::size_t tableAt = f.size();
            const std::int64_t record = std::int64_t(tableAt + fields * 8);
            for (std::uint32_t i = 0; i < fields; ++i)
                f.value<std::int64_t>(i == 4 ? record : 0);
            // Vectors (x, y) = (x − 0.5·y ... ): the largest |x| 3.5, |y| 2.
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    f.value(float(x) + 1.5f * float(y)).value(-2.0f * float(y));
            for (float m : c.maxima)
                f.value(m);
            writeFile("clip.mv", f.str());

            CacheFile file;
            ASSERT_EQ(CacheFile::openForReading(url("clip.mv"), file), 0);
            CacheFileInfo info;
            ASSERT_EQ(file.getInfo(info), 0);
            EXPECT_EQ(info.sourceWidth, w);
            EXPECT_EQ(info.sourceHeight, h);
            EXPECT_EQ(info.totalFields, fields);
            EXPECT_EQ(info.fieldMode, 0u);
            EXPECT_EQ(info.resolution, 0u);
            EXPECT_EQ(info.vectorsWidth, w);
            EXPECT_EQ(info.vectorsHeight, h);
            Chronalg::IntervalSet<std::uint32_t> present;
            ASSERT_EQ(file.getVectorFieldSet(present), 0);
            EXPECT_TRUE(present.contains(4));
            EXPECT_EQ(present.getIntervals().size(), 1u);
            VectorField out(w, h);
            ASSERT_EQ(file.readField(4, out), 0);
            EXPECT_FLOAT_EQ(out.getRow(1)[4], 3.5f);
            EXPECT_FLOAT_EQ(out.getRow(1)[5], -2.0f);
            float mx = 0, my = 0;
            out.getMaxDisplacement(mx, my);
            EXPECT_FLOAT_EQ(mx, c.expectX);
            EXPECT_FLOAT_EQ(my, c.expectY);
            EXPECT_EQ(file.readField(3, out), CacheFile::kFieldAbsent);
            EXPECT_EQ(file.readField(fields, out), CacheFile::kIndexOutOfRange);
        }
}

// Vector grids by resolution and mode, from the header.
TEST(CacheFileHeaderTest, VectorGridBySizeResolutionAndMode)
{
    struct Case {
        std::uint32_t resolution, fieldMode, width, height;
    };
    const Case cases[] = {{0, 0, 1921, 1081}, {1, 0, 960, 540}, {0, 1, 3842, 1081}, {1, 1, 1920, 540}};
    for (const Case& c : cases) {
        QVOpticalFlow::Private::CacheFileHeader header;
        header.sourceWidth = 1921;
        header.sourceHeight = 1081;
        header.setResolution(c.resolution);
        header.setFieldMode(c.fieldMode);
        EXPECT_EQ(header.getResolution(), c.resolution);
        EXPECT_EQ(header.getFieldMode(), c.fieldMode);
        EXPECT_EQ(header.getVectorsWidth(), c.width) << c.resolution << c.fieldMode;
        EXPECT_EQ(header.getVectorsHeight(), c.height) << c.resolution << c.fieldMode;
    }
    QVOpticalFlow::Private::CacheFileHeader fresh;
    EXPECT_EQ(fresh.version, 6);
    EXPECT_EQ(fresh.flags, 3);
    EXPECT_TRUE(fresh.hasMaxDisplacement());
    fresh.setResolution(7); // anything but 1 clears it
    EXPECT_EQ(fresh.getResolution(), 0u);
}

// A new file: header, table and records as the format says; a second handle
// on the path shares the file and reads what the first wrote before any
// flush; the table reaches the disk at the flush; field 3 written twice
// leaves two records with the table on the second.
TEST_F(CacheFileTest, WritesSharesAndFlushes)
{
    CacheFile writer;
    ASSERT_EQ(CacheFile::openForWriting(url("new.mv"), makeInfo(1921, 1081, 5), writer), 0);
    CacheFileInfo info;
    ASSERT_EQ(writer.getInfo(info), 0);
    EXPECT_EQ(info.resolution, 1u);
    EXPECT_EQ(info.vectorsWidth, 960u);
    EXPECT_EQ(info.vectorsHeight, 540u);
    EXPECT_EQ(writer.getFilePath(), KWString(path("new.mv")));

    const std::string header = readFile("new.mv");
    ASSERT_EQ(header.size(), 20u + 5 * 8);
    EXPECT_EQ(header.substr(0, 4), "FLVE");
    EXPECT_EQ(header[4], 6);
    EXPECT_EQ(std::uint8_t(header[19]), 3);

    const VectorField first = makeField(960, 540, 1.0f);
    const VectorField second = makeField(960, 540, 2.0f);
    ASSERT_EQ(writer.writeField(3, first), 0);

    CacheFile reader;
    ASSERT_EQ(CacheFile::openForReading(url("new.mv"), reader), 0);
    EXPECT_EQ(reader.getImpl(), writer.getImpl());
    EXPECT_EQ(reader.getNumberOfReferences(), 2);
    VectorField out(960, 540);
    ASSERT_EQ(reader.readField(3, out), 0);
    EXPECT_FLOAT_EQ(out.getRow(539)[2 * 959], 960.0f);
    EXPECT_FLOAT_EQ(out.getRow(539)[2 * 959 + 1], -540.0f);
    float mx = 0, my = 0;
    out.getMaxDisplacement(mx, my);
    EXPECT_FLOAT_EQ(mx, 960.0f);
    EXPECT_FLOAT_EQ(my, 540.0f);
    // Not flushed: the table on disk is still empty (a crash now keeps no
    // field), and a copy of the file as it stands has none.
    EXPECT_EQ(diskTable("new.mv", 5), std::vector<std::int64_t>(5, 0));
    std::filesystem::copy_file(path("new.mv"), path("crashed.mv"));
    {
        CacheFile crashed;
        ASSERT_EQ(CacheFile::openForReading(url("crashed.mv"), crashed), 0);
        Chronalg::IntervalSet<std::uint32_t> none;
        ASSERT_EQ(crashed.getVectorFieldSet(none), 0);
        EXPECT_TRUE(none.isEmpty());
    }

    ASSERT_EQ(writer.writeField(3, second), 0);
    ASSERT_EQ(writer.flush(), 0);
    const std::uint64_t record = 960u * 540u * 8u + 8u;
    EXPECT_EQ(readFile("new.mv").size(), 60u + 2 * record);
    std::vector<std::int64_t> expected(5, 0);
    expected[3] = std::int64_t(60 + record);
    EXPECT_EQ(diskTable("new.mv", 5), expected);
    ASSERT_EQ(reader.readField(3, out), 0);
    EXPECT_FLOAT_EQ(out.getRow(0)[0], 2.0f);

    // The last handle's release flushes: field 0 survives without a flush.
    ASSERT_EQ(writer.writeField(0, first), 0);
    writer.reset();
    EXPECT_EQ(reader.getNumberOfReferences(), 1);
    reader.reset();
    CacheFile again;
    ASSERT_EQ(CacheFile::openForReading(url("new.mv"), again), 0);
    Chronalg::IntervalSet<std::uint32_t> present;
    ASSERT_EQ(again.getVectorFieldSet(present), 0);
    EXPECT_TRUE(present.contains(0) && present.contains(3) && !present.contains(1));
}

// Opening for writing: a matching file is extended in its own version and
// byte order; another source size recreates it; another field count while a
// handle holds it gives 5 and leaves that handle working.
TEST_F(CacheFileTest, OpenForWritingExtendsRecreatesOrRefuses)
{
    // A version-5 file in the other byte order, one field present.
    FileBytes f(true);
    f.header(5, 4, 2, 3, 2);
    for (int i = 0; i < 3; ++i)
        f.value<std::int64_t>(i == 1 ? 44 : 0);
    for (int k = 0; k < 8; ++k)
        f.value(1.0f).value(-1.0f);
    f.value(-1.0f).value(-1.0f).value(1.0f).value(1.0f);
    writeFile("old.mv", f.str());
    const std::size_t oldSize = f.size();
    {
        CacheFile file;
        ASSERT_EQ(CacheFile::openForWriting(url("old.mv"), makeInfo(4, 2, 3), file), 0);
        ASSERT_EQ(file.writeField(2, makeField(4, 2, 5.0f)), 0);
    }
    // Appended as version 5 (four maxima) in the file's own order.
    const std::string bytes = readFile("old.mv");
    ASSERT_EQ(bytes.size(), oldSize + 4 * 2 * 8 + 16);
    EXPECT_EQ(bytes[4], 5);
    float lastMax;
    std::memcpy(&lastMax, bytes.data() + bytes.size() - 4, 4);
    // The record's last value, the vertical maximum, reversed like the rest.
    EXPECT_FLOAT_EQ(QVOpticalFlow::Private::ReverseBytes(lastMax), 6.0f);
    {
        CacheFile file;
        ASSERT_EQ(CacheFile::openForReading(url("old.mv"), file), 0);
        VectorField out(4, 2);
        ASSERT_EQ(file.readField(2, out), 0);
        EXPECT_FLOAT_EQ(out.getRow(1)[6], 8.0f);
        EXPECT_FLOAT_EQ(out.getRow(1)[7], -6.0f);
        float mx = 0, my = 0;
        out.getMaxDisplacement(mx, my);
        EXPECT_FLOAT_EQ(mx, 8.0f);
        EXPECT_FLOAT_EQ(my, 6.0f);
        ASSERT_EQ(file.readField(1, out), 0);
        EXPECT_FLOAT_EQ(out.getRow(0)[1], -1.0f);

        // Held: another field count is refused, the holder goes on.
        CacheFile other;
        EXPECT_EQ(CacheFile::openForWriting(url("old.mv"), makeInfo(4, 2, 9), other), CacheFile::kHeaderMismatch);
        EXPECT_FALSE(other.isOpen());
        EXPECT_EQ(other.getNumberOfReferences(), 0);
        EXPECT_EQ(file.readField(2, out), 0);
        EXPECT_EQ(CacheFile::openForWriting(url("old.mv"), makeInfo(4, 2, 3), other), 0);
        EXPECT_EQ(file.getNumberOfReferences(), 2);
    }
    // Not held: another source size recreates the file with an empty table.
    CacheFile file;
    ASSERT_EQ(CacheFile::openForWriting(url("old.mv"), makeInfo(6, 4, 3), file), 0);
    Chronalg::IntervalSet<std::uint32_t> present;
    ASSERT_EQ(file.getVectorFieldSet(present), 0);
    EXPECT_TRUE(present.isEmpty());
    EXPECT_EQ(readFile("old.mv").size(), 20u + 3 * 8);
    EXPECT_EQ(diskTable("old.mv", 3), std::vector<std::int64_t>(3, 0));
    EXPECT_EQ(readFile("old.mv")[4], 6);
}

// The codes: not open, field absent, index out of range (a clip of one
// frame has no field at all), no such file, a bad header, disk full.
TEST_F(CacheFileTest, ResultCodes)
{
    CacheFile empty;
    VectorField out(2, 2);
    CacheFileInfo info;
    Chronalg::IntervalSet<std::uint32_t> set;
    EXPECT_FALSE(empty.isOpen());
    EXPECT_EQ(empty.readField(0, out), CacheFile::kNotOpen);
    EXPECT_EQ(empty.writeField(0, out), CacheFile::kNotOpen);
    EXPECT_EQ(empty.flush(), CacheFile::kNotOpen);
    EXPECT_EQ(empty.getInfo(info), CacheFile::kNotOpen);
    EXPECT_EQ(empty.getVectorFieldSet(set), CacheFile::kNotOpen);
    EXPECT_EQ(empty.getNumberOfReferences(), 0);
    EXPECT_TRUE(empty.getFilePath().empty());

    CacheFile one;
    ASSERT_EQ(CacheFile::openForWriting(url("one.mv"), makeInfo(4, 4, 0), one), 0);
    EXPECT_EQ(one.readField(0, out), CacheFile::kIndexOutOfRange);
    EXPECT_EQ(one.writeField(0, out), CacheFile::kIndexOutOfRange);

    CacheFile two;
    ASSERT_EQ(CacheFile::openForWriting(url("two.mv"), makeInfo(4, 4, 2), two), 0);
    EXPECT_EQ(two.readField(1, out), CacheFile::kFieldAbsent);
    EXPECT_EQ(two.readField(2, out), CacheFile::kIndexOutOfRange);
    // A field of another size is neither written nor read over.
    EXPECT_EQ(two.writeField(0, VectorField(3, 2)), CacheFile::kWriteError);

    CacheFile missing;
    EXPECT_EQ(CacheFile::openForReading(url("none.mv"), missing), CacheFile::kFileNotFound);
    EXPECT_FALSE(missing.isOpen());

    struct Bad {
        const char* name;
        std::string bytes;
    };
    const Bad bad[] = {
        {"wrong magic", FileBytes(false).raw("FLVX").u8(6).value<std::uint16_t>(1).str() + std::string(13, '\0')},
        {"version 2", FileBytes(false).header(2, 4, 4, 0, 3).str()},
        {"version 7", FileBytes(false).header(7, 4, 4, 0, 3).str()},
        {"short header", FileBytes(false).header(6, 4, 4, 0, 3).str().substr(0, 15)},
        {"short table", FileBytes(false).header(6, 4, 4, 2, 3).value<std::int64_t>(0).str()},
        {"zero width", FileBytes(false).header(6, 0, 4, 0, 3).str()},
        {"zero height", FileBytes(false).header(6, 4, 0, 0, 3).str()},
        {"record past 64 bits", FileBytes(false).header(6, 0xffffffffu, 0xffffffffu, 0, 2).str()},
        {"v3 cut in its skipped block", FileBytes(false).raw("FLVE").u8(3).value<std::uint16_t>(1).value<std::uint32_t>(99).str()},
    };
    for (const Bad& b : bad) {
        writeFile("bad.mv", b.bytes);
        CacheFile file;
        EXPECT_EQ(CacheFile::openForReading(url("bad.mv"), file), CacheFile::kBadHeader) << b.name;
        EXPECT_FALSE(file.isOpen()) << b.name;
        // A writer recreates it.
        EXPECT_EQ(CacheFile::openForWriting(url("bad.mv"), makeInfo(4, 4, 1), file), 0) << b.name;
        file.reset();
    }

    CacheFile full;
    EXPECT_EQ(CacheFile::openForWriting(KWURL(KWString("/dev/full")), makeInfo(4, 4, 1), full), CacheFile::kDiskFull);
    EXPECT_FALSE(full.isOpen());
}

// Damaged or hostile files: a 28-byte file claiming 2^32 − 1 fields is a bad
// header (no 32 GiB table), and a record cut short is a read error found
// before the reader allocates its field.
TEST_F(CacheFileTest, DamagedFilesAreRefusedBeforeAllocating)
{
    FileBytes huge(false);
    huge.header(6, 1920, 1080, 0xffffffffu, 3).value<std::int64_t>(28);
    ASSERT_EQ(huge.size(), 28u);
    writeFile("huge.mv", huge.str());
    CacheFile file;
    EXPECT_EQ(CacheFile::openForReading(url("huge.mv"), file), CacheFile::kBadHeader);

    FileBytes cut(false);
    cut.header(6, 8, 8, 2, 2).value<std::int64_t>(36).value<std::int64_t>(0);
    for (int k = 0; k < 10; ++k)
        cut.value(1.0f);
    writeFile("cut.mv", cut.str());
    ASSERT_EQ(CacheFile::openForReading(url("cut.mv"), file), 0);
    EXPECT_EQ(file.checkField(0), CacheFile::kReadError);
    EXPECT_EQ(file.checkField(1), CacheFile::kFieldAbsent);
    VectorField out(8, 8);
    EXPECT_EQ(file.readField(0, out), CacheFile::kReadError);
    Chronalg::IntervalSet<std::uint32_t> present;
    ASSERT_EQ(file.getVectorFieldSet(present), 0);
    EXPECT_TRUE(present.contains(0));

    // A table entry past the file's end.
    FileBytes beyond(false);
    beyond.header(6, 2, 2, 1, 2).value<std::int64_t>(std::int64_t(1) << 40);
    writeFile("beyond.mv", beyond.str());
    CacheFile other;
    ASSERT_EQ(CacheFile::openForReading(url("beyond.mv"), other), 0);
    VectorField small(2, 2);
    EXPECT_EQ(other.readField(0, small), CacheFile::kReadError);
}

// A file that can only be read: reading works, writing is refused with 4,
// both while a reader holds it and when the writer is the first to open it.
TEST_F(CacheFileTest, ReadOnlyFile)
{
    {
        CacheFile writer;
        ASSERT_EQ(CacheFile::openForWriting(url("ro.mv"), makeInfo(4, 2, 2), writer), 0);
        ASSERT_EQ(writer.writeField(1, makeField(2, 1, 1.0f)), 0);
    }
    ::chmod(path("ro.mv").c_str(), 0444);
    asUnprivileged([&] {
        CacheFile reader;
        ASSERT_EQ(CacheFile::openForReading(url("ro.mv"), reader), 0);
        VectorField out(2, 1);
        EXPECT_EQ(reader.readField(1, out), 0);
        CacheFile writer;
        EXPECT_EQ(CacheFile::openForWriting(url("ro.mv"), makeInfo(4, 2, 2), writer), CacheFile::kReadOnly);
        EXPECT_FALSE(writer.isOpen());
        reader.reset();
        EXPECT_EQ(CacheFile::openForWriting(url("ro.mv"), makeInfo(4, 2, 2), writer), CacheFile::kReadOnly);
        // A file that does not match cannot be recreated either.
        EXPECT_EQ(CacheFile::openForWriting(url("ro.mv"), makeInfo(8, 2, 2), writer), CacheFile::kAccessDenied);
    });
}

// The registry keeps one entry per live path: entries whose files no handle
// holds go when a new path is opened.
TEST_F(CacheFileTest, RegistryForgetsReleasedFiles)
{
    const auto entries = [] {
        std::lock_guard<std::recursive_mutex> lock(CacheFile::Impl::sImplMapMutex);
        return CacheFile::Impl::sImplMap.size();
    };
    CacheFile a, b;
    ASSERT_EQ(CacheFile::openForWriting(url("a.mv"), makeInfo(2, 2, 1), a), 0);
    ASSERT_EQ(CacheFile::openForWriting(url("b.mv"), makeInfo(2, 2, 1), b), 0);
    const std::size_t held = entries();
    a.reset();
    b.reset();
    CacheFile c;
    ASSERT_EQ(CacheFile::openForWriting(url("c.mv"), makeInfo(2, 2, 1), c), 0);
    EXPECT_EQ(entries(), held - 1);
    // A released path opens again from its file.
    ASSERT_EQ(CacheFile::openForReading(url("a.mv"), a), 0);
    EXPECT_EQ(a.getNumberOfReferences(), 1);
}

// A writer thread appends while a reader thread reads through another
// handle on the same path: every field read is whole.
TEST_F(CacheFileTest, ConcurrentWriterAndReader)
{
    constexpr std::uint32_t kFields = 24;
    CacheFile writer;
    ASSERT_EQ(CacheFile::openForWriting(url("live.mv"), makeInfo(32, 16, kFields), writer), 0);
    CacheFile reader;
    ASSERT_EQ(CacheFile::openForReading(url("live.mv"), reader), 0);
    std::thread writing([&] {
        for (std::uint32_t i = 0; i < kFields; ++i) {
            EXPECT_EQ(writer.writeField(i, makeField(16, 8, float(i))), 0);
            EXPECT_EQ(writer.flush(), 0);
        }
    });
    std::uint32_t seen = 0;
    VectorField out(16, 8);
    while (seen < kFields) {
        const int result = reader.readField(seen, out);
        if (result == CacheFile::kFieldAbsent) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_FLOAT_EQ(out.getRow(7)[30], float(seen) + 15.0f);
        ++seen;
    }
    writing.join();
}

} // namespace qvopticalflowcachefiletest
