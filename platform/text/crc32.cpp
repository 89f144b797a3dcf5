/*
 * Computes a table-driven checksum over memory or a whole file. The running register and the
 * finished result share the public Value, so a calculation must go Init, any number of Update
 * calls, then Final. CalcFile feeds the file through the same steps in blocks and leaves Value at
 * 0 on failure.
 */
#include "platform/text/crc32.h"

#include <QFile>

#include <algorithm>
#include <vector>

TCRC32::TCRC32()
{
    BuildTable();
}

void TCRC32::BuildTable() noexcept
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Shifts out the eight bits, lowest first. For n = 0x80 seven plain shifts leave 1, and
        // the eighth gives 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        m_table[n] = c;
    }
}

void TCRC32::Init() noexcept
{
    Value = 0xFFFFFFFFu;
}

void TCRC32::Update(const void *buffer, std::size_t count) noexcept
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    // Continues from the stored register, so data split over several calls gives the same result
    // as one buffer.
    std::uint32_t value = Value;
    for (std::size_t i = 0; i < count; ++i)
        value = (value >> 8) ^ m_table[(value ^ bytes[i]) & 0xFFu];
    Value = value;
}

void TCRC32::Final() noexcept
{
    Value = ~Value;
    Value ^= MixingConstant;
}

std::uint32_t TCRC32::CalcBuffer(const void *buffer, std::size_t size) noexcept
{
    Init();
    Update(buffer, size);
    Final();
    return Value;
}

namespace {

int OpenErrorCode(const QFile &file)
{
    return file.exists() ? ioAccessDenied : ioFileNotFound;
}

} // namespace

int TCRC32File::CalcFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Value = 0;
        return OpenErrorCode(file);
    }
    Init();
    // The size is taken once, so bytes appended during the read are not included.
    qint64 remaining = file.size();
    if (remaining < 0) {
        Value = 0;
        return ioReadError;
    }
    std::vector<char> buffer(BlockSize);
    while (remaining > 0) {
        const qint64 wanted = std::min<qint64>(remaining, qint64(BlockSize));
        // A file that shrinks while it is read is a failed read, not a shorter checksum.
        if (file.read(buffer.data(), wanted) != wanted) {
            Value = 0;
            return ioReadError;
        }
        Update(buffer.data(), std::size_t(wanted));
        remaining -= wanted;
    }
    Final();
    return ioSuccess;
}
