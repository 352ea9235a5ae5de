/*
 * Drops one known Qt warning and passes other messages to the handler that install() saved.
 */
#include "QtWarningFilter.h"

#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The type counts as well: the same text at another severity goes through.
    if (type == QtWarningMsg && QtWarningFilter::isSilenced(message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace QtWarningFilter {

bool isSilenced(const QString &message)
{
    // Qt indents this one by two spaces.
    return QStringView(message).trimmed().startsWith(QLatin1String("OpenType support missing for \""));
}

void install()
{
    // A second call would save filter() as its own predecessor, and it would then call itself
    // without end.
    previousHandler = qInstallMessageHandler(filter);
}

} // namespace QtWarningFilter
