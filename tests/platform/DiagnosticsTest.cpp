/*
 * Checks that a DiagnosticsCapture keeps debug and console text in the order it was sent, also
 * when several threads write at once, and that text sent while none is alive is not kept.
 */
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(DiagnosticsTest, CaptureCollectsEveryKindOfText) {
    platform::DiagnosticsCapture capture;
    OutputDebugString(L"创建线程");
    OutputDebugStringA("random:17\n");
    ConsoleOutput("[json.exception.parse_error]\n");
    // The wide text is stored as UTF-8, three bytes for each of its four characters, and line ends
    // are kept.
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{"\xE5\x88\x9B\xE5\xBB\xBA\xE7\xBA\xBF\xE7\xA8\x8B", "random:17\n",
                                        "[json.exception.parse_error]\n"}));
    EXPECT_TRUE(capture.Contains("random:"));
    EXPECT_FALSE(capture.Contains("absent"));
    capture.Clear();
    EXPECT_TRUE(capture.Texts().empty());
}

TEST(DiagnosticsTest, CaptureIsThreadSafe) {
    platform::DiagnosticsCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) OutputDebugStringA("x");
        });
    }
    for (auto& th : threads) th.join();
    // 4 threads * 500 texts; a lost one would lower the count.
    EXPECT_EQ(capture.Texts().size(), 2000u);
}

TEST(DiagnosticsTest, NothingIsKeptAfterTheCaptureEnds) {
    { platform::DiagnosticsCapture first; }
    OutputDebugStringA("after");   // silent, and must not touch the dead capture
    platform::DiagnosticsCapture second;
    EXPECT_TRUE(second.Texts().empty());
}

} // namespace
