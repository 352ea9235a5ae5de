#pragma once

#include <QByteArrayView>

// Writes all of `bytes` to `fd`. write(2) may be cut short by a signal or take only part of the
// bytes (a pipe that fills up), so it goes on until every byte is out. Returns false at the
// first write that fails or writes nothing (a full disk, a non-blocking descriptor that would
// block), with errno as that write left it; what was written before stays written.
//
// Async-signal-safe: it calls write(2) and nothing else, allocates nothing and takes no lock.
// The log writes with it from a child after fork(), where only such calls are allowed.
bool writeAll(int fd, QByteArrayView bytes) noexcept;
