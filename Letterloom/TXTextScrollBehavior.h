#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <kernwell/KWRect.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVElement;
class QVRenderState;
class TXTextLayout;

/// Rolls a text layer (or any other element) across the frame without
/// keyframes: vertically like end credits or horizontally like a ticker.
/// The behaviour holds the settings; its curve nodes (TXTextScrollCurveNode
/// on the layer's pan and ticker positions, or on an element's position X
/// and Y, and TXTextLayoutBehaviorNode on a layer's layout method) compute
/// the offset of each frame. On a text layer it keeps the scroll or crawl
/// margins in step with the direction.
///
/// Threads: settings, attachment and notifications on the main thread. The
/// content bounds cache and the last per-frame step are shared by the X and
/// Y nodes, which may evaluate on several render threads at once: both are
/// guarded by the behaviour's state lock. Evaluation never writes channels;
/// the rate label is refreshed from the last computed rate on the main
/// thread (refreshScrollRateLabel).
class TX_EXPORT TXTextScrollBehavior : public QVChannelBehavior {
public:
    static const KWUUID kFactoryID;

    enum ChannelID : std::uint32_t {
        kDirectionID = 203,
        kFixedRateID = 204,
        kAutoRateID = 205,
        kSpeedControlID = 206,
        kVerticalFlickerID = 207,
        kStartPositionID = 208,
        kEndPositionID = 209,
        kHorizontalFlickerID = 210,
        kRateLabelID = 211,
        kLineSpacingID = 212,
        kAllowGlyphAnimationID = 213,
        kStartOffScreenID = 214,
        kReverseDirectionID = 215,
        kEndOffsetID = 216,
        kInitializedID = 217,
        kMajorVersionID = 218,
        kMinorVersionID = 219,
        kHiddenFlagID = 220,
    };
    enum Direction : int { kHorizontal = 0, kVertical = 1 };
    enum SpeedControl : int { kAutomatic = 0, kFixedRate = 1, kStartAndEnd = 2 };

    /// The plain behaviour: every channel at its default, sliders at the
    /// channel defaults (the factory's copies carry the slider settings).
    TXTextScrollBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies every channel and applies the slider settings; the bounds
    /// are measured again.
    TXTextScrollBehavior(const TXTextScrollBehavior& source, std::uint32_t copyFlags);
    ~TXTextScrollBehavior() override;

    /// std::bad_cast unless `other` is a scroll behaviour. Copies the
    /// attachment and the settings channels; the end position, start off
    /// screen and the hidden channels stay.
    TXTextScrollBehavior& operator=(const QVBehavior& other) override;

    void didAddToNode(QVSceneNode* node) override;
    /// Always true.
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    /// The inspector rules for every scroll behaviour of the list.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    /// Always true.
    bool hideShowChannelsInHUD() override;
    /// Only off text layers.
    bool canBake() override;
    /// Keeps the file's format version in the version channels.
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    void notify(unsigned int flags) override;
    /// Always true.
    bool needsToObserve() override;

    // --- Added operations, in slot order -----------------------------------------------------

    virtual void setEnableScrollRate(bool enable);
    virtual int getScrollDirection() const;
    virtual int getSpeedControl() const;
    virtual double getFixedScrollRate(const CMTime& t) const;
    /// The vertical flicker adjustment for a vertical scroll, otherwise the
    /// horizontal one (0 off, 1 whole pixels, 2 even pixels).
    virtual int getInterlaceAdjust() const;
    virtual TXTextLayout* getTextLayout() const { return _textLayout; }
    virtual QVElement* getElement() const { return _element; }
    virtual double getStartPosition() const;
    virtual double getEndPosition() const;
    virtual double getAutoScrollRate(const CMTime& t) const;
    /// On a text layer, scrolling vertically with flicker adjustment on and
    /// a speed control other than fixed rate.
    virtual bool canUseAdaptiveLineSpacing() const;
    /// The line-spacing mode when canUseAdaptiveLineSpacing, else 0.
    virtual int getAdaptiveLineSpacing() const;
    virtual bool getAllowGlyphAnimation() const;
    virtual bool getStartOffScreen() const;
    virtual QVChannelEnum* getScrollDirectionChan() const { return _direction; }
    virtual QVChannelEnum* getSpeedControlChan() const { return _speedControl; }
    virtual QVChannelDouble* getScrollFixedRateChan() const { return _fixedRate; }
    virtual QVChannelDouble* getScrollAutoRateChan() const { return _autoRate; }
    virtual QVChannelDouble* getStartPositionChan() const { return _startPosition; }
    virtual QVChannelDouble* getEndPositionChan() const { return _endPosition; }
    virtual QVChannelEnum* getAdaptiveLineSpacingChan() const { return _lineSpacing; }
    virtual QVChannelEnum* getInterlaceAdjustChan() const { return _verticalFlicker; }
    virtual QVChannelDouble* getScrollRateLabelChan() const { return _rateLabel; }
    virtual QVChannelBool* getAllowGlyphAnimationChan() const { return _allowGlyphAnimation; }

