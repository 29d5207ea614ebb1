// The info bar under the canvas: the colour under the pointer, the pointer's
// position and the frame rate while playing.

#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/UI/QVCanvasInfoBarView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Three decimals, so 0.5 gives "0.500". The buffer size is passed on, so a very large value is cut
// to 31 characters instead of overrunning it.
std::string infoFloatText(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
    return text;
}

float infoClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

// The widths use the same units as a placement's x, and infoPlacePart adds them up to find where
// the next part starts. A part of 260 followed by one of 110 puts the third at 370.
double QVCanvasModule::infoBarPartWidth(InfoBarPart part)
{
    switch (part) {
    case InfoBarPart::rgbFloat: return 260.0;
    case InfoBarPart::rgbPercent: return 230.0;
    case InfoBarPart::hsv: return 230.0;
    case InfoBarPart::position: return 110.0;
    case InfoBarPart::fps: return 70.0;
    case InfoBarPart::objectStatus: return 400.0;
    }
    // A value without a case takes no room in the strip.
    return 0.0;
}

// The fraction is cut toward zero, so 12.9 gives 12 and -0.5 gives 0. NaN fails the comparison
// with itself and gives 0, since clamping would let it through to the conversion.
int QVCanvasModule::infoBarCoordinate(double v)
{
    // Far out when zoomed in on a distant object: beyond ±2³¹ the
    // conversion would be undefined.
    if (!(v == v))
        return 0;
    // Both limits of a 32-bit int are exact as doubles, so a clamped value is in range for the
    // cast.
    constexpr double lo = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int>(std::clamp(v, lo, hi));
}

// Hue comes out in degrees, saturation and value in percent, all cut to whole numbers. For 0.5,
// 0.25, 0 the maximum is 0.5 and the difference 0.5: hue is 0.25 / 0.5 * 60 = 30, saturation 100
// and value 50.
void QVCanvasModule::infoBarHSV(float R, float G, float B, int& hue, int& saturation, int& value)
{
    const float M = std::max({R, G, B}), m = std::min({R, G, B});
    float h = 0.0f, s = 0.0f;
    // Greys would divide by a zero difference and near-black by a tiny maximum, so both keep hue
    // and saturation at 0.
    if (!(M == m || (M > -0.00001f && M < 0.00001f))) {
        const float d = M - m;
        // The largest component picks the part of the colour circle, in steps of 60 degrees:
        // around 0 for red, 2 for green and 4 for blue. The other two give an offset between -1
        // and 1.
        if (M == R)
            h = (G - B) / d;
        else if (M == G)
            h = (B - R) / d + 2.0f;
        else
            h = (R - G) / d + 4.0f;
        h *= 60.0f;
        // Hue is negative when red is largest and blue exceeds green. For 1, 0, 0.5 it is -30 and
        // becomes 330.
        if (h < 0.0f)
            h += 360.0f;
        s = d / M * 100.0f;
    }
    hue = static_cast<int>(h);
    saturation = static_cast<int>(s);
    value = static_cast<int>(M * 100.0f);
}

// The event is turned into film coordinates by the viewer it came from. Without a viewer the
// update still runs, at the origin, so the layout is brought up to date.
void QVCanvasModule::updateInfoBarWithEvent(const ui::Event& e, QVGLViewer* viewer)
{
    double point[2] = {0.0, 0.0};
    if (viewer) {
        const KWVector2<float> film = viewer->filmCoords2DForEvent(&e);
        // Just x is scaled by the pixel aspect ratio. The scaled point is both the position shown
        // and the place where the colour is sampled.
        point[0] = film.x * viewer->getPixelAspectRatio();
        point[1] = film.y;
    }
    updateInfoBarWithFilm(point, viewer);
}

namespace {

/// Shows part at p (adding or moving it) or removes it; whether the strip changed.
bool infoPlacePart(std::vector<QVCanvasModule::InfoBarPlacement>& parts, QVCanvasModule::InfoBarPart part, bool shown,
               double& p)
{
    // p is the running left edge of the strip. It moves on by the part's width when the part is
    // shown and stays when it is not, so the order of the calls is the order on screen.
    auto it = std::find_if(parts.begin(), parts.end(), [&](const auto& e) { return e.part == part; });
    if (!shown) {
        if (it == parts.end())
            return false;
        parts.erase(it);
        return true;
    }
    bool changed = false;
    if (it == parts.end()) {
        // New parts go to the end of the vector, so its order need not be the order on screen. The
        // x of each placement decides that, and parts are looked up by kind.
        parts.push_back({part, p, 1.0, QVCanvasModule::infoBarPartWidth(part)});
        changed = true;
    } else if (it->x != p) {
        it->x = p;
        changed = true;
    }
    p += QVCanvasModule::infoBarPartWidth(part);
    return changed;
}

bool infoHasPart(const std::vector<QVCanvasModule::InfoBarPlacement>& parts, QVCanvasModule::InfoBarPart part)
{
    return std::any_of(parts.begin(), parts.end(), [&](const auto& e) { return e.part == part; });
}

} // namespace

