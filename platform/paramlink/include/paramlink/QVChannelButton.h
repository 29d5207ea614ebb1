#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBase.h>

#include <cstdint>

class KWUUID;
class QVChannelButton;
class QVChannelFactory;

/// What a button names by an action's name (a plug-in, say) performs the
/// action when the button is pressed.
class PL_EXPORT QVChannelButtonTarget {
public:
    virtual void performButtonAction(const KWString& selector, QVChannelButton& button) = 0;

protected:
    ~QVChannelButtonTarget() = default;
};

/// A push button in the inspector: no value, a title, and a callback that
/// pressing it calls with the context it was given, or an action named by
/// its selector name that pressing sends to a target. It carries the button
/// flag (0x3000000000) from construction. A copy keeps the callback, the
/// context, the selector name and the target; an owner that copies itself
/// points the context (or the target) at the copy.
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

    /// The action pressing sends to `target` (which may be null for none).
    void setCallbackSelectorAsString(const KWString& selector, QVChannelButtonTarget* target);
    const KWString& getCallbackSelectorAsString() const { return _selector; }
    void setCallbackTarget(QVChannelButtonTarget* target) { _target = target; }
    QVChannelButtonTarget* getCallbackTarget() const { return _target; }

    /// Calls the callback with the context, else sends the selector's
    /// action to the target; nothing without either.
    void press();

protected:
    /// For subclasses with a factory of their own.
    QVChannelButton(QVChannelFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags);

private:
    Callback _callback = nullptr;
    void* _context = nullptr;
    KWString _title;
    KWString _selector;
    QVChannelButtonTarget* _target = nullptr;
};

/// The button of a help text: a push button under its own factory, so the
/// inspector can draw it as a help button.
class PL_EXPORT QVChannelHelpButton : public QVChannelButton {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelHelpButton(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelHelpButton(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelHelpButton(const QVChannelHelpButton& other, QVChannelFolder* parent);
    ~QVChannelHelpButton() override;

    QVChannelBase* clone() const override;
};

/// The factory of QVChannelButton (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelButton_FactoryBase();
/// The factory of QVChannelHelpButton (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelHelpButton_FactoryBase();
