#include <roofline/AssertHandler.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace roofline {

namespace {

class DefaultHandler final : public AssertHandler {
public:
    void assertFailed(const char* file, int line, const char* expression) override
    {
        std::fprintf(stderr, "Roofline -- assertion failed: %s (%s:%d)\n", expression ? expression : "",
                     file ? file : "", line);
        std::abort();
    }
};

DefaultHandler gDefault;
std::atomic<AssertHandler*> gHandler{nullptr};

} // namespace

AssertHandler::~AssertHandler() = default;

void AssertHandler::setHandler(AssertHandler* handler) { gHandler.store(handler, std::memory_order_release); }

AssertHandler* AssertHandler::getHandler()
{
    AssertHandler* h = gHandler.load(std::memory_order_acquire);
    return h ? h : &gDefault;
}

void AssertHandler::callAssertFailed(const char* file, int line, const char* expression)
{
    getHandler()->assertFailed(file, line, expression);
}

} // namespace roofline
