/*
 * Builds a QRegularExpression and has optimize() compile it before the first match.
 */
#include "TextPatterns.h"

namespace TextPatterns {

QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression re(pattern, options);
    re.optimize();
    return re;
}

} // namespace TextPatterns
