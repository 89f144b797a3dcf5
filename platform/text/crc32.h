#pragma once

// The checksum of the normative data files and of the database number: the
// reflected CRC-32 (polynomial EDB88320, preset to all ones, one's complement
// at the end) and then XORed with the program's mixing constant, which the
// installer uses for the values it stores. Not thread-safe: one object per
// calculation.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

class TCRC32
{
public:
    // XORed into every final value; the installer writes its checksums with it.
    static constexpr std::uint32_t MixingConstant = 0x4D2B6E91u;
    // The largest piece CalcFile reads at a time.
    static constexpr std::size_t BlockSize = 65520;

    TCRC32();
    virtual ~TCRC32() = default;

    // The register, and the result after Final.
    std::uint32_t Value = 0;

    void Init() noexcept;
    void Update(const void *buffer, std::size_t count) noexcept;
    void Final() noexcept;
    // Init, Update in pieces of BlockSize, Final; the result is also left in Value.
    std::uint32_t CalcBuffer(const void *buffer, std::size_t size) noexcept;

private:
    void BuildTable() noexcept;
    std::array<std::uint32_t, 256> m_table{};
};

// The I/O result codes CalcFile returns.
enum TIoResult : int
{
    ioSuccess = 0,
    ioFileNotFound = 2,
    ioAccessDenied = 5,
    ioReadError = 100,
};

class TCRC32File : public TCRC32
{
public:
    // The checksum of the whole file in Value and ioSuccess; or Value = 0 and
    // the code of the open, size or read that failed.
    int CalcFile(const QString &fileName);
};
