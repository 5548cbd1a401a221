/*
 * Passes each notice to the sink held in an atomic pointer, so the sink can be exchanged while
 * other threads show notices.
 */
#include "core/message_sink.h"

#include <atomic>
#include <cstdio>

namespace {

class LoggingMessageSink : public IMessageSink {
public:
    int ShowMessage(platform::StringView text, int type, int ms) override {
        std::fprintf(stderr, "vkr: notice (type %d, %d ms): %s\n", type, ms,
                     platform::Utf16ToUtf8(text).c_str());
        return type == MB_TYPE_YESNO || type == MB_TYPE_YESNOCANCEL ? ID_YES : ID_OK;
    }
};

LoggingMessageSink g_loggingSink;
std::atomic<IMessageSink*> g_sink{&g_loggingSink};

}  // namespace

int ShowMessage(platform::StringView text, int type, int ms) {
    return g_sink.load()->ShowMessage(text, type, ms);
}

int ShowStandardNotice(platform::StringView text, int type) {
    return g_sink.load()->ShowStandardMessage(text, type);
}

IMessageSink* SetMessageSink(IMessageSink* sink) {
    // A null argument brings the logging sink back, so the pointer is never null and callers need
    // no check.
    return g_sink.exchange(sink ? sink : &g_loggingSink);
}
