/*
 * Collects entries and lays them out as an archive in memory or in a file. bytes() writes the
 * local headers with their data first, then the central directory that points back at them, then
 * the end record that locates the directory. Nothing is checked on the way, so duplicate names and
 * false sizes go in as given.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

// Builds ZIP archives byte by byte, so a test can make exactly the broken archive it needs:
// stored entries whose headers can state any size.
class ZipFixture {
public:
    struct Entry {
        QByteArray name;
        QByteArray data;
        // When set, the size both headers state instead of the real one.
        qint64 statedSize = -1;
    };

    void add(const QByteArray &name, const QByteArray &data, qint64 statedSize = -1) {
        m_entries.append({name, data, statedSize});
    }

    QByteArray bytes() const {
        QByteArray out;
        QByteArray central;
        for (const Entry &entry : m_entries) {
            // Taken before the local header is appended, since the directory must point at the
            // header's start. With a first entry named "a" holding "hi", the second starts at 30 +
            // 1 + 2 = 33.
            const quint32 offset = quint32(out.size());
            // Computed from the real data even when a false size is stated, so the size is the
            // only thing wrong.
            const quint32 crc = crc32(entry.data);
            const quint32 size =
                quint32(entry.statedSize >= 0 ? entry.statedSize : entry.data.size());
            QByteArray local;
            put32(local, 0x04034b50);
            put16(local, 20);
            put16(local, 0x0800);
            put16(local, 0);
            put32(local, 0);
            put32(local, crc);
            put32(local, size);
            put32(local, size);
            put16(local, quint16(entry.name.size()));
            put16(local, 0);
            out += local + entry.name + entry.data;

            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            put16(central, 0x0800);
            put16(central, 0);
            put32(central, 0);
            put32(central, crc);
            put32(central, size);
            put32(central, size);
            put16(central, quint16(entry.name.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, offset);
            central += entry.name;
        }
        // Must be read before the directory is appended, as the end record states where it begins.
        const quint32 centralOffset = quint32(out.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint16(m_entries.size()));
        put16(out, quint16(m_entries.size()));
        put32(out, quint32(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        return out;
    }

    bool write(const QString &path) const {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes()) >= 0;
    }

    // The bitwise CRC-32 that ZIP uses: "123456789" gives 0xCBF43926 and empty data gives 0.
    static quint32 crc32(const QByteArray &data) {
        quint32 crc = 0xFFFFFFFFu;
        for (char c : data) {
            // The cast keeps a signed char from being sign-extended, which would flip the upper 24
            // bits for bytes from 0x80 up.
            crc ^= quint8(c);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

private:
    // ZIP fields are little-endian, so the value is converted before its raw bytes are copied,
    // giving the same archive on any host.
    static void put16(QByteArray &out, quint16 value) {
        const quint16 le = qToLittleEndian(value);
        out.append(reinterpret_cast<const char *>(&le), 2);
    }
    static void put32(QByteArray &out, quint32 value) {
        const quint32 le = qToLittleEndian(value);
        out.append(reinterpret_cast<const char *>(&le), 4);
    }

    QList<Entry> m_entries;
};
