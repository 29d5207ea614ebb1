/*
 * Declares a serializer that overrides both directions of the stream protocol, writing and
 * parsing, and adds no data members of its own. Its constructors, assignment and destructor are
 * declared here and defined out of line, within the exported class.
 */
#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

class QV_EXPORT QVProjectPanelState : public KWSerializer {
public:
    QVProjectPanelState();
    QVProjectPanelState(const QVProjectPanelState& other);
    QVProjectPanelState& operator=(const QVProjectPanelState& other);
    ~QVProjectPanelState() override;

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
};
