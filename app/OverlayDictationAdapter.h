#pragma once

#include "DictationPorts.h"
#include "FailureNotification.h"

#include <memory>

class OverlayWindow;

// The dictation's view of the delegate's overlay pill and answer card (shared with meeting
// mode, which is why the delegate, not this adapter, owns it). A failure's notice is the card
// and, for the keyboard, the desktop's notification of it (FailureNotification.h).
class OverlayDictationAdapter final : public DictationOverlay
{
public:
    explicit OverlayDictationAdapter(OverlayWindow &overlay)
        : overlay_(overlay), notification_(std::make_unique<FailureNotification>(overlay))
    {
    }

    void showRecording(bool isReplacing, const QString &appName) override;
    void showWarmingUp(bool isReplacing, const QString &appName) override;
    void showCommandMode() override;
    void showProcessing() override;
    void showChunkProgress(int current, int total) override;
    void showResult(const QString &answer) override;
    void showNotice(const QString &title, const QString &text, const QString &copyText) override;
    void hide() override;

private:
    OverlayWindow &overlay_;
    std::unique_ptr<FailureNotification> notification_;
};
