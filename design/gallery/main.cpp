// orvella-gallery: every view of the design kit in its states, for looking at the kit.
//   orvella-gallery [--page components|keyboard|keyboard-right] [--screenshot FILE] [--settle-ms N]
//                   [--hide NAME,NAME...]
// With --screenshot the window is drawn, left to settle (animations finish), written to FILE
// as an image, and the program exits (status 1 when the file could not be written).
#include "WarmFonts.h"

#include <QCommandLineParser>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Orvella_DesignPlugin)

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-gallery"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"The Orvella design kit, every view in its states."_s);
    parser.addHelpOption();
    const QCommandLineOption pageOption(u"page"_s, u"Page to show: components, keyboard (left-corner keys) or keyboard-right."_s, u"name"_s,
                                        u"components"_s);
    const QCommandLineOption screenshotOption(u"screenshot"_s, u"Write a picture of the window to FILE and exit."_s,
                                              u"file"_s);
    const QCommandLineOption settleOption(u"settle-ms"_s, u"Wait this long before the picture (ms)."_s, u"ms"_s,
                                          u"2600"_s);
    const QCommandLineOption hideOption(u"hide"_s, u"Draw these views (objectNames, comma-separated) transparent, keeping their place."_s,
                                        u"names"_s);
    parser.addOptions({pageOption, screenshotOption, settleOption, hideOption});
    parser.process(app);

    const QString page = parser.value(pageOption);
    if (page != u"components" && page != u"keyboard" && page != u"keyboard-right") {
        std::fprintf(stderr, "orvella-gallery: unknown page \"%s\"\n", qPrintable(page));
        return 2;
    }

    QQuickView view;
    view.setTitle(u"Orvella design kit"_s);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties(
        {{u"page"_s, page}, {u"hiddenViews"_s, parser.value(hideOption).split(u',', Qt::SkipEmptyParts)}});
    view.setSource(QUrl(u"qrc:/orvella-gallery/Gallery.qml"_s));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    view.resize(1440, 900);
    view.show();

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // Which family the views' text really got: the typeface, or the system font standing in.
        std::printf("orvella-gallery: text font %s\n",
                    qPrintable(QFontInfo(WarmFonts::warmFont(14, QFont::Bold)).family()));
        std::fflush(stdout);
        const int settleMs = parser.value(settleOption).toInt();
        // The views start their animations when they come on screen; the settling time counts
        // from the first frame, since starting the renderer can take a while on a software GL.
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &view,
            [&view, file, settleMs] {
                QTimer::singleShot(settleMs, &view, [&view, file] {
                    const QImage image = view.grabWindow();
                    const bool saved = !image.isNull() && image.save(file);
                    if (!saved)
                        std::fprintf(stderr, "orvella-gallery: could not write %s\n", qPrintable(file));
                    QCoreApplication::exit(saved ? 0 : 1);
                });
            },
            Qt::SingleShotConnection);
    }
    return app.exec();
}
