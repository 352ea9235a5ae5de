#pragma once

#include <QQuickItem>
#include <QString>

// The first item named `objectName` in the visual tree under `root` (root included), depth
// first; null when none is.
inline QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}
