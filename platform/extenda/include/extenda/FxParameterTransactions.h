#pragma once

// Parameter transactions: one parameter's description (ID, name, defaults,
// ranges, flags) as the host hands it to a plug-in that asks for its
// parameters as a list. The strings are owned by the transaction.

#include <extenda/FxAPI.h>
#include <extenda/FxTypes.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

class FxParameterTransaction {
public:
    /// The kind of a transaction, for a plug-in that reads a list of them.
    enum Kind : std::int32_t {
        kBase, kFloat, kInt, kAngle, kPercent, kBool, kRGBAColor, kRGBColor, kPoint, kEnum, kGroup,
        kEndGroup, kString, kFont, kPushButton, kHelpButton, kHistogram, kGradient, kPath, kImage,
    };

    FxParameterTransaction(std::uint32_t parameterID, const char* name, std::uint32_t flags, std::int32_t type)
        : _parameterID(parameterID), _name(copy(name)), _flags(flags), _transactionType(type)
    {
    }
    FxParameterTransaction(const FxParameterTransaction& other)
        : _parameterID(other._parameterID), _name(copy(other._name)), _flags(other._flags),
          _transactionType(other._transactionType), _time(other._time)
    {
    }
    FxParameterTransaction& operator=(const FxParameterTransaction&) = delete;
    virtual ~FxParameterTransaction() { std::free(_name); }

    virtual Kind kind() const { return kBase; }
    /// Takes the parameter's current value at `time` from the host (kinds
    /// without a value keep nothing).
    virtual void setValueFromHost(FxParameterRetrievalAPI* /*host*/, FxTime /*time*/) {}
    std::uint32_t parameterID() const { return _parameterID; }
    const char* parameterName() const { return _name ? _name : ""; }
    std::uint32_t parameterFlags() const { return _flags; }
    std::int32_t transactionType() const { return _transactionType; }
    const CMTime& parameterTime() const { return _time; }
    void setParameterTime(const CMTime& time) { _time = time; }

protected:
    static char* copy(const char* text)
    {
        if (!text)
            return nullptr;
        const std::size_t size = std::strlen(text) + 1;
        char* result = static_cast<char*>(std::malloc(size));
        if (result)
            std::memcpy(result, text, size);
        return result;
    }

private:
    std::uint32_t _parameterID;
    char* _name;
    std::uint32_t _flags;
    std::int32_t _transactionType;
    CMTime _time = kCMTimeInvalid;
};

/// A slider: default, value range, slider range and step.
class FxFloatParameterTransaction : public FxParameterTransaction {
public:
    FxFloatParameterTransaction(std::uint32_t parameterID, const char* name, double defaultValue, double parameterMin,
                                double parameterMax, double sliderMin, double sliderMax, double sliderDelta,
                                std::uint32_t flags, std::int32_t type)
        : FxParameterTransaction(parameterID, name, flags, type), defaultValue(defaultValue),
          parameterMin(parameterMin), parameterMax(parameterMax), sliderMin(sliderMin), sliderMax(sliderMax),
          sliderDelta(sliderDelta)
    {
    }
    Kind kind() const override { return kFloat; }
    void setValueFromHost(FxParameterRetrievalAPI* host, FxTime time) override
    {
        if (host)
            host->getFloatValue(&value, parameterID(), time);
    }
    double defaultValue, parameterMin, parameterMax, sliderMin, sliderMax, sliderDelta;
    double value = 0.0;
};

class FxAngleParameterTransaction : public FxFloatParameterTransaction {
public:
    using FxFloatParameterTransaction::FxFloatParameterTransaction;
    Kind kind() const override { return kAngle; }
};

class FxPercentParameterTransaction : public FxFloatParameterTransaction {
public:
    using FxFloatParameterTransaction::FxFloatParameterTransaction;
    Kind kind() const override { return kPercent; }
};

class FxIntParameterTransaction : public FxParameterTransaction {
public:
    FxIntParameterTransaction(std::uint32_t parameterID, const char* name, std::int32_t defaultValue,
                              std::int32_t parameterMin, std::int32_t parameterMax, std::int32_t sliderMin,
                              std::int32_t sliderMax, std::int32_t sliderDelta, std::uint32_t flags, std::int32_t type)
        : FxParameterTransaction(parameterID, name, flags, type), defaultValue(defaultValue),
          parameterMin(parameterMin), parameterMax(parameterMax), sliderMin(sliderMin), sliderMax(sliderMax),
          sliderDelta(sliderDelta)
    {
    }
    Kind kind() const override { return kInt; }
    void setValueFromHost(FxParameterRetrievalAPI* host, FxTime time) override
    {
        if (host)
            host->getIntValue(&value, parameterID(), time);
    }
    std::int32_t defaultValue, parameterMin, parameterMax, sliderMin, sliderMax, sliderDelta;
    std::int32_t value = 0;
};

class FxBoolParameterTransaction : public FxParameterTransaction {
public:
    FxBoolParameterTransaction(std::uint32_t parameterID, const char* name, bool defaultValue, std::uint32_t flags,
                               std::int32_t type)
        : FxParameterTransaction(parameterID, name, flags, type), defaultValue(defaultValue)
    {
    }
    Kind kind() const override { return kBool; }
    void setValueFromHost(FxParameterRetrievalAPI* host, FxTime time) override
    {
        if (host)
            host->getBoolValue(&value, parameterID(), time);
    }
    bool defaultValue;
    bool value = false;
};

