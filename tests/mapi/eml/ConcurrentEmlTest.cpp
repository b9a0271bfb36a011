// Conversions on several threads at once (sessions on different threads), run under
// ThreadSanitizer with the other thread tests.
#include <gtest/gtest.h>

#include <thread>

#include "EmlWriter.h"
#include "TestMessages.h"

namespace mapi::eml::test {
namespace {

TEST(ConcurrentEml, ThreadsConvertMessagesAtTheSameTime) {
    Message m;
    SetText(m.props, PID_SUBJECT, u"Параллельно 並行");
    SetText(m.props, PID_BODY, u"Text");
    SetText(m.props, PID_HTML, u"<p>Text <img src=\"cid:i\"></p>");
    SetSender(m, u"Jörg", u"j@example.com");
    m.attachments.push_back(FileAttachment(u"i.png", BytesOf("png"), u"image/png", u"i"));
    m.attachments.push_back(FileAttachment(u"отчёт.pdf", BytesOf("pdf")));
    const std::string expectedStart = MessageToMime(m).substr(0, 40);
    std::vector<std::thread> threads;
    std::vector<int> good(6, 0);
    for (size_t t = 0; t < good.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) good[t] += MessageToMime(m).compare(0, 40, expectedStart) == 0;
        });
    for (auto& thread : threads) thread.join();
    for (int count : good) EXPECT_EQ(count, 25);
}

}  // namespace
}  // namespace mapi::eml::test
