/*
 * Loads a WAV file whole and turns it into its format fields and a float vector, so a test can
 * compare both with what was recorded. An unreadable or cut-off file comes back with ok still
 * false instead of failing the test, so callers check ok first.
 */
#pragma once

#include "LogTail.h"

// Small helpers shared by the recorder tests: reading back WAV chunk files and the log.

#include "AppLog.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <vector>

struct WavFile {
    bool ok = false;
    int formatTag = 0;
    int channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    std::vector<float> samples;
};

// Walks the RIFF chunks, so any standard layout reads back.
inline WavFile readWav(const QString &path)
{
    WavFile wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wav;
    const char *d = bytes.constData();
    qsizetype at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(d + at + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than the file holds ends the walk; format fields already
        // read stay filled.
        if (body + qsizetype(size) > bytes.size())
            return wav;
        if (id == "fmt ") {
            wav.formatTag = qFromLittleEndian<quint16>(d + body);
            wav.channels = qFromLittleEndian<quint16>(d + body + 2);
            wav.sampleRate = qFromLittleEndian<quint32>(d + body + 4);
            wav.byteRate = qFromLittleEndian<quint32>(d + body + 8);
            wav.blockAlign = qFromLittleEndian<quint16>(d + body + 12);
            wav.bitsPerSample = qFromLittleEndian<quint16>(d + body + 14);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            // Four bytes per float: 400 bytes give 100 samples, interleaved if there are several
            // channels.
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), d + body, wav.samples.size() * 4);
            wav.ok = true;
            return wav;
        }
        // RIFF pads odd-sized chunks: a 5-byte body moves the walk 6 bytes on, to the next header.
        at = body + size + (size & 1);
    }
    return wav;
}

