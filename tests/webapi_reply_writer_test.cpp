// The host's reply writer against JsonCpp's own compact writer, which
// wrote every reply before it: the same bytes for every kind of value, for
// texts that are not valid UTF-8, and for replies of appliance size.
#include "webapi_reply_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace {

std::string reference(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = false;
    return Json::writeString(builder, value);
}

std::string written(const Json::Value& value)
{
    webapi::ReplyWriter out;
    webapi::writeCompactJson(value, out);
    return out.take();
}

std::string bytes(std::initializer_list<int> list)
{
    std::string text;
    for (const int b : list)
        text += static_cast<char>(b);
    return text;
}

// Scalars at their limits and the escapes JsonCpp makes, one value each.
TEST(ReplyWriterTest, ScalarsAndEscapesAsJsonCppWritesThem)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Json::Value> cases = {
        Json::Value(),
        Json::Value(true),
        Json::Value(false),
        Json::Value(0),
        Json::Value(-1),
        Json::Value(std::numeric_limits<Json::Int64>::min()),
        Json::Value(std::numeric_limits<Json::UInt64>::max()),
        Json::Value(3.0),
        Json::Value(7.8),
        Json::Value(-0.0),
        Json::Value(0.1),
        Json::Value(1e300),
        Json::Value(5e-324),
        Json::Value(std::nan("")),
        Json::Value(inf),
        Json::Value(-inf),
        Json::Value(Json::stringValue),
        Json::Value(""),
        Json::Value(std::string("a\0b", 3)),
        Json::Value("quote \" backslash \\ slash / \b\f\n\r\t \x01\x1f \x7f end"),
        Json::Value("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf"),
        // Not UTF-8: lone continuation bytes, cut sequences, overlong forms,
        // surrogates, code points beyond U+10FFFF, lead bytes F8 to FF.
        Json::Value(bytes({0x80})),
        Json::Value(bytes({0xc3})),
        Json::Value(bytes({0xc3, 0x28})),
        Json::Value(bytes({0xe2, 0x82})),
        Json::Value(bytes({0xf0, 0x9f, 0x98})),
        Json::Value(bytes({0xc0, 0x80})),
        Json::Value(bytes({0xe0, 0x80, 0x80})),
        Json::Value(bytes({0xed, 0xa0, 0x80})),
        Json::Value(bytes({0xf4, 0x90, 0x80, 0x80})),
        Json::Value(bytes({0xf7, 0xbf, 0xbf, 0xbf})),
        Json::Value(bytes({0xf8, 0x41})),
        Json::Value(bytes({0xff, 0xfe, 0x41})),
        Json::Value(bytes({0x41, 0xe2, 0x82, 0xac, 0xe2})),
    };
    for (const Json::Value& value : cases) {
        SCOPED_TRACE(reference(value));
        EXPECT_EQ(written(value), reference(value));
    }
}

// Every byte alone and before each kind of tail, so that each decoding
// path meets the end of the text and a following byte.
TEST(ReplyWriterTest, EveryByteInEveryPositionAsJsonCppWritesIt)
{
    for (int first = 0; first < 256; ++first) {
        for (const std::string& tail : {std::string(), std::string("A"), bytes({0x80}), bytes({0xbf, 0xbf}),
                                        bytes({0x9f, 0x98, 0x80}), bytes({0x00})}) {
            const Json::Value value(bytes({first}) + tail);
            SCOPED_TRACE(first);
            ASSERT_EQ(written(value), reference(value));
        }
    }
}

