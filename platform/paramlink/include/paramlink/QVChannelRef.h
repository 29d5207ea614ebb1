#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWString.h>

#include <compare>
#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

class QVChannelBase;

/// A reference to a channel by path: the channel IDs of each level below a
/// top folder, down to the channel. It holds no pointer, so it survives the
/// channel's deletion (it just stops resolving) and resolves the same path
/// under another tree of the same shape.
///
/// Text form: "./" followed by the IDs joined by "/" ("./12/4"); "." alone
/// names the top itself. On reading, "." components are skipped; any other
/// malformed text gives an invalid reference, which resolves to nothing.
///
/// Siblings may share an ID (a curve's point folders are all "X" and "Y"):
/// a reference made from a channel also keeps, for each level, the place of
/// the channel among the children of its folder with that ID, so that it
/// finds that point and not the first. The places are not part of the text
/// form; a reference read from text takes the first child with each ID.
///
/// Equality and ordering compare validity, then the ID paths
/// lexicographically, then the places.
class PL_EXPORT QVChannelRef {
public:
    /// An invalid reference.
    QVChannelRef() = default;
    /// The path from `top` (exclusive) down to `channel`. With a null top,
    /// from the top of the channel's tree. Invalid when channel is null or
    /// top is neither the channel nor one of its ancestors.
    QVChannelRef(const QVChannelBase* channel, const QVChannelBase* top);
    /// Parses the text form.
    explicit QVChannelRef(const KWString& text);
    static QVChannelRef fromString(std::string_view text);

    bool isValid() const { return _valid; }
    const std::vector<std::uint32_t>& getPath() const { return _path; }
    /// The place at each level among the siblings with the same ID (0 for
    /// the first); empty when every level is the first with its ID.
    const std::vector<std::uint32_t>& getSameIDPlaces() const { return _places; }
    /// The text form ("" for an invalid reference).
    KWString getRef() const;
    std::string toString() const;

    /// The channel at the path below `top`, or null (invalid reference,
    /// null top, or a missing level: a folder without that ID, or with
    /// fewer children of that ID than the place asks for).
    QVChannelBase* getChannel(const QVChannelBase* top) const;

    friend bool operator==(const QVChannelRef& a, const QVChannelRef& b)
    {
        return a._valid == b._valid && a._path == b._path && a._places == b._places;
    }
    friend std::strong_ordering operator<=>(const QVChannelRef& a, const QVChannelRef& b)
    {
        if (a._valid != b._valid)
            return a._valid <=> b._valid;
        if (const std::strong_ordering byPath = a._path <=> b._path; byPath != 0)
            return byPath;
        return a._places <=> b._places;
    }

private:
    std::vector<std::uint32_t> _path;
    std::vector<std::uint32_t> _places;
    bool _valid = false;
};
