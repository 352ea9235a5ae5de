/*
 * Fits SmartRewrite to the dictation's rewriter port: a rewrite's result is reduced to its text
 * and the rewritten flag, while a command's answer is returned as it comes.
 */
#include "RewriteDictationAdapter.h"

#include "SmartRewrite.h"

DictationRewriter::Rewrite RewriteDictationAdapter::rewrite(const QString &text, const ContextReader::Context &context,
                                                            const QString &language,
                                                            const std::optional<DictationTranscriptionMeta> &meta)
{
    // Without transcription meta the service gets an empty list of low-confidence ranges.
    const SmartRewrite::Result result =
        service_.rewrite(text, context, language, meta ? meta->lowConfidenceRanges : QStringList());
    return {result.text, result.rewritten};
}

std::optional<QString> RewriteDictationAdapter::runCommand(const QString &command, const ContextReader::Context &context)
{
    return service_.runCommand(command, context);
}