    // --- Non-virtual members ---------------------------------------------------------------------

    QVChannelEnum* getHorizontalFlickerChan() const { return _horizontalFlicker; }
    QVChannelBool* getStartOffScreenChan() const { return _startOffScreen; }
    QVChannelDouble* getEndOffsetChan() const { return _endOffset; }
    QVChannelBool* getInitializedChan() const { return _initialized; }
    QVChannelDouble* getMajorVersionChan() const { return _majorVersion; }
    QVChannelDouble* getMinorVersionChan() const { return _minorVersion; }
    QVChannelBool* getHiddenFlagChan() const { return _hiddenFlag; }

    /// Sets the minor format version (channel 219) at time zero.
    void setRevision(double revision);
    /// Read from a file of format 5.6 or older: the legacy offset rules.
    bool usesLegacyRules() const;

    /// The content's bounds (x, y, width, height), measured at `state` the
    /// first time after they were marked stale: a text layer's typographic
    /// bounds, another element's image bounds. Any thread.
    KWRect<double> getContentBounds(const QVRenderState& state);
    void setBoundsDirty();
    bool isBoundsDirty() const;

    /// The per-frame step the offset node last computed (automatic and
    /// start-and-end modes); 0 at first. Any thread.
    double getLastScrollStep() const;
    void setLastScrollStep(double step);
    /// The rate per frame the offset node last computed, which the rate
    /// label shows; refreshScrollRateLabel writes it into channel 211 (main
    /// thread).
    double getLastScrollRate() const { return _lastRate.load(std::memory_order_relaxed); }
    void setLastScrollRate(double rate) { _lastRate.store(rate, std::memory_order_relaxed); }
    void refreshScrollRateLabel();

    /// Derives the direction from the text layer's layout method and marks
    /// the behaviour initialised.
    void initializeParameters();
    /// The inspector's visibility from the current settings.
    void setResetChannelFlags();
    /// The channels a new behaviour shows at most.
    void setMaxVisibleChannels();

    /// The layout method a direction asks of the attached layer: scroll (3)
    /// when direction and text orientation cross, crawl (4) when they
    /// agree; -1 without a layer.
    int wantedLayoutMethod(int direction) const;

private:
    void bindChannels();
    void applySliderSettings();
    void prepareMargins();
    void attachCurveNode(QVChannel* channel, class QVBehaviorCurveNode* node);

    TXTextLayout* _textLayout = nullptr;
    QVElement* _element = nullptr;

    QVChannelEnum* _direction = nullptr;
    QVChannelEnum* _speedControl = nullptr;
    QVChannelDouble* _fixedRate = nullptr;
    QVChannelDouble* _autoRate = nullptr;
    QVChannelDouble* _startPosition = nullptr;
    QVChannelDouble* _endPosition = nullptr;
    QVChannelEnum* _verticalFlicker = nullptr;
    QVChannelEnum* _horizontalFlicker = nullptr;
    QVChannelEnum* _lineSpacing = nullptr;
    QVChannelDouble* _rateLabel = nullptr;
    QVChannelBool* _allowGlyphAnimation = nullptr;
    QVChannelBool* _startOffScreen = nullptr;
    QVChannelBool* _reverseDirection = nullptr;
    QVChannelDouble* _endOffset = nullptr;
    QVChannelBool* _initialized = nullptr;
    QVChannelDouble* _majorVersion = nullptr;
    QVChannelDouble* _minorVersion = nullptr;
    QVChannelBool* _hiddenFlag = nullptr;

    // Guards the bounds cache and the last step (shared by the X and Y
    // nodes).
    mutable std::recursive_mutex _stateLock;
    KWRect<double> _contentBounds{0, 0, -1, -1};
    bool _boundsDirty = true;
    double _lastStep = 0.0;
    std::atomic<double> _lastRate{0.0};
};
