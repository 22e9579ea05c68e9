// Helpers shared by the image reader tests: a scratch folder, files written into it and
// S-record text built with correct checksums. (Boxes: tests/support/box_recorder.h.)
#pragma once

#include "tests/support/box_recorder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace imagetest {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "imagetest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(std::string_view name) const { return (m_path / name).string(); }

    std::string Write(std::string_view name, std::string_view content) const {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path);
        return path;
    }

    std::string Write(std::string_view name, std::span<const std::uint8_t> content) const {
        return Write(
            name, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes from a fixed random stream: the same on every run and every platform.
inline Bytes RandomBytes(std::uint32_t stream, std::size_t n) {
    std::mt19937 engine(stream);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(engine() & 0xFF);
    return bytes;
}

inline std::size_t AddressBytesOf(char type) {
    switch (type) {
    case '1':
    case '9':
        return 2;
    case '2':
    case '8':
        return 3;
    case '3':
    case '7':
        return 4;
    default:
        return 2; // S0 and S5 carry a 16-bit field
    }
}

inline void AppendHexByte(std::string& out, std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
}

// Appends one record "S<type><count><address><data><checksum>" without a line end.
// checksumDelta is added to the correct checksum, so a non-zero value makes a bad one.
inline void AppendRecord(std::string& out, char type, std::uint32_t address,
                         std::span<const std::uint8_t> data, int checksumDelta = 0) {
    const std::size_t addressBytes = AddressBytesOf(type);
    const auto count = static_cast<std::uint8_t>(addressBytes + data.size() + 1);
    unsigned sum = count;
    out.push_back('S');
    out.push_back(type);
    AppendHexByte(out, count);
    for (std::size_t i = addressBytes; i-- > 0;) {
        const auto b = static_cast<std::uint8_t>(address >> (8 * i));
        sum += b;
        AppendHexByte(out, b);
    }
    for (std::uint8_t b : data) {
        sum += b;
        AppendHexByte(out, b);
    }
    AppendHexByte(out, static_cast<std::uint8_t>(~sum + static_cast<unsigned>(checksumDelta)));
}

inline std::string Record(char type, std::uint32_t address, std::span<const std::uint8_t> data,
                          int checksumDelta = 0) {
    std::string text;
    AppendRecord(text, type, address, data, checksumDelta);
    return text;
}

inline std::string Record(char type, std::uint32_t address, const Bytes& data = {},
                          int checksumDelta = 0) {
    return Record(type, address, std::span<const std::uint8_t>(data), checksumDelta);
}

// Names a parameterised test after its case's name field.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        return std::string(param.param.name);
    }
};

} // namespace imagetest
