// Qt's warnings on their way to the terminal: the font fallback's note is kept back, every
// other message passes.
#include "QtWarningFilter.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList passed;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    passed << message;
}

TEST(QtWarningFilterTest, OnlyTheFontFallbackNoteIsKeptBack)
{
    const QtMessageHandler before = qInstallMessageHandler(capture);
    QtWarningFilter::install();
    passed.clear();
    // As Qt writes it, indented, and without the indent.
    qWarning("  OpenType support missing for \"Plus Jakarta Sans\", script 11");
    qWarning("OpenType support missing for \"Plus Jakarta Sans\", script 11");
    qWarning("QQmlApplicationEngine failed to load component");
    qInstallMessageHandler(before);
    EXPECT_EQ(passed, QStringList{QStringLiteral("QQmlApplicationEngine failed to load component")});
}

} // namespace
