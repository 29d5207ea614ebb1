#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>

#include <cstdint>

class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class TXParagraphStyle;

/// Kinds of tab stop.
enum TXTabType : std::uint32_t {
    kTXTabLeft = 0,
    kTXTabCenter = 1,
    kTXTabRight = 2,
    kTXTabDecimal = 3,
};

/// The tab stop's own element form.
TX_EXPORT extern const KWScope TXTabStopScope[];

/// One tab stop of a paragraph: a position and a type, each a channel, in a
/// folder of its own under the paragraph's heading folder (so that the
/// inspector and the ruler can show and edit them). The position and type
/// used everywhere are the channels' values at time zero.
///
/// Every tab stop's folder has the identifier 501 and is not saved with the
/// layer's channels: the paragraph writes its tab stops as elements.
class TX_EXPORT TXTabStop : public KWSerializer {
public:
    enum : std::uint32_t {
        kFolderID = 501,
        kPositionID = 502,
        kTypeID = 503,
    };

    explicit TXTabStop(TXParagraphStyle* paragraph);
    TXTabStop(TXParagraphStyle* paragraph, double position);
    TXTabStop(TXParagraphStyle* paragraph, double position, TXTabType type);
    ~TXTabStop() override;
    TXTabStop(const TXTabStop&) = delete;
    TXTabStop& operator=(const TXTabStop&) = delete;

    double getPosition() const;
    /// Never below 0.
    void setPosition(double position);
    /// The type at time zero (the index of the type menu).
    int getTypeAsIndex() const;
    void setType(std::uint32_t type);

    QVChannelFolder& getFolder() const { return *_folder; }
    QVChannelDouble& getPositionChannel() const { return *_position; }
    QVChannelEnum& getTypeChannel() const { return *_type; }

    bool operator<(const TXTabStop& other) const { return getPosition() < other.getPosition(); }
    struct CompareTabPositions {
        bool operator()(const TXTabStop* a, const TXTabStop* b) const { return *a < *b; }
    };

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    // The folder is owned by the paragraph's heading folder until the
    // paragraph takes it out; the channels are the folder's children.
    QVChannelFolder* _folder;
    QVChannelDouble* _position;
    QVChannelEnum* _type;
};
