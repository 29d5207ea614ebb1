#pragma once

// Golden channel tables: a channel tree written as rows
// "key|class|ID|flags|default|hard range|slider range|parent ID" and compared
// with a fixture, naming the first row that differs. Test-only.

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace channeltable {

inline std::string className(const QVChannelBase& channel)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(channel).name(), nullptr, nullptr, &status);
    std::string out = status == 0 ? name : typeid(channel).name();
    std::free(name);
    return out;
}

inline std::string number(double v)
{
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

/// The bits a channel table states; mode-dependent hiding (0x400000 with
/// 0x2) is the type's business, not the table's.
inline std::uint64_t tableFlags(const QVChannelBase& channel)
{
    std::uint64_t flags = channel.getFlags() & (0x2 | 0x8 | 0x800 | 0x2000 | 0x100000000ull);
    if ((channel.getFlags() & 0x400000) != 0)
        flags &= ~std::uint64_t(0x2);
    return flags;
}

/// One row for the channel; `key` is the display-name key it is expected
/// to carry (the localised text is compared, the key is reported).
inline std::string row(const QVChannelBase& channel, const std::map<std::string, std::string>& keyOfName)
{
    const std::string name = channel.getName().toUTF8();
    auto key = keyOfName.find(name);
    std::ostringstream s;
    s << (key != keyOfName.end() ? key->second : name) << '|' << className(channel) << '|' << channel.getID() << '|'
      << "0x" << std::hex << tableFlags(channel) << std::dec << '|';
    if (const auto* value = dynamic_cast<const QVChannel*>(&channel)) {
        s << number(value->getDefaultValue()) << '|' << number(value->getMin()) << ".." << number(value->getMax())
          << '|';
        if (const QVChannelInfo* info = value->getInfo())
            s << number(info->getSliderMin()) << ".." << number(info->getSliderMax());
        else
            s << '-';
    } else {
        s << "-|-|-";
    }
    s << '|' << (channel.getParent() ? channel.getParent()->getID() : 0);
    return s.str();
}

/// Rows of every channel under the folder, depth first, that are not in
/// `skip` (by parent ID and ID).
inline std::vector<std::string> rows(const QVChannelFolder& folder, const std::vector<std::string>& keys,
                                     bool descend = true)
{
    std::map<std::string, std::string> keyOfName;
    for (const std::string& key : keys) {
        std::string text = key; // plain names are not in the string table
        try {
            text = QVLocalizedString(key).toUTF8();
        } catch (const std::exception&) {
        }
        keyOfName[text] = key;
    }
    std::vector<std::string> out;
    const std::vector<QVChannelBase*> channels =
        descend ? folder.getAllDescendantsFlattened()
                : std::vector<QVChannelBase*>(folder.getChildren().begin(), folder.getChildren().end());
    for (const QVChannelBase* channel : channels)
        out.push_back(row(*channel, keyOfName));
    return out;
}

/// The fixture's rows (blank lines and lines starting with '#' skipped) and
/// the keys named in its first column.
inline std::vector<std::string> fixture(const std::string& path, std::vector<std::string>* keys)
{
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        out.push_back(line);
        if (keys)
            keys->push_back(line.substr(0, line.find('|')));
    }
    return out;
}

inline std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::stringstream s(row);
    for (std::string cell; std::getline(s, cell, '|');)
        out.push_back(cell);
    return out;
}

/// Whether the rows agree; a fixture cell "*" (a value the class's own
/// records give) matches anything.
inline bool sameRow(const std::string& actual, const std::string& expected)
{
    const std::vector<std::string> a = cells(actual);
    const std::vector<std::string> e = cells(expected);
    if (a.size() != e.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (e[i] != "*" && e[i] != a[i])
            return false;
    return true;
}

/// Compares, naming the first differing row.
inline void expectTable(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    const std::size_t n = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!sameRow(actual[i], expected[i])) {
            ADD_FAILURE() << "first differing row " << i + 1 << "\n  expected: " << expected[i]
                          << "\n  actual:   " << actual[i];
            return;
        }
    }
    if (actual.size() != expected.size())
        ADD_FAILURE() << "row count " << actual.size() << ", expected " << expected.size() << "; first extra row: "
                      << (actual.size() > n ? actual[n] : expected[n]);
}

} // namespace channeltable
