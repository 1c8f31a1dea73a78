/*
 * Implements the big-endian reader and writer declared in ByteIO.h. Every read goes through take,
 * which checks the request against what is left and sets the failure that all later reads keep.
 * Every write appends its bytes to the writer's buffer in big-endian order, so a value read back
 * with the matching reader method comes out the same.
 */
#include "ByteIO.h"

#include <QtEndian>
#include <bit>

const uint8_t* ByteReader::take(qsizetype n)
{
    // Writing n > size - pos instead of pos + n > size avoids overflow. A negative n also fails.
    // Once m_ok is false, every later take fails too.
    if (!m_ok || n < 0 || n > m_data.size() - m_pos) {
        m_ok = false;
        return nullptr;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(m_data.constData()) + m_pos;
    m_pos += n;
    return p;
}

uint8_t ByteReader::u8()
{
    const uint8_t* p = take(1);
    // A failed read yields 0. Callers check ok() once, after a whole record.
    return p ? *p : 0;
}

uint16_t ByteReader::u16()
{
    const uint8_t* p = take(2);
    return p ? qFromBigEndian<uint16_t>(p) : 0;
}

// The cast reinterprets the two's-complement bits, so 0xFFFF reads as -1.
int16_t ByteReader::i16() { return int16_t(u16()); }

uint32_t ByteReader::u32()
{
    const uint8_t* p = take(4);
    return p ? qFromBigEndian<uint32_t>(p) : 0;
}

int32_t ByteReader::i32() { return int32_t(u32()); }

uint64_t ByteReader::u64()
{
    const uint8_t* p = take(8);
    return p ? qFromBigEndian<uint64_t>(p) : 0;
}

// bit_cast keeps the IEEE bit pattern, so ByteWriter::f64 and this method round-trip exactly, NaNs
// included.
double ByteReader::f64() { return std::bit_cast<double>(u64()); }

QByteArray ByteReader::bytes(qsizetype n)
{
    const uint8_t* p = take(n);
    // When n is 0 the result is an empty buffer and the reader does not fail.
    return p ? QByteArray(reinterpret_cast<const char*>(p), n) : QByteArray();
}

void ByteWriter::u16(uint16_t v)
{
    uchar b[2];
    qToBigEndian(v, b);
    m_data.append(reinterpret_cast<const char*>(b), 2);
}

void ByteWriter::u32(uint32_t v)
{
    uchar b[4];
    qToBigEndian(v, b);
    m_data.append(reinterpret_cast<const char*>(b), 4);
}

void ByteWriter::u64(uint64_t v)
{
    uchar b[8];
    qToBigEndian(v, b);
    m_data.append(reinterpret_cast<const char*>(b), 8);
}

void ByteWriter::f64(double v) { u64(std::bit_cast<uint64_t>(v)); }
