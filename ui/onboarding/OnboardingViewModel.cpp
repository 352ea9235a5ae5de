#include "OnboardingViewModel.h"

#include "BackendClient.h"
#include "OnboardingStepEvents.h"
#include "OnboardingSteps.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

#include <utility>

OnboardingViewModel::OnboardingViewModel(Params params, QObject *parent)
    : QObject(parent),
      services_(std::move(params.services)),
      roundedCorners_(params.roundedCorners),
      state_(new OnboardingState(std::move(params.state), this)),
      steps_(this, PageKeeper<OnboardingStep>::Drop::Now)
{
    connect(state_, &OnboardingState::stepChanged, this, [this] {
        // A step is a visit. A model no item took (the step moved on before it was shown) goes
        // now; one an item took goes with that item.
        steps_.endVisit();
        emit stepChanged();
        track(state_->step());
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &OnboardingViewModel::stopTextWarmUp);
}

OnboardingViewModel::~OnboardingViewModel()
{
    stopTextWarmUp();
}

void OnboardingViewModel::stopTextWarmUp()
{
    std::lock_guard lock(warmUpGuard_->lock);
    warmUpGuard_->stopped = true;
}

bool OnboardingViewModel::headerVisible() const
{
    return OnboardingSteps::hasHeader(state_->step(), state_->voiceProfileOnly());
}

int OnboardingViewModel::dotIndex() const
{
    return OnboardingSteps::dotIndex(state_->step());
}

int OnboardingViewModel::dotCount() const
{
    return OnboardingSteps::dotCount;
}

int OnboardingViewModel::backTarget() const
{
    return headerVisible() ? OnboardingSteps::backTarget(state_->step()) : -1;
}

QUrl OnboardingViewModel::stepUrl() const
{
    return OnboardingSteps::qmlUrl(state_->step());
}

QList<QUrl> OnboardingViewModel::stepUrlsAhead() const
{
    QList<QUrl> urls;
    for (int step : OnboardingSteps::stepsAhead(state_->step(), state_->voiceProfileOnly()).mid(0, stepsAhead))
        urls.append(OnboardingSteps::qmlUrl(step));
    return urls;
}

void OnboardingViewModel::warmUpTextAhead()
{
    QList<OnboardingTextSample> samples;
    for (int step : OnboardingSteps::stepsAhead(state_->step(), state_->voiceProfileOnly()).mid(0, stepsAhead)) {
        if (textQueuedSteps_.contains(step))
            continue;
        textQueuedSteps_.append(step);
        samples.append(OnboardingSteps::textSamples(step));
    }
    if (samples.isEmpty())
        return;
    // First on the task pool: choosing the fallback fonts (fontconfig, whose answers Qt keeps
    // for every thread) and reading their files. The fonts Qt opens stay with the thread that
    // opened them, so the main thread then lays each text out once more, one per pass of the
    // event loop, which is now mostly opening the fonts.
    // The task gets its own fonts, made from descriptions: a QFont shared with the main thread
    // keeps its fonts for the thread that used it last, which must not change under that thread.
    QList<std::pair<QString, QString>> described;
    for (const OnboardingTextSample &sample : samples)
        described.append({sample.font.toString(), sample.text});
    runTask([described, guard = warmUpGuard_] {
        for (const auto &[description, text] : described) {
            std::lock_guard lock(guard->lock);
            if (guard->stopped)
                return;
            QFont font;
            font.fromString(description);
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
        }
    }, this, [this, samples] {
        const bool idle = textQueue_.isEmpty();
        textQueue_.append(samples);
        if (idle)
            QTimer::singleShot(0, this, &OnboardingViewModel::warmUpNextText);
    });
}

void OnboardingViewModel::warmUpNextText()
{
    // A few milliseconds per pass, and a frame's time between passes, so that a step's
    // animation keeps its frames; a text that opens a large font (the CJK ones, 6-13 ms) then
    // has a pass of its own.
    QElapsedTimer clock;
    clock.start();
    while (!textQueue_.isEmpty() && clock.elapsed() < 3) {
        const OnboardingTextSample sample = textQueue_.takeFirst();
        // Shaping opens the fonts that carry the text's script; drawing makes its glyph images.
        QTextLayout layout(sample.text, sample.font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QRectF bounds = layout.boundingRect();
        QImage image(qMax(1, qCeil(bounds.width())), qMax(1, qCeil(bounds.height())), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        layout.draw(&painter, QPointF());
    }
    if (!textQueue_.isEmpty())
        QTimer::singleShot(20, this, &OnboardingViewModel::warmUpNextText);
}

void OnboardingViewModel::start(int initialStep)
{
    state_->applyInitialStep(initialStep);
    track(state_->step()); // step 0 changes nothing, yet is reached
}

void OnboardingViewModel::goBack()
{
    const int target = backTarget();
    if (target >= 0)
        state_->setStep(target);
}

QObject *OnboardingViewModel::stepPage()
{
    const OnboardingStep *entry = findPage(OnboardingSteps::entries(), state_->step());
    return entry ? steps_.page(*entry, services_, state_) : nullptr;
}

void OnboardingViewModel::keepStepPageWith(QObject *item)
{
    steps_.keepWith(stepPage(), item);
}

void OnboardingViewModel::track(int step)
{
    trackOnboardingStep(step, [services = services_](const QString &name) {
        if (services.backend && services.runInBackground)
            services.runInBackground([backend = services.backend, name] { backend().sendEvent(name); });
    });
}
