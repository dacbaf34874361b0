#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Writes bytes and waits until they are on the disk. Empty when they are,
// else the reason: the flush and the sync are checked too, because a full
// disk often shows only there (QSaveFile's commit alone can succeed while
// buffered bytes are lost).
QString WriteDurably(QFileDevice& file, const QByteArray& bytes);
