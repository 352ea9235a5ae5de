/*
 * Holds the editor's working copy of the selections in three chip models and writes them back only
 * in done().
 */
#include "ProfileEditorViewModel.h"

#include "Config.h"

#include <algorithm>
#include <cmath>

// The chip lists are built from the member profession_, as the parameter has been moved from;
// profession_ must therefore stay declared before them.
ProfileEditorViewModel::ProfileEditorViewModel(QString profession, const Config &config, SetSetting setSetting,
                                               std::function<void()> onSave, QObject *parent)
    : QObject(parent)
    , profession_(std::move(profession))
    , setSetting_(std::move(setSetting))
    , onSave_(std::move(onSave))
    , practiceAreas_(ProfileOptions::practiceAreas(), config.lawyerPracticeAreas(), this)
    , specialties_(ProfileOptions::specialtyOptions(profession_), config.professionSpecialties(), this)
    , dictationTypes_(ProfileOptions::dictationTypeOptions(profession_), config.dictationTypes(), this)
{
}

int ProfileEditorViewModel::columnsFor(qreal width)
{
    // n columns need 110n + 8(n - 1) = 118n - 8. A width of 346 gives 354 / 118 = 3 columns, 345
    // gives 2, and very small widths still give 1.
    return std::max(1, int(std::floor((width + 8) / 118)));
}

QString ProfileEditorViewModel::specialtyTitle() const
{
    return ProfileOptions::sectionTitle(profession_);
}

void ProfileEditorViewModel::done()
{
    if (setSetting_) {
        setSetting_(QStringLiteral("professionSpecialties"), specialties_.selection());
        setSetting_(QStringLiteral("dictationTypes"), dictationTypes_.selection());
        // For other professions the stored practice areas are left untouched.
        if (showsPracticeAreas())
            setSetting_(QStringLiteral("lawyerPracticeAreas"), practiceAreas_.selection());
    }
    if (onSave_)
        onSave_();
    // Emitted last, since the receiver may let go of this editor.
    emit closeRequested();
}