// Empty and nested containers, keys that need escapes and keys that sort
// by their bytes.
TEST(ReplyWriterTest, ContainersAsJsonCppWritesThem)
{
    Json::Value value(Json::objectValue);
    value["emptyList"] = Json::Value(Json::arrayValue);
    value["emptyObject"] = Json::Value(Json::objectValue);
    value["k\xc3\xa9y\n"] = 1;
    value[std::string("nul\0key", 7)] = "x";
    value["B"] = "upper sorts first";
    value["list"].append(1);
    value["list"].append(Json::Value(Json::objectValue));
    value["list"].append(Json::Value(Json::arrayValue));
    value["list"][3]["deep"]["deeper"].append("end");
    EXPECT_EQ(written(value), reference(value));
    EXPECT_EQ(written(Json::Value(Json::arrayValue)), "[]");

    // An array grown by assigning past its end holds nulls in the gaps.
    Json::Value gaps(Json::arrayValue);
    gaps[2] = "third";
    gaps[5] = 6;
    EXPECT_EQ(written(gaps), reference(gaps));
    EXPECT_EQ(written(gaps), R"([null,null,"third",null,null,6])");
}

Json::Value randomValue(std::mt19937& rng, int depth)
{
    std::uniform_int_distribution<int> kind(0, depth > 3 ? 5 : 7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 12);
    const auto text = [&] {
        std::string s;
        for (int i = length(rng); i > 0; --i)
            s += static_cast<char>(rng() % 3 == 0 ? byte(rng) : 'a' + byte(rng) % 26);
        return s;
    };
    switch (kind(rng)) {
    case 0:
        return Json::Value();
    case 1:
        return Json::Value(rng() % 2 == 0);
    case 2:
        return Json::Value(static_cast<Json::Int64>(static_cast<std::uint64_t>(rng()) << (rng() % 40)) - 100000);
    case 3:
        return Json::Value(std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 200) - 100));
    case 4:
    case 5:
        return Json::Value(text());
    case 6: {
        Json::Value list(Json::arrayValue);
        for (int i = length(rng); i > 0; --i)
            list.append(randomValue(rng, depth + 1));
        return list;
    }
    default: {
        Json::Value object(Json::objectValue);
        for (int i = length(rng); i > 0; --i)
            object[text()] = randomValue(rng, depth + 1);
        return object;
    }
    }
}

// Generated trees with random bytes in their texts.
TEST(ReplyWriterTest, GeneratedTreesAsJsonCppWritesThem)
{
    std::mt19937 rng(13);
    for (int i = 0; i < 3000; ++i) {
        const Json::Value value = randomValue(rng, 0);
        ASSERT_EQ(written(value), reference(value)) << "tree " << i;
    }
}

// A reply of the client list's shape at 20,000 leases, written to a file
// in pieces: the file holds exactly the reference text.
TEST(ReplyWriterTest, LargeReplyToAFileInPieces)
{
    Json::Value ipv4(Json::arrayValue);
    for (int i = 0; i < 20000; ++i) {
        Json::Value entry(Json::objectValue);
        entry["ip"] = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        entry["mac"] = "02:00:00:00:" + std::to_string(i % 100) + ":00";
        entry["hostname"] = i % 7 == 0 ? "h\xc3\xb6st-\"" + std::to_string(i) : "host-" + std::to_string(i);
        entry["expires"] = 1798000000 + i;
        entry["reserved"] = i % 10 == 0;
        ipv4.append(entry);
    }
    Json::Value body(Json::objectValue);
    body["clientList"]["ipv4"] = ipv4;
    const std::string expected = reference(body);
    ASSERT_GT(expected.size(), 4 * webapi::ReplyWriter::kPieceBytes);

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    webapi::ReplyWriter out(file);
    webapi::writeCompactJson(body, out);
    ASSERT_TRUE(out.finish());
    rewind(file);
    std::string text(expected.size() + 1, '\0');
    text.resize(fread(&text[0], 1, text.size(), file));
    fclose(file);
    EXPECT_EQ(text, expected);
}

// A write that fails is reported by finish, not lost.
TEST(ReplyWriterTest, FailedWriteIsReported)
{
    FILE* full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    webapi::ReplyWriter out(full);
    const std::string piece(webapi::ReplyWriter::kPieceBytes, 'x');
    out.append(piece);
    out.append(piece);
    EXPECT_FALSE(out.finish());
    fclose(full);
}

} // namespace
