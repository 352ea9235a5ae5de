// Another process recording dictations into the same ~/.murmo/stats.json ($HOME is inherited):
// records as many dictations as its argument says, each with the text "<tag> <i>".
#include "Stats.h"

#include <QString>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString tag = QString::fromUtf8(argv[1]);
    const int count = QString::fromUtf8(argv[2]).toInt();
    for (int i = 0; i < count; ++i)
        Stats::record(QStringLiteral("%1 %2").arg(tag).arg(i), 1.0);
    return 0;
}
