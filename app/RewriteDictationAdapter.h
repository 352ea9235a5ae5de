#pragma once

#include "DictationPorts.h"

class SmartRewrite;

// The dictation's view of the language-model rewrite and AI commands (SmartRewrite.h). Both
// operations block and run on the dictation's task.
class RewriteDictationAdapter final : public DictationRewriter
{
public:
    explicit RewriteDictationAdapter(SmartRewrite &service) : service_(service) {}

    Rewrite rewrite(const QString &text, const ContextReader::Context &context, const QString &language,
                    const std::optional<DictationTranscriptionMeta> &meta) override;
    std::optional<QString> runCommand(const QString &command, const ContextReader::Context &context) override;

private:
    SmartRewrite &service_;
};
