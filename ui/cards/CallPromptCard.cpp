/*
 * Holds the fixed wording and two callbacks of one card; nothing changes after construction, so a
 * new message needs a new card. Clicks are passed to the callbacks, and hiding the window is left
 * to whoever supplied them.
 */
#include "CallPromptCard.h"

#include <QUrl>

using namespace Qt::StringLiterals;

CallPromptCard::Content CallPromptCard::callStarted(CallApp app)
{
    return {app, CallApps::shortName(app) + u" call started"_s, u"Record it and get notes after."_s,
            u"Record"_s, u"Not now"_s};
}

CallPromptCard::Content CallPromptCard::callEnded(CallApp app)
{
    return {app, CallApps::shortName(app) + u" call ended"_s,
            u"Recording saved. Your notes are on the way."_s, u"Open"_s, {}};
}

CallPromptCard::CallPromptCard(Content content, std::function<void()> onPrimary,
                               std::function<void()> onSecondary, QObject *parent)
    : QObject(parent), content_(std::move(content)), onPrimary_(std::move(onPrimary)),
      onSecondary_(std::move(onSecondary))
{
    // The icon is a theme icon name or an image path; the window's image provider draws both.
    if (const auto icon = CallApps::icon(content_.app); icon && !icon->isEmpty())
        iconSource_ = u"image://callicon/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*icon));
}

void CallPromptCard::primaryClicked()
{
    // Calling an empty std::function throws std::bad_function_call, so a card made without an
    // action ignores the click.
    if (onPrimary_)
        onPrimary_();
}

void CallPromptCard::secondaryClicked()
{
    if (onSecondary_)
        onSecondary_();
}
