#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>

#include <map>

class QVChannelBase;

/// The fold state of a document's inspector: for each folder of a scene
/// node's properties tab, by its channel path from the node's root
/// ("./1/100" …), whether it is expanded. A path the map does not hold
/// counts as collapsed; a new state holds "./1/100" and "./1/200"
/// (Transform and Blending) expanded. Only channels of the properties folder
/// (paths starting "./1/") are kept.
///
/// File: one "inspector" element with one "collapseState" per entry, "id"
/// the path and "state" the expanded flag. An entry equal to its default (a
/// default path still expanded) is left out; a default folder the user
/// collapsed is written, so it stays collapsed when the project is read.
class QV_EXPORT QVInspectorState : public KWSerializer {
public:
    /// The paths expanded in a new state.
    static const char* const kDefaultExpanded[2];

    QVInspectorState();
    QVInspectorState(const QVInspectorState& other);
    QVInspectorState& operator=(const QVInspectorState& other);
    ~QVInspectorState() override;

    /// The channel's path from its root ("" for a channel without one).
    static KWString pathForChannel(const QVChannelBase* channel);
    /// Whether the state of the channel is kept: its path is at least 4
    /// characters long and starts with "./1/".
    static bool storesStateForPath(const KWString& path);
    bool storesStateForChannel(const QVChannelBase* channel) const;
    bool isExpandedForChannel(const QVChannelBase* channel) const;
    bool isCollapsedForChannel(const QVChannelBase* channel) const { return !isExpandedForChannel(channel); }
    /// Sets the entry of the channel's path when its state is kept.
    void setIsExpandedForChannel(bool expanded, const QVChannelBase* channel);
    /// Sets the entry of path, without the properties-folder test.
    void setIsExpandedForChannel(bool expanded, const KWString& path);
    /// The stored flag of path; false when the map does not hold it.
    bool isExpandedForPath(const KWString& path) const;
    const std::map<KWString, bool>& entries() const { return _expanded; }

    /// Starts "inspector" when the map is not empty (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Reads one "collapseState" (others are ignored); one without "id" is
    /// skipped. Entries are added or replaced, never removed.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    std::map<KWString, bool> _expanded;
};
