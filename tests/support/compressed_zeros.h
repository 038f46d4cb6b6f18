// Bodies that inflate far beyond their size on the wire, for the server's
// tests of compressed requests. A test that includes this links zlib and
// the brotli encoder.
#ifndef ORVA_TEST_COMPRESSED_ZEROS_H
#define ORVA_TEST_COMPRESSED_ZEROS_H

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace orva_test {

// n zero bytes, compressed as gzip or deflate (zlib) or brotli: a few
// hundred bytes to a few hundred KiB on the wire.
inline std::string compressedZeros(const std::string& encoding, size_t n)
{
    const std::string zeros(n, '\0');
    if (encoding == "br") {
        std::string out(BrotliEncoderMaxCompressedSize(n), '\0');
        size_t size = out.size();
        EXPECT_EQ(BrotliEncoderCompress(5, 24, BROTLI_MODE_GENERIC, n, reinterpret_cast<const uint8_t*>(zeros.data()),
                                        &size, reinterpret_cast<uint8_t*>(&out[0])),
                  BROTLI_TRUE);
        out.resize(size);
        return out;
    }
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, encoding == "gzip" ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(n)), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace orva_test

#endif
