/*
 * Shows two application-modal dialogs, a file chooser and a message box. Each call blocks in a
 * nested event loop until the user closes the dialog, so timers and queued slots can still run
 * before it returns.
 */
#include "DictionaryDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace DictionaryDialogs {

QString chooseGlossaryFile()
{
    QFileDialog dialog(nullptr, u"Select a glossary file (.txt, .csv, or .json)"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({u"Glossary files (*.txt *.csv *.json *.TXT *.CSV *.JSON)"_s, u"Plain text (*.txt)"_s,
                           u"Comma-separated text (*.csv)"_s, u"JSON (*.json)"_s});
    dialog.setWindowModality(Qt::ApplicationModal);
    // Cancelling yields an empty string, which the caller must take as no file chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void showInformation(const QString &title, const QString &message)
{
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace DictionaryDialogs
