/*
 * Each table entry turns a GL call into a Call and hands it to the recorder that sCurrent names on
 * this thread. On the way, track() keeps a matrix stack in step with the matrix calls and writes
 * each vertex's transformed position into its Call before it is stored. Matrix loads, array
 * pointers, indexed draws and queries have entries of their own, because their pointers must be
 * read or written during the call. Tests then read the stored calls back raw, by name, or grouped
 * into primitives and elements.
 */
#pragma once

// A GL dispatch that records every call instead of making it, for tests of
// immediate-mode drawing. While a GLRecorder lives, every Rasterine::GL made
// on the test's thread goes to it (no context is needed): each call is kept
// with its name and its numeric arguments, and each vertex also with the
// position the model-view matrix (followed through push, pop, load, mult,
// translate, rotate and scale) gives it. Queries answer zeros unless a test
// set an answer for the parameter with answer().

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

namespace plexa::test {

class GLRecorder {
public:
    struct Call {
        std::string name;
        std::vector<double> args;
        /// For vertex calls: the vertex through the model-view matrix, with
        /// the homogeneous division.
        double x = 0, y = 0, z = 0;
    };

    // The comma expression points sCurrent at this recorder before the table is handed to the
    // override, so a call arriving through the table finds a recorder to write to.
    GLRecorder() : _previous(sCurrent), _override((sCurrent = this, table())) { resetMatrices(); }
    // The body runs before _override is destroyed. Nested recorders must end in the reverse order
    // of their creation, or sCurrent would be left naming the wrong one.
    ~GLRecorder() { sCurrent = _previous; }
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    const std::vector<Call>& calls() const { return _calls; }
    void clear()
    {
        // Only the recorded output goes: the matrix stack, the vertex array last set and the
        // answers stay, so drawing can go on from the same state.
        _calls.clear();
        _elements.clear();
    }
    /// What getIntegerv, getFloatv and getDoublev write for `parameter`.
    void answer(unsigned parameter, std::vector<double> values) { _answers[parameter] = std::move(values); }

    /// The calls of one name, in order.
    std::vector<Call> named(const std::string& name) const
    {
        std::vector<Call> out;
        for (const Call& c : _calls)
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    /// The primitives drawn: each begin's mode with the vertices up to its end.
    struct Primitive {
        unsigned mode = 0;
        std::vector<Call> vertices;
    };
    std::vector<Primitive> primitives() const
    {
        std::vector<Primitive> out;
        // Vertices outside a begin and end pair are left out, and out.back() is reached only once
        // a primitive exists.
        bool open = false;
        for (const Call& c : _calls) {
            if (c.name == "begin") {
                out.push_back({static_cast<unsigned>(c.args.at(0)), {}});
                open = true;
            } else if (c.name == "end") {
                open = false;
            } else if (open && c.name.rfind("vertex", 0) == 0) {
                out.back().vertices.push_back(c);
            }
        }
        return out;
    }
    /// What one drawElements drew: its mode and, for unsigned-int indices
    /// into a float vertex array, the indexed positions (three floats each,
    /// missing components 0).
    struct Elements {
        unsigned mode = 0;
        std::vector<std::array<float, 3>> positions;
    };
    const std::vector<Elements>& elements() const { return _elements; }

    /// Whether every begin has its end and every push its pop.
    bool balanced() const
    {
        // The running counts are checked after each call, not just at the end: popMatrix followed
        // by pushMatrix sums to zero but fails at the first step, with pushes at -1. A begin
        // inside another begin fails too. Of the pushes, only pushMatrix is counted.
        int begins = 0, pushes = 0;
        for (const Call& c : _calls) {
            begins += c.name == "begin" ? 1 : c.name == "end" ? -1 : 0;
            pushes += c.name == "pushMatrix" ? 1 : c.name == "popMatrix" ? -1 : 0;
            if (begins < 0 || begins > 1 || pushes < 0)
                return false;
        }
        return begins == 0 && pushes == 0;
    }

private:
    using M = std::vector<double>; // 16 entries, by rows

    static M identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
    static M multiply(const M& a, const M& b)
    {
        M r(16, 0.0);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
        return r;
    }
    // GL passes matrices by columns, M holds rows, so this transposes: the x translation in m[12]
    // lands in r[3].
    static M fromGL(const double* m)
    {
        M r(16);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r[4 * i + j] = m[4 * j + i];
        return r;
    }
    void resetMatrices() { _stack.assign(1, identity()); }
    // Multiplies on the right, as GL does, so the transform given last acts on a vertex first:
    // translate by 5 in x, then scale by 2, and a vertex at x = 1 lands at 7.
    void apply(const M& m) { _stack.back() = multiply(_stack.back(), m); }

    // Arguments that are not arithmetic, such as pointers, become 0 rather than being dropped, so
    // the others keep their positions in args.
    template <class T> static double number(T v)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return static_cast<double>(v);
        else
            return 0.0;
    }
    template <class... A> static void record(const char* name, A... a)
    {
        GLRecorder& r = *sCurrent;
        Call call{name, {number(a)...}};
        // Must come before the move into _calls, since track() fills in the vertex position on
        // this call.
        r.track(call);
        r._calls.push_back(std::move(call));
    }
    // A value-initialised result (zero, false or null); for void nothing is returned, which lets
    // the macro use one return statement for every entry.
    template <class R> static R answerFor() {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }

