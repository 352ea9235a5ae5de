#pragma once

#include <QList>
#include <QString>

// The fixed tables of the profession card and the profile editor. Pure, any thread.
namespace ProfileOptions {

struct Option {
    QString id;     // what the settings store
    QString title;  // what the chip or the menu shows
    friend bool operator==(const Option &, const Option &) = default;
};

// The profession picker's eleven choices, in menu order ("Not set" is not among them).
const QList<Option> &professions();
inline const Option notSet{QString(), QStringLiteral("Not set")};
// The name of a profession in the toast after a change ("Writer"); the identifier itself
// when the table has none.
QString toastLabel(const QString &professionId);

// A lawyer's practice areas.
const QList<Option> &practiceAreas();
// The chips of the editor's first section; none for a profession without a table.
const QList<Option> &specialtyOptions(const QString &professionId);
// "Specialty", "Languages", "Tools", "Writing Type", "Field", else "Role".
QString sectionTitle(const QString &professionId);
// The chips of "What do you dictate?": the profession's list, titles from the catalogue.
QList<Option> dictationTypeOptions(const QString &professionId);

} // namespace ProfileOptions
