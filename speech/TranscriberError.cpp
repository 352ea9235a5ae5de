/*
 * Turns the errors of the speech code into one-line log text, rendered once when a
 * TranscriberError is built so that what() only hands out a stored pointer, with describeError()
 * choosing the right text for an exception of unknown type.
 */
#include "TranscriberError.h"

// describe() reads kind_ and message_, so both must stay declared before what_: members are
// initialised in declaration order, not in the order of this list.
TranscriberError::TranscriberError(Kind kind, QString message)
    : kind_(kind)
    , message_(std::move(message))
    , what_(describe().toStdString())
{
}

QString TranscriberError::describe() const
{
    switch (kind_) {
    case Kind::noAPIKey:
        return QStringLiteral("noAPIKey");
    case Kind::invalidResponse:
        return QStringLiteral("invalidResponse");
    case Kind::networkError:
        break;
    }
    QString escaped;
    escaped.reserve(message_.size() + 2);
    for (const QChar c : message_) {
        switch (c.unicode()) {
        case '"': escaped += QLatin1String("\\\""); break;
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                escaped += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                escaped += c;
        }
    }
    return QStringLiteral("networkError(\"") + escaped + QStringLiteral("\")");
}

QString describeError(const std::exception &error)
{
    if (const auto *transcriberError = dynamic_cast<const TranscriberError *>(&error))
        return transcriberError->describe();
    return QString::fromUtf8(error.what());
}