    void track(Call& call)
    {
        const std::string& n = call.name;
        const auto& a = call.args;
        if (n == "pushMatrix") {
            _stack.push_back(_stack.back());
        } else if (n == "popMatrix") {
            // The last matrix is never popped, since back() needs one. The surplus pop is still
            // recorded, so balanced() reports it.
            if (_stack.size() > 1)
                _stack.pop_back();
        } else if (n == "loadIdentity") {
            _stack.back() = identity();
        } else if (n == "translated") {
            apply({1, 0, 0, a[0], 0, 1, 0, a[1], 0, 0, 1, a[2], 0, 0, 0, 1});
        } else if (n == "scaled") {
            apply({a[0], 0, 0, 0, 0, a[1], 0, 0, 0, 0, a[2], 0, 0, 0, 0, 1});
        } else if (n == "rotated") {
            // The arguments are an angle in degrees and an axis, which is brought to unit length
            // first; a zero axis skips the division. By 90 degrees about z, (1, 0, 0) goes to (0,
            // 1, 0).
            double x = a[1], y = a[2], z = a[3];
            const double length = std::sqrt(x * x + y * y + z * z);
            if (length > 0)
                x /= length, y /= length, z /= length;
            const double t = a[0] * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t), k = 1 - c;
            apply({x * x * k + c, x * y * k - z * s, x * z * k + y * s, 0, y * x * k + z * s, y * y * k + c,
                   y * z * k - x * s, 0, z * x * k - y * s, z * y * k + x * s, z * z * k + c, 0, 0, 0, 0, 1});
        } else if (n.rfind("vertex", 0) == 0) {
            // Components not given take GL's defaults: a vertex of (3, 4) becomes (3, 4, 0, 1).
            double v[4] = {0, 0, 0, 1};
            for (std::size_t i = 0; i < a.size() && i < 4; ++i)
                v[i] = a[i];
            const M& m = _stack.back();
            double out[4];
            for (int i = 0; i < 4; ++i)
                out[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
            const double w = out[3] != 0 ? out[3] : 1.0;
            call.x = out[0] / w, call.y = out[1] / w, call.z = out[2] / w;
        }
    }
    template <class T> static void answerQuery(unsigned p, T* v)
    {
        // With no answer set, nothing is written and the caller's storage keeps what it held.
        // Otherwise all the values are written, so that storage must have room for the whole
        // answer.
        auto it = sCurrent->_answers.find(p);
        if (it == sCurrent->_answers.end() || !v)
            return;
        for (std::size_t i = 0; i < it->second.size(); ++i)
            v[i] = static_cast<T>(it->second[i]);
    }

