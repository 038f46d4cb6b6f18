// The named tokens of the server: found by their secret through its digest
// only, the first token beside them, a changed file read again at once, and
// a file that others may write, or that is malformed, never trusted.
#include "file_access.h"
#include "webapi_token.h"
#include "webapi_token_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using webapi::TokenEntry;
using webapi::TokenStore;

class TokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/orva-token-test.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/webapi-tokens";
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    void write(const std::vector<TokenEntry>& entries)
    {
        std::string error;
        ASSERT_TRUE(webapi::writeTokenEntries(path_, entries, error)) << error;
    }

    std::string dir_;
    std::string path_;
};

const std::string kFirst(64, 'a');
const std::string kReader(64, 'b');
const std::string kWriter(64, 'c');

// Each secret finds its own token; the file holds digests only; the first
// token is "admin" with the full scope.
TEST_F(TokenStoreTest, FindsEachTokenBySecret)
{
    write({{"scraper", true, webapi::tokenDigest(kReader)}, {"ops", false, webapi::tokenDigest(kWriter)}});
    std::string stored;
    ASSERT_TRUE(olibc::readAll(path_, stored));
    EXPECT_EQ(stored.find(kReader), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TokenStore store;
    std::string error;
    ASSERT_TRUE(store.load(kFirst, path_, error)) << error;
    TokenEntry who;
    ASSERT_TRUE(store.find(kFirst, who));
    EXPECT_EQ(who.name, "admin");
    EXPECT_FALSE(who.readOnly);
    ASSERT_TRUE(store.find(kReader, who));
    EXPECT_EQ(who.name, "scraper");
    EXPECT_TRUE(who.readOnly);
    ASSERT_TRUE(store.find(kWriter, who));
    EXPECT_EQ(who.name, "ops");
    EXPECT_FALSE(who.readOnly);
    for (const std::string& wrong : {std::string(), kReader.substr(1), webapi::tokenDigest(kReader), kFirst + "a"})
        EXPECT_FALSE(store.find(wrong, who)) << wrong;
    EXPECT_TRUE(store.isCurrent("admin", webapi::tokenDigest(kFirst)));
    EXPECT_FALSE(store.isCurrent("admin", webapi::tokenDigest(kWriter)));
    EXPECT_TRUE(store.isCurrent("ops", webapi::tokenDigest(kWriter)));
    EXPECT_FALSE(store.isCurrent("ops", webapi::tokenDigest(kReader)));
    EXPECT_FALSE(store.isCurrent("nobody", webapi::tokenDigest(kWriter)));
}

// A change of the file is seen by the next lookup: a revoked token and a
// removed file leave only the first token; a new one is found.
TEST_F(TokenStoreTest, ReadsTheFileAgainWhenItChanged)
{
    TokenStore store;
    std::string error;
    ASSERT_TRUE(store.load(kFirst, path_, error)) << error; // no file yet
    TokenEntry who;
    EXPECT_FALSE(store.find(kReader, who));
    write({{"scraper", true, webapi::tokenDigest(kReader)}});
    EXPECT_TRUE(store.find(kReader, who));
    write({{"ops", false, webapi::tokenDigest(kWriter)}});
    EXPECT_FALSE(store.find(kReader, who));
    EXPECT_FALSE(store.isCurrent("scraper", webapi::tokenDigest(kReader)));
    EXPECT_TRUE(store.find(kWriter, who));
    ASSERT_EQ(unlink(path_.c_str()), 0);
    EXPECT_FALSE(store.find(kWriter, who));
    EXPECT_TRUE(store.find(kFirst, who));
}

// A file that others may write could hold a token of anyone's making; a
// malformed line is no token. Either is refused at start, and at a later
// read leaves no named token at all.
TEST_F(TokenStoreTest, UntrustedOrMalformedFileIsRefused)
{
    const std::string good = "ops full " + webapi::tokenDigest(kWriter) + "\n";
    const std::string cases[] = {
        "ops full " + webapi::tokenDigest(kWriter).substr(1) + "\n",
        "ops admin " + webapi::tokenDigest(kWriter) + "\n",
        "admin full " + webapi::tokenDigest(kWriter) + "\n",
        "Ops full " + webapi::tokenDigest(kWriter) + "\n",
        good + "ops full\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::ofstream(path_) << text;
        chmod(path_.c_str(), 0600);
        TokenStore store;
        std::string error;
        EXPECT_FALSE(store.load(kFirst, path_, error));
        EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
    std::ofstream(path_) << good;
    chmod(path_.c_str(), 0600);
    TokenStore store;
    std::string error;
    ASSERT_TRUE(store.load(kFirst, path_, error)) << error;
    TokenEntry who;
    EXPECT_TRUE(store.find(kWriter, who));
    chmod(path_.c_str(), 0622);
    EXPECT_FALSE(store.find(kWriter, who));
    EXPECT_TRUE(store.find(kFirst, who));
    TokenStore fresh;
    EXPECT_FALSE(fresh.load(kFirst, path_, error));
    EXPECT_NE(error.find("0600"), std::string::npos) << error;
}

// Names are short, plain, and never one of the two the host gives itself.
TEST(TokenName, Rules)
{
    for (const char* name : {"a", "scraper", "help-desk.2", "x_y", "0ops"})
        EXPECT_TRUE(webapi::isTokenName(name)) << name;
    for (const std::string& name :
         {std::string(), std::string("admin"), std::string("local"), std::string("Ops"), std::string("-x"),
          std::string(".x"), std::string("a b"), std::string("a/b"), std::string(33, 'a')})
        EXPECT_FALSE(webapi::isTokenName(name)) << name;
}

} // namespace
