#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// The progress of a long task an object runs (an analysis, say): a value
/// between 0 and a maximum (100 unless set), or no measurable progress at
/// all (indeterminate), in which case the task may be running (animating)
/// or waiting. The inspector shows it; the user does not edit it. The
/// maximum and the two switches are the task's state, not saved.
class PL_EXPORT QVChannelProgress : public QVChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelProgress(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelProgress(QVFactory* factory, const KWString& name, std::uint32_t id,
                      const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelProgress(const QVChannelProgress& other, QVChannelFolder* parent);
    ~QVChannelProgress() override;

    QVChannelBase* clone() const override;

    double getMaxValue() const { return _maxValue; }
    /// A maximum that is not positive and finite counts as 100.
    void setMaxValue(double maximum);
    bool isIndeterminate() const { return _indeterminate; }
    void setIndeterminate(bool on) { _indeterminate = on; }
    bool isAnimating() const { return _animating; }
    void setAnimating(bool on) { _animating = on; }

    static const QVChannelImpl* getSharedImpl();
    static const QVChannelInfo* getSharedInfo();

private:
    double _maxValue = 100;
    bool _indeterminate = false;
    bool _animating = false;
};

/// The factory of QVChannelProgress (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelProgress_FactoryBase();
