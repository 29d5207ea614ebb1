#pragma once

#include <handlewick/HKChannelPositionOSC.h>

/// The position control of a generator's positions, which are stored in the
/// generator's own image space: the subclass maps between that space and
/// film space (generatorToFilm, filmToGenerator; the base's are the
/// identity) and reads and writes the stored values (getGeneratorPoint,
/// setGeneratorPoint).
class HK_EXPORT HKChannelPositionGeneratorOSC : public HKChannelPositionOSC {
public:
    HKChannelPositionGeneratorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                  QVChannelBase* channel);
    ~HKChannelPositionGeneratorOSC() override;

    virtual KWVector2<double> generatorToFilm(const KWVector2<double>& p);
    virtual KWVector2<double> filmToGenerator(const KWVector2<double>& p);
    virtual bool getGeneratorPoint(int index, KWVector2<double>& p);
    virtual void setGeneratorPoint(int index, const KWVector2<double>& p);

    bool getPositionPoint(int index, KWVector2<double>& film) override;
    void setPositionPoint(int index, const KWVector2<double>& film) override;
};
