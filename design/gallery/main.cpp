// orvella-gallery: every view of the design kit in its states, for looking at the kit.
//   orvella-gallery [--page components|keyboard|keyboard-right] [--screenshot FILE] [--settle-ms N]
//                   [--hide NAME,NAME...]
// With --screenshot the window is drawn, left to settle (animations finish), written to FILE
// as an image, and the program exits (status 1 when the file could not be written).
#include "DemoMain.h"
#include "WarmFonts.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Orvella_DesignPlugin)

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-gallery"_s);

    const QCommandLineOption pageOption(u"page"_s, u"Page to show: components, keyboard (left-corner keys) or keyboard-right."_s, u"name"_s,
                                        u"components"_s);
    const QCommandLineOption hideOption(u"hide"_s, u"Draw these views (objectNames, comma-separated) transparent, keeping their place."_s,
                                        u"names"_s);
    const DemoMain demo(app, {.description = u"The Orvella design kit, every view in its states."_s,
                              .defaultSettleMs = 2600,
                              .options = {pageOption, hideOption}});
    const QCommandLineParser &parser = demo.parser();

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

    if (demo.screenshot()) {
        // Which family the views' text really got: the typeface, or the system font standing in.
        std::printf("orvella-gallery: text font %s\n",
                    qPrintable(QFontInfo(WarmFonts::warmFont(14, QFont::Bold)).family()));
        std::fflush(stdout);
        // The views start their animations when they come on screen.
        demo.grabAfterSettle(&view);
    }
    return app.exec();
}