    static const Rasterine::GL::Dispatch& table()
    {
        // Built once and shared by all recorders; the entries capture nothing and find their
        // recorder through sCurrent at each call.
        static const Rasterine::GL::Dispatch t = [] {
            Rasterine::GL::Dispatch d{};
#define PLEXA_GL_RECORD(result, member, function, parameters, arguments)                                        \
    d.member = [] parameters -> result {                                                                          \
        record arguments_with_name(#member, arguments);                                                           \
        return answerFor<result>();                                                                               \
    };
// Joins the name to an argument list that comes in its own parentheses: "begin" with (mode) gives
// record("begin", mode), and an empty list gives no stray comma.
#define arguments_with_name(name, args) (name PLEXA_GL_UNPACK args)
#define PLEXA_GL_UNPACK(...) __VA_OPT__(, ) __VA_ARGS__
            // Fills the general entries first; the assignments below must follow it to replace
            // those that need special handling.
            RASTERINE_GL_ENTRIES(PLEXA_GL_RECORD)
#undef PLEXA_GL_RECORD
#undef arguments_with_name
#undef PLEXA_GL_UNPACK
            d.getIntegerv = [](unsigned p, int* v) {
                record("getIntegerv", p);
                answerQuery(p, v);
            };
            d.getFloatv = [](unsigned p, float* v) {
                record("getFloatv", p);
                answerQuery(p, v);
            };
            d.getDoublev = [](unsigned p, double* v) {
                record("getDoublev", p);
                answerQuery(p, v);
            };
            // The matrix calls keep their 16 values (column-major) as arguments.
            d.multMatrixd = [](const double* m) {
                // Stored directly, because record() would reduce the matrix pointer to a single 0;
                // the stack is therefore updated here and not in track().
                sCurrent->_calls.push_back(Call{"multMatrixd", std::vector<double>(m, m + 16)});
                sCurrent->apply(fromGL(m));
            };
            d.vertexPointer = [](int size, unsigned type, int stride, const void* p) {
                record("vertexPointer", size, type, stride);
                // The pointer is kept, not the data, so the array must still be alive at
                // drawElements. Any type but float clears it, and later draws then yield no
                // positions.
                sCurrent->_vertexArray = type == Rasterine::GLenums::kFloat ? static_cast<const float*>(p) : nullptr;
                sCurrent->_vertexSize = size;
                sCurrent->_vertexStride = stride;
            };
            d.drawElements = [](unsigned mode, int count, unsigned type, const void* indices) {
                record("drawElements", mode, count, type);
                Elements e;
                e.mode = mode;
                const GLRecorder& r = *sCurrent;
                if (r._vertexArray && type == Rasterine::GLenums::kUnsignedInt && indices) {
                    // The stride is in bytes, and 0 means tightly packed. With size 3 and stride
                    // 16 the step is 4 floats, so index 2 starts at float 8.
                    const int step = r._vertexStride > 0 ? r._vertexStride / int(sizeof(float)) : r._vertexSize;
                    for (int i = 0; i < count; ++i) {
                        const unsigned k = static_cast<const unsigned*>(indices)[i];
                        std::array<float, 3> v{0, 0, 0};
                        for (int c = 0; c < r._vertexSize && c < 3; ++c)
                            v[static_cast<std::size_t>(c)] = r._vertexArray[std::size_t(k) * std::size_t(step) + std::size_t(c)];
                        e.positions.push_back(v);
                    }
                }
                // Added even when no positions could be read, so elements() has one entry per
                // drawElements call. The positions are as in the array, without the model-view
                // matrix.
                sCurrent->_elements.push_back(std::move(e));
            };
            d.loadMatrixd = [](const double* m) {
                sCurrent->_calls.push_back(Call{"loadMatrixd", std::vector<double>(m, m + 16)});
                sCurrent->_stack.back() = fromGL(m);
            };
            return d;
        }();
        return t;
    }

    static inline thread_local GLRecorder* sCurrent = nullptr;
    // Must stay declared before _override: members are initialised in declaration order, and this
    // one has to take the old sCurrent before the override's initialiser changes it.
    GLRecorder* _previous;
    Rasterine::GL::DispatchOverride _override;
    std::vector<Call> _calls;
    // The current matrix is at the back; never empty once the constructor has run.
    std::vector<M> _stack;
    std::vector<Elements> _elements;
    const float* _vertexArray = nullptr;
    int _vertexSize = 0;
    int _vertexStride = 0;
    std::map<unsigned, std::vector<double>> _answers;
};

} // namespace plexa::test
