#pragma once

#include <Letterloom/LetterloomExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// The text style's font-collection enumeration ("Text Format Collection");
/// the collection picker fills and reads it. When an undo replaces it, the
/// font-family pickers are told (kNtfyFontCollectionChanged on the default
/// notification centre), unless the application is hosted.
class TX_EXPORT TXCollectionEnum : public QVChannelEnum {
public:
    /// "TXFontFamilyPopUpController::FontCollectionChanged".
    static const char* const kNtfyFontCollectionChanged;

    TXCollectionEnum(const KWString& items, QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                     std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl = nullptr,
                     const QVChannelInfo* info = nullptr);
    TXCollectionEnum(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                     std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    TXCollectionEnum(int defaultValue, const KWString& items, const KWString& name, QVChannelFolder* parent,
                     std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl = nullptr,
                     const QVChannelInfo* info = nullptr);
    TXCollectionEnum(QVFactory* factory, const KWString& name, std::uint32_t id);
    TXCollectionEnum(const TXCollectionEnum& other, QVChannelFolder* parent);
    ~TXCollectionEnum() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;
    void undoDidReplace() override;
};
