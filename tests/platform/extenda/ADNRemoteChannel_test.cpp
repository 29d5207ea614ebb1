// The records between an out-of-process plug-in and its host: calls that
// nest, refusals, errors, descriptors and long payloads, and a channel that
// breaks on silence or on a record it cannot take.

#include <extenda/ADNRemoteChannel.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Two channels joined back to back within one process. SOCK_SEQPACKET keeps the bounds of each
// send, so one record arrives as one packet and is never merged with the next.
struct Pair {
    Pair()
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        host = std::make_unique<ADNRemoteChannel>(ends[0]);
        helper = std::make_unique<ADNRemoteChannel>(ends[1]);
    }
    std::unique_ptr<ADNRemoteChannel> host;
    std::unique_ptr<ADNRemoteChannel> helper;
};

// The string comes first and the number second, and the handlers below must read them in this same
// order.
ADNRemoteMessage request(const std::string& op, std::int32_t value)
{
    ADNRemoteMessage message;
    message.putString(op);
    message.put(value);
    return message;
}

// Builds the raw bytes of a record without the channel's own checks. The announced length is a
// separate argument from the payload, so a test can make the two disagree: "abcd" announced as 2
// is a record that says too little.
std::string packet(std::uint32_t type, std::uint64_t session, std::uint64_t number, const std::string& payload,
                   std::uint32_t announced, std::uint32_t flags = 0, std::uint32_t descriptors = 0)
{
    ADNRecordHeader header;
    header.type = type;
    header.flags = flags;
    header.session = session;
    header.request = number;
    header.payloadLength = announced;
    header.descriptorCount = descriptors;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + payload;
}

// Values carry no names or types when read, so the reader has to ask for the same types in the
// same order as they were put.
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
    // The && chain reads from left to right and stops at the first failure, which keeps the reads
    // in the order of the puts.
    EXPECT_TRUE(read.get(number) && read.get(flag) && read.get(real) && read.getString(text));
    EXPECT_EQ(number, 7u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(real, -2.5);
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(read.atEnd());
    // A read past the end does more than return false: the message also remembers it, so a handler
    // may check failed once after several reads.
    EXPECT_FALSE(read.get(number));
    EXPECT_TRUE(read.failed());

    // A length longer than what follows reads nothing.
    ADNRemoteMessage lying;
    // The first four bytes are taken as the string's length. They claim 1000 bytes where 3 follow,
    // and the read has to fail without going beyond them.
    lying.put(std::uint32_t(1000));
    lying.putRaw("abc", 3);
    ADNRemoteMessage readLying(lying.bytes());
    EXPECT_FALSE(readLying.getString(text));
}

