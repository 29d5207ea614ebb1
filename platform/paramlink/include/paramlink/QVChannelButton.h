#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBase.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A push button in the inspector: no value, a title, and a callback that
/// pressing it calls with the context it was given. It carries the button
/// flag (0x3000000000) from construction. A copy keeps the callback and the
/// context; an owner that copies itself points the context at the copy.
class PL_EXPORT QVChannelButton : public QVChannelBase {
public:
    using Callback = void (*)(void* context);

    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelButton(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                    Callback callback = nullptr, void* context = nullptr);
    /// No parent folder, flags 0 apart from the button flag (the factory's
    /// create operations).
    QVChannelButton(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelButton(const QVChannelButton& other, QVChannelFolder* parent);
    ~QVChannelButton() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    void setCallback(Callback callback, void* context);
    Callback getCallback() const { return _callback; }
    void setContext(void* context) { _context = context; }
    void* getContext() const { return _context; }
    const KWString& getTitle() const { return _title; }
    void setTitle(const KWString& title) { _title = title; }

    /// Calls the callback with the context; nothing without a callback.
    void press();

private:
    Callback _callback = nullptr;
    void* _context = nullptr;
    KWString _title;
};

/// The factory of QVChannelButton (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelButton_FactoryBase();
