#pragma once

#include "SetAsideFiles.h"

#include <vector>

// The notices of files set aside (SetAsideFiles) while it lives, in the order the user would
// be told of them; notices still waiting from before are dropped. Main thread.
class SetAsideRecorder
{
public:
    SetAsideRecorder()
    {
        SetAsideFiles::setListener([](const SetAsideFiles::Notice &) {});
        SetAsideFiles::setListener([this](const SetAsideFiles::Notice &notice) { notices.push_back(notice); });
    }
    ~SetAsideRecorder() { SetAsideFiles::setListener({}); }
    SetAsideRecorder(const SetAsideRecorder &) = delete;
    SetAsideRecorder &operator=(const SetAsideRecorder &) = delete;

    std::vector<SetAsideFiles::Notice> notices;
};