// Traces nested calls in both directions. For 20 the host asks "double plus one", the helper asks
// back "plus one" and gets 21, and the host receives 42. The host can answer only because its call
// serves incoming requests while it waits for its own reply.
TEST(ADNRemoteChannel, ACallIsAnsweredWhileItsOwnCallsBackAreServed)
{
    Pair pair;
    // The helper doubles what the host's "plus one" answers for its value:
    // its call back nests inside the host's call, for the same session.
    std::thread helper([&] {
        // serve keeps this thread busy until the channel ends. A handler that returns true sends
        // what it wrote to out, and one that returns false refuses the request.
        pair.helper->serve([&](std::uint64_t session, ADNRemoteMessage& in, ADNRemoteMessage& out) {
            std::string op;
            std::int32_t value = 0;
            if (!in.getString(op) || !in.get(value) || op != "double plus one")
                return false;
            // Passes on the session it was called with, since the host's handler refuses anything
            // but session 7. The null handler means that no further calls are expected while this
            // one waits.
            auto inner = pair.helper->call(session, request("plus one", value), nullptr);
            std::int32_t plus = 0;
            if (!inner || !inner->get(plus))
                return false;
            out.put(2 * plus);
            return true;
        });
    });
    int callsBack = 0;
    auto hostHandler = [&](std::uint64_t session, ADNRemoteMessage& in, ADNRemoteMessage& out) {
        std::string op;
        std::int32_t value = 0;
        if (session != 7 || !in.getString(op) || !in.get(value) || op != "plus one")
            return false;
        ++callsBack;
        out.put(value + 1);
        return true;
    };
    // Zero and a negative value are included to show that the sign survives: -5 becomes -4 on the
    // way back and -8 in the reply.
    for (std::int32_t value : {0, 20, -5}) {
        auto reply = pair.host->call(7, request("double plus one", value), hostHandler, 10000);
        std::int32_t result = 0;
        ASSERT_TRUE(reply && reply->get(result));
        EXPECT_EQ(result, 2 * (value + 1));
    }
    EXPECT_EQ(callsBack, 3);

    // A request the other side does not know is refused; the channel stays.
    EXPECT_FALSE(pair.host->call(7, request("unknown", 1), hostHandler, 10000));
    EXPECT_FALSE(pair.host->isBroken());
    auto again = pair.host->call(7, request("double plus one", 1), hostHandler, 10000);
    ASSERT_TRUE(again);

    // Must come before the join: it ends the helper's serve loop, and without it the join would
    // wait for ever.
    pair.host->shutdown();
    helper.join();
    EXPECT_TRUE(pair.host->isBroken());
    // The side that shut the channel down itself reports closed. A peer that goes away is reported
    // as ended, as the last test shows.
    EXPECT_EQ(pair.host->loss(), ADNRemoteChannel::Loss::closed);
    EXPECT_FALSE(pair.host->call(7, request("double plus one", 1), hostHandler, 10000));
}

// An error is a reply with content, not a refusal: the call returns a message that has to be asked
// with hasError. The helper returns true for it, as it does for a normal answer.
TEST(ADNRemoteChannel, ErrorsDescriptorsAndLongPayloadsTravel)
{
    Pair pair;
    std::thread helper([&] {
        pair.helper->serve([&](std::uint64_t session, ADNRemoteMessage& in, ADNRemoteMessage& out) {
            std::string op;
            if (!in.getString(op))
                return false;
            if (op == "error") {
                out.setError(16, "Unable to find plugin for sessionID " + std::to_string(session));
            } else if (op == "echo") {
                // A long payload back, and what the descriptor's memory holds.
                std::string bytes;
                // The handler sees one descriptor, the one the caller added, even though the
                // payload is larger than what travels inline.
                if (!in.getBytes(bytes) || in.descriptorCount() != 1)
                    return false;
                char first = 0;
                // The descriptor shares its file offset with the sender's, which stands at 1 after
                // the write. pread names offset 0 itself, while a plain read would find the end of
                // the file.
                if (::pread(in.descriptor(0), &first, 1, 0) != 1)
                    return false;
                out.putBytes(bytes.data(), bytes.size());
                out.put(first);
            }
            return true;
        });
    });
    auto error = pair.host->call(42, request("error", 0), nullptr, 10000);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->hasError());
    EXPECT_EQ(error->errorCode(), 16);
    EXPECT_EQ(error->errorText(), "Unable to find plugin for sessionID 42");

    ADNRemoteMessage echo;
    echo.putString("echo");
    // Three times the inline limit, so the payload cannot go inside the record in either
    // direction.
    const std::string big(ADNRemoteChannel::kInlinePayload * 3, 'x');
    echo.putBytes(big.data(), big.size());
    const int memory = ::memfd_create("test", MFD_CLOEXEC);
    ASSERT_EQ(::write(memory, "Q", 1), 1);
    echo.addDescriptor(memory);
    auto reply = pair.host->call(1, echo, nullptr, 10000);
    ASSERT_TRUE(reply);
    std::string back;
    char first = 0;
    ASSERT_TRUE(reply->getBytes(back) && reply->get(first));
    EXPECT_EQ(back, big);
    EXPECT_EQ(first, 'Q');
    EXPECT_FALSE(pair.host->isBroken());
    pair.host->shutdown();
    helper.join();
}

