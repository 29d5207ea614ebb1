#pragma once

#include <splinery/SplineryExport.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannel;

/// The curve editor's selection: keypoints (a channel and a key handle
/// each; handles stay with their keys through moves) and whole curves (a
/// curve picked in the channel list). The curve an entry belongs to is
/// named by an identifier the view resolves (channelItemWithIdentifier).
class SP_EXPORT QVCurveSelectionList {
public:
    struct Entry {
        QVChannel* channel = nullptr;
        std::uint64_t handle = 0;
        /// The whole curve rather than one of its keypoints.
        bool curve = false;
        bool operator==(const Entry&) const = default;

        bool isCurve() const { return curve; }
        bool isKeypoint() const { return !curve; }
        /// The identifier of the entry's curve in the view showing it.
        std::uintptr_t getCurveId() const { return curveIdOf(channel); }
        /// The key's handle (a keypoint's only).
        std::uint64_t getHandle() const { return handle; }
    };
    /// The identifier of a channel's curve (stable while it is shown).
    static std::uintptr_t curveIdOf(const QVChannel* channel) { return reinterpret_cast<std::uintptr_t>(channel); }

    QVCurveSelectionList() = default;
    virtual ~QVCurveSelectionList();
    QVCurveSelectionList(const QVCurveSelectionList&) = default;
    QVCurveSelectionList& operator=(const QVCurveSelectionList&) = default;

    virtual std::shared_ptr<QVCurveSelectionList> copy() const
    {
        return std::make_shared<QVCurveSelectionList>(*this);
    }

    const std::vector<Entry>& entries() const { return _entries; }
    bool empty() const { return _entries.empty(); }
    std::size_t size() const { return _entries.size(); }
    /// Keypoint entries (curve entries are not keys).
    bool contains(const QVChannel* channel, std::uint64_t handle) const;
    void add(QVChannel* channel, std::uint64_t handle);
    /// The whole curve of a channel (once).
    void addCurve(QVChannel* channel);
    bool containsCurve(const QVChannel* channel) const;
    /// Whether any entry is a keypoint.
    bool hasKeypoints() const;
    void remove(const QVChannel* channel, std::uint64_t handle);
    void toggle(QVChannel* channel, std::uint64_t handle);
    void clear() { _entries.clear(); }
    /// The distinct channels of the entries, in order of first appearance.
    std::vector<QVChannel*> channels() const;

private:
    std::vector<Entry> _entries;
};
