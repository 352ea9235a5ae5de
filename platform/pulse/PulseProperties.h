#pragma once

#include <pulse/proplist.h>

#include <QString>

// The value of `key` in a stream's, client's or device's property list; empty when it is
// missing (or when there is no list).
inline QString pulseProperty(const pa_proplist *props, const char *key)
{
    const char *value = props ? pa_proplist_gets(props, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}
