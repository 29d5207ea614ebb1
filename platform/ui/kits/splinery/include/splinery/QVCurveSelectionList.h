#pragma once

#include <splinery/SplineryExport.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannel;

/// The selected keypoints of the curve editor: a channel and a key handle
/// each (handles stay with their keys through moves).
class SP_EXPORT QVCurveSelectionList {
public:
    struct Entry {
        QVChannel* channel = nullptr;
        std::uint64_t handle = 0;
        bool operator==(const Entry&) const = default;
    };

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
    bool contains(const QVChannel* channel, std::uint64_t handle) const;
    void add(QVChannel* channel, std::uint64_t handle);
    void remove(const QVChannel* channel, std::uint64_t handle);
    void toggle(QVChannel* channel, std::uint64_t handle);
    void clear() { _entries.clear(); }
    /// The distinct channels of the entries, in order of first appearance.
    std::vector<QVChannel*> channels() const;

private:
    std::vector<Entry> _entries;
};
