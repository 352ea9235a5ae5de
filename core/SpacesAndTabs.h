#pragma once

#include <QChar>
#include <QString>

// "Spaces and tabs", as every trim of the main window and the meetings tab means it: the
// horizontal tab and the Unicode space separators (the space, the no-break space, the em
// space, ...). Line breaks are not among them.
bool isSpaceOrTab(QChar c);

// `text` without spaces and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString &text);
