/*
 * Runs HttpGet, HttpDownload and PlainFileNameFromUrl against a loopback server whose routes can
 * redirect, split a body into blocks, cut it off or stay silent. Tests register routes first, then
 * make requests with short limits, and compare the reply, the server's request log or the folder
 * contents. The download tests look at the folder as well as the result, because a failure must
 * leave neither a partial file nor a damaged old one.
 */
#include "platform/Http.h"

#include "support/LoopbackHttpServer.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::HttpRoute;
using testsupport::RedirectTo;
using testsupport::LoopbackHttpServer;
using testsupport::ReadFile;
using testsupport::TempDir;

// The total limit of 300 ms keeps the silent routes from stalling the run, but it also bounds the
// requests that should succeed.
platform::HttpOptions ShortLimits() {
    platform::HttpOptions o;
    o.connectTimeoutMs = 2000;
    o.totalTimeoutMs = 300;
    return o;
}

// Neighbouring bytes differ and the pattern repeats only after 256: 3, 10, 17 and so on, with
// index 37 giving 262 & 0xFF = 6. A lost or swapped block therefore shows up in a comparison.
std::string Bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// The order is left as the file system gives it, which is enough here because the folders compared
// hold at most one entry.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

TEST(HttpTest, GetReturnsStatusAndBodyAndFollowsNoRedirect) {
    LoopbackHttpServer server;
    server.Route("/ok", Answer(200, R"({"code":200})"));
    server.Route("/moved", RedirectTo("/ok"));
    server.Route("/missing", Answer(500, "oops"));

    const auto ok = platform::HttpGet(server.Url("/ok"), ShortLimits());
    EXPECT_TRUE(ok.completed);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"code":200})");

    const auto moved = platform::HttpGet(server.Url("/moved"), ShortLimits());
    EXPECT_TRUE(moved.completed);
    EXPECT_EQ(moved.status, 302);
    const auto error = platform::HttpGet(server.Url("/missing"), ShortLimits());
    EXPECT_EQ(error.status, 500);
    // A followed redirect would have added a second "/ok" after "/moved".
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/ok", "/moved", "/missing"}));
}

TEST(HttpTest, RefusesOtherSchemesLargeRepliesAndASilentServer) {
    TempDir dir;
    testsupport::WriteFile(dir / "secret.txt", "local");
    const auto file = platform::HttpGet("file://" + (dir / "secret.txt").string(), ShortLimits());
    EXPECT_FALSE(file.completed);
    EXPECT_TRUE(file.body.empty());

    LoopbackHttpServer server;
    // That is 71680 bytes, and no maxBytes is set here, so the cap is one HttpGet applies without
    // being asked.
    HttpRoute big = Answer(200, std::string(70 * 1024, 'x'));
    big.blocks = {1000, 1000};   // the cap is passed while it arrives
    server.Route("/big", big);
    HttpRoute silent;
    silent.silent = true;
    server.Route("/slow", silent);
    server.Route("/away", RedirectTo("file:///etc/passwd"));

    const auto large = platform::HttpGet(server.Url("/big"), ShortLimits());
    EXPECT_FALSE(large.completed);
    EXPECT_TRUE(large.body.empty());

    const auto slow = platform::HttpGet(server.Url("/slow"), ShortLimits());
    EXPECT_FALSE(slow.completed);
    EXPECT_FALSE(slow.error.empty());

    platform::HttpOptions follow = ShortLimits();
    // With redirects allowed, the scheme check has to hold for the redirect target too, not just
    // for the first address.
    follow.followRedirects = true;
    const auto away = platform::HttpGet(server.Url("/away"), follow);
    EXPECT_FALSE(away.completed);
    EXPECT_EQ(away.body.find("root"), std::string::npos);
}