class FxRGBColorParameterTransaction : public FxParameterTransaction {
public:
    FxRGBColorParameterTransaction(std::uint32_t parameterID, const char* name, double red, double green, double blue,
                                   std::uint32_t flags, std::int32_t type)
        : FxParameterTransaction(parameterID, name, flags, type), defaultRed(red), defaultGreen(green),
          defaultBlue(blue)
    {
    }
    Kind kind() const override { return kRGBColor; }
    void setValueFromHost(FxParameterRetrievalAPI* host, FxTime time) override
    {
        if (host)
            host->getRGBAColor(&valueRed, &valueGreen, &valueBlue, &valueAlpha, parameterID(), time);
    }
    double defaultRed, defaultGreen, defaultBlue;
    double valueRed = 0.0, valueGreen = 0.0, valueBlue = 0.0, valueAlpha = 1.0;
};

class FxRGBAColorParameterTransaction : public FxRGBColorParameterTransaction {
public:
    FxRGBAColorParameterTransaction(std::uint32_t parameterID, const char* name, double red, double green,
                                    double blue, double alpha, std::uint32_t flags, std::int32_t type)
        : FxRGBColorParameterTransaction(parameterID, name, red, green, blue, flags, type), defaultAlpha(alpha)
    {
    }
    Kind kind() const override { return kRGBAColor; }
    double defaultAlpha;
};

class FxPointParameterTransaction : public FxParameterTransaction {
public:
    FxPointParameterTransaction(std::uint32_t parameterID, const char* name, double x, double y, std::uint32_t flags,
                                std::int32_t type)
        : FxParameterTransaction(parameterID, name, flags, type), defaultX(x), defaultY(y)
    {
    }
    Kind kind() const override { return kPoint; }
    void setValueFromHost(FxParameterRetrievalAPI* host, FxTime time) override
    {
        if (host)
            host->getXYValue(&valueX, &valueY, parameterID(), time);
    }
    double defaultX, defaultY;
    double valueX = 0.0, valueY = 0.0;
};

/// A popup menu; the entries are not carried (the plug-in knows them).
class FxEnumParameterTransaction : public FxParameterTransaction {
public:
    FxEnumParameterTransaction(std::uint32_t parameterID, const char* name, std::uint32_t defaultValue,
                               std::uint32_t flags, std::int32_t type)
        : FxParameterTransaction(parameterID, name, flags, type), defaultValue(defaultValue)
    {
    }
    Kind kind() const override { return kEnum; }
    void setValueFromHost(FxParameterRetrievalAPI* host, FxTime time) override
    {
        std::int32_t index = 0;
        if (host && host->getIntValue(&index, parameterID(), time))
            value = static_cast<std::uint32_t>(index);
    }
    std::uint32_t defaultValue;
    std::uint32_t value = 0;
};

/// A parameter that holds text: the string value may be null.
class FxStringParameterTransaction : public FxParameterTransaction {
public:
    FxStringParameterTransaction(std::uint32_t parameterID, const char* name, const char* value, std::uint32_t flags,
                                 std::int32_t type)
        : FxParameterTransaction(parameterID, name, flags, type), _value(copy(value))
    {
    }
    FxStringParameterTransaction(const FxStringParameterTransaction& other)
        : FxParameterTransaction(other), _value(copy(other._value))
    {
    }
    ~FxStringParameterTransaction() override { std::free(_value); }
    Kind kind() const override { return kString; }
    /// Null when none was given.
    const char* stringValue() const { return _value; }

private:
    char* _value;
};

class FxPushButtonParameterTransaction : public FxStringParameterTransaction {
public:
    using FxStringParameterTransaction::FxStringParameterTransaction;
    Kind kind() const override { return kPushButton; }
};

class FxHelpButtonParameterTransaction : public FxStringParameterTransaction {
public:
    using FxStringParameterTransaction::FxStringParameterTransaction;
    Kind kind() const override { return kHelpButton; }
};

class FxFontParameterTransaction : public FxStringParameterTransaction {
public:
    using FxStringParameterTransaction::FxStringParameterTransaction;
    Kind kind() const override { return kFont; }
    const char* defaultFontName() const { return stringValue(); }
};

/// Parameters described by their ID, name and flags alone.
#define EXTENDA_PLAIN_TRANSACTION(Name, KindValue)                                                                   \
    class Name : public FxParameterTransaction {                                                                    \
    public:                                                                                                         \
        Name(std::uint32_t parameterID, const char* name, std::uint32_t flags, std::int32_t type)                   \
            : FxParameterTransaction(parameterID, name, flags, type)                                                \
        {                                                                                                           \
        }                                                                                                           \
        Kind kind() const override { return KindValue; }                                                            \
    };
EXTENDA_PLAIN_TRANSACTION(FxGroupParameterTransaction, kGroup)
EXTENDA_PLAIN_TRANSACTION(FxEndGroupParameterTransaction, kEndGroup)
EXTENDA_PLAIN_TRANSACTION(FxHistogramParameterTransaction, kHistogram)
EXTENDA_PLAIN_TRANSACTION(FxGradientParameterTransaction, kGradient)
EXTENDA_PLAIN_TRANSACTION(FxPathParameterTransaction, kPath)
EXTENDA_PLAIN_TRANSACTION(FxImageParameterTransaction, kImage)
#undef EXTENDA_PLAIN_TRANSACTION
