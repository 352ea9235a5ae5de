#pragma once

#include "PageEntry.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>

class OnboardingState;
class QObject;
struct OnboardingServices;

// How the onboarding window hosts its steps (PageEntry.h says how a page is hosted).
//
// Each step is one QML file, ui/onboarding/steps/<Name>Step.qml, whose root item declares the
// pair
//
//     required property OnboardingState host   // the run's shared state (step, flags, finish())
//     required property QtObject page          // the step's own view model, or null
//
// (a step may type `page` as its own class). A step lives per visit: the step area makes a
// fresh item and view model for every visit of a step, so both start from their initial
// values also when the user comes back to the step; the item fills the step area (560 wide,
// 720 high less the header when one is shown). A step moves the flow on by writing
// `host.step`; a step that ends the run calls `host.finish()`.
//
// The window's view model keeps a step's view model by its entry's lifetime (a PageKeeper, each
// step being a visit). A step with logic has a C++ view model made by a factory of the table in
// OnboardingSteps.cpp from the window's services (engine objects, faked by tests) and the shared
// state. The window's view model makes it when the step comes (OnboardingViewModel::stepPage), and
// it goes with the step's item, after its leaving fade. Adding a step is its QML file, its view
// model's files and one line of the table.
using OnboardingStep = PageEntry<int, OnboardingServices, OnboardingState *>;

// A text a step draws in a font whose glyphs come from fonts the window may not have loaded yet
// (other scripts: the language step's own names). The window lays these out ahead, so that the
// fonts are opened before the step's first visit instead of in its first frame.
struct OnboardingTextSample
{
    QFont font;
    QString text;
};

namespace OnboardingSteps {

// The steps in their order, each numbered by its key.
const QList<OnboardingStep> &entries();
// The QML file of a step ("steps/DoneStep.qml", relative to ui/), empty for 3, 9 and every
// number outside 0 to 11.
QString qmlFile(int step);
QUrl qmlUrl(int step);
// The steps with a QML file a run can still move on to from `step`, nearest first (the steps
// after it; in a voice-profile-only run up to 7, where it ends).
QList<int> stepsAhead(int step, bool voiceProfileOnly);
// The texts to lay out ahead of the step's first visit (see OnboardingTextSample); mostly none.
QList<OnboardingTextSample> textSamples(int step);

// The progress header: shown on steps 1, 2, 4, 6 and 7 outside a voice-profile-only run, with
// the dot of the step's position in that list (0 to 4) of 5.
constexpr int dotCount = 5;
bool hasHeader(int step, bool voiceProfileOnly);
int dotIndex(int step);   // -1 for a step without a dot
// Where the header's back button goes: 2 → 1, 4 → 2, 6 → 4, 7 → 6; -1 without a button.
int backTarget(int step);

} // namespace OnboardingSteps
