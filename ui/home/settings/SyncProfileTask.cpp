/*
 * Hands a copy of the settings to a task; the client is captured by reference, so it must outlive
 * that task.
 */
#include "SyncProfileTask.h"

#include "BackendClient.h"
#include "Tasks.h"

void syncProfileTask(BackendClient &client, const Config::Values &profile)
{
    runTask([&client, profile] { client.syncProfile(profile); });
}
