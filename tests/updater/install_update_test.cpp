/*
 * Tests the install_update command from its arguments to the exit request: argument and URL
 * checks, the HTTPS download with its size cap, the SHA-256 check against the given digest, and
 * the hand-over that follows. Local helpers hash with OpenSSL to give reference digests. install
 * runs the command through run_command with ClientSetup options, so every client trusts the test
 * CA and the time-out it was given can be inspected. Unit tests of the hex, digest and status-text
 * helpers come first. The fixture tests then drive a local HttpsServer whose reply depends on the
 * request target.
 */
#include "updater/install_update.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "hand_over_env.h"
#include "updater/hand_over.h"
#include "updater/installer_digest.h"
#include "updater/installer_download.h"
#include "updater_harness.h"

namespace albumeer::updater {
namespace {

using nlohmann::json;
using testing::Reply;

// EVP_Digest sets n to 32 for SHA-256, and the hex form comes from append_hex_digest, which is
// itself tested below.
std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[32];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  std::string out;
  append_hex_digest(std::span(digest, n), out);
  return out;
}

std::string sha256_hex(std::string_view text) {
  return sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

appshell::CommandReply install(const json& args, const ClientSetup& setup,
                               const std::shared_ptr<testing::FakeAppShell>& app) {
  return run_command(install_update_with, "install_update", args, app, setup.options());
}

TEST(AppendHexDigest, TwoLowerCaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
  // The output starts out non-empty to show that the digits are appended, not assigned.
  std::string out = "x";
  append_hex_digest(bytes, out);
  EXPECT_EQ(out, "x000fa0ff5c");
}

// check_installer_digest takes the computed digest first and the expected text second. Runs at the
// ends of the expected text, like those in the third and fourth cases, are dropped and ASCII
// letters fold case. A space inside, a missing or extra digit, an empty value or a non-blank
// prefix each fail.
TEST(CheckInstallerDigest, NormalisesOnlyTheEndsAndAsciiCase) {
  const std::string body = "installer bytes";
  const std::string digest = sha256_hex(body);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string sha256;
    bool matches;
  } cases[] = {
      {digest, true},
      {upper, true},
      {" \t\r\n" + digest + "\n \v\f", true},
      {"\xE3\x80\x80" + digest + "\xE3\x80\x80\xC2\xA0\xE2\x80\xA8", true},
      {digest.substr(0, 32) + " " + digest.substr(32), false},
      {digest.substr(1), false},
      {digest + "0", false},
      {"", false},
      {"\xEF\xBC\xA1" + digest, false},  // full-width A is no blank
  };
  for (const auto& c : cases) {
    const auto result = check_installer_digest(digest, c.sha256);
    EXPECT_EQ(result.has_value(), c.matches) << c.sha256;
    if (!result) {
      EXPECT_EQ(result.error(), "installer checksum mismatch");
    }
  }
  // The expected value may be upper case while the computed one is lower case. The empty input's
  // digest matches its upper-case form but not another input's digest.
  EXPECT_TRUE(
      check_installer_digest(sha256_hex(""),
                             "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855")
          .has_value());
  EXPECT_FALSE(check_installer_digest(sha256_hex(""), digest).has_value());
}

TEST(Sha256Digest, PiecesGiveTheDigestOfTheWhole) {
  const std::string body = "installer bytes in pieces";
  const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
  Sha256Digest digest;
  digest.update({data, 1});
  // A zero-length update in the middle leaves the digest unchanged.
  digest.update({data + 1, 0});
  digest.update({data + 1, body.size() - 1});
  EXPECT_EQ(digest.finish(), sha256_hex(body));
  EXPECT_EQ(Sha256Digest().finish(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // An empty computed digest never matches, not even an empty expectation, so a digest that
  // produced no value cannot pass the check.
  EXPECT_FALSE(check_installer_digest("", "").has_value());
}

TEST(TrailingSha256Digest, GivesTheDigestOfTheWholeForEverySizeAndSplit) {
  // Around the hashing thread's 256 KiB batch, and pieces of the receive buffer's size.
  constexpr std::size_t BATCH = 256 * 1024;
  std::vector<std::uint8_t> bytes(3 * BATCH + 7);
  // 131 is odd, so every run of 256 bytes holds each byte value once.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  // The sizes are 0, 1, one below, at and one above the batch, and the full 3 batches + 7. They
  // are split into single bytes, odd pieces of 7 and 1000, whole batches and receive-buffer-sized
  // pieces.
  const struct {
    std::size_t size;
    std::size_t piece;
  } cases[] = {{0, 1},
               {1, 1},
               {BATCH - 1, 4096},
               {BATCH, BATCH},
               {BATCH + 1, 7},
               {BATCH + 1, BATCH},
               {bytes.size(), 16384},
               {bytes.size(), 1000}};
  for (const auto& c : cases) {
    const std::span whole(bytes.data(), c.size);
    TrailingSha256Digest digest;
    // The last piece is cut to the bytes left, so c.size need not be a multiple of c.piece.
    for (std::size_t at = 0; at < c.size; at += c.piece) {
      digest.update(whole.subspan(at, std::min(c.piece, c.size - at)));
    }
    EXPECT_EQ(digest.finish(), sha256_hex(whole)) << c.size << " in pieces of " << c.piece;
  }
  // A piece that does not follow the one before gives no digest at all.
  TrailingSha256Digest gap;
  gap.update({bytes.data(), 10});
  gap.update({bytes.data() + 11, 10});
  EXPECT_EQ(gap.finish(), "");
}

// The text uses the standard reason phrase for the code. Codes with no phrase, such as 306, 509,
// 599 and 999, give <unknown status code>.
TEST(DownloadFailedText, ReasonPhrases) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {100, "download failed: 100 Continue"},
      {304, "download failed: 304 Not Modified"},
      {404, "download failed: 404 Not Found"},
      {418, "download failed: 418 I'm a teapot"},
      {451, "download failed: 451 Unavailable For Legal Reasons"},
      {511, "download failed: 511 Network Authentication Required"},
      {306, "download failed: 306 <unknown status code>"},
      {509, "download failed: 509 <unknown status code>"},
      {599, "download failed: 599 <unknown status code>"},
      {999, "download failed: 999 <unknown status code>"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_failed_text(c.status), c.text);
}

using InstallUpdate = HandOverEnv;

TEST_F(InstallUpdate, FailuresBeforeAnythingIsWritten) {
  const std::string body = "payload";
  const std::string good = sha256_hex(body);
  // The server picks its reply by target, and any other path gets a plain 200 with the body.
  testing::HttpsServer server([&](const testing::RecordedRequest& request) {
    const std::string target = request.target();
    Reply r = Reply::ok(body);
    if (target.starts_with("/status/")) {
      r.status = std::stoi(target.substr(8));
      // The server's own reason text is ignored; the expected messages use the standard phrase.
      r.reason = "Whatever";
    } else if (target == "/drop") {
      r.drop_before_head = true;
    } else if (target == "/broken") {
      r.drop_after_body_bytes = 3;
    } else if (target.starts_with("/announced/")) {
      r.framing = Reply::Framing::close;
      r.content_length = target.substr(11);
      // Underscores in the target become spaces, so /announced/10,_209715201 sends the header
      // value "10, 209715201".
      for (char& c : *r.content_length) c = c == '_' ? ' ' : c;
      // The connection closes before any body byte, so only the announced length can decide the
      // result.
      r.drop_after_body_bytes = 0;
    } else if (target == "/not-http") {
      r.raw = "SSH-2.0-OpenSSH_9.2p1\r\n";
    } else if (target == "/tls-cut") {
      r.framing = Reply::Framing::close;
      // With close framing and no TLS close_notify, the end of the body cannot be told apart from
      // a cut connection.
      r.close_notify = false;
    } else if (target == "/to-http") {
      // The redirect target is plain http, which the client refuses once the 302 arrives.
      r = Reply::redirect(302, "http://localhost/x");
    }
    return r;
  });
  const auto at = [&](const char* path) { return server.url(path); };
  const struct {
    json args;
    // The cap is 209715200 bytes, so 209715201 is one over. 18446744073709551614 still fits in 64
    // bits and 18446744073709551616 does not, yet both are refused as too large. Two differing
    // values in one header give a decoding error instead.
    std::string expected;
    // Argument and URL errors are found before any connection is made, while status, transport,
    // size and digest errors come after a request.
    bool requested;
  } cases[] = {
      {json::object(),
       "invalid args `url` for command `install_update`: command install_update missing required "
       "key url",
       false},
      {{{"url", nullptr}, {"sha256", good}},
       "invalid args `url` for command `install_update`: invalid type: null, expected a string",
       false},
      {{{"url", at("/ok")}},
       "invalid args `sha256` for command `install_update`: command install_update missing "
       "required key sha256",
       false},
      {{{"url", "not a url"}, {"sha256", good}}, "invalid update url", false},
      {{{"url", "http://[broken"}, {"sha256", good}}, "invalid update url", false},
      {{{"url", "http://localhost/setup.exe"}, {"sha256", good}},
       "only https update urls are allowed",
       false},
      {{{"url", "file:///setup.exe"}, {"sha256", good}},
       "only https update urls are allowed",
       false},
      {{{"url", at("/status/304")}, {"sha256", good}}, "download failed: 304 Not Modified", true},
      {{{"url", at("/status/404")}, {"sha256", good}}, "download failed: 404 Not Found", true},
      {{{"url", at("/status/599")}, {"sha256", good}},
       "download failed: 599 <unknown status code>",
       true},
      {{{"url", at("/drop")}, {"sha256", good}},
       "error sending request for url (" + at("/drop") + ")",
       true},
      {{{"url", at("/to-http")}, {"sha256", good}},
       "builder error for url (http://localhost/x)",
       true},
      {{{"url", at("/broken")}, {"sha256", good}}, "error decoding response body", true},
      {{{"url", at("/not-http")}, {"sha256", good}},
       "error sending request for url (" + at("/not-http") + ")",
       true},
      {{{"url", at("/tls-cut")}, {"sha256", good}}, "error decoding response body", true},
      {{{"url", at("/announced/209715201")}, {"sha256", good}}, "installer is too large", true},
      {{{"url", at("/announced/18446744073709551614")}, {"sha256", good}},
       "installer is too large",
       true},
      {{{"url", at("/announced/18446744073709551616")}, {"sha256", good}},
       "installer is too large",
       true},
      {{{"url", at("/announced/10,_209715201")}, {"sha256", good}},
       "error decoding response body",
       true},
      {{{"url", at("/ok")}, {"sha256", good.substr(1)}}, "installer checksum mismatch", true},
      {{{"url", at("/ok")}, {"sha256", ""}}, "installer checksum mismatch", true},
  };
  const auto app = make_test_app();
  ClientSetup setup;
  for (const auto& c : cases) {
    const auto before = server.requests().size();
    // The same app and setup serve every case, so the exit list and the recorded time-out below
    // cover all of them.
    const auto reply = install(c.args, setup, app);
    EXPECT_EQ(describe(reply), "error " + c.expected) << c.args.dump();
    EXPECT_EQ(server.requests().size() > before, c.requested) << c.args.dump();
  }
  // No case creates the data folder, so every one of these failures happens before anything is
  // written.
  EXPECT_FALSE(fs::exists(root / "data"));
  EXPECT_TRUE(app->exit_codes().empty());
  // The command asks for a 300-second time-out, which ClientSetup records before installing its
  // own.
  EXPECT_EQ(*setup.seen_timeout, std::chrono::seconds(300));
}

TEST_F(InstallUpdate, SizeCapAnnouncedAndUnannounced) {
  // 209,715,200 bytes is 200 MiB; each body is generated either at the cap or one byte over it.
  constexpr std::uint64_t CAP = 209'715'200;
  testing::HttpsServer server([&](const testing::RecordedRequest& request) {
    const std::string target = request.target();
    Reply r;
    r.generated_body = target.ends_with("/over") ? CAP + 1 : CAP;
    // Chunked framing sends no Content-Length, so the cap must also hold while the body is read.
    if (target.starts_with("/unannounced")) r.framing = Reply::Framing::chunked;
    return r;
  });
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      // A body within the cap gets as far as the digest test.
      {"/announced/at", "installer checksum mismatch"},
      {"/announced/over", "installer is too large"},
      {"/unannounced/at", "installer checksum mismatch"},
      {"/unannounced/over", "installer is too large"},
  };
  const auto app = make_test_app();
  for (const auto& c : cases) {
    const auto reply = install({{"url", server.url(c.path)}, {"sha256", std::string(64, '0')}},
                               ClientSetup{}, app);
    EXPECT_EQ(describe(reply), std::string("error ") + c.expected) << c.path;
  }
  EXPECT_FALSE(fs::exists(root / "data"));
}

TEST_F(InstallUpdate, VerifiedInstallerIsHandedOverAndTheProgramExits) {
  const std::string installer = recording_installer();
  std::string sha = sha256_hex(installer);
  // The expected digest is upper case and wrapped in blanks, so the match relies on the
  // normalisation tested above.
  for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  testing::HttpsServer server([&](const auto&) { return Reply::ok(installer); });
  std::string address = server.url("/setup.exe");
  // The first five letters become HTTPS, so the scheme check must ignore case.
  address.replace(0, 5, "HTTPS");

  const auto app = make_test_app();
  const auto reply =
      install({{"url", address}, {"sha256", " \xE3\x80\x80" + sha + "\t\n"}}, ClientSetup{}, app);
  EXPECT_EQ(describe(reply), "ok null");
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  EXPECT_EQ(read(installer_file()), installer);
  EXPECT_EQ(read(script_file()), build_update_script(installer_file().string()));
  EXPECT_EQ(wait_for_file(root / "installer.log"), "/S\n");
}

TEST_F(InstallUpdate, ALargeInstallerIsHashedAndWrittenWhole) {
  // Large enough for the room faulted in ahead and the file written past the page cache,
  // with a tail that is no whole block.
  std::string installer = recording_installer() + "exit 0\n";
  // The size is 17 MiB plus 5 bytes, so the length is not a multiple of a 4096-byte block.
  installer.resize(17 * 1024 * 1024 + 5, '#');
  // Every 4099th byte from 4096 onward is changed, so a lost or misplaced piece would change the
  // file.
  for (std::size_t i = 4096; i < installer.size(); i += 4099) installer[i] = char(i % 251);
  testing::HttpsServer server([&](const auto&) { return Reply::ok(installer); });
  // An earlier, longer installer is cut first.
  fs::create_directories(cache_folder());
  // The old file is 9000 bytes longer than the new one, so any bytes left past the new end would
  // fail the comparison.
  std::ofstream(installer_file()) << std::string(installer.size() + 9000, 'x');

  const auto app = make_test_app();
  const auto reply = install({{"url", server.url("/big.exe")}, {"sha256", sha256_hex(installer)}},
                             ClientSetup{}, app);
  EXPECT_EQ(describe(reply), "ok null");
  // EXPECT_TRUE on the comparison keeps a failure from printing both 17 MiB strings.
  EXPECT_TRUE(read(installer_file()) == installer);
  EXPECT_EQ(wait_for_file(root / "installer.log"), "/S\n");
}

}  // namespace
}  // namespace albumeer::updater
