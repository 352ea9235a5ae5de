/*
 * Decides which failed model calls are worth a second try and words each failure for the log, with
 * long details shortened.
 */
#include "SmartRewriteError.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxDetailInLog = 300;

QString quoted(const QString &detail)
{
    // A detail of 350 characters gives its first 300 and an ellipsis; one of exactly 300 stays
    // whole.
    QString cut = detail.left(kMaxDetailInLog);
    if (detail.size() > kMaxDetailInLog)
        cut += u"…"_s;
    return u'"' + cut + u'"';
}

} // namespace

bool SmartRewriteError::isRetryable() const
{
    switch (kind) {
    case Kind::ApiError:
        return status == 429 || status >= 500;
    case Kind::TransportError:
        return true;
    default:
        return false;
    }
}

QString SmartRewriteError::description() const
{
    switch (kind) {
    case Kind::None:
        return u"none"_s;
    case Kind::ApiError:
        // The detail goes in last, so a "%1" in a reply body is not taken for a place to fill.
        return u"apiError(%1, %2)"_s.arg(status).arg(quoted(detail));
    case Kind::ParseError:
        return u"parseError"_s;
    case Kind::NoApiKey:
        return u"noApiKey"_s;
    case Kind::JsonError:
        return u"jsonError(%1)"_s.arg(quoted(detail));
    case Kind::TransportError:
        return u"transportError(%1)"_s.arg(quoted(detail));
    case Kind::InvalidApiKey:
        return u"invalidApiKey"_s;
    }
    return {};
}
