/*
 * Turns a glossary file into a list of terms and hands them to the vocabulary store. readTerms
 * loads the bytes under a size cap, lets parseTerms pick the format by extension, and trims the
 * result once more. importTerms then adds the list and turns the store's count into an Outcome,
 * which alertMessage words for the user. Failures to read or parse come back as an empty list, so
 * callers test only for emptiness.
 */
#include "GlossaryImport.h"

#include "AppLog.h"
#include "CappedJson.h"
#include "SpacesAndTabs.h"
#include "VocabularyStore.h"

#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace GlossaryImport {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The loop runs one step past the last character so that the final line is added without a closing
// break. CR LF counts as two breaks: "a\r\nb" gives "a", "" and "b", and the caller drops the
// empty one.
QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            result.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return result;
}

} // namespace

QStringList parseTerms(QByteArrayView bytes, const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == u"json") {
        const std::optional<nlohmann::json> document = CappedJson::parse(bytes);
        if (!document || !document->is_object())
            return {};
        const auto terms = document->find("terms");
        if (terms == document->end() || !terms->is_array())
            return {};
        QStringList result;
        // One element that is not a string rejects the whole file, including the strings already
        // collected.
        for (const nlohmann::json &term : *terms) {
            if (!term.is_string())
                return {};
            result.append(QString::fromStdString(term.get<std::string>()));
        }
        return result;
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() is lazy: the bytes are converted when the result becomes a QString, so hasError()
    // has to be asked after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    const bool csv = extension == u"csv";
    QStringList result;
    for (const QString &line : lines(text)) {
        const QString field = csv ? line.section(u',', 0, 0) : line;
        const QString term = trimSpacesAndTabs(field);
        if (!term.isEmpty())
            result.append(term);
    }
    return result;
}

QStringList readTerms(const QString &path)
{
    bool missing = false;
    QString problem;
    const std::optional<QByteArray> bytes = CappedJson::readBytes(path, kMaxFileBytes, &missing, &problem);
    if (!bytes) {
        appLog(u"[Murmo] Glossary import: cannot read %1: %2"_s.arg(path, missing ? u"no such file"_s : problem));
        return {};
    }
    // JSON strings count as they are; what the store would not keep is left out here.
    QStringList terms;
    // trimmed() also strips line breaks and other white space, which matters for JSON strings that
    // parseTerms passes on untouched: "\n lien " becomes "lien".
    for (const QString &term : parseTerms(*bytes, path)) {
        const QString trimmed = term.trimmed();
        if (!trimmed.isEmpty())
            terms.append(trimmed);
    }
    return terms;
}

std::optional<Outcome> importTerms(VocabularyStore &store, const QStringList &terms, WriteReceiver written)
{
    if (terms.isEmpty())
        return std::nullopt;
    // A negative count is the store's refusal, distinct from 0, which means that no term was new.
    const qsizetype added = store.addWords(terms, u"manual"_s, std::move(written));
    if (added < 0)
        return Outcome{0, 0, true};
    // With 5 terms of which 3 were new, this gives added 3 and skipped 2.
    return Outcome{added, terms.size() - added};
}

QString alertMessage(const Outcome &outcome)
{
    if (outcome.refused)
        return VocabularyStore::fullText();
    return u"Added %1 new terms (%2 duplicates skipped)."_s.arg(outcome.added).arg(outcome.skipped);
}

} // namespace GlossaryImport
