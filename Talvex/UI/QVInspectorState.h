#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

#include <cstdint>
#include <utility>
#include <vector>

/// The saved state of a document's inspector: the collapse state of its
/// groups, by group ID, in the order they were recorded.
class QV_EXPORT QVInspectorState : public KWSerializer {
public:
    QVInspectorState();
    QVInspectorState(const QVInspectorState& other);
    QVInspectorState& operator=(const QVInspectorState& other);
    ~QVInspectorState() override;

    /// The state of group id; fallback when none was recorded.
    std::uint32_t getCollapseState(std::uint32_t id, std::uint32_t fallback = 0) const;
    /// Records (or replaces) the state of group id.
    void setCollapseState(std::uint32_t id, std::uint32_t state);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& getCollapseStates() const { return _states; }

    /// Starts "inspector" (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _states;
};
