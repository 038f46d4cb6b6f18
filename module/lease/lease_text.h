// Text helpers shared by the lease-log readers and writers. Lines are handled
// as the C string functions of the platform see them: a line ends at its
// first NUL, fields are split at single spaces, and a line's "\n" stays with
// its last field.
#ifndef ORVA_LEASE_LEASE_TEXT_H
#define ORVA_LEASE_LEASE_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

// The text up to its first NUL.
std::string_view cText(std::string_view text);

// A text split at every space: empty fields are kept, an empty text has no
// fields. Records use no more than five fields, so only those are kept; the
// count is of all of them.
struct LeaseFields {
    static constexpr size_t kKept = 5;
    std::string_view field[kKept];
    size_t count = 0;
};
void splitAtSpaces(std::string_view text, LeaseFields& fields);

// An expiry number: leading white space skipped, an optional sign, digits up
// to the first non-digit; no digits give 0, a value beyond 64 bits the
// nearer limit.
int64_t parseExpiryNumber(std::string_view text);

// Appends the number in decimal, "-" first when it is negative.
void appendDecimal(std::string& out, int64_t value);

// Writes the decimal digits of value at out (no NUL); yields their end.
char* writeDigits(char* out, uint64_t value);

// The lines of a file's content, each with its "\n" (the last may lack it).
void splitLines(std::string_view content, std::vector<std::string_view>& lines);

// The text without surrounding white space.
std::string_view trimSpace(std::string_view text);

// The text without a final "\n" and a "\r" before it.
std::string_view withoutLineEnd(std::string_view text);

// At most maxBytes of the text.
std::string_view firstBytes(std::string_view text, size_t maxBytes);

// The first 16 bytes of a text, zero-padded, as two big-endian numbers. For
// texts without a NUL in those bytes they order as the bytes do, so that
// most comparisons of sorted texts end there, without reaching the text.
// The update sorts and looks up its addresses by them: at 100,000 records
// it takes 65-80 ms so and 118-122 ms comparing the texts themselves
// (BM_LeaseUpdate).
struct TextHead {
    uint64_t high = 0;
    uint64_t low = 0;
};
TextHead textHead(std::string_view text);

// Reads the whole file. False when it cannot be opened or a read fails
// before its end.
bool loadFile(const char* path, std::string& content);

} // namespace orva

#endif
