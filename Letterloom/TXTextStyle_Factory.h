#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>

/// Makes text styles: each one built anew with its whole channel tree and
/// its default material (no prototype).
class TX_EXPORT TXTextStyle_Factory : public QVCoreFactory<QVStyleFactory> {
public:
    TXTextStyle_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~TXTextStyle_Factory() override;

    /// The registered singleton (null until the text framework is registered
    /// or getInstance makes it).
    static TXTextStyle_Factory* _instance;
    /// The singleton, made on first use (the text framework's registration
    /// then keeps it).
    static TXTextStyle_Factory* getInstance();

    /// A new TXTextStyle with `name` and `objectID` (0: the next object ID).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a TXTextStyle) with `copyFlags` as the copy mode;
    /// null when the source is not a text style.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    QVStyle* createStyle(const KWString& name, std::uint32_t objectID) override;
    QVStyle* createStyleCopy(QVStyle* source, std::uint32_t copyFlags) override;
    QVStyle* createStyleInstance(QVStyle* source) override;
};
