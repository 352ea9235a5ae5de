#pragma once

#include <QString>

// The real dialogs of the Dictionary page (QtWidgets), for DictionaryServices. Both are modal
// and run on the main thread.
namespace DictionaryDialogs {

// A file dialog for one existing glossary file (.txt, .csv, .json); empty when cancelled.
QString chooseGlossaryFile();

// An information message box with an OK button.
void showInformation(const QString &title, const QString &message);

} // namespace DictionaryDialogs
