// The reply text written straight from the handler's tree into where it
// goes, without a copy of the tree or of the whole text: a reply of 100,000
// leases is a tree of tens of MiB, and a second copy of it cost more than
// the handler that built it.
#ifndef ORVA_HOST_WEBAPI_REPLY_WRITER_H
#define ORVA_HOST_WEBAPI_REPLY_WRITER_H

#include <json/json.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace webapi {

class ReplyWriter {
public:
    // The whole text collects in one buffer; take() hands it over.
    ReplyWriter() = default;
    // The text goes to file in pieces of about kPieceBytes.
    explicit ReplyWriter(FILE* file);

    // Inline: a large reply is millions of small appends.
    void append(const char* data, size_t size)
    {
        buffer_.append(data, size);
        if (file_ != nullptr && buffer_.size() >= kPieceBytes)
            spill();
    }
    void append(const std::string& text) { append(text.data(), text.size()); }
    void append(char c)
    {
        buffer_.push_back(c);
        if (file_ != nullptr && buffer_.size() >= kPieceBytes)
            spill();
    }

    // The rest to the file; false when any write to it failed.
    bool finish();
    std::string take() { return std::move(buffer_); }

    static constexpr size_t kPieceBytes = 64 * 1024;

private:
    void spill();

    FILE* file_ = nullptr;
    bool failed_ = false;
    std::string buffer_;
};

// One line of JSON without indentation, byte for byte what JsonCpp's
// StreamWriter gives with indentation "" and emitUTF8 false: members in
// the tree's key order, everything beyond ASCII as \u escapes (so that a
// text that is not valid UTF-8 still yields valid JSON), doubles with 17
// significant digits.
void writeCompactJson(const Json::Value& value, ReplyWriter& out);

} // namespace webapi

#endif
