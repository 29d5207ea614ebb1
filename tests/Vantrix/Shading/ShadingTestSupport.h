#pragma once

// Helpers shared by the shading-library tests.

#include <Vantrix/Shading/YDNode.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace shadingtest {

using Tintwork::VarT;
using Tintwork::Node;

inline std::string text(const VarT<Node>& v)
{
    return v->repr().str();
}

/// Runs f and checks that it throws E with exactly the message.
template <class E>
::testing::AssertionResult throwsWith(const std::function<void()>& f, const std::string& message)
{
    try {
        f();
    } catch (const E& e) {
        if (e.message().toUTF8() == message)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "message \"" << e.message().toUTF8() << "\", wanted \"" << message
                                             << "\"";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "other exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "nothing thrown, wanted \"" << message << "\"";
}

/// A float uniform of the given shape and name.
inline VarT<Node> uniform(const char* name, Tintwork::Shape shape = Tintwork::ShapeScalar,
                          Tintwork::Type type = Tintwork::TypeFloat)
{
    return Tintwork::Uniform(name, type, shape, Tintwork::material);
}

/// A float constant and an int constant.
inline VarT<Node> C(double v)
{
    return VarT<Node>(v);
}

inline VarT<Node> I(int v)
{
    return VarT<Node>(v);
}

} // namespace shadingtest