namespace {

/// Redraws the strip when an update ends, whichever way it returns.
struct InfoBarRefresh {
    // The guard holds a reference and runs at the end of its scope. Where functions with a guard
    // call each other, the outer one refreshes last, after the texts are set.
    QVCanvasModule& module;
    ~InfoBarRefresh() { module.refreshInfoBarView(); }
};

} // namespace

// An empty strip is hidden. The active viewer is asked to redraw as well, since the strip is
// painted with the canvas.
void QVCanvasModule::refreshInfoBarView()
{
    if (!_infoBarView)
        return;
    _infoBarView->setHidden(_infoBarParts.empty());
    if (_activeView)
        _activeView->postRedisplay(false);
}

// The parts are laid out first, then position and colour are renewed if the pointer reached
// another whole coordinate, and last the frame rate if its interval has passed.
void QVCanvasModule::updateInfoBarWithFilm(const double point[2], QVGLViewer* viewer)
{
    const InfoBarRefresh refresh{*this};
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    // Without a preference manager, colour and position are off and the frame rate is on.
    const bool showColor = prefs && prefs->getInfoBarShowColor();
    const unsigned mode = prefs ? static_cast<unsigned>(prefs->getInfoBarColorMode()) : 0u;
    const bool showPosition = prefs && prefs->getInfoBarShowCoordinates();
    const bool showRate = !prefs || prefs->getInfoBarShowFrameRate();
    QVGLViewer* active = activeView();
    const bool playing = active && active->isPlaying();

    // Layout.
    bool changed = false;
    // The object status has the strip to itself, so a pointer update takes it out before placing
    // the usual parts.
    if (infoHasPart(_infoBarParts, InfoBarPart::objectStatus)) {
        _infoBarParts.erase(std::remove_if(_infoBarParts.begin(), _infoBarParts.end(),
                                           [](const auto& e) { return e.part == InfoBarPart::objectStatus; }),
                            _infoBarParts.end());
        changed = true;
    }
    double p = 0.0;
    const bool color = showColor && mode <= 2;
    // The |= form runs each call even after a change was found. A short-circuiting test would skip
    // later parts and leave p behind. In mode 1 with all parts shown, the position lands at 230
    // and the rate at 340.
    changed |= infoPlacePart(_infoBarParts, InfoBarPart::rgbFloat, color && mode == 0, p);
    changed |= infoPlacePart(_infoBarParts, InfoBarPart::rgbPercent, color && mode == 1, p);
    changed |= infoPlacePart(_infoBarParts, InfoBarPart::hsv, color && mode == 2, p);
    changed |= infoPlacePart(_infoBarParts, InfoBarPart::position, showPosition, p);
    changed |= infoPlacePart(_infoBarParts, InfoBarPart::fps, showRate && playing, p);
    if (changed)
        ++_infoBar.redraws;

    // Position.
    const int ix = infoBarCoordinate(point[0]), iy = infoBarCoordinate(point[1]);
    // Whole coordinates are compared, so a movement within one of them takes no new sample.
    const bool moved = ix != _infoLastMouseX || iy != _infoLastMouseY;
    if (showPosition && moved) {
        _infoBar.x = std::to_string(ix);
        _infoBar.y = std::to_string(iy);
    }

    // Colour.
    if (color && moved && viewer) {
        const KWColorSpaceHandle sRGB = KWColorSpaceCache::getColorSpaceByID(0);
        KWColor sample(0.0f, 0.0f, 0.0f, 0.0f, sRGB);
        viewer->getImageSample(sample, point[0], point[1], false);
        // The background is later converted into this space, so that both colours can be mixed
        // component by component.
        const KWColorSpaceHandle space = sample.getColorSpace() ? sample.getColorSpace() : sRGB;
        float r = sample.getRed(), g = sample.getGreen(), b = sample.getBlue(), a = sample.getAlpha();
        // This undoes the multiplication by alpha: a stored red of 0.25 at alpha 0.5 becomes 0.5.
        // Full transparency is left alone, as it would divide by zero.
        if (a > 0.0f)
            r /= a, g /= a, b /= a;
        QVScene* scene = viewer->getScene();
        const QVViewerState* state = viewer->getViewerState();
        const std::uint32_t viewMode = state ? state->getViewMode() : 0;
        float br = 0.0f, bg = 0.0f, bb = 0.0f, ba = 0.0f;
        if (scene) {
            // A background without a colour space stays black, and so does the one used when there
            // is no scene.
            const KWColor& bgColor = scene->getSettings().backgroundColor;
            if (bgColor.getColorSpace())
                bgColor.getRGBA(space, br, bg, bb, ba);
            br = infoClamp01(br), bg = infoClamp01(bg), bb = infoClamp01(bb);
        }
        // In these view modes the numbers show the colour laid over the background: background 0.2
        // and colour 1.0 at alpha 0.25 give 0.2 * 0.75 + 0.25 = 0.4. A viewer without a state
        // counts as mode 0.
        if (viewMode == 0 || (viewMode >= 4 && viewMode <= 8)) {
            r = br * (1 - a) + r * a;
            g = bg * (1 - a) + g * a;
            b = bb * (1 - a) + b * a;
        } else if (viewMode >= 1 && viewMode <= 3) {
            // Modes 1 to 3 keep the colour unblended, except that a practically transparent sample
            // shows the background.
            if (a > -0.00001f && a < 0.00001f)
                r = br, g = bg, b = bb;
        }
        KWColor shown(r, g, b, a, space);
        const KWColorSpaceHandle gamutSpace = getColorSpaceForViewGamut();
        float vr = r, vg = g, vb = b, va = a;
        if (gamutSpace)
            shown.getRGBA(gamutSpace, vr, vg, vb, va);
        // The test must come before the clamp, which removes the negative values it looks for.
        // Down to -0.005 is tolerated: -0.003 passes and -0.01 sets the flag.
        _infoBar.outOfGamut = vr < -0.005f || vg < -0.005f || vb < -0.005f;
        vr = infoClamp01(vr), vg = infoClamp01(vg), vb = infoClamp01(vb);
        // The numbers use the UI colour space of the scene's working gamut, while the swatch uses
        // the view gamut. Without such a space they stay in the sample's own.
        float ur = r, ug = g, ub = b, ua = a;
        if (scene)
            if (const KWColorSpaceHandle ui = KWGetUIColorSpace(scene->getWorkingGamut()))
                shown.getRGBA(ui, ur, ug, ub, ua);
        // Tiny values become a plain zero, otherwise -0.0004 would print as "-0.000".
        auto tiny = [](float& v) {
            if (std::fabs(v) < 0.001f)
                v = 0.0f;
        };
        tiny(ur), tiny(ug), tiny(ub);
        const float values[4] = {ur, ug, ub, ua};
        ++_infoBar.samples;
        // A layout change forces new texts even for an equal colour, because the three modes write
        // into the same strings in different units.
        if (changed || !std::equal(values, values + 4, _infoLastColor)) {
            std::copy(values, values + 4, _infoLastColor);
            if (mode == 0) {
                _infoBar.red = infoFloatText(ur), _infoBar.green = infoFloatText(ug);
                _infoBar.blue = infoFloatText(ub), _infoBar.alpha = infoFloatText(ua);
            } else if (mode == 1) {
                _infoBar.red = std::to_string(static_cast<int>(ur * 100));
                _infoBar.green = std::to_string(static_cast<int>(ug * 100));
                _infoBar.blue = std::to_string(static_cast<int>(ub * 100));
                _infoBar.alpha = std::to_string(static_cast<int>(ua * 100));
            } else {
                int h = 0, s = 0, v = 0;
                infoBarHSV(ur, ug, ub, h, s, v);
                _infoBar.red = std::to_string(h), _infoBar.green = std::to_string(s);
                _infoBar.blue = std::to_string(v);
                _infoBar.alpha = std::to_string(static_cast<int>(ua * 100));
            }
            // The swatch takes the clamped view-gamut colour with the sampled alpha, not the
            // converted one.
            _infoBar.swatch[0] = vr, _infoBar.swatch[1] = vg, _infoBar.swatch[2] = vb, _infoBar.swatch[3] = a;
        }
    }
    // The pointer's place is kept for the next update.
    _infoLastMouseX = ix;
    _infoLastMouseY = iy;

    // Frame rate, at most every 0.3 s.
    if (infoHasPart(_infoBarParts, InfoBarPart::fps) && active) {
        // A clock set on the module replaces the steady one. Both must count in seconds, as the
        // difference is compared with 0.3.
        const double now = _infoBarClock ? _infoBarClock()
                                         : std::chrono::duration<double>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count();
        if (now - _lastFPSUpdateTime >= 0.3) {
            _lastFPSUpdateTime = now;
            const double rate = active->getPlaybackFrameRate();
            const int whole = static_cast<int>(rate);
            if (whole != _infoLastRate)
                _infoBar.fps = rate == 0.0 ? QVLocalizedString("Canvas View Zero Frame Rate").toUTF8()
                                           : std::to_string(whole);
            _infoLastRate = whole;
        }
    }
}

