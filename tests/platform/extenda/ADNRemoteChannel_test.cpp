// The messages between an out-of-process plug-in and its host: calls that
// nest, refusals, and a channel that breaks on silence or on a message it
// cannot take.

#include <extenda/ADNRemoteChannel.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct Pair {
    Pair()
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        host = std::make_unique<ADNRemoteChannel>(ends[0]);
        helper = std::make_unique<ADNRemoteChannel>(ends[1]);
    }
    std::unique_ptr<ADNRemoteChannel> host;
    std::unique_ptr<ADNRemoteChannel> helper;
};

ADNRemoteMessage request(const std::string& op, std::int32_t value)
{
    ADNRemoteMessage message;
    message.putString(op);
    message.put(value);
    return message;
}

TEST(ADNRemoteMessage, ValuesReadBackInOrderAndReadingPastTheEndFails)
{
    ADNRemoteMessage message;
    message.put(std::uint32_t(7));
    message.put(true);
    message.put(-2.5);
    message.putString("text");
    ADNRemoteMessage read(message.bytes());
    std::uint32_t number = 0;
    bool flag = false;
    double real = 0;
    std::string text;
    EXPECT_TRUE(read.get(number) && read.get(flag) && read.get(real) && read.getString(text));
    EXPECT_EQ(number, 7u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(real, -2.5);
    EXPECT_EQ(text, "text");
    EXPECT_FALSE(read.get(number));
    EXPECT_TRUE(read.failed());

    // A length longer than what follows reads nothing.
    ADNRemoteMessage lying;
    lying.put(std::uint32_t(1000));
    lying.putRaw("abc", 3);
    ADNRemoteMessage readLying(lying.bytes());
    EXPECT_FALSE(readLying.getString(text));
}

TEST(ADNRemoteChannel, ACallIsAnsweredWhileItsOwnCallsBackAreServed)
{
    Pair pair;
    // The helper doubles what the host's "plus one" answers for its value:
    // its call back nests inside the host's call.
    std::thread helper([&] {
        pair.helper->serve([&](ADNRemoteMessage& in, ADNRemoteMessage& out) {
            std::string op;
            std::int32_t value = 0;
            if (!in.getString(op) || !in.get(value) || op != "double plus one")
                return false;
            auto inner = pair.helper->call(request("plus one", value), nullptr);
            std::int32_t plus = 0;
            if (!inner || !inner->get(plus))
                return false;
            out.put(2 * plus);
            return true;
        });
    });
    int callsBack = 0;
    auto hostHandler = [&](ADNRemoteMessage& in, ADNRemoteMessage& out) {
        std::string op;
        std::int32_t value = 0;
        if (!in.getString(op) || !in.get(value) || op != "plus one")
            return false;
        ++callsBack;
        out.put(value + 1);
        return true;
    };
    for (std::int32_t value : {0, 20, -5}) {
        auto reply = pair.host->call(request("double plus one", value), hostHandler, 10000);
        std::int32_t result = 0;
        ASSERT_TRUE(reply && reply->get(result));
        EXPECT_EQ(result, 2 * (value + 1));
    }
    EXPECT_EQ(callsBack, 3);

    // A request the other side does not know is refused; the channel stays.
    EXPECT_FALSE(pair.host->call(request("unknown", 1), hostHandler, 10000));
    EXPECT_FALSE(pair.host->isBroken());
    auto again = pair.host->call(request("double plus one", 1), hostHandler, 10000);
    ASSERT_TRUE(again);

    pair.host->shutdown();
    helper.join();
    EXPECT_TRUE(pair.host->isBroken());
    EXPECT_FALSE(pair.host->call(request("double plus one", 1), hostHandler, 10000));
}

TEST(ADNRemoteChannel, SilenceAndOversizedMessagesBreakTheChannel)
{
    {
        Pair pair;
        // Nobody answers on the other end.
        EXPECT_FALSE(pair.host->call(request("anything", 1), nullptr, 50));
        EXPECT_TRUE(pair.host->isBroken());
    }
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ADNRemoteChannel host(ends[0]);
        // The other side announces a message longer than any taken.
        const std::uint32_t length = ADNRemoteChannel::kMaxMessage + 1;
        ASSERT_EQ(::write(ends[1], &length, sizeof length), ssize_t(sizeof length));
        EXPECT_FALSE(host.call(request("anything", 1), nullptr, 10000));
        EXPECT_TRUE(host.isBroken());
        ::close(ends[1]);
    }
    {
        Pair pair;
        // The other side ends without answering.
        pair.helper.reset();
        EXPECT_FALSE(pair.host->call(request("anything", 1), nullptr, 10000));
        EXPECT_TRUE(pair.host->isBroken());
    }
}

} // namespace
