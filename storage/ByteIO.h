#pragma once
// Big-endian reading and writing over an in-memory buffer. The reader checks
// every access against the buffer's size: a read past the end yields zero or
// empty and leaves the reader failed for good, so a decoder can read a whole
// record and decide once, at the end, whether it was complete.

#include <QByteArray>
#include <cstdint>

class ByteReader {
public:
    explicit ByteReader(const QByteArray& data) : m_data(data) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    qsizetype pos() const { return m_pos; }
    qsizetype size() const { return m_data.size(); }
    qsizetype remaining() const { return m_ok ? m_data.size() - m_pos : 0; }
    bool atEnd() const { return remaining() == 0; }

    uint8_t u8();
    int16_t i16();
    uint16_t u16();
    int32_t i32();
    uint32_t u32();
    uint64_t u64();
    double f64();
    bool boolean() { return u8() != 0; }
    // n bytes, or an empty buffer (and failure) when fewer remain.
    QByteArray bytes(qsizetype n);
    // One length byte, then that many bytes.
    QByteArray shortBytes() { return bytes(u8()); }

private:
    const uint8_t* take(qsizetype n);

    QByteArray m_data; // implicitly shared: no copy of the bytes
    qsizetype m_pos = 0;
    bool m_ok = true;
};

class ByteWriter {
public:
    const QByteArray& data() const { return m_data; }
    qsizetype size() const { return m_data.size(); }

    void u8(uint8_t v) { m_data.append(char(v)); }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void u16(uint16_t v);
    void i32(int32_t v) { u32(uint32_t(v)); }
    void u32(uint32_t v);
    void u64(uint64_t v);
    void f64(double v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    void bytes(const QByteArray& b) { m_data.append(b); }

private:
    QByteArray m_data;
};