void QVCanvasModule::updateInfoBarFrameRate()
{
    // Called for every frame played: the strip (drawn in the canvas's GL)
    // is redrawn only when what it shows changed, not with a second draw of
    // the whole canvas after each frame.
    const std::string shownRate = _infoBar.fps;
    // The state is noted before anything changes, and the guard below compares it with what is
    // there at the end.
    const auto redraws = _infoBar.redraws;
    const bool hidden = _infoBarParts.empty();
    struct ChangedRefresh {
        QVCanvasModule& module;
        const std::string& rate;
        int redraws;
        bool hidden;
        ~ChangedRefresh()
        {
            if (module._infoBar.fps != rate || module._infoBar.redraws != redraws ||
                module._infoBarParts.empty() != hidden)
                module.refreshInfoBarView();
        }
    } refresh{*this, shownRate, redraws, hidden};
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const bool showRate = !prefs || prefs->getInfoBarShowFrameRate();
    QVGLViewer* active = activeView();
    double p = 0.0;
    // The rate goes after the other parts. With 230 and 110 present it lands at 340, where the
    // full layout puts it, so it does not move back and forth between the two updates.
    for (const InfoBarPlacement& e : _infoBarParts)
        if (e.part != InfoBarPart::fps && e.part != InfoBarPart::objectStatus)
            p += e.width;
    if (showRate && active && active->isPlaying()) {
        if (infoPlacePart(_infoBarParts, InfoBarPart::fps, true, p))
            ++_infoBar.redraws;
        const double now = _infoBarClock ? _infoBarClock()
                                         : std::chrono::duration<double>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count();
        if (now - _lastFPSUpdateTime >= 0.3) {
            _lastFPSUpdateTime = now;
            const double rate = active->getPlaybackFrameRate();
            const int whole = static_cast<int>(std::lround(rate));
            // The text is written anew just when the whole number changes, which keeps the string
            // equal for the guard and saves a redraw.
            if (whole != _infoLastRate)
                _infoBar.fps = rate == 0.0 ? QVLocalizedString("Canvas View Zero Frame Rate").toUTF8()
                                           : std::to_string(whole);
            _infoLastRate = whole;
        }
    } else if (infoPlacePart(_infoBarParts, InfoBarPart::fps, false, p)) {
        ++_infoBar.redraws;
    }
}

