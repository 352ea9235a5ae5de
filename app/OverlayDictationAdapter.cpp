/*
 * Passes the dictation's states one for one to the overlay shared with meeting mode. A notice
 * alone goes two ways, to the card and to the desktop notification, with the same title, text and
 * copy text. The overlay is held by reference and must outlive the adapter.
 */
#include "OverlayDictationAdapter.h"

#include "OverlayWindow.h"

void OverlayDictationAdapter::showRecording(bool isReplacing, const QString &appName)
{
    overlay_.showRecording(isReplacing, appName);
}
void OverlayDictationAdapter::showWarmingUp(bool isReplacing, const QString &appName)
{
    overlay_.showWarmingUp(isReplacing, appName);
}
void OverlayDictationAdapter::showCommandMode() { overlay_.showCommandMode(); }
void OverlayDictationAdapter::showProcessing() { overlay_.showProcessing(); }
void OverlayDictationAdapter::showChunkProgress(int current, int total) { overlay_.showChunkProgress(current, total); }
void OverlayDictationAdapter::showResult(const QString &answer) { overlay_.showResult(answer); }
void OverlayDictationAdapter::showNotice(const QString &title, const QString &text, const QString &copyText)
{
    overlay_.showNotice(title, text, copyText);
    notification_->post(title, text, copyText);
}
void OverlayDictationAdapter::hide() { overlay_.hide(); }
