#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The resident memory (VmRSS) of process `pid`, or of this process for 0, in megabytes; 0 when
// it cannot be read.
inline double residentMegabytes(qint64 pid = 0)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
