#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// ISO-8601 internet date-times as the data files store them: "2025-03-01T09:30:00Z" or with
// a UTC offset ("+02:00", also "+0200"); whole seconds only. Nothing for anything else,
// including dates and times that do not exist.
std::optional<QDateTime> parseInternetDateTime(const QString &text);
