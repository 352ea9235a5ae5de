/*
 * Queues notices oldest first and signals each change to the queue.
 */
#include "HomeNotices.h"

void HomeNotices::post(const Notice &notice)
{
    pending_.append(notice);
    emit changed();
}

void HomeNotices::dismissFirst()
{
    if (pending_.isEmpty())
        return;
    pending_.removeFirst();
    emit changed();
}
