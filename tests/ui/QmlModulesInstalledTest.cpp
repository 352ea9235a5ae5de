// Every QML module a window of the program imports is installed, and so is every module those
// load later on their own: a dialog of QtQuick.Dialogs builds its non-native implementation
// only when it opens, from modules of its own (the file dialog lists folders with
// Qt.labs.folderlistmodel). A missing one is no build error; the window or the dialog then
// silently does nothing on a machine set up by scripts/install-deps.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// The QML sources of the program's own modules.
QStringList qmlSources()
{
    QStringList files;
    for (const char *folder : {"ui", "design"}) {
        QDirIterator it(QStringLiteral(ORVELLA_SOURCE_DIR) + u'/' + QLatin1String(folder), {u"*.qml"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    return files;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The modules the sources import by name, leaving out the program's own.
std::set<QString> importedModules()
{
    static const QRegularExpression import(uR"(^\s*import\s+([A-Za-z][A-Za-z0-9_.]*))"_s,
                                           QRegularExpression::MultilineOption);
    std::set<QString> modules;
    for (const QString &path : qmlSources()) {
        auto matches = import.globalMatch(readAll(path));
        while (matches.hasNext()) {
            const QString module = matches.next().captured(1);
            if (!module.startsWith(u"Orvella."_s))
                modules.insert(module);
        }
    }
    return modules;
}

// The QtQuick.Dialogs types the sources declare.
std::set<QString> dialogTypes()
{
    static const QRegularExpression declared(uR"(\b(FileDialog|FolderDialog|MessageDialog|ColorDialog|FontDialog)\s*\{)"_s);
    std::set<QString> types;
    for (const QString &path : qmlSources()) {
        const QString text = readAll(path);
        if (!text.contains(u"import QtQuick.Dialogs"_s))
            continue;
        auto matches = declared.globalMatch(text);
        while (matches.hasNext())
            types.insert(matches.next().captured(1));
    }
    return types;
}

QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings << message;
}

} // namespace

TEST(QmlModulesInstalledTest, EveryImportedModuleLoads)
{
    const std::set<QString> modules = importedModules();
    ASSERT_TRUE(modules.count(u"QtQuick"_s)) << "no import found: the source folder moved?";
    QQmlEngine engine;
    for (const QString &module : modules) {
        QQmlComponent component(&engine);
        component.setData(("import QtQml\nimport " + module.toUtf8() + "\nQtObject {}\n"), QUrl(u"file:///modules.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << qPrintable(module) << " is not installed: " << qPrintable(component.errorString());
    }
}

TEST(QmlModulesInstalledTest, EveryDialogOpensItsOwnImplementation)
{
    // The non-native implementation is the one that needs modules of its own; the native one
    // (a desktop's platform theme) is chosen where a theme offers it, and the program must work
    // where none does.
    const std::set<QString> types = dialogTypes();
    if (types.empty())
        GTEST_SKIP() << "no window declares a dialog of QtQuick.Dialogs (the save dialogs are QtWidgets')";
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QQmlEngine engine;
    for (const QString &type : types) {
        warnings.clear();
        const auto previous = qInstallMessageHandler(collectWarnings);
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\nimport QtQuick.Dialogs\nWindow {\n  width: 640; height: 480\n"
                           "  property alias dialog: dialog\n  "
                           + type.toUtf8() + " { id: dialog }\n}\n"),
                          QUrl(u"file:///dialog.qml"_s));
        std::unique_ptr<QObject> window(component.create());
        bool shown = false;
        if (window) {
            QObject *dialog = window->property("dialog").value<QObject *>();
            window->setProperty("visible", true);
            QMetaObject::invokeMethod(dialog, "open");
            for (int i = 0; i < 50 && !shown; ++i) {
                QCoreApplication::processEvents();
                shown = dialog->property("visible").toBool();
            }
            QMetaObject::invokeMethod(dialog, "close");
            QCoreApplication::processEvents();
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(window) << qPrintable(type) << ": " << qPrintable(component.errorString());
        EXPECT_TRUE(shown) << qPrintable(type) << " never opened: " << qPrintable(warnings.join(u'\n'));
        EXPECT_FALSE(warnings.join(u'\n').contains(u"Failed to load"_s)) << qPrintable(warnings.join(u'\n'));
    }
}
