#pragma once

// Font files made by tests from the installed DejaVu Sans (fonts-dejavu-core):
// a copy whose names say another family, so that it can join a catalogue
// beside the installed face, the same with made-up vertical metrics, and
// truncated copies.
//
// The renamed copy replaces every "DejaVu" in the file, in ASCII (Macintosh
// name records) and in UTF-16BE (Windows name records), by a six-letter
// name: the PostScript name "DejaVuSans" becomes "<name>Sans" and the family
// "DejaVu Sans" "<name> Sans". Only the name table holds those bytes; table
// checksums are not checked by FreeType or fontconfig.

#include <typeset/TSFontCatalog.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fontfixture {

/// The installed DejaVu Sans file; empty when fonts-dejavu-core is missing.
inline std::string dejaVuSansFile()
{
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName("DejaVuSans");
    return face ? face->file : std::string();
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void replaceAll(std::string& bytes, const std::string& from, const std::string& to)
{
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

inline std::string utf16be(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

/// A fresh folder under the system's temporary folder.
inline std::string makeTempFolder(const char* label)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(label) + "-XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

/// Writes a copy of DejaVu Sans renamed to `name` (six ASCII letters) into
/// folder; answers its path.
inline std::string writeRenamedDejaVuSans(const std::string& folder, const std::string& name)
{
    EXPECT_EQ(name.size(), 6u) << "the name must keep the file's length";
    std::string bytes = readFile(dejaVuSansFile());
    EXPECT_FALSE(bytes.empty()) << "fonts-dejavu-core is not installed";
    replaceAll(bytes, "DejaVu", name);
    replaceAll(bytes, utf16be("DejaVu"), utf16be(name));
    const std::string path = (std::filesystem::path(folder) / (name + "Sans.ttf")).string();
    writeFile(path, bytes);
    return path;
}

/// The same renamed copy with made-up vertical metrics: the "hhea" table's
/// ascender (DejaVu Sans: 1901 of 2048 units per em; descender -483, no line
/// gap) set to `ascender`. Answers its path.
inline std::string writeRenamedDejaVuSansWithAscender(const std::string& folder, const std::string& name,
                                                      std::int16_t ascender)
{
    const std::string path = writeRenamedDejaVuSans(folder, name);
    std::string bytes = readFile(path);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
    };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    bool patched = false;
    // The table directory: 12 bytes of header, then 16 bytes a table (tag,
    // checksum, offset, length).
    for (unsigned i = 0, tables = bytes.size() >= 12 ? u16(4) : 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * std::size_t(i);
        if (record + 16 > bytes.size() || bytes.compare(record, 4, "hhea") != 0)
            continue;
        const std::size_t at = u32(record + 8) + 4;
        if (at + 2 > bytes.size())
            break;
        bytes[at] = static_cast<char>((static_cast<std::uint16_t>(ascender) >> 8) & 0xFF);
        bytes[at + 1] = static_cast<char>(static_cast<std::uint16_t>(ascender) & 0xFF);
        patched = true;
    }
    EXPECT_TRUE(patched) << "no hhea table in " << path;
    writeFile(path, bytes);
    return path;
}

/// Cuts the file at path to its first `size` bytes.
inline void truncateFile(const std::string& path, std::size_t size)
{
    std::filesystem::resize_file(path, size);
}

} // namespace fontfixture