TEST(HttpTest, DownloadStoresEveryByteWhateverTheBlocks) {
    LoopbackHttpServer server;
    const std::string data = Bytes(1300);
    HttpRoute route = Answer(200, data);
    // The blocks end at offsets 1, 512, 1024, 1027, 1034 and 1289, so they mix tiny and large
    // pieces and leave 11 of the 1300 bytes over.
    route.blocks = {1, 511, 512, 3, 7, 255};
    server.Route("/files/fw.bin", route);
    server.Route("/redirect/fw.bin", RedirectTo("/files/fw.bin"));
    TempDir dir;

    const auto direct = platform::HttpDownload(server.Url("/files/fw.bin"), dir / "new" / "sub", "fw.bin", ShortLimits());
    ASSERT_TRUE(direct.ok) << direct.error;
    EXPECT_EQ(direct.path, dir / "new" / "sub" / "fw.bin");
    EXPECT_EQ(ReadFile(direct.path), data);
    EXPECT_EQ(Names(dir / "new" / "sub"), std::vector<std::string>{"fw.bin"});

    // HttpDownload follows the redirect with the same options for which HttpGet returns the 302
    // itself.
    const auto redirected = platform::HttpDownload(server.Url("/redirect/fw.bin"), dir.Path(), "fw.bin", ShortLimits());
    ASSERT_TRUE(redirected.ok) << redirected.error;
    EXPECT_EQ(ReadFile(dir / "fw.bin"), data);
}

TEST(HttpTest, AFailedDownloadLeavesNoFileAndKeepsTheOldOne) {
    LoopbackHttpServer server;
    HttpRoute cut = Answer(200, Bytes(1300));
    cut.blocks = {400};
    // The connection ends after 600 of 1300 bytes, so a status of 200 alone must not count as
    // success.
    cut.cutAfter = 600;
    server.Route("/cut.bin", cut);
    server.Route("/gone.bin", Answer(404, "not here"));
    HttpRoute big = Answer(200, Bytes(5000));
    server.Route("/big.bin", big);
    HttpRoute silent;
    silent.silent = true;
    server.Route("/slow.bin", silent);

    struct Case {
        const char* target;
        platform::HttpOptions options;
    };
    platform::HttpOptions small = ShortLimits();
    // 4096 is below the 5000 bytes of /big.bin, so this case fails on size and not on time.
    small.maxBytes = 4096;
    const Case cases[] = {{"/cut.bin", ShortLimits()}, {"/gone.bin", ShortLimits()}, {"/big.bin", small},
                          {"/slow.bin", ShortLimits()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir dir;
        const auto fresh = platform::HttpDownload(server.Url(c.target), dir.Path(), "data.bin", c.options);
        EXPECT_FALSE(fresh.ok);
        EXPECT_TRUE(Names(dir.Path()).empty());

        // The second round starts with an old file in place: it must survive unchanged, with no
        // temp file beside it.
        testsupport::WriteFile(dir / "data.bin", "previous");
        EXPECT_FALSE(platform::HttpDownload(server.Url(c.target), dir.Path(), "data.bin", c.options).ok);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"data.bin"});
        EXPECT_EQ(ReadFile(dir / "data.bin"), "previous");
    }
}

TEST(HttpTest, FileNamesFromAddressesArePlainNamesOnly) {
    struct Case {
        const char* url;
        const char* name;
    };
    // Query and fragment are dropped and percent escapes decoded before the name is judged. So
    // "%2e%2e" is refused as "..", "a%2Fb" for its slash, and "%zz" because it is no valid escape.
    // An empty result means no usable name.
    const Case cases[] = {
        {"http://h/a/b.bin?x=1#f", "b.bin"},
        {"https://h/dir/%E7%89%88.json", "\xE7\x89\x88.json"},
        {"http://h/a/", ""},
        {"http://h/a/..", ""},
        {"http://h/a/%2e%2e", ""},
        {"http://h/a%2Fb", ""},
        {"http://h/a%5Cb", ""},
        {"http://h/a%00b", ""},
        {"http://h/bad%zz", ""},
        {"no address at all", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::PlainFileNameFromUrl(c.url), c.name) << c.url;

    TempDir dir;
    LoopbackHttpServer server;
    server.Route("/x", Answer(200, "data"));
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b"}) {
        EXPECT_FALSE(platform::HttpDownload(server.Url("/x"), dir / "in", name, ShortLimits()).ok) << name;
    }
    // Bad names are refused before any request is sent. "../x" under "in" would have landed at dir
    // / "x", which is checked next.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(dir / "x"));
}

} // namespace
