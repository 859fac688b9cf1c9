// veldan-cli release: the publisher's keygen, sign and verify, run as the
// built program. Its signatures are checked against OpenSSL used directly,
// and verify refuses what VeldanUpdate refuses.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/release_keys.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace veldan::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

class CliReleaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        archive_ = tmp_.Write("bin.zip", std::string("PK\x05\x06 a release\0\x01", 16)).string();
        RunResult made = RunProgram("veldan-cli", {"release", "keygen", priv_, pub_});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        keys_.privatePem = tmp_.Read("release.key");
        keys_.publicPem = tmp_.Read("release.pub");
    }

    TempDir tmp_;
    std::string priv_ = tmp_.str() + "/release.key";
    std::string pub_ = tmp_.str() + "/release.pub";
    std::string archive_;
    ReleaseKeys keys_;
};

TEST_F(CliReleaseTest, KeygenWritesAPemPairAndNeverOverwrites) {
    EXPECT_TRUE(Has(keys_.privatePem, "-----BEGIN PRIVATE KEY-----"));
    EXPECT_TRUE(Has(keys_.publicPem, "-----BEGIN PUBLIC KEY-----"));
    struct stat st {};
    ASSERT_EQ(::stat(priv_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the private key is readable by others";

    for (const Strings& args : {Strings{"release", "keygen", priv_, tmp_.str() + "/new.pub"},
                                Strings{"release", "keygen", tmp_.str() + "/new.key", pub_}}) {
        RunResult again = RunProgram("veldan-cli", args);
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(Has(again.err, "exists already")) << again.err;
    }
    EXPECT_EQ(tmp_.Read("release.key"), keys_.privatePem);
    EXPECT_EQ(tmp_.Read("release.pub"), keys_.publicPem);
    EXPECT_FALSE(fs::exists(tmp_.str() + "/new.pub"));
    EXPECT_FALSE(fs::exists(tmp_.str() + "/new.key"));
}

TEST_F(CliReleaseTest, SignWritesTheSignatureBesideTheFileAndVerifyAcceptsIt) {
    RunResult sign = RunProgram("veldan-cli", {"release", "sign", "--key", priv_, archive_});
    ASSERT_EQ(sign.exitCode, 0) << sign.err;
    EXPECT_EQ(sign.out, "signed: " + archive_ + ".sig\n");
    EXPECT_EQ(tmp_.Read("bin.zip.sig"), SignRelease(keys_, tmp_.Read("bin.zip")));

    RunResult verify = RunProgram("veldan-cli", {"release", "verify", "-k", pub_, archive_});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(verify.out, "good signature: " + archive_ + "\n");

    // Signing again replaces the old signature (a new build of the archive).
    tmp_.Write("bin.zip", "a new build");
    ASSERT_EQ(RunProgram("veldan-cli", {"release", "sign", "-k", priv_, archive_}).exitCode, 0);
    EXPECT_EQ(tmp_.Read("bin.zip.sig"), SignRelease(keys_, "a new build"));
}

TEST_F(CliReleaseTest, VerifyRefusesWhatTheUpdaterRefuses) {
    const std::string bytes = tmp_.Read("bin.zip");
    const std::string good = SignRelease(keys_, bytes);
    std::string changed = bytes;
    changed[3] ^= 0x01;
    const std::vector<std::pair<std::string, std::string>> forgeries = {
        {changed, good},
        {bytes, SignRelease(MakeReleaseKeys(), bytes)},
        {bytes, SignRelease(keys_, "another archive")},
        {bytes, good.substr(0, 40)},
    };
    for (const auto& [archive, signature] : forgeries) {
        tmp_.Write("bin.zip", archive);
        tmp_.Write("bin.zip.sig", signature);
        RunResult r = RunProgram("veldan-cli", {"release", "verify", "--key", pub_, archive_});
        EXPECT_EQ(r.exitCode, 1) << signature.size();
        EXPECT_TRUE(r.out.empty());
        EXPECT_TRUE(Has(r.err, archive_)) << r.err;
    }
    fs::remove(tmp_.str() + "/bin.zip.sig");
    RunResult unsigned_ = RunProgram("veldan-cli", {"release", "verify", "--key", pub_, archive_});
    EXPECT_EQ(unsigned_.exitCode, 1);
    EXPECT_TRUE(Has(unsigned_.err, "no signature")) << unsigned_.err;
    // The private key is no trusted public key.
    tmp_.Write("bin.zip", bytes);
    tmp_.Write("bin.zip.sig", good);
    RunResult wrongKind = RunProgram("veldan-cli", {"release", "verify", "--key", priv_, archive_});
    EXPECT_EQ(wrongKind.exitCode, 1);
    EXPECT_TRUE(Has(wrongKind.err, "no Ed25519 key")) << wrongKind.err;
}

TEST_F(CliReleaseTest, UsageErrorsAndHelp) {
    for (const Strings& args :
         {Strings{"release"}, Strings{"release", "sign", archive_},
          Strings{"release", "verify", "--key", pub_}, Strings{"release", "keygen", priv_},
          Strings{"release", "frobnicate"}}) {
        RunResult r = RunProgram("veldan-cli", args);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
        EXPECT_FALSE(r.err.empty());
    }
    RunResult missing =
        RunProgram("veldan-cli", {"release", "sign", "--key", priv_, tmp_.str() + "/none.zip"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(fs::exists(tmp_.str() + "/none.zip.sig"));

    EXPECT_TRUE(Has(RunProgram("veldan-cli", {"--help"}).out, "release"));
    RunResult help = RunProgram("veldan-cli", {"release", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"keygen", "sign", "verify"}) EXPECT_TRUE(Has(help.out, word));
    for (const char* word : {"sign", "verify"}) {
        RunResult r = RunProgram("veldan-cli", {"release", word, "-h"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(Has(r.out, "--key")) << word;
        EXPECT_TRUE(Has(r.out, "FILE")) << word;
    }
}

}  // namespace
}  // namespace veldan::test
