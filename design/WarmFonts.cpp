#include "WarmFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace WarmFonts {

namespace {

QString styleOf(const QString &face)
{
    // "PlusJakartaSans-SemiBold" -> "SemiBold": the style name fontconfig reports for the face.
    return face.mid(face.indexOf(u'-') + 1);
}

int pixels(qreal size)
{
    // QFont keeps pixel sizes as integers; half-point sizes round to the nearest pixel.
    return qMax(1, qRound(size));
}

QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels(pixelSize));
    font.setWeight(weight);
    return font;
}

} // namespace

bool registerAppFonts(const QString &folder)
{
    for (const char *name : faceNames) {
        const QString path = folder + u'/' + QLatin1String(name) + u".ttf"_s;
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);  // a failure is passed over
    }
    return QFontDatabase::styles(QLatin1String(family)).contains(u"Bold"_s);
}

bool isRegistered()
{
    static const bool registered = registerAppFonts(u":/orvella/fonts"_s);
    return registered;
}

QString faceFor(QFont::Weight weight)
{
    if (weight >= QFont::Bold)
        return u"PlusJakartaSans-Bold"_s;
    if (weight >= QFont::DemiBold)
        return u"PlusJakartaSans-SemiBold"_s;
    return u"PlusJakartaSans-Medium"_s;
}

QFont warmFont(qreal pixelSize, QFont::Weight weight)
{
    return warmFont(pixelSize, weight, isRegistered());
}

QFont warmFont(qreal pixelSize, QFont::Weight weight, bool registered)
{
    if (!registered)
        return systemFont(pixelSize, weight);
    const QString face = faceFor(weight);
    QFont font{QLatin1String(family)};
    font.setPixelSize(pixels(pixelSize));
    // The face is chosen by its style name, so a view's later weight change cannot pick a face
    // the table does not name; the weight is kept in step for metrics and accessibility.
    font.setStyleName(styleOf(face));
    font.setWeight(face.endsWith(u"-Bold")       ? QFont::Bold
                   : face.endsWith(u"-SemiBold") ? QFont::DemiBold
                                                 : QFont::Medium);
    return font;
}

QFont warmNSFont(qreal pixelSize, QFont::Weight weight)
{
    return warmNSFont(pixelSize, weight, isRegistered());
}

QFont warmNSFont(qreal pixelSize, QFont::Weight weight, bool registered)
{
    if (registered)
        return warmFont(pixelSize, weight, true);
    const QFont::Weight fallback = weight == QFont::Bold       ? QFont::Bold
                                   : weight == QFont::DemiBold ? QFont::DemiBold
                                                               : QFont::Medium;
    return systemFont(pixelSize, fallback);
}

} // namespace WarmFonts
