#include "webapi_reply_writer.h"

#include <charconv>

namespace webapi {

namespace {

constexpr unsigned kReplacementCharacter = 0xfffd;
constexpr char kHexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(ReplyWriter& out, unsigned unit)
{
    const char text[6] = {'\\',
                          'u',
                          kHexDigits[(unit >> 12) & 0xf],
                          kHexDigits[(unit >> 8) & 0xf],
                          kHexDigits[(unit >> 4) & 0xf],
                          kHexDigits[unit & 0xf]};
    out.append(text, sizeof(text));
}

// The code point of the UTF-8 sequence that starts at p, which is left on
// its last byte. Decoded exactly as JsonCpp's writer decodes it, so that
// the bytes of a reply stay what they were: continuation bytes are not
// checked; an overlong form, a surrogate, a lead byte of 0xF8 or above and
// a sequence cut short by the end of the text yield U+FFFD, the last of
// them without moving p.
unsigned decodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    const unsigned lead = *p;
    const auto tail = [&p](int i) { return static_cast<unsigned>(p[i]) & 0x3fu; };
    if (lead < 0xe0) {
        if (end - p < 2)
            return kReplacementCharacter;
        const unsigned codePoint = ((lead & 0x1fu) << 6) | tail(1);
        p += 1;
        return codePoint < 0x80 ? kReplacementCharacter : codePoint;
    }
    if (lead < 0xf0) {
        if (end - p < 3)
            return kReplacementCharacter;
        const unsigned codePoint = ((lead & 0x0fu) << 12) | (tail(1) << 6) | tail(2);
        p += 2;
        if (codePoint >= 0xd800 && codePoint <= 0xdfff)
            return kReplacementCharacter;
        return codePoint < 0x800 ? kReplacementCharacter : codePoint;
    }
    if (lead < 0xf8) {
        if (end - p < 4)
            return kReplacementCharacter;
        const unsigned codePoint = ((lead & 0x07u) << 18) | (tail(1) << 12) | (tail(2) << 6) | tail(3);
        p += 3;
        return codePoint < 0x10000 ? kReplacementCharacter : codePoint;
    }
    return kReplacementCharacter;
}

// The byte at p, and the sequence it may start, as escapes; p is left on
// the last byte it used.
void appendEscaped(const unsigned char*& p, const unsigned char* end, ReplyWriter& out)
{
    switch (*p) {
    case '"':
        out.append("\\\"", 2);
        return;
    case '\\':
        out.append("\\\\", 2);
        return;
    case '\b':
        out.append("\\b", 2);
        return;
    case '\f':
        out.append("\\f", 2);
        return;
    case '\n':
        out.append("\\n", 2);
        return;
    case '\r':
        out.append("\\r", 2);
        return;
    case '\t':
        out.append("\\t", 2);
        return;
    default:
        break;
    }
    if (*p < 0x20) {
        appendUnicodeEscape(out, *p);
        return;
    }
    unsigned codePoint = decodeUtf8(p, end);
    if (codePoint < 0x10000) {
        appendUnicodeEscape(out, codePoint);
        return;
    }
    // Beyond the basic plane: a surrogate pair. Bits above 21 (from a lead
    // byte of 0xF5 to 0xF7) are masked off, as JsonCpp does.
    codePoint -= 0x10000;
    appendUnicodeEscape(out, 0xd800 + ((codePoint >> 10) & 0x3ff));
    appendUnicodeEscape(out, 0xdc00 + (codePoint & 0x3ff));
}

void writeString(const char* begin, const char* end, ReplyWriter& out)
{
    out.append('"');
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    // Runs of bytes that need no escape go out in one piece.
    const unsigned char* run = p;
    for (; p != stop; ++p) {
        if (*p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            continue;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        appendEscaped(p, stop, out);
        run = p + 1;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    out.append('"');
}

template <typename Integer>
void writeInteger(Integer value, ReplyWriter& out)
{
    char text[24];
    const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value);
    out.append(text, static_cast<size_t>(result.ptr - text));
}

} // namespace

ReplyWriter::ReplyWriter(FILE* file) : file_(file)
{
    buffer_.reserve(kPieceBytes + kPieceBytes / 4);
}

void ReplyWriter::spill()
{
    if (!buffer_.empty() && fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        failed_ = true;
    buffer_.clear();
}

bool ReplyWriter::finish()
{
    if (file_ != nullptr)
        spill();
    return !failed_;
}

void writeCompactJson(const Json::Value& value, ReplyWriter& out)
{
    switch (value.type()) {
    case Json::nullValue:
        out.append("null", 4);
        return;
    case Json::intValue:
        writeInteger(value.asLargestInt(), out);
        return;
    case Json::uintValue:
        writeInteger(value.asLargestUInt(), out);
        return;
    case Json::realValue:
        out.append(Json::valueToString(value.asDouble()));
        return;
    case Json::booleanValue:
        value.asBool() ? out.append("true", 4) : out.append("false", 5);
        return;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // JsonCpp writes nothing at all for a string without storage.
        if (value.getString(&begin, &end))
            writeString(begin, end, out);
        return;
    }
    case Json::arrayValue: {
        // JsonCpp keeps an array as a map from index to element: walking it
        // costs nothing, looking each index up costs a search. An index the
        // map does not hold (an array grown by assigning past its end) is
        // null, as JsonCpp writes it.
        out.append('[');
        Json::ArrayIndex next = 0;
        const auto end = value.end();
        for (auto it = value.begin(); it != end; ++it) {
            for (const Json::ArrayIndex index = it.index(); next < index; ++next)
                next == 0 ? out.append("null", 4) : out.append(",null", 5);
            if (next > 0)
                out.append(',');
            writeCompactJson(*it, out);
            ++next;
        }
        out.append(']');
        return;
    }
    case Json::objectValue: {
        out.append('{');
        bool first = true;
        const auto end = value.end();
        for (auto it = value.begin(); it != end; ++it) {
            if (!first)
                out.append(',');
            first = false;
            const char* nameEnd = nullptr;
            const char* name = it.memberName(&nameEnd);
            writeString(name, nameEnd, out);
            out.append(':');
            writeCompactJson(*it, out);
        }
        out.append('}');
        return;
    }
    }
}

} // namespace webapi