void QVCanvasModule::displayObjectStatusView()
{
    const InfoBarRefresh refresh{*this};
    bool removed = false;
    // A status part already present is kept, so repeated status updates do not add a second one.
    auto it = std::remove_if(_infoBarParts.begin(), _infoBarParts.end(),
                             [](const auto& e) { return e.part != InfoBarPart::objectStatus; });
    if (it != _infoBarParts.end()) {
        _infoBarParts.erase(it, _infoBarParts.end());
        removed = true;
    }
    if (!infoHasPart(_infoBarParts, InfoBarPart::objectStatus))
        _infoBarParts.push_back({InfoBarPart::objectStatus, 0.0, 1.0, infoBarPartWidth(InfoBarPart::objectStatus)});
    if (removed)
        ++_infoBar.redraws;
    // The next pointer movement rebuilds the other parts and shows them anew.
    _infoLastMouseX = _infoLastMouseY = INT32_MIN;
}

void QVCanvasModule::updateInfoBarObjectStatus(const std::string* status)
{
    const InfoBarRefresh refresh{*this};
    displayObjectStatusView();
    // A null status switches the strip to the status part but keeps the earlier text. A new plain
    // text clears the runs, which belonged to the old one.
    if (status) {
        _infoBar.status = *status;
        _infoBar.statusRuns.clear();
    }
}

void QVCanvasModule::updateInfoBarObjectStatus(const QVInfoBarStatusText& status)
{
    const InfoBarRefresh refresh{*this};
    displayObjectStatusView();
    // Text and runs are replaced together, as the runs describe this text.
    _infoBar.status = status.text;
    _infoBar.statusRuns = status.runs;
}

void QVCanvasModule::hideInfoBarObjectStatus()
{
    const InfoBarRefresh refresh{*this};
    auto it = std::remove_if(_infoBarParts.begin(), _infoBarParts.end(),
                             [](const auto& e) { return e.part == InfoBarPart::objectStatus; });
    // Nothing to remove, so redraws is not counted up. The other parts come back with the next
    // pointer update.
    if (it == _infoBarParts.end())
        return;
    _infoBarParts.erase(it, _infoBarParts.end());
    ++_infoBar.redraws;
}
