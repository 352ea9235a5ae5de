// A second program that starts at the same moment as others: waits until the file named by
// its second argument exists, loads the settings file named by its first and prints the
// device id it ended up with. With a third argument it instead sets the language to it, asks for
// a background save and ends at once.
#include "Config.h"

#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const QString path = QFile::decodeName(argv[1]);
    const QString go = QFile::decodeName(argv[2]);
    for (int i = 0; i < 10'000 && !QFile::exists(go); ++i)
        QThread::usleep(200);
    Config config(path);
    if (argc == 4) {
        config.setLanguage(QString::fromUtf8(argv[3]));
        config.saveInBackground();
        return 0;
    }
    std::printf("%s\n", config.deviceId().toUtf8().constData());
    return 0;
}
