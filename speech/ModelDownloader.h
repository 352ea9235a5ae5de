#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Fetches a model file into its folder so that only a complete, verified file ever carries its
// final name:
//
//   1. the body is streamed into a temporary file beside the destination, named
//      ".incoming-<random hex>.part" (the name holds no model name, so a folder test that
//      looks for the model's name never counts a partial file);
//   2. the SHA-1 of the whole file is compared with `sha1Hex`;
//   3. only then is the file renamed to `destination` (replacing a damaged file there).
//
// Any failure (transport error, HTTP status other than 200, checksum mismatch, file error)
// removes the temporary file and throws WhisperError. Leftovers of an earlier interrupted
// download in the same folder are removed first.
//
// Blocks; call it off the main thread. `onProgress` (may be empty) gets the fraction done,
// 0 to 1, on the calling thread, only when the server sent the total length. The whole transfer
// has no time limit (a model is large and a connection may be slow), but a transfer that
// receives nothing for `stallTimeoutMs` is given up.
namespace ModelDownloader {

void download(const QString &url, const QString &destination, const QByteArray &sha1Hex,
              const std::function<void(double fraction)> &onProgress = {}, int stallTimeoutMs = 60'000);

// SHA-1 of a file as lower-case hex, read in blocks; empty when the file cannot be read.
QByteArray fileSha1(const QString &path);

} // namespace ModelDownloader
