#include "MeetingTabServices.h"

#include "KeychainHelper.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "Tasks.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

MeetingTabServices MeetingTabServices::withDefaults(MeetingTabServices services)
{
    if (!services.startMeeting)
        services.startMeeting = [] { return false; };
    if (!services.stopMeeting)
        services.stopMeeting = [] {};
    if (!services.now)
        services.now = [] { return QDateTime::currentDateTime(); };
    if (!services.random)
        services.random = [](double low, double high) { return low + QRandomGenerator::global()->generateDouble() * (high - low); };
    if (!services.accountEmail)
        services.accountEmail = [] { return KeychainHelper::load(u"google_user_email"_s); };
    if (!services.setClipboardText)
        services.setClipboardText = [](const QString &text) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
    if (!services.requestSignIn)
        services.requestSignIn = [] { NotificationCenter::shared().post(Notifications::signInRequested); };
    if (!services.chooseExportFile)
        services.chooseExportFile = [](const QString &defaultName, std::function<void(const QString &)> done) {
            // Modeless: the tab stays usable; the dialog deletes itself once answered.
            auto *dialog = new QFileDialog(nullptr, QString(),
                                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                               + u'/' + defaultName,
                                           u"Markdown (*.md);;Text (*.txt)"_s);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
                const QStringList files = dialog->selectedFiles();
                done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
            });
            dialog->open();
        };
    if (!services.afterDelay) {
        services.afterDelay = [](int delayMs, const QObject *context, std::function<void()> work) {
            Tasks::afterDelay(delayMs, context, std::move(work));
        };
    }
    if (!services.post)
        services.post = [](const QString &name) { NotificationCenter::shared().post(name); };
    return services;
}
