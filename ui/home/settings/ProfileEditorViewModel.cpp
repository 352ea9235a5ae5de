#include "ProfileEditorViewModel.h"

#include "Config.h"

#include <algorithm>
#include <cmath>

ProfileEditorViewModel::ProfileEditorViewModel(QString profession, Config &config, std::function<void()> onSave, QObject *parent)
    : QObject(parent)
    , profession_(std::move(profession))
    , config_(config)
    , onSave_(std::move(onSave))
    , practiceAreas_(ProfileOptions::practiceAreas(), config.lawyerPracticeAreas(), this)
    , specialties_(ProfileOptions::specialtyOptions(profession_), config.professionSpecialties(), this)
    , dictationTypes_(ProfileOptions::dictationTypeOptions(profession_), config.dictationTypes(), this)
{
}

int ProfileEditorViewModel::columnsFor(qreal width)
{
    return std::max(1, int(std::floor((width + 8) / 118)));
}

QString ProfileEditorViewModel::specialtyTitle() const
{
    return ProfileOptions::sectionTitle(profession_);
}

void ProfileEditorViewModel::done()
{
    config_.setProfessionSpecialties(specialties_.selection());
    config_.setDictationTypes(dictationTypes_.selection());
    if (showsPracticeAreas())
        config_.setLawyerPracticeAreas(practiceAreas_.selection());
    config_.saveInBackground();
    if (onSave_)
        onSave_();
    emit closeRequested();
}
