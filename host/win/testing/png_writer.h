// writePng: a 32-bit BGRA picture saved as an RGB PNG file, with stored (uncompressed)
// deflate blocks so that the tests need no compression library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Turns the pixels into scanlines, wraps them in a zlib stream and writes that as the single IDAT
// chunk between IHDR and IEND. The whole stream is built in memory before the file is opened, so
// only the last stage touches the disk. pngCrc returns its running value without the final
// inversion; the chunk lambda applies that, over the type and data but not the length.
inline uint32_t pngCrc(const unsigned char* data, size_t size, uint32_t crc = 0xffffffffu) {
    for (size_t k = 0; k < size; ++k) {
        crc ^= data[k];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

inline bool writePng(const std::string& path, const unsigned char* bgra, int width, int height) {
    std::vector<unsigned char> raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        // Filter type 0 opens each row, so the pixel bytes follow unchanged; a 2 by 2 picture
        // takes 2 * (6 + 1) = 14 bytes.
        raw.push_back(0);
        const unsigned char* row = bgra + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            raw.push_back(row[x * 4 + 2]);
            raw.push_back(row[x * 4 + 1]);
            raw.push_back(row[x * 4 + 0]);
        }
    }
    std::vector<unsigned char> z{0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    // A stored block holds at most 65535 bytes: 100000 bytes become one block of 65535 and a final
    // one of 34465. An empty picture still needs one final block, of length 0, hence the second
    // condition and the break.
    for (size_t at = 0; at < raw.size() || raw.empty();) {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);
        // The length goes low byte first, then its complement: 14 gives 0e 00 f1 ff.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
        if (raw.empty()) break;
    }
    const uint32_t adler = (b << 16) | a;
    for (int s = 24; s >= 0; s -= 8)
        z.push_back(uint8_t(adler >> s));

    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const auto be32 = [f](uint32_t v) {
        const unsigned char b4[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                                     uint8_t(v)};
        std::fwrite(b4, 1, 4, f);
    };
    const auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
        be32(uint32_t(data.size()));
        std::vector<unsigned char> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        std::fwrite(typed.data(), 1, typed.size(), f);
        be32(pngCrc(typed.data(), typed.size()) ^ 0xffffffffu);
    };
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::fwrite(signature, 1, 8, f);
    std::vector<unsigned char> header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int s = 24; s >= 0; s -= 8)
            header.push_back(uint8_t(v >> s));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    return std::fclose(f) == 0;
}