// parseRecord works on bytes alone, so no socket is needed. For each bad record it must return
// nothing and also say why. The payload past the limit is only announced, so the limit is checked
// without building a message of that size.
TEST(ADNRemoteChannel, MalformedRecordsAreRefused)
{
    // The payload of a valid error: the code first, then the text. It is used after the loop to
    // show that a proper record is accepted and that its session and request numbers come through.
    ADNRemoteMessage two;
    two.put(std::int32_t(16));
    two.putString("text");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than its header", std::string(10, '\0')},
        {"unknown kind", packet(9, 1, 1, "", 0)},
        {"kind zero", packet(0, 1, 1, "", 0)},
        {"unknown flag", packet(ADNRemoteChannel::kReply, 1, 1, "", 0, 4)},
        {"payload longer than announced", packet(ADNRemoteChannel::kReply, 1, 1, "abcd", 2)},
        {"payload shorter than announced", packet(ADNRemoteChannel::kReply, 1, 1, "ab", 4)},
        {"payload past the limit", packet(ADNRemoteChannel::kReply, 1, 1, "", ADNRemoteChannel::kMaxMessage + 1)},
        {"descriptors announced, none came", packet(ADNRemoteChannel::kReply, 1, 1, "", 0, 0, 1)},
        {"payload in memory without memory", packet(ADNRemoteChannel::kReply, 1, 1, "", 8, 1)},
        {"refusal with a payload", packet(ADNRemoteChannel::kRefused, 1, 1, "x", 1)},
        {"error without its text", packet(ADNRemoteChannel::kError, 1, 1, "\x10\0\0\0", 4)},
        {"error with code zero", packet(ADNRemoteChannel::kError, 1, 1, std::string(8, '\0'), 8)},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ADNRemoteChannel::parseRecord(c.bytes, {}, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    auto error = ADNRemoteChannel::parseRecord(packet(ADNRemoteChannel::kError, 3, 9, two.bytes(),
                                                      static_cast<std::uint32_t>(two.bytes().size())),
                                               {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->session, 3u);
    EXPECT_EQ(error->request, 9u);
    EXPECT_EQ(error->message.errorCode(), 16);
    EXPECT_EQ(error->message.errorText(), "text");
}

TEST(ADNRemoteChannel, SilenceStrangeRepliesAndAnEndBreakTheChannel)
{
    {
        Pair pair;
        int losses = 0;
        ADNRemoteChannel::Loss seen = ADNRemoteChannel::Loss::none;
        // Counts the calls, because the handler must run once when the channel breaks and not
        // again for later calls that fail on the broken channel.
        pair.host->setLossHandler([&](ADNRemoteChannel::Loss loss) {
            ++losses;
            seen = loss;
        });
        // Nobody answers on the other end.
        EXPECT_FALSE(pair.host->call(1, request("anything", 1), nullptr, 50));
        EXPECT_TRUE(pair.host->isBroken());
        EXPECT_EQ(seen, ADNRemoteChannel::Loss::silent);
        EXPECT_FALSE(pair.host->call(1, request("anything", 1), nullptr, 50));
        EXPECT_EQ(losses, 1) << "told once";
    }
    // Replies the call did not ask for: another request number, another
    // session, bytes that are no record.
    const std::string strange[] = {
        packet(ADNRemoteChannel::kReply, 1, 99, "", 0),
        packet(ADNRemoteChannel::kReply, 2, 1, "", 0),
        std::string("garbage"),
    };
    for (const std::string& bytes : strange) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        ADNRemoteChannel host(ends[0]);
        // The strange record is queued before the call is made, so the call finds it as soon as it
        // looks for its reply. That is why the loss is malformed and not silent, and why the long
        // limit does not slow the test.
        ASSERT_EQ(::send(ends[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        EXPECT_FALSE(host.call(1, request("anything", 1), nullptr, 10000));
        EXPECT_EQ(host.loss(), ADNRemoteChannel::Loss::malformed);
        ::close(ends[1]);
    }
    {
        Pair pair;
        // The other side ends without answering.
        pair.helper.reset();
        EXPECT_FALSE(pair.host->call(1, request("anything", 1), nullptr, 10000));
        EXPECT_EQ(pair.host->loss(), ADNRemoteChannel::Loss::ended);
    }
}

} // namespace
