#pragma once

#include "DictationPorts.h"

class OverlayWindow;

// The dictation's view of the delegate's overlay pill and answer card (shared with meeting
// mode, which is why the delegate, not this adapter, owns it).
class OverlayDictationAdapter final : public DictationOverlay
{
public:
    explicit OverlayDictationAdapter(OverlayWindow &overlay) : overlay_(overlay) {}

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
};
